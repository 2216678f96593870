#pragma once
// Base64 with the standard alphabet, '=' padding and no line breaks.
#include <string>
#include <vector>

namespace AgentCommon {

class Base64Util {
 public:
  // Replaces text with the encoding of bytes.
  static void Encode(const std::vector<unsigned char>& bytes, std::wstring& text);
};

}  // namespace AgentCommon
