#include "agent/Base64Util.h"

namespace AgentCommon {
namespace {

template <typename Text>
void appendEncoded(const unsigned char* bytes, size_t length, Text& encoded) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  encoded.reserve(encoded.size() + (length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    encoded += alphabet[(group >> 18) & 0x3F];
    encoded += alphabet[(group >> 12) & 0x3F];
    encoded += alphabet[(group >> 6) & 0x3F];
    encoded += alphabet[group & 0x3F];
  }
  const size_t rest = length - i;
  if (rest > 0) {
    const unsigned group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    encoded += alphabet[(group >> 18) & 0x3F];
    encoded += alphabet[(group >> 12) & 0x3F];
    encoded += rest == 2 ? alphabet[(group >> 6) & 0x3F] : '=';
    encoded += '=';
  }
}

}  // namespace

void Base64Util::Encode(const std::vector<unsigned char>& bytes, std::wstring& text) {
  std::wstring encoded;
  appendEncoded(bytes.data(), bytes.size(), encoded);
  text.swap(encoded);
}

void Base64Util::Append(const unsigned char* bytes, size_t length, std::string& text) {
  appendEncoded(bytes, length, text);
}

}  // namespace AgentCommon
