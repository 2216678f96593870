/*
 * Runs a file-integrity monitor from start to end over a small tree seen as drive Q: and checks
 * what a run leaves behind: the records of the event it sends, the rows in its SQLite store and
 * the lines in its log. A typical test lays files, starts a monitor with a policy, runs once to
 * store a baseline, changes something, moves the local clock and runs again. The fixture keeps the
 * tree, log, clock and monitor between these steps, so the order of calls inside a test matters.
 * The second fixture covers runs that end in an exception, and what the next run makes of them.
 */
#include "RunSupport.h"
#include "model/CollectionScope.h"

#include <gmock/gmock.h>
#include <fcntl.h>
#include <sys/stat.h>

using AgentCommon::CLog;
using FileIntegrity::PathDefinition;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace fimtest;

namespace {

const std::string kAlpha = "alpha";
const std::string kBravo = "bravo";
const std::string kCharlie = "charlie";

class ScanCycleTest : public MonitorRunTest {
 protected:
  // Q:\tree with a.txt, b.txt and sub\c.txt.
  void layTree() {
    m_tree.makeDirectory("tree");
    m_tree.makeDirectory("tree/sub");
    m_tree.write("tree/a.txt", kAlpha);
    m_tree.write("tree/b.txt", kBravo);
    m_tree.write("tree/sub/c.txt", kCharlie);
  }
  Policy treePolicy(PathDefinition::FimCollectionMode mode = PathDefinition::COLLECTION_HASHED) {
    return Policy{{recursiveRule(L"Q:\\tree", mode)}, {}};
  }
  // Lines of the rule upkeep's counts, in order.
  std::vector<std::wstring> countLines() const {
    std::vector<std::wstring> counts;
    for (const std::wstring& text : m_log.texts(CLog::LOGTYPE_DEBUG)) {
      // The lines about rules found share a fixed start, which rfind with position 0 tests; the
      // removal lines start with a number, so they are matched by their closing words instead.
      if (text.rfind(L"Found ", 0) == 0 || text.find(L" were removed.") != std::wstring::npos) counts.push_back(text);
    }
    return counts;
  }
  void setModifiedTime(const std::string& name, time_t seconds) {
    // The first entry is the access time, which UTIME_OMIT leaves as it is; the second sets the
    // modification time in seconds since 1970.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_tree.host(name).c_str(), times, 0), 0);
  }
  std::string lastSent(const std::wstring& path) {
    // SQLite's hex() turns NULL into an empty string, so a row without a last-sent digest reads "
    // 0" and the concatenation does not become NULL. The path goes into the statement as it is, so
    // it must hold no single quote.
    return value("SELECT hex(LastSentCopyHash) || ' ' || BaselineSent FROM Baseline WHERE FullPath = '" +
                 boost::to_utf8(path) + "'");
  }
  // The file bytes that a record's "text" element carries; nullopt without one.
  static std::optional<std::string> textCopy(const xercesc::DOMElement* record) {
    const std::optional<std::wstring> text = field(record, L"text");
    if (!text) return std::nullopt;
    return text->empty() ? std::string() : inflate(base64Decode(*text));
  }
};

TEST_F(ScanCycleTest, FirstRunBaselinesEveryFile) {
  layTree();
  startMonitor(treePolicy());

  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\tree\\a.txt", L"baselineFile Q:\\tree\\b.txt",
                                 L"baselineFile Q:\\tree\\sub\\c.txt"));

  ASSERT_EQ(m_newRecords.size(), 4u);
  EXPECT_EQ(field(m_newRecords[1], L"SHA1"), boost::from_utf8(sha1Hex(kAlpha)));
  // The closing "1 0" is BaselineSent and VersionTracked: the last-sent digest is filled for a
  // hashed file too, though it is not version tracked.
  EXPECT_THAT(query("SELECT FullPath || ' ' || hex(LastSentCopyHash) || ' ' || BaselineSent || ' ' || "
                    "VersionTracked FROM Baseline ORDER BY FullPath"),
              ElementsAre("Q:\\tree\\a.txt " + sha1Hex(kAlpha) + " 1 0", "Q:\\tree\\b.txt " + sha1Hex(kBravo) + " 1 0",
                          "Q:\\tree\\sub\\c.txt " + sha1Hex(kCharlie) + " 1 0"));
  EXPECT_THAT(query("SELECT Path || '|' || Filename || '|' || Recurse || '|' || FollowSymlinks || '|' || IsExclude "
                    "|| '|' || VersionTrack FROM IncludeExclude"),
              ElementsAre("Q:\\tree\\|*|1|0|0|0"));
  EXPECT_EQ(value("SELECT Value FROM Settings WHERE Setting='GUID'"), boost::to_utf8(kGuid));
  EXPECT_EQ(lastCheckTime(), "2024-03-05T10:00:00");  // local time, not UTC
  EXPECT_EQ(lines(CLog::LOGTYPE_INFO).front(), L"Performing FIM");
  EXPECT_THAT(lines(CLog::LOGTYPE_ERROR), IsEmpty());
  EXPECT_THAT(countLines(), ElementsAre(L"Found 0 existing includes.", L"Found 1 new includes.",
                                        L"0 includes were removed.", L"Found 0 existing excludes.",
                                        L"Found 0 new excludes.", L"0 excludes were removed."));
}

