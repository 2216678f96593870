#include "base/Registry.h"

#include "base/HostText.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <fstream>

namespace base {
namespace {

std::wstring folded(const std::wstring& text) { return boost::algorithm::to_lower_copy(text); }

}  // namespace

bool Registry::load(const std::string& hostPath, std::string& error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    error = "cannot read the registry file '" + hostPath + "'";
    return false;
  }
  decltype(m_values) values;
  std::wstring section;
  bool inSection = false;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::wstring line = boost::algorithm::trim_copy(fromHostBytes(raw));
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
    if (line.front() == L'[' && line.back() == L']') {
      section = folded(boost::algorithm::trim_copy(line.substr(1, line.size() - 2)));
      inSection = true;
      continue;
    }
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos || !inSection) {
      error = hostPath + " line " + std::to_string(number) +
              (inSection ? ": expected name=value" : ": a value before the first [key] section");
      return false;
    }
    const std::wstring name = folded(boost::algorithm::trim_copy(line.substr(0, equals)));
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

}  // namespace base
