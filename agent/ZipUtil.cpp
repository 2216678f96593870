#include "agent/ZipUtil.h"

#include "agent/Base64Util.h"
#include "base/HostText.h"

#include <boost/program_options/detail/convert.hpp>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace AgentCommon {
namespace {

std::runtime_error zlibFailure(int code) {
  return std::runtime_error("zlib compression failed with code " + std::to_string(code));
}

// One zlib stream of any length, fed in parts: zlib counts its input in 32 bits, so a large
// part goes to it in several calls.
class Deflater {
 public:
  Deflater() {
    const int result = deflateInit(&m_stream, Z_DEFAULT_COMPRESSION);
    if (result != Z_OK) throw zlibFailure(result);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() { deflateEnd(&m_stream); }

  void add(const char* data, size_t length) { deflateAll(data, length, Z_NO_FLUSH); }

  // The last bytes, then the whole stream into compressed.
  void finish(const char* data, size_t length, std::vector<unsigned char>& compressed) {
    deflateAll(data, length, Z_FINISH);
    compressed.swap(m_output);
  }

 private:
  void deflateAll(const char* data, size_t length, int flush) {
    const Bytef* next = reinterpret_cast<const Bytef*>(data);
    size_t remaining = length;
    do {
      const uInt part = static_cast<uInt>(std::min<size_t>(remaining, std::numeric_limits<uInt>::max()));
      m_stream.next_in = const_cast<Bytef*>(next);
      m_stream.avail_in = part;
      next += part;
      remaining -= part;
      const int partFlush = remaining == 0 ? flush : Z_NO_FLUSH;
      int result;
      do {
        m_stream.next_out = m_chunk;
        m_stream.avail_out = sizeof m_chunk;
        result = deflate(&m_stream, partFlush);
        if (result == Z_STREAM_ERROR) throw zlibFailure(result);
        m_output.insert(m_output.end(), m_chunk, m_chunk + (sizeof m_chunk - m_stream.avail_out));
      } while (m_stream.avail_out == 0);
      if (partFlush == Z_FINISH && result != Z_STREAM_END) throw zlibFailure(result);
    } while (remaining != 0);
  }

  z_stream m_stream{};
  std::vector<unsigned char> m_output;
  unsigned char m_chunk[64 * 1024];
};

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Widened and turned into UTF-16LE a block at a time, each block cut between characters.
void addAsUtf16LE(Deflater& deflater, std::string_view utf8) {
  const size_t kBlock = 16 * 1024;
  while (!utf8.empty()) {
    size_t cut = std::min(utf8.size(), kBlock);
    while (cut < utf8.size() && cut > 1 && isContinuationByte(utf8[cut])) --cut;
    const std::string bytes = base::toUtf16LE(boost::from_utf8(std::string(utf8.substr(0, cut))));
    deflater.add(bytes.data(), bytes.size());
    utf8.remove_prefix(cut);
  }
}

}  // namespace

void ZipUtil::Compress(const char* data, unsigned int length, std::vector<unsigned char>& compressed) {
  Deflater().finish(data, length, compressed);
}

void ZipUtil::zipAndBase64Text(const std::wstring& text, std::wstring& encoded) {
  const std::string bytes = base::toUtf16LE(text);
  std::vector<unsigned char> compressed;
  Deflater().finish(bytes.data(), bytes.size(), compressed);
  Base64Util::Encode(compressed, encoded);
}

void ZipUtil::zipAndBase64Utf8Text(const std::vector<std::string_view>& utf8Pieces, std::wstring& encoded) {
  Deflater deflater;
  for (std::string_view piece : utf8Pieces) addAsUtf16LE(deflater, piece);
  std::vector<unsigned char> compressed;
  deflater.finish(nullptr, 0, compressed);
  Base64Util::Encode(compressed, encoded);
}

}  // namespace AgentCommon
