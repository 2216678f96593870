/*
 * Collects FileInfo records from real host files reached through mapped drives and compares
 * digests, sizes, attributes, permissions, owners, times and log lines with fixed values. Most
 * tests write a file into a MappedDirectory and pass it to collected(), which builds a record and
 * initializes it; a few call hashFile or collectPermissions directly to see what a failure does to
 * the output arguments. The FileContents tests skip initialization and ask the record for its
 * converted text. A ScopedLogCapture is created before the call under test, so its lines can be
 * compared exactly. Where the host lacks a needed privilege, access list or attribute, the test
 * skips itself.
 */
#include "CodecSupport.h"
#include "FileCollectionSupport.h"
#include "ResultSupport.h"
#include "FileInfo.h"
#include "model/FileInfoCollection.h"
#include "win32/EncryptedFile.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <sys/acl.h>
#include <sys/inotify.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using AgentCommon::CLog;
using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using fimtest::MappedDirectory;
using fimtest::ScopedLogCapture;
using fimtest::ScopedMaxFileSize;

// The constructor alone collects nothing; initialize() does the work, and the finished record is
// returned by value.
FileInfo collected(const std::wstring& path,
                   PathDefinition::FimCollectionMode mode = PathDefinition::COLLECTION_HASHED) {
  FileInfo info(path, mode);
  info.initialize();
  return info;
}

// The lines of one type whose text holds the fragment, in order.
std::vector<std::wstring> linesWith(const ScopedLogCapture& log, CLog::logtype type, const std::wstring& fragment) {
  std::vector<std::wstring> result;
  for (const std::wstring& text : log.texts(type)) {
    if (text.find(fragment) != std::wstring::npos) result.push_back(text);
  }
  return result;
}

TEST(FileCollection, DigestsTheContentOfKnownFiles) {
  MappedDirectory dir;
  struct Case {
    const char* what;
    std::string content;
    const wchar_t* sha1;
    const wchar_t* md5;
  };
  // The sizes 1024 and 1025 sit on either side of a block boundary: a loop that dropped the last
  // partial block, or hashed leftover buffer bytes with it, would fail on the second. The empty
  // file must give the digest of no data, not the zero bytes that mark a failure.
  const Case cases[] = {
      {"empty", "", L"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", L"D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "abc", L"A9993E364706816ABA3E25717850C26C9CD0D89D", L"900150983CD24FB0D6963F7D28E17F72"},
      {"one whole block", std::string(1024, 'x'), L"D5A3C9BD7E746C98B4AEA0E9194FB9555B3C22AD",
       L"7265F4D211B56873A381D321F586E4A9"},
      {"a block and a byte", std::string(1025, 'x'), L"DC0849DC97D2E7D5F575B1ABDC5FA96D4989165F",
       L"41B2B8CE59ECC0C64C9C7ECAAE3002C3"},
      {"a million a", std::string(1000000, 'a'), L"34AA973CD4C4DAA4F61EEB2BDBAD27316534016F",
       L"7707D6AE4E027C70EEA2A935C2296F21"},
  };
  for (const Case& c : cases) {
    ScopedLogCapture log;
    // Both modes have to produce the same digests; the file is written again for each.
    for (auto mode : {PathDefinition::COLLECTION_HASHED, PathDefinition::COLLECTION_VERSION_TRACKED}) {
      const FileInfo info = collected(dir.write("file.bin", c.content), mode);
      EXPECT_EQ(info.getSHA1HashStr(), c.sha1) << c.what;
      EXPECT_EQ(info.getMD5HashStr(), c.md5) << c.what;
      EXPECT_EQ(info.getFilesize(), c.content.size()) << c.what;
      EXPECT_TRUE(info.initialized());
    }
    EXPECT_TRUE(log.texts(CLog::LOGTYPE_ERROR).empty()) << c.what;
  }
}

// Counts the opens and reads of a file's content while it lives.
class ContentWatch {
 public:
  // Non-blocking, so touched() returns at once when nothing has happened instead of waiting for an
  // event.
  explicit ContentWatch(const std::string& hostPath) : m_descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The watch is placed on an existing file, so the file has to be written before this object is
    // made. Opens and reads by any process count.
    inotify_add_watch(m_descriptor, hostPath.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~ContentWatch() { ::close(m_descriptor); }
  bool touched() const {
    char events[4096];
    // With no event queued the read fails with -1, which counts as untouched. A successful read
    // removes the events it returns, so a second call may answer false.
    return ::read(m_descriptor, events, sizeof events) > 0;
  }

 private:
  // Owned by this object; closing it also ends the watch.
  int m_descriptor;
};

TEST(FileCollection, MetadataOnlyNeverReadsTheContentButCollectsTheRest) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "some content");
  {
    // The control half: if a hashing read did not trip the watch, an untouched watch further down
    // would prove nothing.
    const ContentWatch watch(dir.host("a.txt"));
    collected(path, PathDefinition::COLLECTION_HASHED);
    ASSERT_TRUE(watch.touched()) << "the watch must see a hashing read";
  }
  // A second watch with its own queue, so the events of the hashing read above cannot be seen
  // here.
  const ContentWatch watch(dir.host("a.txt"));
  const FileInfo info = collected(path, PathDefinition::COLLECTION_METADATA_ONLY);
  EXPECT_FALSE(watch.touched());
  // Skipped digests are not empty but zero bytes of full length, 16 for MD5 and 20 for SHA-1, the
  // same as after a failed read.
  EXPECT_EQ(info.getMD5Hash(), std::vector<char>(16, 0));
  EXPECT_EQ(info.getSHA1Hash(), std::vector<char>(20, 0));
  EXPECT_EQ(info.getFilesize(), 12u);
  EXPECT_EQ(info.getAttributes(), 0x20u);
  EXPECT_EQ(info.getPermissions().size(), 3u);
  EXPECT_EQ(info.getPermissionHash().size(), 20u);
  EXPECT_FALSE(info.getOwner().empty());
  EXPECT_FALSE(info.getGroup().empty());
  EXPECT_FALSE(info.getModifiedTime().is_special());
  EXPECT_FALSE(info.getCreateTime().is_special());
  EXPECT_TRUE(info.initialized());
  EXPECT_TRUE(info.found());
}

