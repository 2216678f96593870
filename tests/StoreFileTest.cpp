// Where fim.db may be opened: a file that another user planted, can write or reaches through
// a link is refused; a new one is owner-only, and so is its journal.
#include "ResultSupport.h"
#include "StoreSupport.h"

#include "base/HostText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using AgentCommon::CLog;
using FileIntegrity::FileInfo;
using FileIntegrity::FileIntegrityDatabase;
using namespace fimtest;

namespace {

// Any uid but root's serves, since chown takes a bare number and needs no account behind it. The
// refusal text expected further down spells out 4242, so change both together.
constexpr uid_t kOtherUser = 4242;

// Looks at the path itself through lstat, so for a link it reports the link and not its target.
// The mask 07777 drops the file type bits and keeps the setuid, setgid and sticky bits, so a stray
// one of those also fails a comparison with 0600.
mode_t permissions(const std::string& path) {
  struct stat status;
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Sets the process's umask while it lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
  ~ScopedUmask() { ::umask(m_saved); }

 private:
  mode_t m_saved;
};

TEST(StoreFile, ANewFileAndItsJournalAreOwnerOnlyWhateverTheUmask) {
  // Each mask would spoil a different plain creation: 0000 strips nothing from a wide mode, while
  // 0277 turns 0600 into 0400 (0600 & ~0277). The result must be 0600 for all four.
  for (const mode_t mask : {0000, 0022, 0077, 0277}) {
    SCOPED_TRACE(mask);
    TempDir dir;
    ScopedPluginRegistry registry(dir.path(), installPathLine(dir.path()));
    // Set after the directory and registry are made, so that they are created under the normal
    // umask, and declared before the store, so that the store is destroyed while the mask still
    // holds.
    ScopedUmask umask(mask);
    FileIntegrityDatabase store;
    ASSERT_TRUE(store.open());
    store.createTables();
    EXPECT_EQ(permissions(dir.path() + "/fim.db"), 0600u);

    // SQLite in its default journal mode creates the journal at the first write of a transaction
    // and deletes it at the end, so its mode can be read only between addFile and the commit.
    ASSERT_TRUE(store.beginTransaction());
    store.addFile(boost::shared_ptr<FileInfo>(new FileInfo(sampleFile(L"C:\\a.txt"))));
    ASSERT_TRUE(std::filesystem::exists(dir.path() + "/fim.db-journal"));
    EXPECT_EQ(permissions(dir.path() + "/fim.db-journal"), 0600u);
    store.commitTransaction();
    EXPECT_TRUE(store.getFile(L"C:\\a.txt"));
  }
}

TEST(StoreFile, AFileOfItsOwnUserThatOnlyItCanWriteOpens) {
  // 0644 lets others read and 0400 takes away even the owner's write bit, yet neither gives write
  // access to anybody else, so both must open.
  for (const mode_t mode : {0600, 0644, 0400}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    ScopedPluginRegistry registry(dir.path(), installPathLine(dir.path()));
    { RawConnection(dir.path() + "/fim.db").run("CREATE TABLE Kept (a)"); }
    ::chmod((dir.path() + "/fim.db").c_str(), mode);
    ScopedLogCapture log;
    FileIntegrityDatabase store;
    EXPECT_TRUE(store.open());
    EXPECT_TRUE(log.texts(CLog::LOGTYPE_ERROR).empty());
    EXPECT_EQ(permissions(dir.path() + "/fim.db"), mode);  // an older file keeps its mode
  }
}

// Lays out fim.db in the install directory, and maybe a file in another directory; false
// when it cannot.
using Plant = std::function<bool(const std::string& file, const std::string& elsewhere)>;

// Makes a real database with one table, so the file has a size that can be compared later. The
// mode is set by chmod afterwards, because a mode given at creation would be cut down by the
// umask.
void createDatabase(const std::string& file, mode_t mode) {
  RawConnection(file).run("CREATE TABLE Planted (a)");
  ASSERT_EQ(::chmod(file.c_str(), mode), 0);
}

// The planted file is refused with the reason, as a failed open, and left as it was.
void expectRefusedAndLeftAsItWas(const Plant& plant, const std::wstring& reason) {
  TempDir dir;
  TempDir elsewhere;
  const std::string file = dir.path() + "/fim.db";
  // The plants that link out of the install directory use this same name, target.db; with another
  // name the checks on the target would look at nothing.
  const std::string target = elsewhere.path() + "/target.db";
  // Planting comes before the registry and the store exist, so open() meets the file already in
  // place.
  ASSERT_TRUE(plant(file, elsewhere.path())) << "errno " << errno;
  struct stat before;
  // Taken with lstat, so for the link cases the inode, mode and size are those of the link, and
  // replacing the link by a regular file would show.
  ASSERT_EQ(::lstat(file.c_str(), &before), 0);
  // False for the dangling link and for the plants that make no target. The same value is demanded
  // at the end, so a target created through the link fails the test.
  const bool hadTarget = std::filesystem::exists(target);
  const std::uintmax_t targetSize = hadTarget ? std::filesystem::file_size(target) : 0;
  ScopedPluginRegistry registry(dir.path(), installPathLine(dir.path()));
  ScopedLogCapture log;
  FileIntegrityDatabase store;

  EXPECT_FALSE(store.open());
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR),
            std::vector<std::wstring>{L"Failed to open database: " + base::fromHostBytes(file) + L".  Refused: " +
                                      reason});
  // The run then ends as after any failed open.
  EXPECT_THROW(store.createTables(), AgentCommon::FatalLogError);

  // A file deleted and made anew would normally show another inode, a repaired one another mode or
  // owner, and one written to another size.
  struct stat after;
  ASSERT_EQ(::lstat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/fim.db-journal"));
  EXPECT_EQ(std::filesystem::exists(target), hadTarget);
  if (hadTarget) {
    EXPECT_EQ(std::filesystem::file_size(target), targetSize);
  }
}

