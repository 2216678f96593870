/*
 * Runs the store's begin, commit, single writes and reads while a second SQLite connection holds a
 * lock on the same file, then checks the waits, the log lines and the rows left. The two
 * connections meet only in fim.db, so what one sees of the other has gone through the file. Waits
 * are recorded instead of slept, and a hook on a wait can release the lock in the middle of a
 * retry. A begin that fails returns false; a commit, write or read that fails logs a fatal line
 * and throws FatalLogError.
 */
#include "StoreSupport.h"

#include <gmock/gmock.h>

using AgentCommon::CLog;
using FileIntegrity::FileIntegrityDatabase;
using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace fimtest;

namespace {

class Transactions : public StoreTest {
 protected:
  void add(const std::wstring& path) { m_store.addFile(boost::shared_ptr<FileInfo>(new FileInfo(sampleFile(path)))); }
  // The begin attempts among the debug lines, in order. rfind from position 0 matches only at the
  // start of a text, so Enter and Exit lines stay out.
  std::vector<std::wstring> attempts() {
    std::vector<std::wstring> lines;
    for (const std::wstring& text : m_log.texts(CLog::LOGTYPE_DEBUG)) {
      if (text.rfind(L"Attempting", 0) == 0 || text == L"Started transaction...") lines.push_back(text);
    }
    return lines;
  }
};

TEST_F(Transactions, BeginGivesUpAfterFourAttemptsAgainstAHeldWriteLock) {
  RawConnection other(databaseFile());
  // IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would take no lock and leave the
  // store nothing to run into.
  other.run("BEGIN IMMEDIATE TRANSACTION");

  EXPECT_FALSE(m_store.beginTransaction());

  // The wait after attempt n is n * 5000 ms, so spin counts 0 to 3 give 0, 5000, 10000 and 15000.
  // The last failure is waited on too.
  EXPECT_THAT(m_sleep.waits(), ElementsAre(0u, 5000u, 10000u, 15000u));
  EXPECT_THAT(attempts(), ElementsAre(L"Attempting to start transaction (spin count: 0)",
                                      L"Attempting to start transaction (spin count: 1)",
                                      L"Attempting to start transaction (spin count: 2)",
                                      L"Attempting to start transaction (spin count: 3)"));
  // One error line for the whole call, not one for each attempt.
  EXPECT_THAT(m_log.texts(CLog::LOGTYPE_ERROR), ElementsAre(L"database is locked"));
}

TEST_F(Transactions, BeginSucceedsAtTheAttemptAfterTheLockIsReleased) {
  RawConnection other(databaseFile());
  other.run("BEGIN IMMEDIATE TRANSACTION");
  m_sleep.onWait = [&](DWORD milliseconds) {
    // The lock goes during the wait after spin count 1, so the attempt with spin count 2 is the
    // first that can succeed.
    if (milliseconds == 5000) other.run("ROLLBACK");
  };

  EXPECT_TRUE(m_store.beginTransaction());

  EXPECT_THAT(m_sleep.waits(), ElementsAre(0u, 5000u));
  EXPECT_THAT(attempts(), ElementsAre(L"Attempting to start transaction (spin count: 0)",
                                      L"Attempting to start transaction (spin count: 1)",
                                      L"Attempting to start transaction (spin count: 2)", L"Started transaction..."));
  EXPECT_EQ(m_log.texts().back(), L"Exit FileIntegrity::FileIntegrityDatabase::beginTransaction");
  EXPECT_THAT(reportedLines(), IsEmpty());
}

TEST_F(Transactions, CommitMakesTheWritesDurableTogether) {
  ASSERT_TRUE(m_store.beginTransaction());
  add(L"C:\\a");
  add(L"C:\\b");
  RawConnection other(databaseFile());
  // The other connection still reads the committed state. Its statement is finalized inside
  // value(), which ends its read lock; a lock kept here would block the commit below.
  EXPECT_EQ(other.value("SELECT count(*) FROM Baseline"), "0");
  m_store.commitTransaction();
  EXPECT_EQ(other.value("SELECT count(*) FROM Baseline"), "2");
  EXPECT_THAT(m_sleep.waits(), IsEmpty());
  EXPECT_THAT(reportedLines(), IsEmpty());
}

TEST_F(Transactions, CommitRetriesWhileAReaderHoldsTheFileThenRollsBackAndFails) {
  ASSERT_TRUE(m_store.beginTransaction());
  add(L"C:\\a");
  RawConnection reader(databaseFile());
  reader.run("BEGIN");
  // BEGIN alone locks nothing. This SELECT takes the shared lock, and the open transaction keeps
  // it, so the commit cannot get the file to itself.
  EXPECT_EQ(reader.value("SELECT count(*) FROM Baseline"), "0");

  EXPECT_THROW(m_store.commitTransaction(), AgentCommon::FatalLogError);

  EXPECT_THAT(m_sleep.waits(), ElementsAre(0u, 5000u, 10000u));  // nothing to wait for after the last
  EXPECT_THAT(reportedLines(), ElementsAre(L"Failed to commit transaction: database is locked"));
  EXPECT_THAT(m_log.texts(CLog::LOGTYPE_FATAL), ElementsAre(L"Failed to commit transaction: database is locked"));
  // Rolled back before the line that ends the caller's operation.
  const std::vector<std::wstring> lines = m_log.texts();
  // The rollback runs inside commitTransaction, and the message still carries the commit's error
  // after it. The Exit line comes last because it is logged as the exception leaves the method.
  EXPECT_THAT(std::vector<std::wstring>(lines.end() - 4, lines.end()),
              ElementsAre(L"Enter FileIntegrity::FileIntegrityDatabase::rollbackTransaction",
                          L"Exit FileIntegrity::FileIntegrityDatabase::rollbackTransaction",
                          L"Failed to commit transaction: database is locked",
                          L"Exit FileIntegrity::FileIntegrityDatabase::commitTransaction"));
  // Ends the shared lock, which would otherwise block the second commit as well.
  reader.run("COMMIT");
  EXPECT_EQ(reader.value("SELECT count(*) FROM Baseline"), "0");
  // The transaction is gone: the next one begins at once and commits.
  ASSERT_TRUE(m_store.beginTransaction());
  // Still the three waits of the failed commit: this begin added none.
  EXPECT_THAT(m_sleep.waits(), ElementsAre(0u, 5000u, 10000u));
  add(L"C:\\b");
  m_store.commitTransaction();
  // A row left over from the failed transaction would show up here as a second path beside C:\b.
  EXPECT_EQ(reader.value("SELECT group_concat(FullPath) FROM Baseline"), "C:\\b");
}

TEST_F(Transactions, CommitSucceedsOnceTheReaderLetsGo) {
  ASSERT_TRUE(m_store.beginTransaction());
  add(L"C:\\a");
  RawConnection reader(databaseFile());
  reader.run("BEGIN");
  // Run for the shared lock it takes; the count itself is not needed.
  reader.value("SELECT count(*) FROM Baseline");
  m_sleep.onWait = [&](DWORD milliseconds) {
    if (milliseconds == 5000) reader.run("COMMIT");
  };

  m_store.commitTransaction();

  // Commit waits on the same scale as begin: the reader leaves during the 5000 ms wait, and the
  // next try goes through without a wait of 10000.
  EXPECT_THAT(m_sleep.waits(), ElementsAre(0u, 5000u));
  EXPECT_THAT(reportedLines(), IsEmpty());
  EXPECT_EQ(reader.value("SELECT count(*) FROM Baseline"), "1");
}

// Covers three states in turn: open with no transaction begun, closed after use, and never opened.
// None of them may wait, throw or report a line.
TEST_F(Transactions, CommitWithoutATransactionOrConnectionDoesNothing) {
  m_store.commitTransaction();
  m_store.close();
  m_store.commitTransaction();
  FileIntegrity::FileIntegrityDatabase neverOpened;
  neverOpened.commitTransaction();
  EXPECT_THAT(m_sleep.waits(), IsEmpty());
  EXPECT_THAT(reportedLines(), IsEmpty());
}

TEST_F(Transactions, AWriteAgainstAHeldWriteLockIsAFatalStatementFailure) {
  RawConnection other(databaseFile());
  other.run("BEGIN IMMEDIATE TRANSACTION");
  // No transaction is begun here, so the insert has to get the write lock by itself and fails on
  // the one held.
  EXPECT_THROW(add(L"C:\\a"), AgentCommon::FatalLogError);
  EXPECT_THAT(m_log.texts(CLog::LOGTYPE_FATAL), ElementsAre(L"error running statement: database is locked"));
  EXPECT_EQ(m_log.texts().back(), L"Exit FileIntegrity::FileIntegrityDatabase::addFile");
  other.run("ROLLBACK");
  m_log.clear();
  // SQLite refuses to close a connection that has unfinalized statements, so a close that reports
  // nothing shows that the failed write left none behind.
  m_store.close();
  EXPECT_THAT(reportedLines(), IsEmpty());
}

TEST_F(Transactions, AReadThatCannotStepIsAFatalStatementFailure) {
  // Every reader has a row to find.
  m_store.clearBaseline(L"G");
  m_store.setLastCheckTime(utcTime(2020, 1, 1, 0, 0, 0));
  add(L"C:\\a");
  PathDefinition rule;
  rule.setPath(L"C:\\");
  m_store.addInclude(rule);
  std::map<std::wstring, boost::shared_ptr<FileInfo>> files;
  std::vector<PathDefinition> rules;
  boost::posix_time::ptime time;
  const std::vector<std::pair<const char*, std::function<void()>>> readers = {
      {"getFile", [&] { m_store.getFile(L"C:\\a"); }},
      {"getFilesFromDb", [&] { m_store.getFilesFromDb(files); }},
      {"getFilesFromDbThatNeedBaselineEvent", [&] { m_store.getFilesFromDbThatNeedBaselineEvent(files); }},
      {"getIncludes", [&] { m_store.getIncludes(rules); }},
      {"getBaselineGuid", [&] { m_store.getBaselineGuid(); }},
      {"getLastCheckTime", [&] { m_store.getLastCheckTime(time); }},
  };
  RawConnection writer(databaseFile());
  // EXCLUSIVE is needed to stop readers: under an IMMEDIATE lock they could still read, and none
  // of the calls would fail.
  writer.run("BEGIN EXCLUSIVE TRANSACTION");
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.first);
    // Cleared for each reader, so that the single fatal line expected below is its own.
    m_log.clear();
    EXPECT_THROW(reader.second(), AgentCommon::FatalLogError);
    EXPECT_THAT(m_log.texts(CLog::LOGTYPE_FATAL), ElementsAre(L"error running statement: database is locked"));
    // A check time that could not be read must not pass for one that was never stored, which would
    // make a locked file look like a first run.
    EXPECT_THAT(m_log.texts(CLog::LOGTYPE_DEBUG), ::testing::Not(::testing::Contains(L"FIM has not run before.")));
  }
  writer.run("ROLLBACK");
  m_log.clear();
  m_store.close();
  EXPECT_THAT(reportedLines(), IsEmpty());
}

}  // namespace
