#pragma once
// zlib streams (RFC 1950). ZipUtil's functions write them as zlib's compress() does; a
// ZipStream at the level it is given.
#include <string>
#include <vector>

struct z_stream_s;

namespace AgentCommon {

// One zlib stream of any length, fed in parts, that can be ended in a copy while it goes on.
// Raises std::runtime_error when zlib fails.
class ZipStream {
 public:
  explicit ZipStream(int level);
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;
  ~ZipStream();

  void add(const char* data, size_t length);
  // The last bytes, then the whole stream into compressed; nothing may be added afterwards.
  void finish(const char* data, size_t length, std::vector<unsigned char>& compressed);
  // What the stream holds so far, in blocks of kBlockSize bytes but the last, so that a long
  // stream is never copied to grow; the size is a multiple of 3, for Base64, and below the
  // allocator's threshold for a mapping of its own, so that a block can take room freed in the heap.
  static constexpr size_t kBlockSize = 3 << 15;
  const std::vector<std::vector<unsigned char>>& compressed() const { return m_blocks; }
  // The bytes that end the stream as finish would end it with these bytes, to follow
  // compressed(), while this stream stays open.
  void endingOfCopy(const char* data, size_t length, std::vector<unsigned char>& ending) const;

 private:
  ZipStream();
  void deflateAll(const char* data, size_t length, int flush);
  void append(const unsigned char* data, size_t size);

  z_stream_s* m_stream;
  std::vector<std::vector<unsigned char>> m_blocks;
};

class ZipUtil {
 public:
  // Replaces compressed with the zlib stream of the length bytes at data.
  // Raises std::runtime_error when zlib fails.
  static void Compress(const char* data, unsigned int length, std::vector<unsigned char>& compressed);
  // The text as UTF-16LE bytes (as it lies in memory on Windows), compressed, then
  // Base64-encoded into encoded.
  static void zipAndBase64Text(const std::wstring& text, std::wstring& encoded);
};

}  // namespace AgentCommon
