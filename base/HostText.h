#pragma once
// Host file names and environment texts are bytes; the module works in wide text.
// Bytes become wide text by UTF-8. A byte that is not part of valid UTF-8 becomes
// U+DC00 + byte, so that every host name survives the round trip.
#include <string>
#include <string_view>

namespace base {

std::wstring fromHostBytes(const std::string& bytes);
std::string toHostBytes(const std::wstring& text);
// The same bytes appended, without a string of their own.
void appendHostBytes(std::string& bytes, std::wstring_view text);

// boost::from_utf8 and boost::to_utf8, the store's and the logger's conversions, with their
// results and failures, but without making a conversion facet for text that is all ASCII.
std::wstring fromUtf8(const std::string& bytes);
std::string toUtf8(const std::wstring& text);

// The UTF-16LE bytes of a wide text, as it lies in memory on Windows: characters beyond
// U+FFFF become surrogate pairs, values beyond U+10FFFF U+FFFD.
std::string toUtf16LE(const std::wstring& text);
// The same units appended as UTF-16 text.
void appendUtf16(std::u16string& units, wchar_t c);
void appendUtf16(std::u16string& units, const std::wstring& text);

// A wide text in few bytes, for holding many paths: seven bits of a character a byte, low bits
// first, the last byte of a character without the high bit. A character below U+0080 takes one
// byte, and every value, an escaped host byte too, comes back as it was.
std::string toPackedBytes(const std::wstring& text);
std::wstring fromPackedBytes(const std::string& packed);

// True when the bytes are well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF).
bool isValidUtf8(const std::string& bytes);

// A character that marks a byte turned into a code point (U+DC80 to U+DCFF, and
// U+DC5C, which the drive table uses for a backslash inside a host name).
inline bool isEscapedByte(wchar_t c) {
  return c == 0xDC5C || (c >= 0xDC80 && c <= 0xDCFF);
}

}  // namespace base