TEST_F(ScanCycleTest, UnchangedRunSendsNothingNewAndWritesTheLastCheckTime) {
  layTree();
  startMonitor(treePolicy());
  run();
  const std::vector<std::string> rows = baselineRows();
  nextDay();

  // run() returns the records that are new in this run, which is why the list is empty although an
  // event does go out.
  EXPECT_THAT(run(), IsEmpty());

  EXPECT_EQ(events().size(), 2u);  // the first run's records, sent again
  EXPECT_EQ(baselineRows(), rows);
  EXPECT_EQ(lastCheckTime(), "2024-03-06T10:00:00");
  EXPECT_THAT(countLines(), ElementsAre(L"Found 1 existing includes.", L"Found 0 new includes.",
                                        L"0 includes were removed.", L"Found 0 existing excludes.",
                                        L"Found 0 new excludes.", L"0 excludes were removed."));
  EXPECT_TRUE(logged(L"Checking file: Q:\\tree\\a.txt"));
  EXPECT_TRUE(logged(L"The file, Q:\\tree\\a.txt, has not changed."));
}

// Unchanged files are settled while they are collected, the others afterwards: their lines
// still come one file after another in path order.
TEST_F(ScanCycleTest, TheComparisonLinesComeInPathOrder) {
  m_tree.makeDirectory("tree");
  for (const char* name : {"a", "b", "c", "e"}) m_tree.write(std::string("tree/") + name + ".txt", kAlpha);
  startMonitor(treePolicy());
  run();
  // b is changed and d is new, each between unchanged neighbours, so lines written in two separate
  // passes would come out as a, c, e, b, d.
  m_tree.write("tree/b.txt", kBravo);
  m_tree.write("tree/d.txt", kCharlie);
  nextDay();
  startMonitor(treePolicy());
  run();

  std::vector<std::wstring> comparison;
  for (const std::wstring& text : m_log.texts(CLog::LOGTYPE_DEBUG)) {
    if (text.rfind(L"Checking file: ", 0) == 0 || text.rfind(L"The file, ", 0) == 0 || text.rfind(L"New file, ", 0) == 0) {
      comparison.push_back(text);
    }
  }
  EXPECT_THAT(comparison, ElementsAre(L"Checking file: Q:\\tree\\a.txt", L"The file, Q:\\tree\\a.txt, has not changed.",
                                      L"Checking file: Q:\\tree\\b.txt", L"The file, Q:\\tree\\b.txt, has changed!",
                                      L"Checking file: Q:\\tree\\c.txt", L"The file, Q:\\tree\\c.txt, has not changed.",
                                      L"Checking file: Q:\\tree\\d.txt", L"New file, Q:\\tree\\d.txt, found!",
                                      L"Checking file: Q:\\tree\\e.txt", L"The file, Q:\\tree\\e.txt, has not changed."));
}

