#pragma once
// Base64 with the standard alphabet, '=' padding and no line breaks.
#include <cstddef>
#include <string>
#include <vector>

namespace AgentCommon {

class Base64Util {
 public:
  // Replaces text with the encoding of bytes.
  static void Encode(const std::vector<unsigned char>& bytes, std::wstring& text);
  // Appends the encoding of the bytes, in ASCII. Bytes appended in several calls encode as
  // if given at once when every call but the last passes a multiple of three bytes.
  static void Append(const unsigned char* bytes, size_t length, std::string& text);
};

}  // namespace AgentCommon
