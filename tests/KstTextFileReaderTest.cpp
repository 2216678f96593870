/*
 * Checks how KstTextFileReader turns a file's bytes into UTF-8 text or a result code. Each test
 * writes files below a mapped drive and reads them by their Windows path. The output string is
 * filled beforehand, which shows that success replaces it and that refused content, whether not
 * text or too large, leaves it alone. The last test also counts the bytes delivered by the
 * environment's read, to prove that a limit stops the reading itself.
 */
#include "FileCollectionSupport.h"
#include "agent/KstTextFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using AgentCommon::KstTextFileReader;
using fimtest::MappedDirectory;

// Renumbering the results would still compile in callers that compare with the bare number, so the
// build is stopped here instead.
static_assert(KstTextFileReader::READ_OK == 2, "callers test the success value 2");

TEST(KstTextFileReader, GivesTextAsUtf8AndConvertsUtf16WithAByteOrderMark) {
  MappedDirectory dir;
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // A UTF-16 mark selects the byte order and is dropped, while a UTF-8 mark stays in the text. In
  // the surrogate row, 3D D8 00 DE reads as D83D DE00, which is U+1F600, or F0 9F 98 80 in UTF-8.
  const Case cases[] = {
      {"ASCII", "line one\r\nline two\n", "line one\r\nline two\n"},
      {"UTF-8", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"},
      {"UTF-8 with its mark, kept", "\xEF\xBB\xBFok", "\xEF\xBB\xBFok"},
      {"empty", "", ""},
      {"UTF-16LE", std::string("\xFF\xFEh\0\xE9\0", 6), "h\xC3\xA9"},
      {"UTF-16BE", std::string("\xFE\xFF\0h\0\xE9", 6), "h\xC3\xA9"},
      {"UTF-16LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"UTF-16LE mark alone", "\xFF\xFE", ""},
  };
  for (const Case& c : cases) {
    const std::wstring path = dir.write("text", c.bytes);
    std::string text = "before";
    EXPECT_EQ(KstTextFileReader().ReadWholeFile(path, text), KstTextFileReader::READ_OK) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST(KstTextFileReader, AnswersAFailureCodeForWhatIsNotText) {
  MappedDirectory dir;
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A NUL disqualifies a file in either encoding, and nothing is guessed: Latin-1 bytes are
  // refused, not converted. The odd-length row has 5 bytes, so after the mark and "h" one byte is
  // left without its other half.
  const Case cases[] = {
      {"NUL byte", std::string("ab\0cd", 5)},
      {"lone UTF-8 lead byte", "caf\xC3"},
      {"overlong UTF-8", "\xC0\xAF"},
      {"UTF-8 surrogate", "\xED\xA0\x80"},
      {"Latin-1", "caf\xE9"},
      {"UTF-16 odd length", std::string("\xFF\xFEh\0i", 5)},
      {"UTF-16 lone high surrogate", std::string("\xFF\xFE\x3D\xD8h\0", 6)},
      {"UTF-16 lone low surrogate", std::string("\xFF\xFE\x00\xDE", 4)},
      {"UTF-16 NUL", std::string("\xFF\xFEh\0\0\0", 6)},
  };
  for (const Case& c : cases) {
    const std::wstring path = dir.write("text", c.bytes);
    std::string text = "before";
    EXPECT_EQ(KstTextFileReader().ReadWholeFile(path, text), KstTextFileReader::READ_NOT_TEXT) << c.what;
    EXPECT_EQ(text, "before") << c.what;
  }
}

TEST(KstTextFileReader, AnswersAFailureCodeForWhatCannotBeRead) {
  MappedDirectory dir;
  std::string text;
  EXPECT_EQ(KstTextFileReader().ReadWholeFile(dir.windows("missing.txt"), text), KstTextFileReader::READ_OPEN_FAILED);
  // An unmapped drive gives the same code as a missing file. A directory differs: it can be
  // opened, and only reading it fails.
  EXPECT_EQ(KstTextFileReader().ReadWholeFile(L"Y:\\a.txt", text), KstTextFileReader::READ_OPEN_FAILED);
  EXPECT_EQ(KstTextFileReader().ReadWholeFile(dir.makeDirectory("sub"), text), KstTextFileReader::READ_FAILED);
}

// Counts the bytes that content reads deliver.
class CountingReads : public fimtest::TestEnvironment {
 public:
  ssize_t read(int descriptor, void* buffer, size_t size) override {
    const ssize_t count = TestEnvironment::read(descriptor, buffer, size);
    // A failed read returns -1, which as a size_t would wreck the total.
    if (count > 0) m_bytes += static_cast<size_t>(count);
    return count;
  }
  size_t bytes() const { return m_bytes; }

 private:
  size_t m_bytes = 0;
};

TEST(KstTextFileReader, ReadsNoMoreThanALimitAllowsAndTellsWhenThereIsMore) {
  MappedDirectory dir;
  struct Case {
    const char* what;
    std::string bytes;
    unsigned long long limit;
    KstTextFileReader::ReadResult result;
  };
  // The limit is inclusive and counts bytes in the file, not in the result: the UTF-16 row has 6
  // bytes and fails a limit of 5, though its text would take only 3. Size is judged before
  // content, so 16 NUL bytes are too large rather than not text.
  const Case cases[] = {
      {"at the limit", "12345678", 8, KstTextFileReader::READ_OK},
      {"one byte more", "123456789", 8, KstTextFileReader::READ_TOO_LARGE},
      {"empty, limit 0", "", 0, KstTextFileReader::READ_OK},
      {"one byte, limit 0", "x", 0, KstTextFileReader::READ_TOO_LARGE},
      {"UTF-16, counted in bytes", std::string("\xFF\xFEh\0\xE9\0", 6), 5, KstTextFileReader::READ_TOO_LARGE},
      {"not text, but too large first", std::string(16, '\0'), 8, KstTextFileReader::READ_TOO_LARGE},
  };
  for (const Case& c : cases) {
    std::string text = "earlier";
    EXPECT_EQ(KstTextFileReader().ReadWholeFile(dir.write("limited.txt", c.bytes), text, c.limit), c.result)
        << c.what;
    if (c.result == KstTextFileReader::READ_OK) {
      // Comparing with the raw bytes works because no row that succeeds needs converting.
      EXPECT_EQ(text, c.bytes) << c.what;
    } else {
      EXPECT_EQ(text, "earlier") << c.what;
    }
  }

  // A large file is not read to its end (sparse: it costs no disk).
  const size_t kLarge = 64 << 20;
  const std::wstring large = dir.write("large.txt", "");
  std::filesystem::resize_file(dir.host("large.txt"), kLarge);
  CountingReads reads;
  std::string text;
  EXPECT_EQ(KstTextFileReader().ReadWholeFile(large, text, 1000), KstTextFileReader::READ_TOO_LARGE);
  // The bound is 1 MiB of the file's 64 MiB, which leaves room for reading in blocks larger than
  // the limit of 1000 bytes.
  EXPECT_LT(reads.bytes(), kLarge / 64);
}

}  // namespace
