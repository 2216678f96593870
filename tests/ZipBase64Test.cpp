#include "agent/Base64Util.h"
#include "agent/ZipUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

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

}  // namespace