TEST(FileCollection, AMissingFileGivesACompleteRecordAndOneLinePerFailure) {
  MappedDirectory dir;
  struct Case {
    std::wstring path;
    std::string hostText;
  };
  // One path is absent on a mapped drive, the other lies on a drive without a mapping; both must
  // fail in the same way. The second member is the path as the access list message spells it.
  const Case cases[] = {
      {dir.windows("missing.txt"), "Q:\\missing.txt"},
      {L"Y:\\data\\a.txt", "Y:\\data\\a.txt"},  // on no mapped drive
  };
  for (const Case& c : cases) {
    ScopedLogCapture log;
    const FileInfo info = collected(c.path);
    // Compared as a whole, so this also fixes the order of the steps: SHA-1, MD5, permissions,
    // owner and group, then attributes. A failed step does not stop the ones after it.
    const std::vector<std::wstring> expected = {
        L"SHA-1 Hash failed to open file: " + c.path,
        L"MD5 Hash failed to open file: " + c.path,
        L"Failed to get permissions for file: cannot read the access list of " +
            base::fromHostBytes(c.hostText) + L": No such file or directory",
        L"GetNamedSecurityInfo error = 2",
        L"Call to GetFileAttributesEx failed with error code 2",
    };
    EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR), expected);
    EXPECT_EQ(info.getMD5Hash(), std::vector<char>(16, 0));
    EXPECT_EQ(info.getSHA1Hash(), std::vector<char>(20, 0));
    EXPECT_EQ(info.getFilesize(), 0u);
    // The value of INVALID_FILE_ATTRIBUTES, as the attribute call failed.
    EXPECT_EQ(info.getAttributes(), 0xFFFFFFFFu);
    EXPECT_TRUE(info.getPermissions().empty());
    // Unlike the content digests, the permission digest stays empty on failure instead of being
    // filled with zeros.
    EXPECT_TRUE(info.getPermissionHash().empty());
    EXPECT_EQ(info.getOwner(), L"");
    EXPECT_EQ(info.getGroup(), L"");
    EXPECT_TRUE(info.getCreateTime().is_not_a_date_time());
    EXPECT_TRUE(info.getModifiedTime().is_not_a_date_time());
    // Initialized says that collecting has run, not that it succeeded; found() tells whether the
    // file was there.
    EXPECT_TRUE(info.initialized());
    EXPECT_FALSE(info.found());
  }
}

