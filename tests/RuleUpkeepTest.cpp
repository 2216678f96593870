#include "RunSupport.h"

#include <gmock/gmock.h>

using AgentCommon::CLog;
using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace fimtest;

namespace {

class RuleUpkeepTest : public MonitorRunTest {
 protected:
  // Q:\one holds a.txt and a.log, Q:\two holds b.txt.
  RuleUpkeepTest() {
    m_tree.makeDirectory("one");
    m_tree.makeDirectory("two");
    m_tree.write("one/a.txt", "a");
    m_tree.write("one/a.log", "log");
    m_tree.write("two/b.txt", "b");
  }
  // Runs a first monitor with this policy, then makes the next day's monitor with the other.
  void changePolicy(const Policy& before, const Policy& after) {
    startMonitor(before);
    run();
    nextDay();
    startMonitor(after);
  }
  std::vector<std::wstring> countLines(const wchar_t* kind) const {
    std::vector<std::wstring> counts;
    for (const std::wstring& text : m_log.texts(CLog::LOGTYPE_DEBUG)) {
      if ((text.rfind(L"Found ", 0) == 0 || text.find(L" were removed.") != std::wstring::npos) &&
          text.find(kind) != std::wstring::npos) {
        counts.push_back(text);
      }
    }
    return counts;
  }
  std::vector<std::string> ruleRows() const {
    return query("SELECT Path || '|' || Filename || '|' || IsExclude || '|' || VersionTrack FROM IncludeExclude "
                 "ORDER BY IsExclude, Path");
  }

  const PathDefinition m_one = recursiveRule(L"Q:\\one");
  const PathDefinition m_two = recursiveRule(L"Q:\\two");
  const PathDefinition m_logs = recursiveRule(L"Q:\\one", PathDefinition::COLLECTION_HASHED, L"*.log");
};

TEST_F(RuleUpkeepTest, NewIncludeBaselinesOnlyItsFiles) {
  changePolicy(Policy{{m_one}, {}}, Policy{{m_one, m_two}, {}});

  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\two\\b.txt"));
  EXPECT_THAT(countLines(L"includes"),
              ElementsAre(L"Found 1 existing includes.", L"Found 1 new includes.", L"0 includes were removed."));
  EXPECT_THAT(paths(), ElementsAre("Q:\\one\\a.log", "Q:\\one\\a.txt", "Q:\\two\\b.txt"));
  EXPECT_THAT(ruleRows(), ElementsAre("Q:\\one\\|*|0|0", "Q:\\two\\|*|0|0"));
}

TEST_F(RuleUpkeepTest, RemovedIncludeDeletesItsRowsWithoutAMarker) {
  changePolicy(Policy{{m_one, m_two}, {}}, Policy{{m_two}, {}});
  const size_t eventsBefore = events().size();

  EXPECT_THAT(run(), IsEmpty());
  EXPECT_EQ(events().size(), eventsBefore);  // nothing to report: no event
  EXPECT_THAT(countLines(L"includes"),
              ElementsAre(L"Found 2 existing includes.", L"Found 0 new includes.", L"1 includes were removed."));
  EXPECT_THAT(paths(), ElementsAre("Q:\\two\\b.txt"));
  EXPECT_THAT(ruleRows(), ElementsAre("Q:\\two\\|*|0|0"));
}

TEST_F(RuleUpkeepTest, ChangedModeIsOneNewAndOneRemovedIncludeAndRowsAreReportedAgain) {
  const PathDefinition tracked = recursiveRule(L"Q:\\two", PathDefinition::COLLECTION_VERSION_TRACKED);
  changePolicy(Policy{{m_two}, {}}, Policy{{tracked}, {}});

  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\two\\b.txt"));
  EXPECT_EQ(field(m_newRecords.at(1), L"versionTracked"), L"true");
  EXPECT_TRUE(field(m_newRecords.at(1), L"text").has_value());
  EXPECT_THAT(countLines(L"includes"),
              ElementsAre(L"Found 1 existing includes.", L"Found 1 new includes.", L"1 includes were removed."));
  EXPECT_TRUE(logged(L"File Q:\\two\\b.txt mode has changed. mode: 1"));
  EXPECT_EQ(value("SELECT VersionTracked || ' ' || BaselineSent FROM Baseline"), "1 1");
  EXPECT_THAT(ruleRows(), ElementsAre("Q:\\two\\|*|0|1"));
}

TEST_F(RuleUpkeepTest, NewExcludeDeletesTheRowsItMatches) {
  changePolicy(Policy{{m_one}, {}}, Policy{{m_one}, {m_logs}});

  EXPECT_THAT(run(), ElementsAre(L"baseline N/A"));
  EXPECT_THAT(countLines(L"excludes"),
              ElementsAre(L"Found 0 existing excludes.", L"Found 1 new excludes.", L"0 excludes were removed."));
  EXPECT_THAT(paths(), ElementsAre("Q:\\one\\a.txt"));
  EXPECT_THAT(ruleRows(), ElementsAre("Q:\\one\\|*|0|0", "Q:\\one\\|*.log|1|0"));
}

TEST_F(RuleUpkeepTest, RemovedExcludeAddsItsFilesBackWithoutAMarker) {
  changePolicy(Policy{{m_one}, {m_logs}}, Policy{{m_one}, {}});

  EXPECT_THAT(run(), ElementsAre(L"baselineFile Q:\\one\\a.log"));
  EXPECT_THAT(countLines(L"excludes"),
              ElementsAre(L"Found 1 existing excludes.", L"Found 0 new excludes.", L"1 excludes were removed."));
  EXPECT_THAT(paths(), ElementsAre("Q:\\one\\a.log", "Q:\\one\\a.txt"));
  EXPECT_THAT(ruleRows(), ElementsAre("Q:\\one\\|*|0|0"));
}

TEST_F(RuleUpkeepTest, PolicyWithoutIncludesDeletesEveryRow) {
  changePolicy(Policy{{m_one, m_two}, {}}, Policy{{}, {m_logs}});
  run();
  EXPECT_THAT(paths(), IsEmpty());
}

TEST_F(RuleUpkeepTest, FileThatAnExistingIncludeCoversIsReportedAsNewNotBaselined) {
  startMonitor(Policy{{m_one}, {}});
  run();
  m_tree.makeDirectory("one/sub");
  m_tree.write("one/sub/n.txt", "n");
  nextDay();
  const PathDefinition sub = recursiveRule(L"Q:\\one\\sub", PathDefinition::COLLECTION_VERSION_TRACKED);
  startMonitor(Policy{{m_one, sub}, {}});

  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"newFile Q:\\one\\sub\\n.txt"));
  EXPECT_THAT(paths(), ElementsAre("Q:\\one\\a.log", "Q:\\one\\a.txt"));
}

