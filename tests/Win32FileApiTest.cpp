/*
 * Checks the Windows calls for file attributes, times and status against files made on the host.
 * Each test writes into a MappedDirectory, changes the file through its host path with POSIX
 * calls, and then asks through its Windows path. Attributes come from the type, name and mode of
 * the file unless a stored DOS attribute overrides them. Failures are checked in both styles, the
 * last error for the Windows calls and errno for _wstat64.
 */
#include "FileCollectionSupport.h"
#include "win32/FileApi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace {

using fimtest::MappedDirectory;

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
std::uint64_t value(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// 100-nanosecond units since 1601 of a Unix time.
std::uint64_t fileTimeOf(std::int64_t seconds, std::int64_t nanoseconds) {
  // 11644473600 is the number of seconds from 1601 to 1970. For 1330837567 s and 123456789 ns the
  // sum is 12975311167 s, and the result 129753111671234567: the division by 100 drops the last 89
  // ns.
  return static_cast<std::uint64_t>((seconds + 11644473600LL) * 10000000LL + nanoseconds / 100);
}

TEST(FileAttributes, AreDerivedFromTypeNameAndMode) {
  MappedDirectory dir;
  struct Case {
    const char* what;
    // Runs in the loop below, just before the query, so a case can build on the files of the cases
    // before it.
    std::function<std::wstring()> make;
    DWORD expected;
  };
  const Case cases[] = {
      {"regular file", [&] { return dir.write("a.txt", "a"); }, FILE_ATTRIBUTE_ARCHIVE},
      {"hidden file", [&] { return dir.write(".profile", "a"); }, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
      {"file nobody may write",
       [&] {
         const std::wstring path = dir.write("ro.txt", "a");
         ::chmod(dir.host("ro.txt").c_str(), 0444);
         return path;
       },
       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
      {"file only others may write",
       [&] {
         // 0442 leaves the write bit to others alone, and that one bit is enough to keep READONLY
         // away; 0444 above has none. The mode is changed after the content has been written.
         const std::wstring path = dir.write("ow.txt", "a");
         ::chmod(dir.host("ow.txt").c_str(), 0442);
         return path;
       },
       FILE_ATTRIBUTE_ARCHIVE},
      {"directory", [&] { return dir.makeDirectory("sub"); }, FILE_ATTRIBUTE_DIRECTORY},
      {"hidden directory nobody may write",
       [&] {
         const std::wstring path = dir.makeDirectory(".cache");
         ::chmod(dir.host(".cache").c_str(), 0555);
         return path;
       },
       FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
      {"symbolic link, answered for itself",
       [&] {
         ::symlink("sub", dir.host("link").c_str());
         // The target "sub" is the directory made by an earlier case. The expected value has no
         // DIRECTORY bit, which shows that the link is not followed.
         return dir.windows("link");
       },
       FILE_ATTRIBUTE_REPARSE_POINT},
      {"named pipe",
       [&] {
         ::mkfifo(dir.host("pipe").c_str(), 0644);
         return dir.windows("pipe");
       },
       FILE_ATTRIBUTE_NORMAL},
  };
  for (const Case& c : cases) {
    const std::wstring path = c.make();
    EXPECT_EQ(GetFileAttributesW(path.c_str()), c.expected) << c.what;
  }
}

TEST(FileAttributes, TakeTheLeadingHexadecimalTextOfTheStoredAttribute) {
  MappedDirectory dir;
  dir.write("probe", "");
  SET_DOS_ATTRIBUTES_OR_SKIP(dir, "probe", "0x20");
  struct Case {
    std::string stored;
    DWORD expected;
  };
  // A stored word replaces the derived one as a whole: 0x21 is 0x20 (archive) plus 0x01
  // (read-only). The text with NULs needs its explicit length of 10, or the string would end at
  // the first NUL. Among the refused ones, "21" lacks the prefix and "0x123456789" has nine
  // digits, more than 32 bits hold.
  const Case cases[] = {
      {"0x21", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
      {"0x80", FILE_ATTRIBUTE_NORMAL},  // the stored word wins over the derived archive bit
      {"0X4020", FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_ARCHIVE},
      {std::string("0x22\0\0\3\0\3\0", 10), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},  // text, NUL, record
      {"0xffffffff", 0xFFFFFFFF},
      // Not a word: the derived one stands.
      {"junk", FILE_ATTRIBUTE_ARCHIVE},
      {"0x", FILE_ATTRIBUTE_ARCHIVE},
      {"21", FILE_ATTRIBUTE_ARCHIVE},
      {"0x123456789", FILE_ATTRIBUTE_ARCHIVE},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A new file for each case, so that no attribute stored by an earlier one is left on it.
    const std::string name = "f" + std::to_string(index++);
    const std::wstring path = dir.write(name, "content");
    ASSERT_TRUE(dir.setDosAttributes(name, c.stored));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), c.expected) << name;
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, c.expected) << name;
  }
}

TEST(FileAttributes, MissingFilesAndPathsOnNoDriveFailWithTheirErrorCode) {
  MappedDirectory dir;
  dir.write("a.txt", "a");
  struct Case {
    std::wstring path;
    DWORD error;
    int errnoValue;
  };
  // A missing parent directory counts as a file not found. The path error is kept for a path that
  // goes on below a regular file.
  const Case cases[] = {
      {dir.windows("missing.txt"), ERROR_FILE_NOT_FOUND, ENOENT},
      {dir.windows("missing/a.txt"), ERROR_FILE_NOT_FOUND, ENOENT},
      {L"Y:\\a.txt", ERROR_FILE_NOT_FOUND, ENOENT},
      {L"a.txt", ERROR_FILE_NOT_FOUND, ENOENT},
      {dir.windows("a.txt/below"), ERROR_PATH_NOT_FOUND, ENOTDIR},
  };
  for (const Case& c : cases) {
    // Cleared before each call, so that the code found afterwards was set by that call and not
    // left by the one before.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetFileAttributesW(c.path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), c.error);
    SetLastError(ERROR_SUCCESS);
    WIN32_FILE_ATTRIBUTE_DATA data;
    EXPECT_FALSE(GetFileAttributesExW(c.path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), c.error);
    struct _stat64 status;
    errno = 0;
    EXPECT_EQ(_wstat64(c.path.c_str(), &status), -1);
    EXPECT_EQ(errno, c.errnoValue);
  }
}

TEST(FileAttributesEx, GivesTheBirthTimeApartFromTheLastWriteTime) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "12345");
  // Both times lie well in the past, so neither can be confused with the moment the file was made.
  // The 500 ns come out as 5 units.
  const struct timespec times[2] = {{1300000000, 500}, {1330837567, 123456789}};  // access, modification
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.host("a.txt").c_str(), times, 0), 0);

  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(value(data.ftLastWriteTime), fileTimeOf(1330837567, 123456789));
  EXPECT_EQ(value(data.ftLastAccessTime), fileTimeOf(1300000000, 500));
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);

  struct statx status;
  ASSERT_EQ(::statx(AT_FDCWD, dir.host("a.txt").c_str(), 0, STATX_BTIME, &status), 0);
  // The mask tells whether the file system supplied a birth time. Where it did not, the creation
  // time is expected to repeat the last write time.
  if (status.stx_mask & STATX_BTIME) {
    EXPECT_EQ(value(data.ftCreationTime), fileTimeOf(status.stx_btime.tv_sec, status.stx_btime.tv_nsec));
    EXPECT_NE(value(data.ftCreationTime), value(data.ftLastWriteTime));
  } else {
    EXPECT_EQ(value(data.ftCreationTime), value(data.ftLastWriteTime));
  }
}

