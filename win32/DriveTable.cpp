/*
 * Translates paths between Windows and host form through the environment's drive table. Both
 * translations from Windows text start in splitOnDrive, which finds the drive and resolves the
 * elements, and differ in how they join the result. The way back picks a drive by its directory
 * and converts each element with toWindowsName. Output parameters are assigned only on success, so
 * a caller's value survives a false result.
 */
#include "win32/DriveTable.h"

#include "base/HostEnvironment.h"
#include "base/HostText.h"

#include <cwctype>
#include <string_view>
#include <utility>
#include <vector>

namespace win32 {
namespace {

// 0xDC00 plus the backslash's byte 0x5C, the same form that undecodable host bytes take.
constexpr wchar_t kEscapedBackslash = 0xDC5C;

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The mapped drive of a Windows path and its elements, "." and ".." resolved within it. The
// elements point into the path: a path is translated at every call of the layer.
bool splitOnDrive(const std::wstring& windowsPath, base::DriveMap::const_iterator& drive,
                  std::vector<std::wstring_view>& elements) {
  std::wstring_view path = windowsPath;
  if (path.compare(0, 4, L"\\\\?\\") == 0) path.remove_prefix(4);
  // Relative and network paths end here. Since splitting starts right after the colon, C:a is read
  // like C:\a.
  if (path.size() < 2 || path[1] != L':' || !std::iswalpha(path[0])) return false;
  const base::DriveMap& table = base::environment().drives();
  // The iterator handed back points into the environment's table, so it is good only while that
  // table stands.
  drive = table.find(static_cast<wchar_t>(std::towupper(path[0])));
  if (drive == table.end()) return false;

  size_t position = 2;
  while (position < path.size()) {
    size_t end = position;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::wstring_view element = path.substr(position, end - position);
    position = end + 1;
    if (element.empty() || element == L".") continue;
    if (element == L"..") {
      // At the drive's root ".." has no effect: C:\a\..\..\b leaves just b.
      if (!elements.empty()) elements.pop_back();
      continue;
    }
    elements.push_back(element);
  }
  return true;
}

}  // namespace

bool toHostPath(const std::wstring& windowsPath, std::string& hostPath) {
  base::DriveMap::const_iterator drive;
  std::vector<std::wstring_view> elements;
  if (!splitOnDrive(windowsPath, drive, elements)) return false;
  // A drive mapped to "/" starts empty, so C:\a becomes /a and not //a; with no elements the
  // result is still empty and turns into "/" below.
  std::string result = drive->second == "/" ? "" : drive->second;
  result.reserve(result.size() + windowsPath.size());
  for (const std::wstring_view element : elements) {
    result += '/';
    base::appendHostBytes(result, element);
  }
  hostPath = result.empty() ? "/" : std::move(result);
  return true;
}

bool toCanonicalWindowsPath(const std::wstring& windowsPath, std::wstring& canonical) {
  base::DriveMap::const_iterator drive;
  std::vector<std::wstring_view> elements;
  if (!splitOnDrive(windowsPath, drive, elements)) return false;
  std::wstring result{drive->first, L':'};
  for (const std::wstring_view element : elements) {
    result += L'\\';
    result += element;
  }
  // The root keeps its backslash: C: alone would lack the separator.
  if (elements.empty()) result += L'\\';
  canonical = std::move(result);
  return true;
}

std::wstring toWindowsName(const std::string& hostName) {
  std::wstring name = base::fromHostBytes(hostName);
  for (wchar_t& c : name) {
    // Without this a host file named a\b would come back as two elements.
    if (c == L'\\') c = kEscapedBackslash;
  }
  return name;
}

bool toWindowsPath(const std::string& hostPath, std::wstring& windowsPath) {
  if (hostPath.empty() || hostPath[0] != '/') return false;
  const base::DriveMap& map = base::environment().drives();
  auto best = map.end();
  for (auto it = map.begin(); it != map.end(); ++it) {
    const std::string& directory = it->second;
    const bool holds = directory == "/" ||
                       (hostPath.compare(0, directory.size(), directory) == 0 &&
                        (hostPath.size() == directory.size() || hostPath[directory.size()] == '/'));
    // The longest directory wins, and on a tie the first in table order. The check for a following
    // slash keeps /data from claiming /database.
    if (holds && (best == map.end() || directory.size() > best->second.size())) best = it;
  }
  if (best == map.end()) return false;

  std::wstring result{best->first, L':'};
  // With the directory /srv, the path /srv//a/ is read from index 4; empty elements are dropped,
  // which leaves \a after the drive. Elements "." and ".." are copied unresolved.
  const size_t skip = best->second == "/" ? 0 : best->second.size();
  size_t position = skip;
  while (position < hostPath.size()) {
    size_t end = hostPath.find('/', position);
    if (end == std::string::npos) end = hostPath.size();
    if (end > position) {
      result += L'\\' + toWindowsName(hostPath.substr(position, end - position));
    }
    position = end + 1;
  }
  if (result.size() == 2) result += L'\\';
  windowsPath = result;
  return true;
}

}  // namespace win32