TEST(FileCollection, AReadThatFailsBeforeTheEndLeavesTheDigestOfZeroBytes) {
  MappedDirectory dir;
  const std::wstring path = dir.makeDirectory("sub");  // opens, but cannot be read
  ScopedLogCapture log;
  // Starts with three marker bytes and the other vector starts empty, so the result shows that old
  // content is replaced and the size is set in both cases.
  std::vector<char> sha1{1, 2, 3};
  std::vector<char> md5;
  FileIntegrity::hashFile<CryptoPP::SHA1>(path, sha1);
  FileIntegrity::hashFile<CryptoPP::Weak1::MD5>(path, md5);
  EXPECT_EQ(sha1, std::vector<char>(20, 0));
  EXPECT_EQ(md5, std::vector<char>(16, 0));
  const std::vector<std::wstring> expected = {L"SHA-1 Hash failed to read file: " + path,
                                              L"MD5 Hash failed to read file: " + path};
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR), expected);
}

// If such a path were opened after all, this test would hang rather than fail: the pipe waits for
// a writer and the device has no end.
TEST(FileCollection, PipesAndDevicesAreNeverOpened) {
  MappedDirectory dir;
  ASSERT_EQ(::mkfifo(dir.host("pipe").c_str(), 0644), 0);  // an open would wait for a writer
  fimtest::ScopedDrive devices(L'V', "/dev");                // /dev/zero would never end
  for (const std::wstring& path : {dir.windows("pipe"), std::wstring(L"V:\\zero")}) {
    ScopedLogCapture log;
    const FileInfo info = collected(path);
    EXPECT_EQ(info.getSHA1Hash(), std::vector<char>(20, 0)) << path;
    EXPECT_EQ(info.getMD5Hash(), std::vector<char>(16, 0)) << path;
    // The fragment is common to the SHA-1 and MD5 messages, so two lines mean that each digest was
    // refused once.
    EXPECT_EQ(linesWith(log, CLog::LOGTYPE_ERROR, L"Hash failed to open file: " + path).size(), 2u) << path;

    std::wstring text;
    EXPECT_EQ(FileInfo(path, PathDefinition::COLLECTION_VERSION_TRACKED).getFileContents(text),
              FileInfo::CONVERSION_FAILED);
    void* raw = nullptr;
    // The raw route for encrypted files has to refuse these paths as well, with an error code
    // instead of a wait.
    EXPECT_EQ(OpenEncryptedFileRawW(path.c_str(), 0, &raw), ERROR_ACCESS_DENIED) << path;
  }
}

TEST(FileCollection, DigestsTheRawStreamOfAnEncryptedFile) {
  MappedDirectory dir;
  const std::wstring path = dir.write("secret.txt", "abc");
  // The stored word adds 0x4000 to the 0x20 of a plain file, and that is what sends the collection
  // down the encrypted route; the content written is still just abc.
  SET_DOS_ATTRIBUTES_OR_SKIP(dir, "secret.txt", "0x4020");
  ScopedLogCapture log;
  const FileInfo info = collected(path);
  // The digests of the raw stream: the header, then "abc".
  EXPECT_EQ(info.getSHA1HashStr(), L"8197A0C6318877F0609D5C1B0882A732B76FB137");
  EXPECT_EQ(info.getMD5HashStr(), L"36A8C1B4ECE15030C95349DACF1CB46A");
  // This and the next value are the digests of plain abc from the first test. Getting them here
  // would mean that the file had been read in the ordinary way.
  EXPECT_NE(info.getSHA1HashStr(), L"A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_NE(info.getMD5HashStr(), L"900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(info.getAttributes(), 0x4020u);
  // One line for each of the two digests, since each one checks for encryption itself.
  EXPECT_EQ(linesWith(log, CLog::LOGTYPE_DEBUG, L"encrypted"),
            std::vector<std::wstring>(2, L"File " + path + L"is encrypted"));
  EXPECT_TRUE(log.texts(CLog::LOGTYPE_ERROR).empty());
}

TEST(FileCollection, ARawReadThatFailsLeavesTheDigestOfZeroBytes) {
  MappedDirectory dir;
  // A directory marked as encrypted can be opened raw but not read, so the failure comes in the
  // read step and the message says read, not open.
  const std::wstring path = dir.makeDirectory("vault");
  SET_DOS_ATTRIBUTES_OR_SKIP(dir, "vault", "0x4010");
  ScopedLogCapture log;
  std::vector<char> sha1;
  FileIntegrity::hashFile<CryptoPP::SHA1>(path, sha1);
  EXPECT_EQ(sha1, std::vector<char>(20, 0));
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR), std::vector<std::wstring>{L"SHA-1 Hash failed to read file: " + path});
}