// Each letter stands for one kind of change, from content to mode bits, so a kind the comparison
// missed would drop its own line from the expected list.
TEST_F(ScanCycleTest, ChangesAreReportedAtEveryScanAndChangeNoRow) {
  m_tree.makeDirectory("tree");
  for (const char* name : {"a", "b", "c", "d", "e", "f", "h"}) {
    m_tree.write(std::string("tree/") + name + ".txt", kAlpha);
  }
  startMonitor(treePolicy());
  run();
  const std::vector<std::string> rows = baselineRows();

  m_tree.write("tree/a.txt", "ALPHA");  // same size
  std::ofstream(m_tree.host("tree/b.txt"), std::ios::app) << "+";
  ASSERT_EQ(::chmod(m_tree.host("tree/c.txt").c_str(), 0600), 0);
  SET_DOS_ATTRIBUTES_OR_SKIP(m_tree, "tree/d.txt", "0x21");
  setModifiedTime("tree/e.txt", 1000000000);
  ASSERT_EQ(::unlink(m_tree.host("tree/f.txt").c_str()), 0);
  m_tree.write("tree/g.txt", kBravo);
  ASSERT_EQ(::chmod(m_tree.host("tree/h.txt").c_str(), 04644), 0);  // u+s alone
  // The scan's findings come in path order, with new files among the changed ones; the deleted
  // file comes last although f sorts before g.
  const std::vector<std::wstring> expected = {
      L"modifiedFile newFile Q:\\tree\\a.txt baselineFile Q:\\tree\\a.txt",
      L"modifiedFile newFile Q:\\tree\\b.txt baselineFile Q:\\tree\\b.txt",
      L"modifiedFile newFile Q:\\tree\\c.txt baselineFile Q:\\tree\\c.txt",
      L"modifiedFile newFile Q:\\tree\\d.txt baselineFile Q:\\tree\\d.txt",
      L"modifiedFile newFile Q:\\tree\\e.txt baselineFile Q:\\tree\\e.txt",
      L"newFile Q:\\tree\\g.txt",
      L"modifiedFile newFile Q:\\tree\\h.txt baselineFile Q:\\tree\\h.txt",
      L"deletedFile Q:\\tree\\f.txt"};

  nextDay();
  EXPECT_EQ(run(), expected);
  // The current state first, the stored one second.
  const auto pair = childElements(m_newRecords.at(0));
  EXPECT_EQ(field(pair.at(0), L"SHA1"), boost::from_utf8(sha1Hex("ALPHA")));
  EXPECT_EQ(field(pair.at(1), L"SHA1"), boost::from_utf8(sha1Hex(kAlpha)));
  // The log names the stored digest before the current one, the reverse of the record, where the
  // current state is pair.at(0).
  EXPECT_TRUE(logged(L"MD5 - " + textOf(childElements(pair.at(1)).at(1)) + L" - " +
                     textOf(childElements(pair.at(0)).at(1))));
  EXPECT_TRUE(logged(L"File Q:\\tree\\f.txt removed!"));
  EXPECT_TRUE(logged(L"New file, Q:\\tree\\g.txt, found!"));

  nextDay();
  // The rows still hold the first baseline, so the next scan finds the same differences and
  // reports them again.
  EXPECT_EQ(run(), expected);
  EXPECT_EQ(baselineRows(), rows);
}

