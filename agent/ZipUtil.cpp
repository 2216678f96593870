#include "agent/ZipUtil.h"

#include "agent/Base64Util.h"
#include "agent/HostText.h"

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

}  // namespace AgentCommon
