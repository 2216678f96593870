/*
 * Checks how the store finds, opens and lays out its database file. Most tests put an install path
 * into a temporary plugin registry, call open() and then createTables(), which creates the tables
 * and adds columns that an older file lacks. It tests for each such column with a statement that
 * fails when the column is missing; that failure is logged as fatal and caught, so fatal lines are
 * expected on a successful first run. The rest covers which path is opened, what a failed open
 * leaves behind, and how reopening and copying treat the connection. A raw connection checks the
 * results independently.
 */
#include "StoreSupport.h"

#include "base/HostText.h"

#include <gmock/gmock.h>

#include <filesystem>

using AgentCommon::CLog;
using FileIntegrity::FileIntegrityDatabase;
using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::StartsWith;
using namespace fimtest;

namespace {

// Each entry is name, declared type and default, with "-" where none is declared. The order
// matters: the first eight columns are those of the old layout, and the last five are appended by
// the upgrade.
const std::vector<std::string> kBaselineColumns = {
    "FullPath VARCHAR(255) -", "MD5 BLOB -",          "SHA1 BLOB -",
    "Owner TEXT -",            "FileGroup TEXT -",    "CreatedTime BLOB -",
    "ModifiedTime BLOB -",     "Size INTEGER -",      "Attributes INT 0",
    "VersionTracked INT 0",    "PermissionsHash BLOB NULL", "LastSentCopyHash BLOB NULL",
    "BaselineSent INT 0"};
const std::vector<std::string> kIncludeExcludeColumns = {
    "Path VARCHAR(255) -",        "Filename VARCHAR(255) -", "Recurse INTEGER -",
    "FollowSymlinks INTEGER -",   "IsExclude INTEGER -",     "VersionTrack INT 0"};
const std::vector<std::string> kSettingsColumns = {"Setting VARCHAR(255) -", "Value VARCHAR(255) -"};

// One line for each column the upgrade adds, in the order it looks for them: five in Baseline,
// then one in IncludeExclude. The comparison is exact, so a new column needs its line at the right
// place here and in the column lists above.
const std::vector<std::wstring> kProbeFailures = {
    L"Error preparing statement: no such column: Attributes",
    L"Error preparing statement: no such column: VersionTracked",
    L"Error preparing statement: no such column: PermissionsHash",
    L"Error preparing statement: no such column: LastSentCopyHash",
    L"Error preparing statement: no such column: BaselineSent",
    L"Error preparing statement: no such column: VersionTrack"};

// Opens no store itself, so each test can prepare the registry, directories or an old file first.
class Store : public ::testing::Test {
 protected:
  TempDir m_dir;
  ScopedLogCapture m_log;
};

void expectCurrentSchema(RawConnection& file) {
  EXPECT_EQ(file.columns("Baseline"), kBaselineColumns);
  EXPECT_EQ(file.columns("IncludeExclude"), kIncludeExcludeColumns);
  EXPECT_EQ(file.columns("Settings"), kSettingsColumns);
  // The indexes SQLite makes by itself, such as the one behind the primary key of Baseline, have
  // NULL in the sql column and are left out.
  EXPECT_EQ(file.column("SELECT name || ' ' || tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                        "ORDER BY name"),
            (std::vector<std::string>{"BaselinePathFilename_IDX Baseline", "IncludeExcludeIsExclude_IDX IncludeExclude"}));
}

}  // namespace

TEST_F(Store, FreshFileGetsEveryColumnAfterSixCaughtProbeFailures) {
  ScopedPluginRegistry registry(m_dir.path(), installPathLine(m_dir.path()));
  FileIntegrityDatabase store;
  ASSERT_TRUE(store.open());
  store.createTables();

  // A fresh file gives the same six failures as an old one, so new tables start in the old layout
  // and go through the same upgrade.
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_FATAL), kProbeFailures);
  for (const auto& line : m_log.lines()) EXPECT_EQ(line.category, AgentCommon::Logger::LOGCAT_FIM);
  RawConnection file(m_dir.path() + "/fim.db");
  expectCurrentSchema(file);
}