TEST(StoreFile, AFileThatOthersCanWriteOrALinkIsRefusedAndLeftAsItWas) {
  // The reason is compared as the whole tail of the log line, so each text must match exactly.
  const struct {
    const char* what;
    std::wstring reason;
    Plant plant;
  } cases[] = {
      {"a link to a database", L"it is a symbolic link",
       [](const std::string& file, const std::string& elsewhere) {
         createDatabase(elsewhere + "/target.db", 0600);
         return ::symlink((elsewhere + "/target.db").c_str(), file.c_str()) == 0;
       }},
      {"a link to nothing yet", L"it is a symbolic link",
       [](const std::string& file, const std::string& elsewhere) {
         // The target does not exist. An ordinary creating open would follow the link and make it
         // in the other directory, which the helper's last checks would notice.
         return ::symlink((elsewhere + "/target.db").c_str(), file.c_str()) == 0;
       }},
      {"a file that all can write", L"it is writable by users other than its owner",
       [](const std::string& file, const std::string&) {
         // 0606 has the write bit of others without that of the group (0606 & 0022 is 0002), and
         // 0660 the reverse (0020), so each bit is shown to be enough for a refusal.
         createDatabase(file, 0606);
         return true;
       }},
      {"a file that its group can write", L"it is writable by users other than its owner",
       [](const std::string& file, const std::string&) {
         createDatabase(file, 0660);
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefusedAndLeftAsItWas(c.plant, c.reason);
  }
}

TEST(StoreFile, AFileOfAnotherUserIsRefusedAndLeftAsItWas) {
  // Without root the chown would fail and the helper would stop at its plant check, so the test is
  // skipped instead.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner takes root";
  expectRefusedAndLeftAsItWas(
      [](const std::string& file, const std::string&) {
        createDatabase(file, 0600);
        // The mode stays 0600, which leaves the foreign owner as the one thing to refuse.
        return ::chown(file.c_str(), kOtherUser, ::getegid()) == 0;
      },
      L"it is owned by another user (uid 4242)");
}

TEST(StoreFile, AnInstallPathThroughALinkedDirectoryStillOpens) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/real");
  std::filesystem::create_directory_symlink(dir.path() + "/real", dir.path() + "/linked");
  // The link is in the directory part of the path, not in its last component. That is allowed, and
  // fim.db must land in the directory behind the link.
  ScopedPluginRegistry registry(dir.path(), installPathLine(dir.path() + "/linked"));
  FileIntegrityDatabase store;
  ASSERT_TRUE(store.open());
  store.createTables();
  EXPECT_EQ(permissions(dir.path() + "/real/fim.db"), 0600u);
}

}  // namespace

namespace {

// The lock file beside fim.db is refused as fim.db would be, and a pipe never blocks the open.
TEST(StoreFile, ALockFileThatIsALinkOrAPipeIsRefused) {
  // Each plant returns the result of its system call, 0 for success, which is asserted before the
  // store is opened.
  const struct {
    const char* what;
    std::function<int(const std::string&)> plant;
    std::wstring reason;
  } cases[] = {
      {"a link", [](const std::string& lock) { return ::symlink("/tmp", lock.c_str()); }, L"it is a symbolic link"},
      {"a pipe", [](const std::string& lock) { return ::mkfifo(lock.c_str(), 0600); }, L"it is not a regular file"},
      {"a file others can write",
       [](const std::string& lock) {
         // The mode is widened by chmod because the umask would probably take the write bits off a
         // newly created file.
         writeFile(lock, "");
         return ::chmod(lock.c_str(), 0666);
       },
       L"it is writable by users other than its owner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string lock = dir.path() + "/fim.db.lock";
    ASSERT_EQ(c.plant(lock), 0);
    ScopedPluginRegistry registry(dir.path(), installPathLine(dir.path()));
    ScopedLogCapture log;
    FileIntegrityDatabase store;
    EXPECT_FALSE(store.open());
    EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR),
              std::vector<std::wstring>{L"Failed to open database: " + base::fromHostBytes(dir.path()) +
                                        L"/fim.db.  Refused its lock file " + base::fromHostBytes(lock) + L": " +
                                        c.reason});
    // No database file may appear, so the lock file has to be judged before fim.db is created.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/fim.db"));
  }
}

}  // namespace
