// Every read of file content goes through one reader; the host environment's double swaps
// and fails files under it.
#include "FileCollectionSupport.h"
#include "FileInfo.h"
#include "agent/KstTextFileReader.h"
#include "model/FileInfoCollection.h"
#include "win32/WinTypes.h"
#include "win32/EncryptedFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

using AgentCommon::CLog;
using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using fimtest::MappedDirectory;
using fimtest::ScopedLogCapture;
using fimtest::TestEnvironment;

// A digest that could not be computed has its full length in zero bytes, 20 for SHA-1 and 16 for
// MD5, and is not empty.
const std::vector<char> kZeroSha1(20, 0);
const std::vector<char> kZeroMd5(16, 0);

// Accepts each block, so an error from the raw export has to come from reading the file and not
// from this callback.
DWORD acceptBlock(PBYTE, PVOID, ULONG) { return ERROR_SUCCESS; }

// Between the selection of a path and its open, the file becomes a pipe: a blocking open
// would wait for a writer for ever.
class SwapForPipeAtOpen {
 public:
  explicit SwapForPipeAtOpen(const std::string& hostPath) {
    m_environment.setBeforeOpen([hostPath](const std::string& opened) {
      // The hook sees the opens of other files too and must leave those alone.
      if (opened != hostPath) return;
      struct stat status;
      // A later open finds the pipe already in place, and swapping again would gain nothing.
      if (::lstat(hostPath.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) return;
      ::unlink(hostPath.c_str());
      ::mkfifo(hostPath.c_str(), 0644);
    });
  }

 private:
  TestEnvironment m_environment;
};

TEST(ContentReader, AFileSwappedForAPipeBeforeItsOpenFailsToOpenAndTheScanGoesOn) {
  MappedDirectory dir;
  const std::wstring swapped = dir.write("swapped.txt", "abc");
  const std::wstring next = dir.write("next.txt", "abc");
  SwapForPipeAtOpen swap(dir.host("swapped.txt"));
  ScopedLogCapture log;

  FileInfo collected(swapped, PathDefinition::COLLECTION_HASHED);
  collected.initialize();
  FileInfo following(next, PathDefinition::COLLECTION_HASHED);
  following.initialize();

  EXPECT_EQ(collected.getSHA1Hash(), kZeroSha1);
  EXPECT_EQ(collected.getMD5Hash(), kZeroMd5);
  // A failed open still completes the collection: the digests are zero, but the object counts as
  // initialized.
  EXPECT_TRUE(collected.initialized());
  // Each digest reports the failure in its own line, SHA-1 first.
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR), (std::vector<std::wstring>{L"SHA-1 Hash failed to open file: " + swapped,
                                                                       L"MD5 Hash failed to open file: " + swapped}));
  EXPECT_EQ(following.getSHA1HashStr(), L"A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(ContentReader, TheTextCopyAndTheRawExportOfASwappedFileFailToOpen) {
  MappedDirectory dir;
  const std::wstring text = dir.write("text.txt", "abc");
  const std::wstring raw = dir.write("raw.bin", "abc");
  // Both swaps are armed together; each acts on its own path only.
  SwapForPipeAtOpen swapText(dir.host("text.txt"));
  SwapForPipeAtOpen swapRaw(dir.host("raw.bin"));
  std::string bytes;
  EXPECT_EQ(AgentCommon::KstTextFileReader().ReadWholeFile(text, bytes),
            AgentCommon::KstTextFileReader::READ_OPEN_FAILED);
  void* context = nullptr;
  EXPECT_EQ(OpenEncryptedFileRawW(raw.c_str(), 0, &context), ERROR_ACCESS_DENIED);
  // A refused open leaves the context null, so there is nothing to close.
  EXPECT_EQ(context, nullptr);
}