TEST_F(Store, SecondCreateTablesOverRowsLogsOnlyTraceLines) {
  ScopedPluginRegistry registry(m_dir.path(), installPathLine(m_dir.path()));
  FileIntegrityDatabase store;
  ASSERT_TRUE(store.open());
  store.createTables();
  store.addFile(boost::shared_ptr<FileInfo>(new FileInfo(sampleFile(L"C:\\a.txt"))));
  PathDefinition rule;
  rule.setPath(L"C:\\");
  store.addInclude(rule);
  // Drops the lines of the first run, whose six fatal entries would hide whether the second run is
  // quiet.
  m_log.clear();

  store.createTables();

  EXPECT_THAT(m_log.texts(CLog::LOGTYPE_DEBUG), Each(::testing::AnyOf(StartsWith(L"Enter "), StartsWith(L"Exit "))));
  // The check above looks at debug lines alone; equal counts show that there are no lines of
  // another level.
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_DEBUG).size(), m_log.lines().size());
  RawConnection file(m_dir.path() + "/fim.db");
  expectCurrentSchema(file);
  EXPECT_EQ(file.value("SELECT count(*) FROM Baseline"), "1");
}

TEST_F(Store, UpgradesAFileOfTheOldLayoutKeepingItsRows) {
  {
    // The block ends the raw connection before the store opens the file. The old layout also lacks
    // the Settings table and both indexes, which createTables has to add.
    RawConnection old(m_dir.path() + "/fim.db");
    old.run("CREATE TABLE Baseline (FullPath VARCHAR(255) PRIMARY KEY, MD5 BLOB, SHA1 BLOB, Owner TEXT, "
            "FileGroup TEXT, CreatedTime BLOB, ModifiedTime BLOB, Size INTEGER)");
    old.run("INSERT INTO Baseline VALUES ('C:\\old.txt', x'00112233445566778899aabbccddeeff', "
            "x'00112233445566778899aabbccddeeff00112233', 'alice', 'staff', x'0080a8833d26ed02', "
            "x'0080a8833d26ed02', 42)");
    old.run("CREATE TABLE IncludeExclude (Path VARCHAR(255), Filename VARCHAR(255), Recurse INTEGER, "
            "FollowSymlinks INTEGER, IsExclude INTEGER)");
    old.run("INSERT INTO IncludeExclude VALUES ('C:\\data\\', '*.cfg', 1, 0, 0)");
  }
  ScopedPluginRegistry registry(m_dir.path(), installPathLine(m_dir.path()));
  FileIntegrityDatabase store;
  ASSERT_TRUE(store.open());
  store.createTables();

  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_FATAL), kProbeFailures);
  RawConnection file(m_dir.path() + "/fim.db");
  expectCurrentSchema(file);
  // quote() turns NULL into text, as joining a bare NULL would make the whole result NULL. Read in
  // order, 00NULLNULL0 is Attributes 0, VersionTracked 0, two NULL hashes and BaselineSent 0.
  EXPECT_EQ(file.value("SELECT quote(Attributes) || quote(VersionTracked) || quote(PermissionsHash) || "
                       "quote(LastSentCopyHash) || quote(BaselineSent) FROM Baseline"),
            "00NULLNULL0");

  std::map<std::wstring, boost::shared_ptr<FileInfo>> files;
  // BaselineSent defaults to 0, so a row from before the upgrade counts as not yet reported and is
  // returned here.
  store.getFilesFromDbThatNeedBaselineEvent(files);
  ASSERT_EQ(files.size(), 1u);
  const FileInfo& row = *files.at(L"C:\\old.txt");
  const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
  // The added columns come back as attributes 0, COLLECTION_HASHED for VersionTracked 0, and empty
  // hashes for NULL, while the old columns keep their values.
  expectSameStoredState(row, FileInfo(L"C:\\old.txt", hexBytes("00112233445566778899aabbccddeeff"),
                                      hexBytes("00112233445566778899aabbccddeeff00112233"), L"alice", L"staff",
                                      epoch, epoch, 42, 0, PathDefinition::COLLECTION_HASHED, {}, {}));

  std::vector<PathDefinition> includes;
  store.getIncludes(includes);
  ASSERT_EQ(includes.size(), 1u);
  EXPECT_EQ(includes[0].getPath(), L"C:\\data\\");
  EXPECT_EQ(includes[0].getFilename(), L"*.cfg");
  EXPECT_TRUE(includes[0].m_recurse);
  EXPECT_EQ(includes[0].getCollectionMode(), PathDefinition::COLLECTION_HASHED);
}