TEST_F(ScanCycleTest, VersionTrackedFileCarriesItsTextUntilSent) {
  m_tree.makeDirectory("tree");
  const std::wstring path = m_tree.write("tree/v.txt", "first text");
  startMonitor(treePolicy(PathDefinition::COLLECTION_VERSION_TRACKED));
  ASSERT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\tree\\v.txt"));
  EXPECT_EQ(textCopy(m_newRecords[1]), "first text");
  EXPECT_EQ(lastSent(path), sha1Hex("first text") + " 1");

  m_tree.write("tree/v.txt", "second text");
  nextDay();
  ASSERT_THAT(run(), ElementsAre(L"modifiedFile newFile Q:\\tree\\v.txt baselineFile Q:\\tree\\v.txt"));
  const auto pair = childElements(m_newRecords[0]);
  EXPECT_EQ(textCopy(pair.at(0)), "second text");
  EXPECT_EQ(textCopy(pair.at(1)), std::nullopt);  // the stored state's text was sent already
  // Two digests part here: LastSentCopyHash moves on to the text just delivered, while SHA1 keeps
  // the baseline that later scans compare with.
  EXPECT_EQ(lastSent(path), sha1Hex("second text") + " 1");
  EXPECT_EQ(value("SELECT hex(SHA1) FROM Baseline"), sha1Hex("first text"));
}

TEST_F(ScanCycleTest, FailedSendRecordsNothingAndTheNextScanDeliversTheRecords) {
  m_tree.makeDirectory("tree");
  const std::wstring a = m_tree.write("tree/a.txt", kAlpha);
  const std::wstring v = m_tree.write("tree/v.txt", "first text");
  startMonitor(treePolicy(PathDefinition::COLLECTION_VERSION_TRACKED));

  // The outbox is blocked before the first run, so the baseline rows are stored while nothing is
  // delivered; BaselineSent therefore stays 0 below.
  blockOutbox();
  run();
  EXPECT_TRUE(m_monitor->lastRunFailed());
  EXPECT_THAT(lines(CLog::LOGTYPE_ERROR),
              ElementsAre(::testing::StartsWith(L"An error occurred sending an event: "),
                          L"The event was not sent: no last-sent copy digest and no last check time was recorded, "
                          L"and 2 baseline records will be sent with the next event."));
  EXPECT_EQ(lastSent(a), " 0");
  EXPECT_EQ(lastSent(v), " 0");
  // value() answers a query that finds no row with this text, so no LastCheckTime exists yet and
  // the next run is due whatever the hour.
  EXPECT_EQ(lastCheckTime(), "<0 rows>");

  unblockOutbox();
  setLocalTime(m_localTime + boost::posix_time::hours(1));  // the same day: due only as nothing was delivered
  // The document kept the failed run's records; each goes out once.
  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\tree\\a.txt", L"baselineFile Q:\\tree\\v.txt"));
  EXPECT_FALSE(m_monitor->lastRunFailed());
  EXPECT_EQ(textCopy(m_newRecords.back()), "first text");
  EXPECT_EQ(lastSent(a), sha1Hex(kAlpha) + " 1");
  EXPECT_EQ(lastSent(v), sha1Hex("first text") + " 1");

  m_tree.write("tree/v.txt", "second text");
  blockOutbox();
  nextDay();
  run();
  // The count is 0 because both baseline records went out with the second run; the change waiting
  // in the document is not one of them.
  EXPECT_THAT(lines(CLog::LOGTYPE_ERROR),
              Contains(L"The event was not sent: no last-sent copy digest and no last check time was recorded, "
                       L"and 0 baseline records will be sent with the next event."));
  // Were the digest moved on before delivery, the second text would later be taken as sent and
  // left out.
  EXPECT_EQ(lastSent(v), sha1Hex("first text") + " 1");
  EXPECT_EQ(lastCheckTime(), "2024-03-05T11:00:00");

  unblockOutbox();
  setLocalTime(m_localTime + boost::posix_time::hours(1));  // due: the last check is of the day before
  const std::vector<std::wstring> records = run();
  // The same change comes twice: once kept in the document from the failed run, once found by this
  // scan against the unchanged baseline.
  EXPECT_THAT(records, ElementsAre(L"modifiedFile newFile Q:\\tree\\v.txt baselineFile Q:\\tree\\v.txt",
                                   L"modifiedFile newFile Q:\\tree\\v.txt baselineFile Q:\\tree\\v.txt"));
  EXPECT_EQ(lastSent(v), sha1Hex("second text") + " 1");
  EXPECT_THAT(lines(CLog::LOGTYPE_ERROR), IsEmpty());
}

