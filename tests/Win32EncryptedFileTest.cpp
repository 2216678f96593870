/*
 * Checks the raw reading of a file: it is opened into a context, ReadEncryptedFileRaw pushes
 * blocks through a callback, and the context is closed last. record() plays the callback and keeps
 * what it gets in a Recorder, so that a test can look at the blocks one by one or joined. The
 * failing cases expect Windows error codes, and a context that stays null when the opening fails.
 */
#include "FileCollectionSupport.h"
#include "win32/EncryptedFile.h"

#include <gtest/gtest.h>

namespace {

using fimtest::MappedDirectory;

struct Recorder {
  std::vector<std::string> blocks;
  size_t failAfter = SIZE_MAX;  // blocks accepted before the callback answers an error
};

DWORD record(PBYTE data, PVOID context, ULONG length) {
  auto& recorder = *static_cast<Recorder*>(context);
  // The check comes before the block is kept: with failAfter 2 the third call answers the error
  // and blocks stays at 2.
  if (recorder.blocks.size() == recorder.failAfter) return ERROR_NOT_ENOUGH_MEMORY;
  recorder.blocks.emplace_back(reinterpret_cast<const char*>(data), length);
  return ERROR_SUCCESS;
}

std::string joined(const std::vector<std::string>& blocks) {
  std::string all;
  for (const std::string& block : blocks) all += block;
  return all;
}

TEST(EncryptedFileRaw, StreamsTheHeaderThenTheBytesInBlocks) {
  MappedDirectory dir;
  std::string content;
  // 7 and 256 share no factor, so the content runs through all 256 byte values before it repeats,
  // zero bytes and line ends included.
  for (int i = 0; i < 600000; ++i) content += static_cast<char>(i * 7);
  const std::wstring path = dir.write("secret.bin", content);

  PVOID context = nullptr;
  ASSERT_EQ(OpenEncryptedFileRawW(path.c_str(), 0, &context), ERROR_SUCCESS);
  Recorder recorder;
  EXPECT_EQ(ReadEncryptedFileRaw(record, &recorder, context), ERROR_SUCCESS);
  CloseEncryptedFileRaw(context);

  // The header and at least two blocks of data, or the joining of blocks would go untested.
  ASSERT_GT(recorder.blocks.size(), 2u);
  EXPECT_EQ(recorder.blocks[0], std::string(win32::kEncryptedRawHeader));
  EXPECT_EQ(joined(recorder.blocks), std::string(win32::kEncryptedRawHeader) + content);
}

TEST(EncryptedFileRaw, StopsAtTheFirstErrorOfTheCallback) {
  MappedDirectory dir;
  const std::wstring path = dir.write("secret.bin", std::string(300000, 'x'));
  PVOID context = nullptr;
  ASSERT_EQ(OpenEncryptedFileRawW(path.c_str(), 0, &context), ERROR_SUCCESS);
  Recorder recorder;
  recorder.failAfter = 2;
  EXPECT_EQ(ReadEncryptedFileRaw(record, &recorder, context), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(recorder.blocks.size(), 2u);
  CloseEncryptedFileRaw(context);
}

TEST(EncryptedFileRaw, ReportsAFailedReadAfterTheHeader) {
  MappedDirectory dir;
  // A directory can be opened but not read, so the header has already been delivered when the read
  // fails.
  const std::wstring path = dir.makeDirectory("sub");
  PVOID context = nullptr;
  ASSERT_EQ(OpenEncryptedFileRawW(path.c_str(), 0, &context), ERROR_SUCCESS);
  Recorder recorder;
  EXPECT_EQ(ReadEncryptedFileRaw(record, &recorder, context), ERROR_READ_FAULT);
  EXPECT_EQ(recorder.blocks.size(), 1u);
  CloseEncryptedFileRaw(context);
}

TEST(EncryptedFileRaw, OpenFailsWithAWindowsErrorCode) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "a");
  struct Case {
    std::wstring path;
    ULONG flags;
    DWORD error;
  };
  const Case cases[] = {
      {dir.windows("missing.txt"), 0, ERROR_FILE_NOT_FOUND},
      {L"Y:\\a.txt", 0, ERROR_FILE_NOT_FOUND},
      {path, 1, ERROR_NOT_SUPPORTED},  // import
  };
  for (const Case& c : cases) {
    PVOID context = nullptr;
    EXPECT_EQ(OpenEncryptedFileRawW(c.path.c_str(), c.flags, &context), c.error);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(context, nullptr);
  }
}

}  // namespace
