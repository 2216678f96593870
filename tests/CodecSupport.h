/*
 * Decodes Base64 text through Crypto++ and expands a zlib stream through zlib, each returning raw
 * bytes in a string.
 */
#pragma once
// Base64 and zlib undone by other code than the module's, to check what it encoded.
#include <boost/program_options/detail/convert.hpp>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace fimtest {

inline std::string base64Decode(const std::wstring& text) {
  std::string bytes;
  // The true pumps the whole input during construction, so bytes is complete on return; the source
  // owns and deletes the attached filters.
  CryptoPP::StringSource source(boost::to_utf8(text), true,
                                new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
  return bytes;
}

inline std::string inflate(const std::string& compressed) {
  z_stream stream{};
  EXPECT_EQ(inflateInit(&stream), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16384];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    // The :: is needed, as this function hides zlib's of the same name. Truncated input ends the
    // loop with Z_BUF_ERROR.
    result = ::inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  inflateEnd(&stream);
  return out;
}

}  // namespace fimtest