TEST_F(RuleUpkeepTest, SamePolicyChangesNoRuleRowAndWritesNoMarker) {
  const Policy policy{{m_one, m_two, m_logs}, {}};
  changePolicy(policy, policy);
  const std::vector<std::string> rows = ruleRows();

  EXPECT_THAT(run(), IsEmpty());
  EXPECT_THAT(countLines(L"includes"),
              ElementsAre(L"Found 3 existing includes.", L"Found 0 new includes.", L"0 includes were removed."));
  EXPECT_EQ(ruleRows(), rows);
  EXPECT_FALSE(logged(L"Enter FileIntegrity::FileIntegrityDatabase::addFile"));
}

TEST(GetMaxMode, TheHeaviestMatchingIncludeDecides) {
  const auto hashed = PathDefinition::COLLECTION_HASHED;
  const auto tracked = PathDefinition::COLLECTION_VERSION_TRACKED;
  const auto metadata = PathDefinition::COLLECTION_METADATA_ONLY;
  const struct {
    std::vector<PathDefinition> includes;
    PathDefinition::FimCollectionMode expected;
  } cases[] = {
      {{}, metadata},
      {{recursiveRule(L"Q:\\other", tracked)}, metadata},
      {{recursiveRule(L"Q:\\data", hashed), recursiveRule(L"Q:\\data", tracked)}, tracked},
      {{recursiveRule(L"Q:\\data", tracked), recursiveRule(L"Q:\\data", hashed)}, tracked},
      {{recursiveRule(L"Q:\\data", metadata), recursiveRule(L"Q:\\data", hashed)}, hashed},
      // deep does not hold the file
      {{recursiveRule(L"Q:\\", hashed), recursiveRule(L"Q:\\data\\deep", tracked)}, hashed},
  };
  for (const auto& c : cases) {
    ExposedMonitor monitor;
    for (const auto& include : c.includes) monitor.addInclude(include);
    EXPECT_EQ(monitor.getMaxMode(FileInfo(L"Q:\\data\\sub\\f.txt", hashed)), c.expected) << c.includes.size();
  }
}

}  // namespace
