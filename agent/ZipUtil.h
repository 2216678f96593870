#pragma once
// zlib streams (RFC 1950), as zlib's compress() writes them.
#include <string>
#include <vector>

namespace AgentCommon {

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
