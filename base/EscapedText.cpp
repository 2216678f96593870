#include "base/EscapedText.h"

#include <algorithm>

namespace base {
namespace {

bool escapes(wchar_t c, MustEscape mustEscape) { return c == kEscapeMark || mustEscape(c); }

}  // namespace

bool needsEscape(const std::wstring& text, MustEscape mustEscape) {
  return std::any_of(text.begin(), text.end(), [mustEscape](wchar_t c) { return escapes(c, mustEscape); });
}

std::wstring escaped(const std::wstring& text, MustEscape mustEscape) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring result;
  result.reserve(text.size());
  for (wchar_t c : text) {
    if (!escapes(c, mustEscape)) {
      result += c;
      continue;
    }
    const unsigned long cp = static_cast<unsigned long>(c);
    result += kEscapeMark;
    for (int shift = 12; shift >= 0; shift -= 4) result += digits[(cp >> shift) & 0xF];
  }
  return result;
}

}  // namespace base