TEST_F(ScanCycleTest, RunThatIsNotDueSendsOnlyWhatResetsAndRuleUpkeepWrote) {
  layTree();
  startMonitor(treePolicy());
  run();
  m_tree.write("tree/b.txt", "changed");
  setLocalTime(m_localTime + boost::posix_time::hours(5));  // the same day: not due
  Policy policy = treePolicy();
  policy.excludes.push_back(recursiveRule(L"Q:\\tree\\sub"));
  // The new monitor carries both a reset for a.txt and an exclude that the store does not know
  // yet; both are handled although no scan follows.
  startMonitor(policy).addFileReset(FileIntegrity::FileInfo(
      L"Q:\\tree\\a.txt", L"", L"", L"", L"", L"2020-01-01T00:00:00", L"2020-01-01T00:00:00", 5, L"MODIFIED", 0,
      PathDefinition::COLLECTION_METADATA_ONLY, L"", L""));

  // b.txt was changed above but has no record here, since comparing files belongs to the scan.
  EXPECT_THAT(run(), ElementsAre(L"acknowledge Q:\\tree\\a.txt", L"baseline N/A"));

  EXPECT_THAT(lines(CLog::LOGTYPE_INFO),
              ElementsAre(L"Performing FIM", L"No FIM scan required at this time, exiting"));
  EXPECT_THAT(paths(), ElementsAre("Q:\\tree\\a.txt", "Q:\\tree\\b.txt"));  // the new exclude's rows are gone
  EXPECT_EQ(lastCheckTime(), "2024-03-05T10:00:00");
  EXPECT_FALSE(logged(L"Checking file: Q:\\tree\\b.txt"));
}

TEST_F(ScanCycleTest, NoRulesMeansNoScanEvenWhenForced) {
  layTree();
  startMonitor(Policy{}, L"");

  // Forcing skips the schedule, not the test for rules: shouldRunCheck leaves no trace line, and
  // the run still ends without a scan.
  EXPECT_THAT(run(true), IsEmpty());
  EXPECT_THAT(events(), IsEmpty());
  EXPECT_THAT(lines(CLog::LOGTYPE_INFO),
              ElementsAre(L"Performing FIM", L"No FIM scan required at this time, exiting"));
  EXPECT_FALSE(logged(L"Enter FileIntegrity::FileIntegrityMonitor::shouldRunCheck"));
  EXPECT_TRUE(logged(L"No discrepancies found.  Not sending an event."));

  run(false);
  EXPECT_TRUE(logged(L"Enter FileIntegrity::FileIntegrityMonitor::shouldRunCheck"));
  EXPECT_TRUE(logged(L"No FIM scan required at this time, exiting"));
  EXPECT_EQ(lastCheckTime(), "<0 rows>");
}

// An exclude is enough to count as a rule: unlike the empty policy above, this one gets a marker
// record and a last check time, though there is nothing to baseline.
TEST_F(ScanCycleTest, ExcludesAloneTakeTheScanPath) {
  layTree();
  startMonitor(Policy{{}, {recursiveRule(L"Q:\\tree\\sub")}});

  EXPECT_THAT(run(), ElementsAre(L"baseline N/A"));
  EXPECT_TRUE(logged(L"Enter FileIntegrity::FileIntegrityMonitor::ensureModesAreCorrect"));
  EXPECT_THAT(paths(), IsEmpty());
  EXPECT_EQ(lastCheckTime(), "2024-03-05T10:00:00");
}