// Found is about being there: a file that cannot be read, or whose directory cannot be
// searched, keeps the record of its failures and counts as found.
TEST(FileCollection, AFileThatIsThereButCannotBeReadIsFound) {
  MappedDirectory dir;
  dir.write("locked.txt", "locked");
  dir.makeDirectory("shut");
  dir.write("shut/inside.txt", "inside");
  ::chmod(dir.host("locked.txt").c_str(), 0);
  ::chmod(dir.host("shut").c_str(), 0);
  ScopedLogCapture log;
  {
    // Mode 0 does not hold back a process that may override file permissions, so that ability is
    // dropped for this block. It is back before the mode of shut is restored.
    const fimtest::ScopedWithoutDacOverride asAnyUser;
    // The first file refuses to be read; the second sits in a directory that cannot be searched,
    // so its presence cannot even be checked. Neither counts as missing, unlike the absent file
    // tested earlier.
    for (const char* name : {"locked.txt", "shut/inside.txt"}) {
      const FileInfo info = collected(dir.windows(name));
      EXPECT_TRUE(info.found()) << name;
      EXPECT_EQ(info.getSHA1Hash(), std::vector<char>(20, 0)) << name;
    }
  }
  ::chmod(dir.host("shut").c_str(), 0755);
}

TEST(FileCollection, GivesThePermissionEntriesAndDigestOfTheTrusteesSetUp) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "a");
  // Gives the file owner 4242 and group 4343, as the expected SIDs below show. Ids without
  // accounts make the names predictable on any host.
  CHOWN_WITHOUT_ACCOUNT_OR_SKIP(dir.host("a.txt"));
  // The mask r-- limits the named user, the named group and the owning group, but not the owner or
  // others.
  acl_t acl = acl_from_text("u::rw-,u:4244:rwx,g::r--,g:4345:r-x,m::r--,o::---");
  const bool set = acl_set_file(dir.host("a.txt").c_str(), ACL_TYPE_ACCESS, acl) == 0;
  acl_free(acl);
  if (!set) GTEST_SKIP() << "the temporary file system keeps no access lists (errno " << errno << ")";
  // An account with one of these ids would put its name where a SID is expected.
  ASSERT_TRUE(::getpwuid(4244) == nullptr && ::getgrgid(4345) == nullptr);

  ScopedLogCapture log;
  const FileInfo info = collected(path);
  struct Entry {
    std::wstring name;
    unsigned int rights;
    bool group;
  };
  // The mask at work: user 4244 is granted rwx and group 4345 r-x, yet both end with the read
  // rights 0x120089, while the owner keeps rw- as 0x12019F. In the digest text below these appear
  // in decimal, 1179785 and 1180063. Others have no rights and still get an entry, with 0.
  const Entry expected[] = {
      {L"S-1-22-1-4242", 0x12019F, false}, {L"S-1-22-2-4343", 0x120089, true}, {L"S-1-22-1-4244", 0x120089, false},
      {L"S-1-22-2-4345", 0x120089, true},  {L"Everyone", 0, true},
  };
  // Asserted because the loop below indexes five entries.
  ASSERT_EQ(info.getPermissions().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(info.getPermissions()[i].m_trusteeName, expected[i].name);
    EXPECT_EQ(info.getPermissions()[i].m_rights, expected[i].rights) << expected[i].name;
    EXPECT_EQ(info.getPermissions()[i].m_isGroup, expected[i].group) << expected[i].name;
  }
  // SHA-1 of the UTF-16LE bytes of
  // S-1-22-1-4242||1180063||0||S-1-22-2-4343||1179785||1||S-1-22-1-4244||1179785||0||
  // S-1-22-2-4345||1179785||1||S-1-1-0||0||1||
  EXPECT_EQ(info.getPermissionHashStr(), L"7D7C08C3FEF527C0FBF712A5A95DC9363032F637");

  EXPECT_EQ(info.getOwner(), L"S-1-22-1-4242");
  EXPECT_EQ(info.getGroup(), L"S-1-22-2-4343");
  // Owner and group fall back to the SID text, with one error line each. The same ids among the
  // permission entries add no line, since the whole list is compared.
  const std::vector<std::wstring> errors = {L"Failed to get name for sid (file owner) S-1-22-1-4242",
                                            L"Failed to get name for sid (group) S-1-22-2-4343"};
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR), errors);
}

