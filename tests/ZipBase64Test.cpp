#include "agent/Base64Util.h"
#include "agent/ZipUtil.h"

#include <boost/program_options/detail/convert.hpp>
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string_view>

namespace {

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

TEST(Base64Util, EncodesTheStandardVectors) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"", L""},           {"f", L"Zg=="},          {"fo", L"Zm8="},     {"foo", L"Zm9v"},
      {"foob", L"Zm9vYg=="}, {"fooba", L"Zm9vYmE="}, {"foobar", L"Zm9vYmFy"}, {"\xFF\xFE\xFD", L"//79"},
      {repeated("\xFB\xEF\xBE", 20), std::wstring(80, L'+')},  // no line breaks
  };
  for (const auto& c : cases) {
    std::wstring text = L"replaced";
    AgentCommon::Base64Util::Encode(std::vector<unsigned char>(c.first.begin(), c.first.end()), text);
    EXPECT_EQ(text, c.second);
  }
}

TEST(Base64Util, AppendsInAsciiWhatEncodeGivesAlsoInPiecesOfWholeGroups) {
  std::mt19937 random(5);
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<unsigned char>(random()));
  for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(998), size_t(1000)}) {
    const std::vector<unsigned char> part(bytes.begin(), bytes.begin() + length);
    std::wstring wide;
    AgentCommon::Base64Util::Encode(part, wide);
    std::string whole = "kept:";
    AgentCommon::Base64Util::Append(part.data(), part.size(), whole);
    EXPECT_EQ(whole, "kept:" + std::string(wide.begin(), wide.end()));
    const size_t cut = length / 3 / 2 * 3;
    std::string pieces;
    AgentCommon::Base64Util::Append(part.data(), cut, pieces);
    AgentCommon::Base64Util::Append(part.data() + cut, length - cut, pieces);
    EXPECT_EQ(pieces, std::string(wide.begin(), wide.end()));
  }
}

TEST(ZipUtil, WritesAZlibStreamThatInflatesToTheInput) {
  std::mt19937 random(7);
  std::string input;
  for (int i = 0; i < 100000; ++i) input += static_cast<char>(random() % 16);
  std::string incompressible;  // several output blocks of the compressor
  for (int i = 0; i < 300000; ++i) incompressible += static_cast<char>(random());
  for (const std::string& bytes : {std::string(), std::string("a"), input, incompressible}) {
    std::vector<unsigned char> compressed{1, 2, 3};
    AgentCommon::ZipUtil::Compress(bytes.data(), static_cast<unsigned int>(bytes.size()), compressed);
    ASSERT_GE(compressed.size(), 2u);
    EXPECT_EQ(compressed[0], 0x78);  // a zlib header
    std::vector<unsigned char> inflated(bytes.size() + 1);
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &size, compressed.data(), compressed.size()), Z_OK);
    EXPECT_EQ(std::string(inflated.begin(), inflated.begin() + size), bytes);
  }
}

std::string inflated(const std::vector<unsigned char>& compressed, size_t size) {
  std::vector<unsigned char> bytes(size + 1);
  uLongf length = bytes.size();
  EXPECT_EQ(uncompress(bytes.data(), &length, compressed.data(), compressed.size()), Z_OK);
  return std::string(bytes.begin(), bytes.begin() + length);
}

TEST(ZipStream, EndsCopiesWhileItGoesOnAndRefusesABadLevel) {
  std::mt19937 random(3);
  std::string all;
  AgentCommon::ZipStream stream(1);
  for (int part = 0; part < 6; ++part) {
    std::string bytes;
    for (int i = 0; i < 50000 * part; ++i) bytes += static_cast<char>('a' + random() % (part + 1));
    stream.add(bytes.data(), bytes.size());
    all += bytes;
    std::vector<unsigned char> ending{9};
    stream.endingOfCopy("end", 3, ending);
    std::vector<unsigned char> whole = stream.compressed();
    whole.insert(whole.end(), ending.begin(), ending.end());
    EXPECT_EQ(inflated(whole, all.size() + 3), all + "end") << part;
  }
  std::vector<unsigned char> finished;
  stream.finish("!", 1, finished);
  EXPECT_EQ(inflated(finished, all.size() + 1), all + "!");
  EXPECT_THROW(AgentCommon::ZipStream(42), std::runtime_error);
}

// The same text given whole, widened with boost::from_utf8.
std::wstring zippedWhole(const std::vector<std::string>& pieces) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  std::wstring encoded;
  AgentCommon::ZipUtil::zipAndBase64Text(boost::from_utf8(joined), encoded);
  return encoded;
}

std::wstring zippedInPieces(const std::vector<std::string>& pieces) {
  std::wstring encoded = L"replaced";
  AgentCommon::ZipUtil::zipAndBase64Utf8Text(std::vector<std::string_view>(pieces.begin(), pieces.end()), encoded);
  return encoded;
}

TEST(ZipUtil, TextInUtf8PiecesZipsAsTheWholeWideText) {
  const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // one to four bytes a character
  std::mt19937 random(11);
  std::vector<std::string> records;  // several compressor windows, incompressible parts among them
  for (int i = 0; i < 4000; ++i) {
    std::string record = "<record n=\"" + std::to_string(i) + "\">" + mixed;
    for (int k = 0; k < 40; ++k) record += static_cast<char>('A' + random() % 26);
    records.push_back(record + "</record>");
  }
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"<a/>"},
      {"<?xml?>", "", mixed, "</a>"},
      {repeated(mixed, 5000)},  // one piece cut into blocks between the bytes of characters
      {repeated("x", 16383) + mixed, repeated(mixed, 3) + repeated("y", 16382) + mixed},
      records,
  };
  for (const auto& pieces : cases) {
    EXPECT_EQ(zippedInPieces(pieces), zippedWhole(pieces)) << pieces.size() << " pieces";
  }
}

TEST(ZipUtil, BytesThatAreNotUtf8RaiseLogicError) {
  for (const std::string& bad : {std::string("a\xFF"), std::string("\xC3"), std::string("\x80" "abc")}) {
    EXPECT_THROW(zippedInPieces({"<a>", bad, "</a>"}), std::logic_error);
  }
}

}  // namespace
