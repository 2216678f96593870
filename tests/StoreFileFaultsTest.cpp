// fim.db as other processes and the host can leave it: locked by another process for a whole
// run or released part-way, replaced by a file that is no database, in an install directory
// that is missing or read-only. A run that cannot use the file ends with the store's error (at
// a failed open, with that one line), leaves the file as it was, and the next run after the
// cause is gone completes.
#include "FaultVfsSupport.h"
#include "PolicySupport.h"
#include "ProcessSupport.h"
#include "RunSupport.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

using AgentCommon::CLog;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace fimtest;

namespace {

// Another process that holds fim.db with BEGIN EXCLUSIVE (nobody else may even read) or
// BEGIN IMMEDIATE (others may read) until released.
class LockingProcess {
 public:
  LockingProcess(const std::string& file, const std::string& begin) {
    int ready[2], release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    m_child = ::fork();
    if (m_child == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      sqlite3* db = nullptr;
      char byte = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, begin.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                          sqlite3_exec(db, "UPDATE Settings SET Value = Value", nullptr, nullptr, nullptr) == SQLITE_OK
                      ? 'y'
                      : 'n';
      if (::write(ready[1], &byte, 1) != 1 || ::read(release[0], &byte, 1) < 0) ::_exit(1);
      ::_exit(0);  // the lock ends with the process, the transaction rolled back
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char byte = 'n';
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(byte, 'y') << "the other process could not lock the file";
  }
  ~LockingProcess() { release(); }
  void release() {
    if (m_child <= 0) return;
    ::close(m_release);
    int status = 0;
    ::waitpid(m_child, &status, 0);
    m_child = -1;
  }

 private:
  pid_t m_child = -1;
  int m_release = -1;
};

class StoreFileFaults : public MonitorRunTest {
 protected:
  Policy policy() const { return Policy{{recursiveRule(L"Q:\\tree")}, {}}; }
  Policy widerPolicy() const { return Policy{{recursiveRule(L"Q:\\tree"), recursiveRule(L"Q:\\more")}, {}}; }

  // A first run's baseline, and the next day's monitor with one more include.
  void baselineThenWiden() {
    m_tree.makeDirectory("tree");
    m_tree.makeDirectory("more");
    m_tree.write("tree/a.txt", "alpha");
    m_tree.write("more/m.txt", "mike");
    startMonitor(policy());
    run();
    nextDay();
    startMonitor(widerPolicy());
  }
  std::vector<std::string> dump() const { return dumpDatabase(databaseFile(), "unix"); }