TEST_F(ScanCycleTest, ForcedRunScansWithoutAskingTheSchedule) {
  layTree();
  startMonitor(treePolicy());
  run();
  m_tree.write("tree/b.txt", "changed");

  EXPECT_THAT(run(true), ElementsAre(L"modifiedFile newFile Q:\\tree\\b.txt baselineFile Q:\\tree\\b.txt"));
  EXPECT_FALSE(logged(L"Enter FileIntegrity::FileIntegrityMonitor::shouldRunCheck"));
}

TEST_F(ScanCycleTest, ARunReadsEachFileOnceAndTheNextRunReadsItAgain) {
  layTree();
  // Long after the tree was written, so that nothing it holds can change unseen within a second.
  setLocalTime(boost::posix_time::second_clock::local_time() + boost::gregorian::days(1));
  int opens = 0;
  TestEnvironment counting;
  // The hook holds a reference to opens, which is declared first and so outlives it.
  counting.setBeforeOpen([&opens](const std::string&) { ++opens; });
  startMonitor(treePolicy());

  // Collected for the new include, for the scan and for the unsent baseline records.
  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\tree\\a.txt", L"baselineFile Q:\\tree\\b.txt",
                                 L"baselineFile Q:\\tree\\sub\\c.txt"));
  // Three files, three opens: the three collections share what was read once, within a scope that
  // has ended when run() returns.
  EXPECT_EQ(opens, 3);
  EXPECT_EQ(FileIntegrity::CollectionScope::current(), nullptr);

  m_tree.write("tree/b.txt", "BRAVO");
  EXPECT_THAT(run(true), ElementsAre(L"modifiedFile newFile Q:\\tree\\b.txt baselineFile Q:\\tree\\b.txt"));
  EXPECT_EQ(opens, 6);
}

// Failures that end a run: the exception reaches the caller unchanged, the store is closed on
// the way out, and the next run completes from what was committed.
class FailingRunTest : public ScanCycleTest {
 protected:
  // Q:\tree\sub is baselined; the next day's monitor includes all of Q:\tree.
  void baselineSubThenIncludeTree() {
    // Leaves one stored row, the one for c.txt, and a monitor for which the tree is a new include
    // and a scan is due. The first run must come before the second monitor starts, or c.txt would
    // not be known already.
    layTree();
    startMonitor(Policy{{recursiveRule(L"Q:\\tree\\sub")}, {}});
    run();
    startMonitor(treePolicy());
    nextDay();
  }
};

TEST_F(FailingRunTest, StatementAgainstAHeldLockEndsTheRunAndTheNextRunCompletes) {
  baselineSubThenIncludeTree();
  {
    RawConnection other(databaseFile());
    // BEGIN IMMEDIATE takes SQLite's write lock at once; reading stays possible, so the run fails
    // when it first tries to write.
    other.run("BEGIN IMMEDIATE TRANSACTION");
    try {
      run();
      ADD_FAILURE() << "the run went on";
    } catch (const AgentCommon::FatalLogError& error) {
      EXPECT_STREQ(error.what(), "error running statement: database is locked");
    }
    EXPECT_THAT(lines(CLog::LOGTYPE_FATAL), ElementsAre(L"error running statement: database is locked"));
    // The last line being the end of close() shows that the store was closed while the exception
    // was on its way out.
    EXPECT_EQ(m_log.texts().back(), L"Exit FileIntegrity::FileIntegrityDatabase::close");
    other.run("ROLLBACK");
  }
  EXPECT_THAT(paths(), ElementsAre("Q:\\tree\\sub\\c.txt"));
  EXPECT_EQ(lastCheckTime(), "2024-03-05T10:00:00");

  // The marker of the abandoned run stays in the document, and goes out once.
  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\tree\\a.txt", L"baselineFile Q:\\tree\\b.txt"));
  EXPECT_THAT(paths(), ElementsAre("Q:\\tree\\a.txt", "Q:\\tree\\b.txt", "Q:\\tree\\sub\\c.txt"));
  EXPECT_EQ(lastCheckTime(), "2024-03-06T10:00:00");
}

