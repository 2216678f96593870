#include "agent/ZipUtil.h"

#include "agent/Base64Util.h"
#include "base/HostText.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace AgentCommon {
namespace {

std::runtime_error zlibFailure(int code) {
  return std::runtime_error("zlib compression failed with code " + std::to_string(code));
}

// One zlib stream of any length: zlib counts its input in 32 bits, so it is fed in parts.
void compressBytes(const char* data, size_t length, std::vector<unsigned char>& compressed) {
  z_stream stream{};
  int result = deflateInit(&stream, Z_DEFAULT_COMPRESSION);
  if (result != Z_OK) throw zlibFailure(result);
  std::vector<unsigned char> output;
  output.reserve(deflateBound(&stream, static_cast<uLong>(std::min<size_t>(length, 1u << 30))));
  unsigned char chunk[64 * 1024];
  const Bytef* next = reinterpret_cast<const Bytef*>(data);
  size_t remaining = length;
  do {
    const uInt part = static_cast<uInt>(std::min<size_t>(remaining, std::numeric_limits<uInt>::max()));
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = part;
    next += part;
    remaining -= part;
    const int flush = remaining == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      result = deflate(&stream, flush);
      output.insert(output.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
  } while (remaining != 0);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw zlibFailure(result);
  compressed.swap(output);
}

}  // namespace

void ZipUtil::Compress(const char* data, unsigned int length, std::vector<unsigned char>& compressed) {
  compressBytes(data, length, compressed);
}

void ZipUtil::zipAndBase64Text(const std::wstring& text, std::wstring& encoded) {
  const std::string bytes = base::toUtf16LE(text);
  std::vector<unsigned char> compressed;
  compressBytes(bytes.data(), bytes.size(), compressed);
  Base64Util::Encode(compressed, encoded);
}

}  // namespace AgentCommon