// A setuid, setgid or sticky bit adds one last entry, the mode's SID with no rights; a file
// without them keeps the text and digest it always had.
TEST(FileCollection, SpecialModeBitsAddTheModeAsALastEntry) {
  MappedDirectory dir;
  const std::wstring path = dir.write("tool", "#!/bin/sh\n");
  CHOWN_WITHOUT_ACCOUNT_OR_SKIP(dir.host("tool"));
  // Each text begins S-1-22-1-4242||1180095||0||S-1-22-2-4343||1179817||1||S-1-1-0||1179817||1||
  const struct {
    mode_t mode;
    // The last number of the SID is the whole mode in decimal: 04755 is 2048 + 493 = 2541, and
    // 01755 is 512 + 493 = 1005.
    const wchar_t* modeEntry;  // none for a plain mode
    const wchar_t* digest;
  } cases[] = {
      {0755, nullptr, L"F27E7B35FD120E11F996495BC07255F04ED7FA68"},
      {04755, L"S-1-5-88-3-2541", L"016D8654631CCF1FED6664A064DF072B644A4175"},
      {02755, L"S-1-5-88-3-1517", L"4EC897EE65BFEA7801889C98BA2B36B350833E9D"},
      {01755, L"S-1-5-88-3-1005", L"F40EE36F273C99147A97F45DE516C6C0859297BE"},
      {07755, L"S-1-5-88-3-4077", L"035EC6085A34669FCDECDF37C1543336E1E12E38"},
  };
  for (const auto& c : cases) {
    // Set after the change of owner, which may clear the setuid and setgid bits. Each round
    // replaces the full mode, so no bit carries over from the case before.
    ASSERT_EQ(::chmod(dir.host("tool").c_str(), c.mode), 0);
    const FileInfo info = collected(path);
    // Asserted, because the fourth entry is indexed below. A plain mode has three: owner, group
    // and Everyone.
    ASSERT_EQ(info.getPermissions().size(), c.modeEntry ? 4u : 3u) << std::oct << c.mode;
    if (c.modeEntry) {
      EXPECT_EQ(info.getPermissions()[3].m_trusteeName, c.modeEntry);
      EXPECT_EQ(info.getPermissions()[3].m_rights, 0u);
      EXPECT_FALSE(info.getPermissions()[3].m_isGroup);
    }
    EXPECT_EQ(info.getPermissionHashStr(), c.digest) << std::oct << c.mode;
  }
}

TEST(FileCollection, NamesAnOwnerAndGroupThatHaveAccounts) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "a");
  // A file this process creates is expected to belong to its effective ids, so their accounts are
  // the names the record should show.
  const passwd* user = ::getpwuid(::geteuid());
  const group* primary = ::getgrgid(::getegid());
  if (!user || !primary) GTEST_SKIP() << "this process runs under an id without an account";
  ScopedLogCapture log;
  const FileInfo info = collected(path);
  EXPECT_EQ(info.getOwner(), base::fromHostBytes(user->pw_name));
  EXPECT_EQ(info.getGroup(), base::fromHostBytes(primary->gr_name));
  ASSERT_EQ(info.getPermissions().size(), 3u);
  EXPECT_EQ(info.getPermissions()[0].m_trusteeName, base::fromHostBytes(user->pw_name));
  // With accounts present the lookup succeeds, so the two error lines of the test with unknown ids
  // must not appear.
  EXPECT_TRUE(log.texts(CLog::LOGTYPE_ERROR).empty());
}

TEST(FileCollection, KeepsTheEarlierPermissionDigestWhenTheTrusteesCannotBeRead) {
  MappedDirectory dir;
  ScopedLogCapture log;
  // Two entries and a three-byte digest go in, so clearing and leaving alone can be told apart:
  // the entries are emptied, the digest is kept. hashFile differs here, as it overwrites its
  // output with zeros on failure.
  std::vector<FileInfo::FIM_PERMISSION_INFO> entries(2);
  std::vector<char> digest{1, 2, 3};
  FileIntegrity::collectPermissions(entries, digest, dir.windows("missing.txt"));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(digest, (std::vector<char>{1, 2, 3}));
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR).size(), 1u);
}