// Makes the inherited method public, so that the test can call it for a table that does not exist.
class ProbingStore : public FileIntegrityDatabase {
 public:
  using FileIntegrityDatabase::createColumnIfNotExists;
};

TEST_F(Store, ColumnThatCannotBeAddedRaisesOutOfTheUpgrade) {
  ScopedPluginRegistry registry(m_dir.path(), installPathLine(m_dir.path()));
  ProbingStore store;
  ASSERT_TRUE(store.open());

  EXPECT_THROW(store.createColumnIfNotExists("Missing", "Column", "INT"), AgentCommon::FatalLogError);
  // The first line is the check for the column, whose failure is caught. The second is the attempt
  // to add the column, whose failure reaches the caller.
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_FATAL),
            (std::vector<std::wstring>{L"Error preparing statement: no such table: Missing",
                                       L"Error preparing statement: no such table: Missing"}));
}

TEST_F(Store, TheFileLiesInTheInstallPathOfTheRegistry) {
  // A directory name that is no UTF-8: the file must still land in it.
  const std::string odd = m_dir.path() + "/install\xff";
  // On this platform a backslash is an ordinary character in a name and not a separator, so a
  // slash must still be put before fim.db.
  const std::string backslashed = m_dir.path() + "/ends\\";
  std::filesystem::create_directory(odd);
  std::filesystem::create_directory(backslashed);
  struct Case {
    std::string valueLines;
    std::string expectedFile;
  };
  const Case cases[] = {
      {installPathLine(m_dir.path()), m_dir.path() + "/fim.db"},
      {installPathLine(odd), odd + "/fim.db"},
      {installPathLine(backslashed), backslashed + "/fim.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.valueLines);
    std::filesystem::remove(m_dir.path() + "/fim.db");
    ScopedPluginRegistry registry(m_dir.path(), c.valueLines);
    FileIntegrityDatabase store;
    ASSERT_TRUE(store.open());
    store.close();
    EXPECT_TRUE(std::filesystem::exists(c.expectedFile));
  }
}

TEST_F(Store, WithoutAnInstallPathTheFileLiesInTheCurrentDirectory) {
  // The current directory belongs to the whole process and has to be put back, or later tests
  // would run inside a deleted directory.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(m_dir.path());
  {
    // The registry has a value, but no install path.
    ScopedPluginRegistry registry(m_dir.path(), "Version=3\n");
    FileIntegrityDatabase store;
    // EXPECT and not ASSERT, because an early return would skip restoring the current directory.
    EXPECT_TRUE(store.open());
  }
  std::filesystem::current_path(saved);
  EXPECT_TRUE(std::filesystem::exists(m_dir.path() + "/fim.db"));
}

TEST_F(Store, AnInstallPathIsAlwaysADirectoryName) {
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(m_dir.path());
  // SQLite can read names starting with "file:" as URIs. Then "file:data/fim.db" would mean
  // data/fim.db, and the second name would bring in a query string. Both must be taken as literal
  // directory names.
  for (const std::string directory : {"file:data", "file:memory?mode=memory"}) {
    SCOPED_TRACE(directory);
    std::filesystem::create_directory(directory);
    {
      ScopedPluginRegistry registry(m_dir.path(), installPathLine(directory));
      FileIntegrityDatabase store;
      ASSERT_TRUE(store.open());
      store.createTables();
      store.close();
    }
    EXPECT_TRUE(std::filesystem::exists(directory + "/fim.db"));
  }
  // Would exist if the prefix had been stripped and the rest used as the path.
  EXPECT_FALSE(std::filesystem::exists("data"));
  std::filesystem::current_path(saved);
}

TEST_F(Store, AnInstallPathHoldingANulIsRefused) {
  const std::string cut = m_dir.path() + "/cut";
  // The NUL is added as a one-character std::string, because inside a literal it would end the
  // text and "more" would be lost.
  ScopedPluginRegistry registry(m_dir.path(), installPathLine(cut + std::string(1, '\0') + "more"));
  FileIntegrityDatabase store;
  // In the expected text the literal is split after \x241B, since a hex escape takes in every hex
  // digit that follows, here the 0000. Return code 14 is SQLITE_CANTOPEN.
  EXPECT_FALSE(store.open());
  // The log writes the NUL escaped, as it writes every control character.
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_ERROR),
            (std::vector<std::wstring>{L"Failed to open database: " + base::fromHostBytes(cut) +
                                       L"\x241B" L"0000more/fim.db.  Return code was 14"}));
  // A path cut off at the NUL would name this file, so its absence shows that the shortened name
  // was not opened.
  EXPECT_FALSE(std::filesystem::exists(cut));
}

