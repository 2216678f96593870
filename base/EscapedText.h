#pragma once
// The one escape by which a text keeps every character where some may not appear (in the
// result document, in a log line): each such character, and the escape mark U+241B itself,
// becomes U+241B followed by its code point in four upper-case hexadecimal digits, so the
// original text can always be recovered.
#include <string>

namespace base {

constexpr wchar_t kEscapeMark = 0x241B;

// Whether a character must be escaped. It may name none above U+FFFF, which four digits
// cannot hold.
using MustEscape = bool (*)(wchar_t c);

// True when escaped() would change the text.
bool needsEscape(const std::wstring& text, MustEscape mustEscape);
std::wstring escaped(const std::wstring& text, MustEscape mustEscape);

// Whether escaped() escapes the character: the mark itself, or one that mustEscape names.
inline bool escapes(wchar_t c, MustEscape mustEscape) { return c == kEscapeMark || mustEscape(c); }

// Appends the escape of one character, to a text of any character type.
template <typename Text>
void appendEscape(Text& out, wchar_t c) {
  static const char digits[] = "0123456789ABCDEF";
  using Unit = typename Text::value_type;
  const unsigned long cp = static_cast<unsigned long>(c);
  out += static_cast<Unit>(kEscapeMark);
  for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<Unit>(digits[(cp >> shift) & 0xF]);
}

}  // namespace base