TEST(ContentReader, AFailedReadIsReportedByEachReaderAsToday) {
  MappedDirectory dir;
  const std::wstring path = dir.write("failing.txt", "abc");
  TestEnvironment environment;
  // The open succeeds and the reads fail, which gives "failed to read" in the log where the pipe
  // gave "failed to open".
  environment.failReads(dir.host("failing.txt"), EIO);
  ScopedLogCapture log;

  std::vector<char> sha1;
  FileIntegrity::hashFile<CryptoPP::SHA1>(path, sha1);
  EXPECT_EQ(sha1, kZeroSha1);
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR), std::vector<std::wstring>{L"SHA-1 Hash failed to read file: " + path});

  std::wstring copy = L"earlier";
  EXPECT_EQ(FileInfo(path, PathDefinition::COLLECTION_VERSION_TRACKED).getFileContents(copy),
            FileInfo::CONVERSION_FAILED);
  EXPECT_EQ(log.texts(CLog::LOGTYPE_WARNING),
            std::vector<std::wstring>{L"Failed to open or convert file " + path + L" -- Unable to get contents"});

  void* context = nullptr;
  // Reading needs a context, so the test stops here if the open fails.
  ASSERT_EQ(OpenEncryptedFileRawW(path.c_str(), 0, &context), ERROR_SUCCESS);
  EXPECT_EQ(ReadEncryptedFileRaw(acceptBlock, nullptr, context), ERROR_READ_FAULT);
  // The context belongs to the caller once the open succeeds, and a failed read does not release
  // it.
  CloseEncryptedFileRaw(context);
}

// Counts the opens of file content, and fails every read after the first of a descriptor
// once told to: a file that fails part-way through.
class CountingEnvironment : public TestEnvironment {
 public:
  int openForReading(const std::string& hostPath) override {
    ++m_opens;
    // The count starts again with each open, so it describes the descriptor opened last; reads of
    // two files in turn would share it.
    m_readsOfDescriptor = 0;
    return TestEnvironment::openForReading(hostPath);
  }
  ssize_t read(int descriptor, void* buffer, size_t size) override {
    // The old value is compared: the first read sees 0 and passes, the second sees 1 and fails.
    // While the flag is off, the count does not move.
    if (m_failAfterFirstRead && m_readsOfDescriptor++ > 0) {
      errno = EIO;
      return -1;
    }
    return TestEnvironment::read(descriptor, buffer, size);
  }
  int m_opens = 0;
  bool m_failAfterFirstRead = false;

 private:
  int m_readsOfDescriptor = 0;
};

TEST(ContentReader, BothDigestsComeFromOneReadOfTheFile) {
  MappedDirectory dir;
  const std::wstring path = dir.write("large.bin", std::string(3 * 1000 * 1000, 'a'));
  CountingEnvironment environment;
  FileInfo info(path, PathDefinition::COLLECTION_HASHED);
  info.initialize();
  // One open serves both digests; computing them in separate passes would count 2.
  EXPECT_EQ(environment.m_opens, 1);
  EXPECT_EQ(info.getSHA1HashStr(), L"E8935AF087FAFCE14BF157D50AB992C861688FFA");
  EXPECT_EQ(info.getMD5HashStr(), L"99DDC9A3A46EA62C95652BDF937A1FB8");
}

TEST(ContentReader, AReadThatFailsPartWayGivesBothLinesAndZeroDigests) {
  MappedDirectory dir;
  const std::wstring path = dir.write("large.bin", std::string(3 * 1000 * 1000, 'a'));
  CountingEnvironment environment;
  // Set before the collection, so the reads are counted from the first one.
  environment.m_failAfterFirstRead = true;
  ScopedLogCapture log;
  FileInfo info(path, PathDefinition::COLLECTION_VERSION_TRACKED);
  info.initialize();
  // The bytes hashed before the failure are discarded: no digest of part of the file is given.
  EXPECT_EQ(info.getSHA1Hash(), kZeroSha1);
  EXPECT_EQ(info.getMD5Hash(), kZeroMd5);
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR), (std::vector<std::wstring>{L"SHA-1 Hash failed to read file: " + path,
                                                                       L"MD5 Hash failed to read file: " + path}));
  // Two lines are logged for the one failed pass, and the file is not opened a second time.
  EXPECT_EQ(environment.m_opens, 1);
}

TEST(ContentReader, AnAccountWithoutANameFallsBackToTheSidText) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "a");
  TestEnvironment environment;
  environment.setUserName(::geteuid(), std::nullopt);
  // The group does have a name, which shows that the fallback applies to each account on its own.
  environment.setGroupName(::getegid(), std::string("staff"));
  ScopedLogCapture log;
  FileInfo info(path, PathDefinition::COLLECTION_METADATA_ONLY);
  info.initialize();
  // The fallback text ends in the numeric user id: 1000 gives S-1-22-1-1000.
  const std::wstring sid = L"S-1-22-1-" + std::to_wstring(::geteuid());
  EXPECT_EQ(info.getOwner(), sid);
  EXPECT_EQ(info.getGroup(), L"staff");
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR),
            std::vector<std::wstring>{L"Failed to get name for sid (file owner) " + sid});
}

}  // namespace