TEST(FileCollection, GivesTheAttributeWordOfTheFile) {
  MappedDirectory dir;
  struct Case {
    std::string name;
    mode_t mode;
    const char* stored;  // user.DOSATTRIB, or none
    unsigned int expected;
  };
  // Without a stored word the value is built up: 0x20 for a plain file, plus 0x02 for a leading
  // dot, plus 0x01 when no one may write, so .both gives 0x23. A stored word replaces the result
  // instead of adding to it: 0x80 stays 0x80.
  const Case cases[] = {
      {"plain.txt", 0644, nullptr, 0x20},  {".hidden", 0644, nullptr, 0x22},  {"readonly.txt", 0444, nullptr, 0x21},
      {".both", 0400, nullptr, 0x23},      {"stored.txt", 0644, "0x27", 0x27}, {"normal.txt", 0644, "0x80", 0x80},
  };
  for (const Case& c : cases) {
    const std::wstring path = dir.write(c.name, "x");
    ::chmod(dir.host(c.name).c_str(), c.mode);
    if (c.stored) SET_DOS_ATTRIBUTES_OR_SKIP(dir, c.name, c.stored);
    EXPECT_EQ(collected(path).getAttributes(), c.expected) << c.name;
  }
}

TEST(FileCollection, GivesTheTimesInUtcToTheMicrosecond) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "a");
  // The first entry leaves the access time alone. The nanoseconds 123456789 are cut, not rounded,
  // to microseconds: .123456 is expected, not .123457.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1330837567, 123456789}};  // 2012-03-04 05:06:07
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.host("a.txt").c_str(), times, 0), 0);
  const FileInfo info = collected(path);
  EXPECT_EQ(info.getModifiedTime(), boost::posix_time::time_from_string("2012-03-04 05:06:07.123456"));

  struct statx status;
  ASSERT_EQ(::statx(AT_FDCWD, dir.host("a.txt").c_str(), 0, STATX_BTIME, &status), 0);
  // Not all file systems record a birth time; the kernel reports in the mask whether it filled the
  // field. Without it, the creation time must equal the modified time.
  if (status.stx_mask & STATX_BTIME) {
    const boost::posix_time::ptime birth = boost::posix_time::from_time_t(status.stx_btime.tv_sec) +
                                           boost::posix_time::microseconds(status.stx_btime.tv_nsec / 1000);
    EXPECT_EQ(info.getCreateTime(), birth);
  } else {
    EXPECT_EQ(info.getCreateTime(), info.getModifiedTime());
  }
}

