// The drive-table setting and the translations through it. The first line is a drive
// table text; each further line is a path, a host path when it begins with '/', else a
// Windows path. A Windows path never leaves its drive's directory, and a host path
// survives the way to Windows text and back.
#include "FuzzInput.h"
#include "TestSupport.h"
#include "base/HostSettings.h"
#include "win32/DriveTable.h"

#include <cwctype>

namespace {

using fimfuzz::require;

// Empty elements gone, so that host paths that name the same file compare equal.
std::string withoutEmptyElements(const std::string& hostPath) {
  std::string result;
  size_t position = 0;
  while (position < hostPath.size()) {
    size_t end = hostPath.find('/', position);
    if (end == std::string::npos) end = hostPath.size();
    if (end > position) result += "/" + hostPath.substr(position, end - position);
    position = end + 1;
  }
  return result.empty() ? "/" : result;
}

bool holds(const std::string& directory, const std::string& hostPath) {
  if (directory == "/") return !hostPath.empty() && hostPath[0] == '/';
  return hostPath.compare(0, directory.size(), directory) == 0 &&
         (hostPath.size() == directory.size() || hostPath[directory.size()] == '/');
}

bool hasDotElement(const std::string& hostPath) {
  const std::string padded = hostPath + "/";
  return padded.find("/./") != std::string::npos || padded.find("/../") != std::string::npos;
}

void checkTable(const base::DriveMap& table) {
  for (const auto& drive : table) {
    require(drive.first >= L'A' && drive.first <= L'Z', "drive letters are upper-case letters");
    require(!drive.second.empty() && drive.second[0] == '/', "drive directories are absolute");
    require(drive.second == "/" || drive.second.back() != '/', "drive directories have no trailing slash");
  }
}

void checkWindowsPath(const base::DriveMap& table, const std::wstring& windowsPath) {
  std::string hostPath;
  if (!win32::toHostPath(windowsPath, hostPath)) return;
  const wchar_t letter = static_cast<wchar_t>(std::towupper(windowsPath[windowsPath[0] == L'\\' ? 4 : 0]));
  require(holds(table.at(letter), hostPath), "a Windows path stays within its drive's directory");

  std::wstring canonical;
  require(win32::toCanonicalWindowsPath(windowsPath, canonical), "a translatable path has a canonical form");
  std::string fromCanonical;
  require(win32::toHostPath(canonical, fromCanonical) && fromCanonical == hostPath,
          "the canonical form names the same host path");

  std::wstring back;
  require(win32::toWindowsPath(hostPath, back), "a translated path has a Windows text");
  std::string again;
  require(win32::toHostPath(back, again) && again == hostPath, "host path to Windows text and back is lossless");
}

void checkHostPath(const std::string& hostPath) {
  std::wstring windowsPath;
  if (!win32::toWindowsPath(hostPath, windowsPath) || hasDotElement(hostPath)) return;
  std::string back;
  require(win32::toHostPath(windowsPath, back), "a Windows text given for a host path translates back");
  require(withoutEmptyElements(back) == withoutEmptyElements(hostPath), "host path to Windows text and back is lossless");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines = fimfuzz::lines(data, size);
  base::DriveMap table;
  std::string error;
  if (!base::parseDrives(lines[0], table, error)) {
    require(!error.empty(), "a refused table gives its reason");
    return 0;
  }
  checkTable(table);
  const fimtest::ScopedDriveTable mapped(table);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] == '/') {
      checkHostPath(lines[i]);
    } else {
      checkWindowsPath(table, fimfuzz::wide(lines[i]));
    }
  }
  return 0;
}
