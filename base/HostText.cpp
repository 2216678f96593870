/*
 * Converts between host bytes, wide text, UTF-8, UTF-16 and a compact packed form. The host
 * conversions rest on one strict UTF-8 decoder: what it refuses becomes an escape in the surrogate
 * range, and the way back recognises that escape before it treats surrogates as unrepresentable.
 * The UTF-16 functions share one splitter, and the packed form treats characters as plain numbers.
 */
#include "base/HostText.h"

#include <boost/program_options/detail/convert.hpp>

#include <algorithm>
#include <cstdint>

namespace base {
namespace {

constexpr wchar_t kEscapeBase = 0xDC00;

// Calls unit once or twice for a character. U+1F600 less 0x10000 is 0xF600, whose upper bits give
// 0xD83D and whose low ten bits give 0xDE00. Lone surrogates, and with them escaped bytes, pass
// through unchanged.
template <typename Unit>
void forEachUtf16Unit(wchar_t c, Unit unit) {
  const unsigned long cp = static_cast<unsigned long>(c);
  if (cp > 0xFFFF && cp <= 0x10FFFF) {
    unit(0xD800 + ((cp - 0x10000) >> 10));
    unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    unit(cp > 0x10FFFF ? 0xFFFD : cp);
  }
}

// Length of the valid UTF-8 sequence at position i, or 0 when it is not one.
size_t validSequenceLength(const std::string& s, size_t i, char32_t& out) {
  // The lead byte gives the length, its payload bits and the smallest code point that needs that
  // length. E2 82 AC starts with 2, then becomes 0x82 and 0x20AC.
  const unsigned char b0 = static_cast<unsigned char>(s[i]);
  size_t length;
  char32_t cp;
  char32_t minimum;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2; cp = b0 & 0x1F; minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3; cp = b0 & 0x0F; minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4; cp = b0 & 0x07; minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum refuses overlong forms: C0 AF decodes to 0x2F, below 0x80. Refusing surrogates
  // keeps escapes unambiguous, as the bytes ED B2 80 become three escapes and not one U+DC80.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return length;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::wstring fromHostBytes(const std::string& bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const size_t length = validSequenceLength(bytes, i, cp);
    if (length == 0) {
      // Only one byte is consumed, so decoding resumes at the very next one. ASCII always decodes,
      // so a byte that gets here is at least 0x80 and its escape lies in U+DC80 to U+DCFF.
      text += static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      text += static_cast<wchar_t>(cp);
      i += length;
    }
  }
  return text;
}

bool isValidUtf8(const std::string& bytes) {
  char32_t ignored;
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = validSequenceLength(bytes, i, ignored);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string toHostBytes(const std::wstring& text) {
  std::string bytes;
  bytes.reserve(text.size());
  appendHostBytes(bytes, text);
  return bytes;
}

void appendHostBytes(std::string& bytes, std::wstring_view text) {
  for (wchar_t c : text) {
    const char32_t cp = static_cast<char32_t>(c);
    // This test must come first: escapes are surrogates too, and the next branch would turn them
    // into U+FFFD and lose the byte.
    if (isEscapedByte(c)) {
      bytes += static_cast<char>(cp - kEscapeBase);
    } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      appendUtf8(bytes, 0xFFFD);  // not representable: no host name can hold it
    } else {
      appendUtf8(bytes, cp);
    }
  }
}

std::wstring fromUtf8(const std::string& bytes) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? std::wstring(bytes.begin(), bytes.end()) : boost::from_utf8(bytes);
}

std::string toUtf8(const std::wstring& text) {
  // The lower bound matters where wchar_t is signed, since a negative value would otherwise pass
  // as ASCII.
  const bool ascii = std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; });
  return ascii ? std::string(text.begin(), text.end()) : boost::to_utf8(text);
}

std::string toPackedBytes(const std::wstring& text) {
  std::string packed;
  packed.reserve(text.size());
  for (const wchar_t c : text) {
    auto value = static_cast<std::uint32_t>(c);
    // U+20AC is packed as AC 41: the low seven bits 0x2C with the high bit set, then the remaining
    // 0x41.
    for (; value >= 0x80; value >>= 7) packed += static_cast<char>(0x80 | (value & 0x7F));
    packed += static_cast<char>(value);
  }
  return packed;
}

std::wstring fromPackedBytes(const std::string& packed) {
  std::wstring text;
  text.reserve(packed.size());
  std::uint32_t value = 0;
  int shift = 0;
  for (const char c : packed) {
    const auto byte = static_cast<unsigned char>(c);
    value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if (byte & 0x80) {
      shift += 7;
      continue;
    }
    // A byte without the high bit completes the character, so the state is reset here; a text that
    // ends before such a byte yields nothing for its last character.
    text += static_cast<wchar_t>(value);
    value = 0;
    shift = 0;
  }
  return text;
}

std::string toUtf16LE(const std::wstring& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (wchar_t c : text) {
    forEachUtf16Unit(c, [&bytes](unsigned unit) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>((unit >> 8) & 0xFF);
    });
  }
  return bytes;
}

void appendUtf16(std::u16string& units, wchar_t c) {
  forEachUtf16Unit(c, [&units](unsigned unit) { units += static_cast<char16_t>(unit); });
}

void appendUtf16(std::u16string& units, const std::wstring& text) {
  for (wchar_t c : text) appendUtf16(units, c);
}

}  // namespace base