TEST_F(FailingRunTest, CommitAgainstAHeldReadLockEndsTheRunBeforeTheRuleIsStored) {
  baselineSubThenIncludeTree();
  {
    RawConnection reader(databaseFile());
    reader.run("BEGIN");
    // A plain BEGIN takes no lock until something is read; this SELECT takes the shared lock,
    // which lets another connection prepare its writes but not commit them.
    reader.value("SELECT count(*) FROM Baseline");
    EXPECT_THROW(run(), AgentCommon::FatalLogError);
    EXPECT_THAT(lines(CLog::LOGTYPE_FATAL), ElementsAre(L"Failed to commit transaction: database is locked"));
    reader.run("COMMIT");
  }
  // Neither the files of the new include nor the include itself were stored.
  EXPECT_THAT(paths(), ElementsAre("Q:\\tree\\sub\\c.txt"));
  // If the include were stored without its files, the next run would count it as existing and not
  // baseline them.
  EXPECT_THAT(query("SELECT Path FROM IncludeExclude"), ElementsAre("Q:\\tree\\sub\\"));

  // So the next run finds the include new again and baselines its files; the document held the
  // abandoned run's marker, which goes out once.
  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\tree\\a.txt", L"baselineFile Q:\\tree\\b.txt"));
  EXPECT_THAT(query("SELECT Path FROM IncludeExclude"), ElementsAre("Q:\\tree\\"));
  nextDay();
  EXPECT_THAT(run(), IsEmpty());
}

TEST_F(FailingRunTest, FailureInsideATransactionLeavesNoLockBehind) {
  layTree();
  PathDefinition unknownMode = recursiveRule(L"Q:\\tree");
  // The cast accepts 7 unchecked, so the mode is refused only in the middle of the run.
  unknownMode.setCollectionMode(static_cast<PathDefinition::FimCollectionMode>(7));
  startMonitor(Policy{{unknownMode}, {}});

  EXPECT_THROW(run(), AgentCommon::FatalLogError);

  EXPECT_EQ(lines(CLog::LOGTYPE_FATAL).back(), L"Unknow fim collection mode: 7");  // after the new file's probes
  RawConnection other(databaseFile());
  // SQLite grants this lock only if no other connection holds a write transaction, so the result
  // shows that the abandoned one was ended.
  EXPECT_EQ(other.exec("BEGIN IMMEDIATE TRANSACTION"), SQLITE_OK);
  other.run("ROLLBACK");
}

TEST_F(FailingRunTest, LocalClockFailureLeavesAfterTheSendAndClosesTheStore) {
  m_tree.makeDirectory("tree");
  m_tree.write("tree/v.txt", "first text");
  startMonitor(treePolicy(PathDefinition::COLLECTION_VERSION_TRACKED));
  run();
  m_tree.write("tree/v.txt", "second text");
  m_clock.reset();
  const ScopedClock failing = ScopedClock::failingLocal(m_localTime);

  try {
    // A forced run skips the schedule, which reads the local clock too, so the failure comes
    // later, after the send.
    run(true);
    ADD_FAILURE() << "the run went on";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "could not convert calendar time to local time");
  }

  EXPECT_EQ(newRecords(events().size() - 1),
            std::vector<std::wstring>{L"modifiedFile newFile Q:\\tree\\v.txt baselineFile Q:\\tree\\v.txt"});
  // The digest was recorded before the clock failed and the check time was not, so the text counts
  // as sent while the time stays that of the first run.
  EXPECT_EQ(lastSent(L"Q:\\tree\\v.txt"), sha1Hex("second text") + " 1");
  EXPECT_EQ(lastCheckTime(), "2024-03-05T10:00:00");
  EXPECT_EQ(m_log.texts().back(), L"Exit FileIntegrity::FileIntegrityDatabase::close");
  EXPECT_EQ(FileIntegrity::CollectionScope::current(), nullptr);
}

}  // namespace