  // The store's error that ended the run; empty when it completed.
  std::string failedRun() {
    try {
      run();
    } catch (const AgentCommon::FatalLogError& error) {
      return error.what();
    }
    return "";
  }
};

TEST_F(StoreFileFaults, LockedByAnotherProcessForTheWholeRun) {
  baselineThenWiden();
  const std::vector<std::string> before = dump();
  {
    LockingProcess other(databaseFile(), "BEGIN EXCLUSIVE");
    EXPECT_EQ(failedRun(), "Error preparing statement: database is locked");
    EXPECT_EQ(events().size(), 1u) << "the failed run sent an event";
  }
  EXPECT_EQ(dump(), before);
  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\more\\m.txt"));
}

TEST_F(StoreFileFaults, LockReleasedPartWayThroughTheRun) {
  baselineThenWiden();
  LockingProcess other(databaseFile(), "BEGIN IMMEDIATE");
  m_sleep.onWait = [&](DWORD) { other.release(); };

  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\more\\m.txt"));
  EXPECT_THAT(m_sleep.waits(), ElementsAre(0u)) << "the second attempt began the transaction";
  EXPECT_THAT(paths(), ElementsAre("Q:\\more\\m.txt", "Q:\\tree\\a.txt"));
  EXPECT_EQ(lastCheckTime(), "2024-03-06T10:00:00");
}

TEST_F(StoreFileFaults, AFileThatIsNoDatabaseIsLeftAsItWas) {
  m_tree.makeDirectory("tree");
  m_tree.write("tree/a.txt", "alpha");
  const std::string notADatabase(8192, 'x');
  writeFile(databaseFile(), notADatabase);
  startMonitor(policy());

  EXPECT_EQ(failedRun(), "Error preparing statement: file is not a database");
  EXPECT_EQ(readFile(databaseFile()), notADatabase);
  EXPECT_FALSE(std::filesystem::exists(databaseFile() + "-journal"));
  EXPECT_THAT(events(), ::testing::IsEmpty());
  // And again at the next run: the file is never taken over.
  startMonitor(policy());
  EXPECT_EQ(failedRun(), "Error preparing statement: file is not a database");
  EXPECT_EQ(readFile(databaseFile()), notADatabase);
}

TEST_F(StoreFileFaults, AMissingInstallDirectoryIsNotMade) {
  m_tree.makeDirectory("tree");
  const std::string missing = m_aside.path() + "/missing";
  const ScopedPluginRegistry registry(m_aside.path(), installPathLine(missing));
  startMonitor(policy());

  EXPECT_EQ(failedRun(), "");
  EXPECT_TRUE(m_monitor->lastRunFailed());
  const std::wstring file = base::fromHostBytes(missing) + L"/fim.db";
  EXPECT_THAT(lines(CLog::LOGTYPE_ERROR), ElementsAre(L"Failed to open database: " + file +
                                                      L".  Cannot make its lock file " + file +
                                                      L".lock: No such file or directory"));
  EXPECT_THAT(lines(CLog::LOGTYPE_FATAL), ::testing::IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(StoreFileFaults, AReadOnlyInstallDirectoryLeavesTheBaselineAsItWas) {
  baselineThenWiden();
  const std::vector<std::string> before = dump();
  const std::string directory = std::filesystem::path(databaseFile()).parent_path();
  std::filesystem::permissions(directory, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  {
    const ScopedWithoutDacOverride asAnyUser;
    // The journal cannot be made beside the file, so no write can begin.
    EXPECT_EQ(failedRun(), "error running statement: attempt to write a readonly database");
  }
  std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
  EXPECT_EQ(dump(), before);
  startMonitor(widerPolicy());
  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\more\\m.txt"));
}

TEST_F(StoreFileFaults, AReadOnlyInstallDirectoryWithoutABaselineMakesNone) {
  m_tree.makeDirectory("tree");
  const std::string directory = std::filesystem::path(databaseFile()).parent_path();
  std::filesystem::permissions(directory, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  startMonitor(policy());
  {
    const ScopedWithoutDacOverride asAnyUser;
    EXPECT_EQ(failedRun(), "");
  }
  EXPECT_TRUE(m_monitor->lastRunFailed());
  EXPECT_THAT(lines(CLog::LOGTYPE_ERROR), ElementsAre(HasSubstr(L".lock: Permission denied")));
  EXPECT_THAT(lines(CLog::LOGTYPE_FATAL), ::testing::IsEmpty());
  std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
  EXPECT_FALSE(std::filesystem::exists(databaseFile()));
}

// The host program ends with the store's error: exit status 2 for an error while the store is
// used, 1 and the one line of the failed open when it cannot be opened.
class FimHostStoreFaults : public ::testing::Test {
 protected:
  FimHostStoreFaults() {
    std::filesystem::create_directory(m_work.path() + "/tree");
    m_policy.write(policyDatabase(policyObject(
        "FileIntegrity", settingObject("01", "Include", setting("Include", "Path", "D:\\") +
                                                            setting("Include", "Filename", "*") +
                                                            setting("Include", "Recurse", "True")))));
  }
  ProgramRun fimhost(const std::map<std::string, std::string>& settings = {}) {
    return runProgram(FIMHOST_PROGRAM,
                      {"--force", "--drives", "D:=" + m_work.path() + "/tree", "--policy-dir", m_policy.path(),
                       "--outbox", m_work.path() + "/outbox"},
                      settings, m_work.path());
  }

  TempDir m_work;  // the working directory, so also the install path of fim.db
  ScopedPolicyDirectory m_policy;
};

TEST_F(FimHostStoreFaults, AFileThatIsNoDatabase) {
  const std::string file = m_work.path() + "/fim.db";
  writeFile(file, std::string(8192, 'x'));
  const ProgramRun run = fimhost();
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_THAT(run.err, HasSubstr("fimhost: Error preparing statement: file is not a database\n"));
  EXPECT_EQ(readFile(file), std::string(8192, 'x'));
}

TEST_F(FimHostStoreFaults, AMissingInstallDirectory) {
  const std::string registry = m_work.path() + "/registry.ini";
  writeFile(registry, "[Software\\Wow6432Node\\Brannock\\Varolen\\Application Plugins\\TALLIS6000]\n" +
                          installPathLine(m_work.path() + "/missing"));
  const ProgramRun run = fimhost({{"FIM_REGISTRY", registry}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_THAT(run.err, HasSubstr("FIM ERROR: Failed to open database: " + m_work.path() +
                                 "/missing/fim.db.  Cannot make its lock file " + m_work.path() +
                                 "/missing/fim.db.lock: No such file or directory\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("FATAL"))) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("fimhost: "))) << run.err;
  EXPECT_FALSE(std::filesystem::exists(m_work.path() + "/missing"));
}

TEST_F(FimHostStoreFaults, AFileThatOthersCanWrite) {
  const std::string file = m_work.path() + "/fim.db";
  RawConnection(file).run("CREATE TABLE Planted (a)");
  ASSERT_EQ(::chmod(file.c_str(), 0606), 0);
  const std::string bytes = readFile(file);
  const ProgramRun run = fimhost();
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_THAT(run.err, HasSubstr("FIM ERROR: Failed to open database: ./fim.db.  Refused: it is writable by users "
                                 "other than its owner\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("FATAL"))) << run.err;
  EXPECT_EQ(readFile(file), bytes);
}

}  // namespace
