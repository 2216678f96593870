#include "agent/ZipUtil.h"

#include "agent/Base64Util.h"

#include <zlib.h>

#include <stdexcept>

namespace AgentCommon {

void ZipUtil::Compress(const char* data, unsigned int length, std::vector<unsigned char>& compressed) {
  uLongf size = compressBound(length);
  std::vector<unsigned char> buffer(size);
  const int result = compress2(buffer.data(), &size, reinterpret_cast<const Bytef*>(data), length,
                               Z_DEFAULT_COMPRESSION);
  if (result != Z_OK) {
    throw std::runtime_error("zlib compression failed with code " + std::to_string(result));
  }
  buffer.resize(size);
  compressed.swap(buffer);
}

void ZipUtil::zipAndBase64Text(const std::wstring& text, std::wstring& encoded) {
  const std::string bytes = toUtf16LE(text);
  std::vector<unsigned char> compressed;
  Compress(bytes.data(), static_cast<unsigned int>(bytes.size()), compressed);
  Base64Util::Encode(compressed, encoded);
}

std::string toUtf16LE(const std::wstring& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  auto unit = [&bytes](unsigned value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
  };
  for (wchar_t c : text) {
    const unsigned long cp = static_cast<unsigned long>(c);
    if (cp > 0xFFFF && cp <= 0x10FFFF) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp > 0x10FFFF ? 0xFFFD : cp);
    }
  }
  return bytes;
}

}  // namespace AgentCommon