TEST(FileAttributesEx, RefusesAnotherLevelOrNoBuffer) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "a");
  WIN32_FILE_ATTRIBUTE_DATA data;
  // The path is a good one, so the failure can come from nothing but the level, and below from the
  // null buffer.
  EXPECT_FALSE(GetFileAttributesExW(path.c_str(), GetFileExMaxInfoLevel, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(FileAttributesEx, GivesADirectoryNoSize) {
  MappedDirectory dir;
  const std::wstring path = dir.makeDirectory("sub");
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  // The host may report a size for the directory itself; the Windows answer is 0.
  EXPECT_EQ(data.nFileSizeLow, 0u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
}

TEST(FileStatus, GivesTheSizeOfTheFileALinkPointsTo) {
  MappedDirectory dir;
  const std::wstring path = dir.write("big.bin", std::string(5000000, 'x'));
  ::symlink("big.bin", dir.host("link").c_str());
  // Unlike GetFileAttributesW, which answers for the link itself, _wstat64 follows it: both names
  // must give the size and the type of big.bin.
  for (const std::wstring& name : {path, dir.windows("link")}) {
    struct _stat64 status;
    ASSERT_EQ(_wstat64(name.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 5000000);
    EXPECT_TRUE(S_ISREG(status.st_mode));
  }
}

}  // namespace
