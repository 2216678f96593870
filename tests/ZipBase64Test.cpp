/*
 * Checks the Base64 encoder and the zlib compressor by known texts and by round trips. The encoder
 * is held against fixed vectors first, and its wide output then serves as the reference for the
 * appending form. Compressed output is judged by inflating it with zlib itself, or with the
 * fimtest helpers for the Base64 text, so the exact compressed bytes stay free to change. Random
 * input comes from generators with fixed seeds, so each run sees the same bytes.
 */
#include "CodecSupport.h"
#include "agent/Base64Util.h"
#include "agent/ZipUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>

namespace {

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

TEST(Base64Util, EncodesTheStandardVectors) {
  // The last two rows reach the end of the alphabet: FB EF BE splits into four groups of value 62,
  // each a '+', so 60 bytes give 80 characters, while FF FE FD gives 63, 63, 59, 61, which is
  // "//79".
  const std::pair<std::string, std::wstring> cases[] = {
      {"", L""},           {"f", L"Zg=="},          {"fo", L"Zm8="},     {"foo", L"Zm9v"},
      {"foob", L"Zm9vYg=="}, {"fooba", L"Zm9vYmE="}, {"foobar", L"Zm9vYmFy"}, {"\xFF\xFE\xFD", L"//79"},
      {repeated("\xFB\xEF\xBE", 20), std::wstring(80, L'+')},  // no line breaks
  };
  for (const auto& c : cases) {
    // Text left over from before the call must be gone afterwards, even for empty input.
    std::wstring text = L"replaced";
    AgentCommon::Base64Util::Encode(std::vector<unsigned char>(c.first.begin(), c.first.end()), text);
    EXPECT_EQ(text, c.second);
  }
}

TEST(Base64Util, AppendsInAsciiWhatEncodeGivesAlsoInPiecesOfWholeGroups) {
  std::mt19937 random(5);
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<unsigned char>(random()));
  // 998 and 1000 leave remainders of 2 and 1 when divided by 3, so both paddings are met on long
  // input as well as on short.
  for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(998), size_t(1000)}) {
    const std::vector<unsigned char> part(bytes.begin(), bytes.begin() + length);
    std::wstring wide;
    AgentCommon::Base64Util::Encode(part, wide);
    std::string whole = "kept:";
    AgentCommon::Base64Util::Append(part.data(), part.size(), whole);
    EXPECT_EQ(whole, "kept:" + std::string(wide.begin(), wide.end()));
    // Rounds to a multiple of 3 near the middle: 1000 / 3 = 333, / 2 = 166, * 3 = 498. A cut
    // elsewhere would put padding inside the joined text.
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
  // Values 0 to 15 carry half a byte of information each, so this input shrinks, unlike the
  // full-range bytes below.
  for (int i = 0; i < 100000; ++i) input += static_cast<char>(random() % 16);
  std::string incompressible;  // several output blocks of the compressor
  for (int i = 0; i < 300000; ++i) incompressible += static_cast<char>(random());
  for (const std::string& bytes : {std::string(), std::string("a"), input, incompressible}) {
    // The old contents must be replaced, not appended to: a kept 1 would fail the header check.
    std::vector<unsigned char> compressed{1, 2, 3};
    AgentCommon::ZipUtil::Compress(bytes.data(), static_cast<unsigned int>(bytes.size()), compressed);
    ASSERT_GE(compressed.size(), 2u);
    EXPECT_EQ(compressed[0], 0x78);  // a zlib header
    // The spare byte keeps the buffer non-empty for empty input and lets an output one byte too
    // long show up in size.
    std::vector<unsigned char> inflated(bytes.size() + 1);
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &size, compressed.data(), compressed.size()), Z_OK);
    EXPECT_EQ(std::string(inflated.begin(), inflated.begin() + size), bytes);
  }
}

// Wide text goes in as the UTF-16LE bytes it has on Windows, a pair of units beyond U+FFFF.
TEST(ZipUtil, ZipsWideTextAsUtf16LittleEndianAndEncodesItInBase64) {
  // The last character needs a wchar_t of more than 16 bits. As UTF-16 it is D83D DE00, hence the
  // final bytes 3D D8 00 DE.
  const std::wstring text = std::wstring(L"caf\u00E9 ") + wchar_t(0x1F600);
  std::wstring encoded = L"replaced";
  AgentCommon::ZipUtil::zipAndBase64Text(text, encoded);
  // The length 14 is given because the expected bytes contain zeros, at which a plain literal
  // would end.
  EXPECT_EQ(fimtest::inflate(fimtest::base64Decode(encoded)), std::string("c\0a\0f\0\xE9\0 \0\x3D\xD8\x00\xDE", 14));
  AgentCommon::ZipUtil::zipAndBase64Text(L"", encoded);
  EXPECT_EQ(fimtest::inflate(fimtest::base64Decode(encoded)), "");
}

// Inflates a complete zlib stream expected to hold size bytes. It uses EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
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
  // The last parts take several blocks, even compressed.
  for (int part = 0; part < 8; ++part) {
    std::string bytes;
    for (int i = 0; i < 50000 * part; ++i) bytes += static_cast<char>('a' + random() % (part + 1));
    if (part >= 6) {
      // Random bytes hardly compress, so each of the last two parts adds about a block of output.
      for (size_t i = 0; i < AgentCommon::ZipStream::kBlockSize; ++i) bytes += static_cast<char>(random());
    }
    stream.add(bytes.data(), bytes.size());
    all += bytes;
    // The 9 must be overwritten; left in place it would land in the middle of the joined stream
    // and break inflation.
    std::vector<unsigned char> ending{9};
    // Blocks so far plus this ending must form a complete stream of everything added and "end".
    // The next round's result lacks that "end", which shows that the stream itself was not
    // altered.
    stream.endingOfCopy("end", 3, ending);
    std::vector<unsigned char> whole;
    for (const std::vector<unsigned char>& block : stream.compressed()) {
      // Every block but the last must be full; the last is recognised by its address.
      EXPECT_TRUE(block.size() == AgentCommon::ZipStream::kBlockSize || &block == &stream.compressed().back());
      whole.insert(whole.end(), block.begin(), block.end());
    }
    whole.insert(whole.end(), ending.begin(), ending.end());
    EXPECT_EQ(inflated(whole, all.size() + 3), all + "end") << part;
  }
  std::vector<unsigned char> finished;
  stream.finish("!", 1, finished);
  // Unlike the ending of a copy, finished holds the whole stream, earlier blocks included.
  EXPECT_EQ(inflated(finished, all.size() + 1), all + "!");
  EXPECT_GT(finished.size(), 2 * AgentCommon::ZipStream::kBlockSize);
  EXPECT_THROW(AgentCommon::ZipStream(42), std::runtime_error);
}

}  // namespace
