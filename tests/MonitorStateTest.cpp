/*
 * Checks what a monitor holds after construction and through its setters, and how it collects file
 * states and stores them. ExposedMonitor opens the protected members, so the tests call single
 * steps instead of a whole scan. The construction tests create an InstallDirectory before any
 * monitor, because it determines where the store goes; the MonitorState tests inherit an open
 * store with tables and a cleared log. Outcomes are read from the set of FileInfo, from the
 * database through RawConnection, and from trace lines that reveal the order of calls.
 */
#include "FileCollectionSupport.h"
#include "MonitorSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace fimtest;
using AgentCommon::CLog;
using FileIntegrity::FileInfo;
using FileIntegrity::Frequency;
using FileIntegrity::PathDefinition;
using ::testing::ElementsAre;

namespace {

// Keeps the set's own iteration order, so comparing the result with a written-out list checks the
// order of the files as well as their presence.
std::vector<std::wstring> paths(const std::set<FileInfo>& files) {
  std::vector<std::wstring> result;
  for (const FileInfo& file : files) result.push_back(file.getFullPathToFile());
  return result;
}

size_t count(const std::vector<std::wstring>& texts, const std::wstring& text) {
  return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

TEST(MonitorConstruction, HoldsNothingFromAPolicyAndScansDailyUntilOneSetsAFrequency) {
  InstallDirectory install;
  const ExposedMonitor monitor;
  EXPECT_TRUE(monitor.m_includes.empty());
  EXPECT_TRUE(monitor.m_excludes.empty());
  EXPECT_TRUE(monitor.m_fileResets.empty());
  EXPECT_TRUE(monitor.m_baselineGuid.empty());
  EXPECT_EQ(monitor.m_frequency.m_unit, FileIntegrity::FREQUENCY_DAYS);
  EXPECT_EQ(monitor.m_frequency.m_value, 1);
  EXPECT_FALSE(monitor.m_systemBaselineWasReset);
  EXPECT_NE(monitor.m_database, nullptr);
  EXPECT_FALSE(monitor.m_sendScanCompleteEvent);

  const std::vector<PathDefinition> includes{rule(L"C:\\data\\", L"*.txt"), rule(L"C:\\etc\\", L"*")};
  const std::vector<PathDefinition> excludes{rule(L"C:\\data\\tmp\\", L"*")};
  const ExposedMonitor withRules(includes, excludes);
  EXPECT_EQ(withRules.m_includes, includes);
  EXPECT_EQ(withRules.m_excludes, excludes);
  EXPECT_EQ(withRules.m_frequency.m_unit, FileIntegrity::FREQUENCY_DAYS);
  EXPECT_EQ(withRules.m_frequency.m_value, 1);
  EXPECT_TRUE(withRules.m_fileResets.empty());
}

TEST(MonitorConstruction, SettersAppendRulesAndResetsAndKeepTheLastValue) {
  InstallDirectory install;
  ExposedMonitor monitor;
  const PathDefinition include = rule(L"C:\\data\\", L"*.txt");
  monitor.addInclude(include);
  monitor.addInclude(include);
  monitor.addExclude(rule(L"C:\\data\\tmp\\", L"*"));
  monitor.addFileReset(sampleFile(L"C:\\data\\a.txt"));
  monitor.setBaselineGuid(L"{first}");
  monitor.setBaselineGuid(L"{second}");
  monitor.setFrequency(Frequency{FileIntegrity::FREQUENCY_WEEKS, 3});
  monitor.setSendScanCompleteEvent(true);

  // The same rule added twice is held twice: addInclude does not filter duplicates, whereas the
  // second setBaselineGuid replaces the first.
  EXPECT_EQ(monitor.m_includes, (std::vector<PathDefinition>{include, include}));
  EXPECT_EQ(monitor.m_excludes.size(), 1u);
  ASSERT_EQ(monitor.m_fileResets.size(), 1u);
  EXPECT_EQ(monitor.m_fileResets[0].getFullPathToFile(), L"C:\\data\\a.txt");
  EXPECT_EQ(monitor.m_baselineGuid, L"{second}");
  EXPECT_EQ(monitor.m_frequency.m_unit, FileIntegrity::FREQUENCY_WEEKS);
  EXPECT_EQ(monitor.m_frequency.m_value, 3);
  EXPECT_TRUE(monitor.m_sendScanCompleteEvent);
}

TEST(MonitorConstruction, CopiesShareOneStoreThatTheLastOfThemCloses) {
  InstallDirectory install;
  ScopedLogCapture log;
  // The unique_ptr here and the optional below let the test end each monitor's life at a chosen
  // point, which is what decides when the shared store closes.
  auto original = std::make_unique<ExposedMonitor>();
  ASSERT_TRUE(original->m_database->open());
  std::optional<ExposedMonitor> copy(*original);
  EXPECT_EQ(copy->m_database, original->m_database);

  // Clearing here limits the counts below to what destruction logs. Closing is observed through
  // its trace line: none while the copy still shares the store, one once the copy is gone too.
  log.clear();
  original.reset();
  EXPECT_EQ(count(log.texts(), L"Enter FileIntegrity::FileIntegrityDatabase::close"), 0u);
  copy->m_database->createTables();  // the connection is still open
  copy.reset();
  EXPECT_EQ(count(log.texts(), L"Enter FileIntegrity::FileIntegrityDatabase::close"), 1u);
}

class MonitorState : public MonitorTest {
 protected:
  // Returns the debug lines that do not begin with prefix. rfind with position 0 can match only at
  // the start, so a line that merely contains the prefix further on is kept. An empty prefix would
  // match every line and return nothing.
  std::vector<std::wstring> debugLinesWithout(const std::wstring& prefix) const {
    std::vector<std::wstring> lines;
    for (const std::wstring& text : m_log.texts(CLog::LOGTYPE_DEBUG)) {
      if (text.rfind(prefix, 0) != 0) lines.push_back(text);
    }
    return lines;
  }
};

TEST_F(MonitorState, InitializeFilesCollectsEveryUncollectedStateAndKeepsThePaths) {
  MappedDirectory directory;
  const std::wstring fresh = directory.write("fresh.txt", "alpha");
  const std::wstring stored = directory.write("stored.txt", "beta");
  // The first entry has only a path and a mode and still needs collecting; the second already
  // carries a full state. Their names sort in that order, so begin() is the fresh file and
  // rbegin() the stored one.
  std::set<FileInfo> files{FileInfo(fresh, PathDefinition::COLLECTION_HASHED), sampleFile(stored)};

  m_monitor.initializeFiles(files, false);

  EXPECT_EQ(paths(files), (std::vector<std::wstring>{fresh, stored}));
  const FileInfo& collected = *files.begin();
  EXPECT_TRUE(collected.initialized());
  EXPECT_EQ(collected.getSHA1HashStr(), L"BE76331B95DFC399CD776D2FC68021E0DB03CC4F");
  EXPECT_EQ(collected.getFilesize(), 5u);
  // Already collected: its stored digests stay, the file is not read again.
  expectSameStoredState(*files.rbegin(), sampleFile(stored));
}

TEST_F(MonitorState, ACollectionThatRaisesLeavesEveryPathInTheSet) {
  MappedDirectory directory;
  const std::wstring first = directory.write("a.txt", "alpha");
  const std::wstring failing = directory.write("b.txt", "bravo");
  const std::wstring last = directory.write("c.txt", "charlie");
  fimtest::TestEnvironment environment;
  const std::string failingHost = directory.host("b.txt");
  // Raises just as the middle file is about to be opened, which splits the set into one file
  // already collected, one that fails and one not yet reached.
  environment.setBeforeOpen([failingHost](const std::string& hostPath) {
    if (hostPath == failingHost) throw std::runtime_error("the host failed");
  });
  std::set<FileInfo> files;
  for (const std::wstring& path : {first, failing, last}) files.insert(FileInfo(path, PathDefinition::COLLECTION_HASHED));

  EXPECT_THROW(m_monitor.initializeFiles(files, false), std::runtime_error);

  // Collection works through the set in order, so after the raise a.txt is initialized and c.txt
  // is not. Both must still be in the set along with b.txt, or a failed collection would lose
  // paths.
  EXPECT_EQ(paths(files), (std::vector<std::wstring>{first, failing, last}));
  EXPECT_TRUE(files.begin()->initialized());
  EXPECT_FALSE(files.rbegin()->initialized());
}

TEST_F(MonitorState, AddFilesToDatabaseStoresEveryStateInOneTransaction) {
  const FileInfo existing = sampleFile(L"C:\\data\\b.txt");
  // Gives b.txt a row before the call, with the owner root. The state passed later for the same
  // path names nobody as owner, so the owner column shows which of the two was kept.
  m_monitor.m_database->addFile(boost::shared_ptr<FileInfo>(new FileInfo(existing)));
  const FileInfo changed(L"C:\\data\\b.txt", bytes("another-md5-16by"), bytes("another-sha1-20bytes"), L"nobody",
                         L"nogroup", existing.getCreateTime(), existing.getModifiedTime(), 99, 0,
                         PathDefinition::COLLECTION_HASHED, {}, {});
  const FileInfo uncollected(L"C:\\data\\c.txt", PathDefinition::COLLECTION_HASHED);
  std::set<FileInfo> files{sampleFile(L"C:\\data\\a.txt"), changed, uncollected};
  // Drops whatever the addFile call above logged, so that the counts and positions below concern
  // addFilesToDatabase alone.
  m_log.clear();

  m_monitor.addFilesToDatabase(files);

  RawConnection file(databaseFile());
  // b.txt still belongs to root: an existing row stays and is not overwritten. The uncollected
  // c.txt gets a row too, with an empty owner, which is why its text ends in a space.
  EXPECT_THAT(file.column("SELECT FullPath || ' ' || Owner FROM Baseline ORDER BY FullPath"),
              ElementsAre("C:\\data\\a.txt root", "C:\\data\\b.txt root", "C:\\data\\c.txt "));
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_ERROR), std::vector<std::wstring>{L"File should have been initialized by now!"});
  // The path of the row that stayed is logged as well; all three rows in one transaction.
  EXPECT_THAT(debugLinesWithout(L"Exit "),
              ::testing::IsSupersetOf({L"C:\\data\\a.txt", L"C:\\data\\b.txt", L"C:\\data\\c.txt"}));
  const std::vector<std::wstring> texts = m_log.texts();
  EXPECT_EQ(count(texts, L"Enter FileIntegrity::FileIntegrityDatabase::beginTransaction"), 1u);
  EXPECT_EQ(count(texts, L"Enter FileIntegrity::FileIntegrityDatabase::commitTransaction"), 1u);
  // Gives the index of the first line equal to text, or texts.size() when there is none. An absent
  // right-hand text would therefore satisfy EXPECT_LT, so the checks above first establish that
  // the paths and the commit were logged.
  const auto position = [&texts](const std::wstring& text) {
    return std::find(texts.begin(), texts.end(), text) - texts.begin();
  };
  // Together the two comparisons bracket the work: the transaction starts before the first path is
  // logged, and the commit begins after the last one.
  EXPECT_LT(position(L"Started transaction..."), position(L"C:\\data\\a.txt"));
  EXPECT_LT(position(L"C:\\data\\c.txt"), position(L"Enter FileIntegrity::FileIntegrityDatabase::commitTransaction"));
}

TEST_F(MonitorState, AddFilesToDatabaseWithNoStatesCommitsAnEmptyTransaction) {
  std::set<FileInfo> files;
  m_monitor.addFilesToDatabase(files);
  EXPECT_EQ(RawConnection(databaseFile()).value("SELECT count(*) FROM Baseline"), "0");
  // The remaining lines must match exactly and in order, so this also shows that nothing else is
  // logged between begin and commit. The log needs no clearing here because the fixture did so
  // after creating the tables.
  EXPECT_EQ(debugLinesWithout(L"Attempting to start transaction"),
            (std::vector<std::wstring>{L"Enter FileIntegrity::FileIntegrityDatabase::beginTransaction",
                                       L"Started transaction...",
                                       L"Exit FileIntegrity::FileIntegrityDatabase::beginTransaction",
                                       L"Enter FileIntegrity::FileIntegrityDatabase::commitTransaction",
                                       L"Exit FileIntegrity::FileIntegrityDatabase::commitTransaction"}));
  EXPECT_TRUE(m_log.texts(CLog::LOGTYPE_ERROR).empty());
}

}  // namespace
