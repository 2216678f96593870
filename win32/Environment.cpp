/*
 * Expands %NAME% references from the process environment into a caller's buffer. The text is
 * converted in one pass, with each name looked up as host bytes and its value widened again.
 * Inserted values are not scanned, so a reference inside a value stays as it is.
 */
#include "win32/Environment.h"

#include "base/HostText.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

// Windows variable names compare case-insensitively; the exact name is tried first.
bool lookUp(const std::wstring& name, std::wstring& value) {
  const std::string bytes = base::toHostBytes(name);
  if (const char* exact = std::getenv(bytes.c_str())) {
    value = base::fromHostBytes(exact);
    return true;
  }
  // If several names differ just in case, the first in environment order is taken.
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (!equals) continue;
    if (boost::algorithm::iequals(std::string(*entry, static_cast<size_t>(equals - *entry)), bytes)) {
      value = base::fromHostBytes(equals + 1);
      return true;
    }
  }
  return false;
}

std::wstring expand(const std::wstring& text) {
  std::wstring result;
  size_t position = 0;
  while (position < text.size()) {
    const size_t open = text.find(L'%', position);
    if (open == std::wstring::npos) break;
    const size_t close = text.find(L'%', open + 1);
    if (close == std::wstring::npos) break;
    result.append(text, position, open - position);
    std::wstring value;
    const std::wstring name = text.substr(open + 1, close - open - 1);
    if (!name.empty() && lookUp(name, value)) {
      result += value;
      position = close + 1;
    } else {
      // Left as written; the closing sign may open the next reference.
      result.append(text, open, close - open);
      // In "100% of %HOME%" the name " of " is unknown, so "% of " is copied and the second sign
      // then opens %HOME%.
      position = close;
    }
  }
  result.append(text, position, std::wstring::npos);
  return result;
}

}  // namespace

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (source == nullptr || (destination == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring expanded = expand(source);
  // Counts the terminating null. A buffer that is too small is left unwritten, so a caller can ask
  // with a null buffer and size 0, then allocate this many characters.
  const DWORD needed = static_cast<DWORD>(expanded.size() + 1);
  if (destination != nullptr && size >= needed) {
    std::wmemcpy(destination, expanded.c_str(), needed);
  }
  return needed;
}