TEST_F(Store, FailedOpenIsReportedAndTheFirstStatementRaises) {
  // The directory is not created, so the open already fails at the lock file, and the message
  // carries the system's error text instead of an SQLite code.
  const std::string missing = m_dir.path() + "/missing";
  ScopedPluginRegistry registry(m_dir.path(), installPathLine(missing));
  FileIntegrityDatabase store;

  EXPECT_FALSE(store.open());
  const std::wstring file = base::fromHostBytes(missing) + L"/fim.db";
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_ERROR),
            (std::vector<std::wstring>{L"Failed to open database: " + file + L".  Cannot make its lock file " + file +
                                       L".lock: No such file or directory"}));
  m_log.clear();
  // With no connection open, close() does nothing and does not even write its trace lines.
  store.close();
  EXPECT_TRUE(m_log.lines().empty());

  EXPECT_THROW(store.createTables(), AgentCommon::FatalLogError);
  // A single fatal line shows that the very first statement raised, before the column checks that
  // catch their own failures.
  ASSERT_EQ(m_log.texts(CLog::LOGTYPE_FATAL).size(), 1u);
  EXPECT_THAT(m_log.texts(CLog::LOGTYPE_FATAL)[0], StartsWith(L"Error preparing statement: "));
}

TEST_F(StoreTest, OpenOnAnOpenStoreClosesTheEarlierConnectionAndItsTransaction) {
  ASSERT_TRUE(m_store.beginTransaction());
  m_store.addFile(boost::shared_ptr<FileInfo>(new FileInfo(sampleFile(L"C:\\pending.txt"))));
  m_log.clear();

  // The store is still open with an uncommitted row. The trace shows close() running inside
  // open(), so the old connection goes before the new one is made.
  ASSERT_TRUE(m_store.open());

  EXPECT_THAT(m_log.texts(), ElementsAre(L"Enter FileIntegrity::FileIntegrityDatabase::open",
                                         L"Enter FileIntegrity::FileIntegrityDatabase::close",
                                         L"Exit FileIntegrity::FileIntegrityDatabase::close",
                                         L"Exit FileIntegrity::FileIntegrityDatabase::open"));
  RawConnection other(databaseFile());
  // BEGIN IMMEDIATE asks for the write lock at once and would fail if the earlier transaction
  // still held it. The count of 0 then shows that the pending row was rolled back and not
  // committed.
  EXPECT_EQ(other.exec("BEGIN IMMEDIATE TRANSACTION"), SQLITE_OK);
  EXPECT_EQ(other.value("SELECT count(*) FROM Baseline"), "0");
  other.run("ROLLBACK");
  EXPECT_FALSE(m_store.getFile(L"C:\\pending.txt"));
}

TEST_F(StoreTest, CopiesShareOneConnectionThatTheFirstDestroyedCopyCloses) {
  {
    // A copy takes over the same connection and opens none of its own, so a row added through it
    // is visible through m_store at once.
    FileIntegrityDatabase copy = m_store;
    copy.addFile(boost::shared_ptr<FileInfo>(new FileInfo(sampleFile(L"C:\\shared.txt"))));
    EXPECT_TRUE(m_store.getFile(L"C:\\shared.txt"));
    // Cleared as the last step in the block, so the lines that follow come from the copy's
    // destructor alone.
    m_log.clear();
  }
  EXPECT_THAT(m_log.texts(), ElementsAre(L"Enter FileIntegrity::FileIntegrityDatabase::close",
                                         L"Exit FileIntegrity::FileIntegrityDatabase::close"));
  m_log.clear();
  // The original has seen that the connection is gone, so closing again is silent and does not
  // close it twice. Any copy that goes out of scope ends the connection for the others.
  m_store.close();
  EXPECT_TRUE(m_log.lines().empty());
}
