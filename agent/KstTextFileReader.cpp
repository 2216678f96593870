/*
 * Loads a whole file into memory and hands it back as UTF-8. ReadWholeFile maps the path to a host
 * path, readBytes collects the raw bytes under the size limit, and the first two bytes then choose
 * between UTF-16 conversion and a plain check. The caller's text is swapped in last, so a failure
 * leaves it untouched.
 */
#include "agent/KstTextFileReader.h"

#include "base/ContentFile.h"
#include "base/HostText.h"
#include "win32/DriveTable.h"

#include <boost/program_options/detail/convert.hpp>

namespace AgentCommon {
namespace {

enum class ByteOrder { LITTLE_ENDIAN_UNITS, BIG_ENDIAN_UNITS };

KstTextFileReader::ReadResult readBytes(const std::string& hostPath, unsigned long long maxBytes, std::string& bytes) {
  base::ContentFile file(hostPath);
  if (!file.isOpen()) return KstTextFileReader::READ_OPEN_FAILED;
  const auto end = file.read([&bytes, maxBytes](const char* data, size_t size) {
    // bytes never grows past maxBytes, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes held, a block of 2 is taken and a block of 3 stops the read.
    if (size > maxBytes - bytes.size()) return false;  // as maxBytes + 1 may not exist
    bytes.append(data, size);
    return true;
  });
  switch (end) {
    case base::ContentFile::ReadEnd::END_OF_FILE: return KstTextFileReader::READ_OK;
    case base::ContentFile::ReadEnd::STOPPED: return KstTextFileReader::READ_TOO_LARGE;
    case base::ContentFile::ReadEnd::READ_FAILED: break;
  }
  return KstTextFileReader::READ_FAILED;
}

bool isSurrogate(char32_t unit, char32_t first) { return unit >= first && unit < first + 0x400; }

// UTF-16 code units after the byte-order mark to UTF-8; false for an odd byte count, an
// unpaired surrogate or a NUL character.
bool utf16ToUtf8(const std::string& bytes, ByteOrder order, std::string& text) {
  if (bytes.size() % 2 != 0) return false;
  auto unitAt = [&bytes, order](size_t i) {
    // The cast keeps a byte above 0x7F from being sign-extended into the upper bits.
    const char32_t first = static_cast<unsigned char>(bytes[i]);
    const char32_t second = static_cast<unsigned char>(bytes[i + 1]);
    return order == ByteOrder::LITTLE_ENDIAN_UNITS ? first | (second << 8) : (first << 8) | second;
  };
  std::wstring characters;
  characters.reserve(bytes.size() / 2);
  // Starts at 2 to step over the byte-order mark.
  for (size_t i = 2; i < bytes.size(); i += 2) {
    char32_t unit = unitAt(i);
    if (isSurrogate(unit, 0xD800)) {
      // The size is even, so when i + 2 is inside the text, i + 3 is too.
      if (i + 2 >= bytes.size() || !isSurrogate(unitAt(i + 2), 0xDC00)) return false;
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
      i += 2;
    } else if (isSurrogate(unit, 0xDC00) || unit == 0) {
      return false;
    }
    characters += static_cast<wchar_t>(unit);
  }
  text = boost::to_utf8(characters);
  return true;
}

bool startsWith(const std::string& bytes, unsigned char first, unsigned char second) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == first &&
         static_cast<unsigned char>(bytes[1]) == second;
}

}  // namespace

KstTextFileReader::ReadResult KstTextFileReader::ReadWholeFile(const std::wstring& path, std::string& text,
                                                               unsigned long long maxBytes) const {
  std::string hostPath;
  if (!win32::toHostPath(path, hostPath)) return READ_OPEN_FAILED;
  std::string bytes;
  const ReadResult read = readBytes(hostPath, maxBytes, bytes);
  if (read != READ_OK) return read;

  std::string converted;
  if (startsWith(bytes, 0xFF, 0xFE)) {
    if (!utf16ToUtf8(bytes, ByteOrder::LITTLE_ENDIAN_UNITS, converted)) return READ_NOT_TEXT;
  } else if (startsWith(bytes, 0xFE, 0xFF)) {
    if (!utf16ToUtf8(bytes, ByteOrder::BIG_ENDIAN_UNITS, converted)) return READ_NOT_TEXT;
  } else {
    // NUL needs its own test, since it is valid UTF-8.
    if (bytes.find('\0') != std::string::npos || !base::isValidUtf8(bytes)) return READ_NOT_TEXT;
    converted.swap(bytes);
  }
  text.swap(converted);
  return READ_OK;
}

}  // namespace AgentCommon
