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

const size_t kChunk = 64 * 1024;

}  // namespace

ZipStream::ZipStream() : m_stream(new z_stream{}) {}

// Made through the other constructor, the object is destroyed, its stream freed, when this
// one raises.
ZipStream::ZipStream(int level) : ZipStream() {
  const int result = deflateInit(m_stream, level);
  if (result != Z_OK) throw zlibFailure(result);
}

ZipStream::~ZipStream() {
  deflateEnd(m_stream);
  delete m_stream;
}

void ZipStream::add(const char* data, size_t length) { deflateAll(data, length, Z_NO_FLUSH); }

void ZipStream::finish(const char* data, size_t length, std::vector<unsigned char>& compressed) {
  deflateAll(data, length, Z_FINISH);
  compressed.clear();
  compressed.reserve((m_blocks.size() - 1) * kBlockSize + m_blocks.back().size());
  for (const std::vector<unsigned char>& block : m_blocks) compressed.insert(compressed.end(), block.begin(), block.end());
}

void ZipStream::endingOfCopy(const char* data, size_t length, std::vector<unsigned char>& ending) const {
  ZipStream copy;
  const int result = deflateCopy(copy.m_stream, m_stream);
  if (result != Z_OK) throw zlibFailure(result);
  copy.finish(data, length, ending);
}

// zlib counts its input in 32 bits, so a large part goes to it in several calls.
void ZipStream::deflateAll(const char* data, size_t length, int flush) {
  unsigned char chunk[kChunk];
  const Bytef* next = reinterpret_cast<const Bytef*>(data);
  size_t remaining = length;
  do {
    const uInt part = static_cast<uInt>(std::min<size_t>(remaining, std::numeric_limits<uInt>::max()));
    m_stream->next_in = const_cast<Bytef*>(next);
    m_stream->avail_in = part;
    next += part;
    remaining -= part;
    const int partFlush = remaining == 0 ? flush : Z_NO_FLUSH;
    int result;
    do {
      m_stream->next_out = chunk;
      m_stream->avail_out = sizeof chunk;
      result = deflate(m_stream, partFlush);
      if (result == Z_STREAM_ERROR) throw zlibFailure(result);
      append(chunk, sizeof chunk - m_stream->avail_out);
    } while (m_stream->avail_out == 0);
    if (partFlush == Z_FINISH && result != Z_STREAM_END) throw zlibFailure(result);
  } while (remaining != 0);
}

void ZipStream::append(const unsigned char* data, size_t size) {
  while (size > 0) {
    if (m_blocks.empty() || m_blocks.back().size() == kBlockSize) {
      // Taken whole at once, a block is never copied to grow; its pages come as it fills.
      m_blocks.emplace_back();
      m_blocks.back().reserve(kBlockSize);
    }
    std::vector<unsigned char>& block = m_blocks.back();
    const size_t part = std::min(size, kBlockSize - block.size());
    block.insert(block.end(), data, data + part);
    data += part;
    size -= part;
  }
}

void ZipUtil::Compress(const char* data, unsigned int length, std::vector<unsigned char>& compressed) {
  ZipStream(Z_DEFAULT_COMPRESSION).finish(data, length, compressed);
}

void ZipUtil::zipAndBase64Text(const std::wstring& text, std::wstring& encoded) {
  const std::string bytes = base::toUtf16LE(text);
  std::vector<unsigned char> compressed;
  ZipStream(Z_DEFAULT_COMPRESSION).finish(bytes.data(), bytes.size(), compressed);
  Base64Util::Encode(compressed, encoded);
}

}  // namespace AgentCommon