TEST(FileCollection, CollectsARecordOnlyOnce) {
  MappedDirectory dir;
  const std::wstring path = dir.write("a.txt", "abc");
  FileInfo info(path, PathDefinition::COLLECTION_HASHED);
  info.initialize();
  dir.write("a.txt", "changed");
  // Has no effect: the file now holds the seven bytes of changed, but the record keeps the digest
  // and the size 3 of abc.
  info.initialize();
  EXPECT_EQ(info.getSHA1HashStr(), L"A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(info.getFilesize(), 3u);

  // A record built from stored values counts as collected from the start. Its mode asks for
  // digests and the file exists, yet initialize() leaves the empty SHA-1 empty.
  FileInfo stored(path, {}, {}, L"owner", L"group", {}, {}, 7, 0x20, PathDefinition::COLLECTION_HASHED, {}, {});
  stored.initialize();
  EXPECT_TRUE(stored.getSHA1Hash().empty());
  EXPECT_EQ(stored.getFilesize(), 7u);
}

TEST(FileContents, GivesTheCompressedBase64TextOfTextFiles) {
  MappedDirectory dir;
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;  // UTF-8
  };
  // The UTF-16 case passes its length, 6, because the bytes contain zeros that would end a plain
  // string. After the mark FF FE come h and U+00E9 in little-endian order, and the result must be
  // UTF-8 without the mark.
  const Case cases[] = {
      {"text", "first line\nsecond line\n", "first line\nsecond line\n"},
      {"UTF-8", "gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},
      {"UTF-16 with its mark", std::string("\xFF\xFEh\0\xE9\0", 6), "h\xC3\xA9"},
  };
  for (const Case& c : cases) {
    ScopedLogCapture log;
    std::wstring text;
    const FileInfo info(dir.write("text.txt", c.bytes), PathDefinition::COLLECTION_VERSION_TRACKED);
    EXPECT_EQ(info.getFileContents(text), FileInfo::CONVERSION_OK) << c.what;
    // Undoes the two steps in reverse, Base64 first and then the compression, so the test does not
    // depend on the exact compressed bytes.
    EXPECT_EQ(fimtest::inflate(fimtest::base64Decode(text)), c.text) << c.what;
    EXPECT_TRUE(log.lines().empty()) << c.what;
  }
}

TEST(FileContents, LeavesTheTextOfAnEmptyFileAsItWas) {
  MappedDirectory dir;
  ScopedLogCapture log;
  // A non-empty start value shows that success does not mean the text was set: for an empty file
  // the caller's string is left as it was.
  std::wstring text = L"earlier";
  const FileInfo info(dir.write("empty.txt", ""), PathDefinition::COLLECTION_VERSION_TRACKED);
  EXPECT_EQ(info.getFileContents(text), FileInfo::CONVERSION_OK);
  EXPECT_EQ(text, L"earlier");
  EXPECT_TRUE(log.lines().empty());
}

TEST(FileContents, AFileLargerThanTheLimitIsTooLargeWithoutALine) {
  MappedDirectory dir;
  // Lowers the limit to 8 bytes for this test, so a boundary case needs only a few characters.
  ScopedMaxFileSize limit(8);
  struct Case {
    const char* what;
    std::string bytes;
    FileInfo::TextConversionResult result;
  };
  // The limit is inclusive: 8 bytes convert, 9 do not. In the last case the content is not text
  // either, and the size has to decide first, giving too large rather than failed.
  const Case cases[] = {
      {"at the limit", "12345678", FileInfo::CONVERSION_OK},
      {"one byte more", "123456789", FileInfo::CONVERSION_TOO_LARGE},
      {"far more", std::string(1 << 20, 'x'), FileInfo::CONVERSION_TOO_LARGE},
      {"far more, not text either", std::string(1 << 20, '\0'), FileInfo::CONVERSION_TOO_LARGE},
  };
  for (const Case& c : cases) {
    ScopedLogCapture log;
    std::wstring text = L"earlier";
    // The record says 1 byte, as it did when collected; the file has grown since.
    const FileInfo info(dir.write("grown.txt", c.bytes), {}, {}, L"", L"", {}, {}, 1, 0,
                        PathDefinition::COLLECTION_VERSION_TRACKED, {}, {});
    EXPECT_EQ(info.getFileContents(text), c.result) << c.what;
    if (c.result == FileInfo::CONVERSION_TOO_LARGE) {
      EXPECT_EQ(text, L"earlier") << c.what;
    }
    EXPECT_TRUE(log.lines().empty()) << c.what;
  }
}

TEST(FileContents, FailsForMissingFilesSilentlyAndForOtherFilesWithAWarning) {
  MappedDirectory dir;
  struct Case {
    const char* what;
    std::wstring path;
    bool warned;
  };
  // Silence is for files that are not there. What exists but cannot be turned into text gets a
  // warning: the image bytes contain zeros, and a lone 0xE9 at the end is not valid UTF-8.
  const Case cases[] = {
      {"missing", dir.windows("missing.txt"), false},
      {"on no mapped drive", L"Y:\\a.txt", false},
      {"binary", dir.write("image.bin", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)), true},
      {"Latin-1", dir.write("latin.txt", "caf\xE9"), true},
      {"directory", dir.makeDirectory("sub"), true},
  };
  for (const Case& c : cases) {
    ScopedLogCapture log;
    std::wstring text = L"earlier";
    EXPECT_EQ(FileInfo(c.path, PathDefinition::COLLECTION_VERSION_TRACKED).getFileContents(text),
              FileInfo::CONVERSION_FAILED)
        << c.what;
    EXPECT_EQ(text, L"earlier") << c.what;
    const std::vector<std::wstring> warnings =
        c.warned ? std::vector<std::wstring>{L"Failed to open or convert file " + c.path + L" -- Unable to get contents"}
                 : std::vector<std::wstring>{};
    EXPECT_EQ(log.texts(CLog::LOGTYPE_WARNING), warnings) << c.what;
    // The total equals the number of warnings, so no line of another type was written either.
    EXPECT_EQ(log.lines().size(), warnings.size()) << c.what;
  }
}

}  // namespace
