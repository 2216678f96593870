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

}  // namespace base
