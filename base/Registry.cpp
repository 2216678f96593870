/*
 * Parses the registry file into a map from folded key and name to text, and keeps a current copy
 * of it for many readers. RegistryFile compares the file's signature on each read and, when it
 * differs, loads a fresh Registry that replaces the old one only on success. Readers hold shared
 * pointers, so a reload never changes the values they already have.
 */
#include "base/Registry.h"

#include "base/HostText.h"
#include "base/SettingsFiles.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <sys/stat.h>

#include <cerrno>

namespace base {
namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

std::wstring folded(const std::wstring& text) { return boost::algorithm::to_lower_copy(text); }

}  // namespace

bool Registry::load(const std::string& hostPath, std::string& error) {
  std::string text;
  std::string reason;
  if (!readSettingsFile(hostPath, kMaxFileSize, text, reason)) {
    error = "cannot read the registry file '" + hostPath + "': " + reason;
    return false;
  }
  return parse(text, hostPath, error);
}

bool Registry::parse(const std::string& text, const std::string& sourceName, std::string& error) {
  // Lines collect in a local map that is swapped in at the end, so an error halfway leaves
  // m_values as it was.
  decltype(m_values) values;
  std::wstring section;
  bool inSection = false;
  size_t start = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
  // The count advances in the loop header, so blank and comment lines are numbered too and errors
  // name the line an editor shows.
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::wstring line = boost::algorithm::trim_copy(fromHostBytes(raw));
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
    if (line.front() == L'[') {
      // A lone '[' fails here as well, so the size less 2 below cannot wrap around.
      if (line.back() != L']') {
        error = sourceName + " line " + std::to_string(number) + ": a [key] line without its closing ']'";
        return false;
      }
      section = folded(boost::algorithm::trim_copy(line.substr(1, line.size() - 2)));
      inSection = true;
      continue;
    }
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos || !inSection) {
      error = sourceName + " line " + std::to_string(number) +
              (inSection ? ": expected name=value" : ": a value before the first [key] section");
      return false;
    }
    const std::wstring name = folded(boost::algorithm::trim_copy(line.substr(0, equals)));
    // The split is at the first '=', so "Name = a=b" stores "a=b" under "name". A repeated name in
    // the same key takes the last value, even when the section is opened twice.
    values[{section, name}] = boost::algorithm::trim_copy(line.substr(equals + 1));
  }
  m_values.swap(values);
  return true;
}

std::wstring Registry::value(const std::wstring& key, const std::wstring& valueName,
                             const std::wstring& defaultValue) const {
  const auto found = m_values.find({folded(key), folded(valueName)});
  return found == m_values.end() ? defaultValue : found->second;
}

bool RegistryFile::Signature::operator==(const Signature& other) const {
  return error == other.error && device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

RegistryFile::RegistryFile(std::string hostPath)
    : m_hostPath(std::move(hostPath)), m_values(std::make_shared<const Registry>()) {}

RegistryFile::Signature RegistryFile::look() const {
  Signature signature;
  struct stat status;
  if (::stat(m_hostPath.c_str(), &status) != 0) {
    signature.error = errno;
    return signature;
  }
  signature.device = status.st_dev;
  signature.inode = status.st_ino;
  signature.size = status.st_size;
  signature.modified = status.st_mtim;
  return signature;
}

RegistryReading RegistryFile::read() {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Signature now = look();
  if (m_lookedAt && now == m_signature) return RegistryReading{m_values, ""};
  m_lookedAt = true;
  // The signature is taken before the load and kept even if that fails: a change during the load
  // shows at the next read, and a broken or missing file is reported once and not tried again
  // until its signature changes.
  m_signature = now;
  auto values = std::make_shared<Registry>();
  std::string error;
  if (!values->load(m_hostPath, error)) return RegistryReading{m_values, error};
  m_values = std::move(values);
  return RegistryReading{m_values, ""};
}

}  // namespace base
