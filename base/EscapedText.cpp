#include "base/EscapedText.h"

#include <algorithm>

namespace base {

bool needsEscape(const std::wstring& text, MustEscape mustEscape) {
  return std::any_of(text.begin(), text.end(), [mustEscape](wchar_t c) { return escapes(c, mustEscape); });
}

std::wstring escaped(const std::wstring& text, MustEscape mustEscape) {
  std::wstring result;
  result.reserve(text.size());
  for (wchar_t c : text) {
    if (escapes(c, mustEscape)) {
      appendEscape(result, c);
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace base
