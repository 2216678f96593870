/*
 * Checks how the store keeps its include and exclude rules and its settings, here the baseline
 * GUID and the last check time. Both fixtures build on StoreTest, whose open store and captured
 * log they share. A separate raw connection to the same database file reads what the store wrote,
 * or plants rows the store must then read, so a fault that cancels itself out in a round trip
 * still shows. Where log lines are compared, the log is usually cleared just before the call under
 * test, so that setup leaves no lines in it.
 */
#include "StoreSupport.h"

#include <gmock/gmock.h>

using AgentCommon::CLog;
using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using ::testing::ElementsAre;
using namespace fimtest;
namespace pt = boost::posix_time;

namespace {

// Sets all five properties that make up a rule, so a test can vary one of them and leave the rest
// equal.
PathDefinition rule(const std::wstring& path, const std::wstring& filename, bool recurse, bool followSymlinks,
                    PathDefinition::FimCollectionMode mode) {
  PathDefinition result;
  result.setPath(path);
  result.setFilename(filename);
  result.m_recurse = recurse;
  result.m_followSymlinks = followSymlinks;
  result.setCollectionMode(mode);
  return result;
}

// The placeholder and wildcards must be stored as plain text, and the mixed case lets a change of
// case show. Recurse and followSymlinks differ, so swapping the two columns would show as well.
const PathDefinition kRule = rule(L"%ProgramData%\\App*\\", L"*.c?g", true, false,
                                  PathDefinition::COLLECTION_VERSION_TRACKED);

class RuleRows : public StoreTest {
 protected:
  std::vector<PathDefinition> includes() {
    std::vector<PathDefinition> rules;
    m_store.getIncludes(rules);
    return rules;
  }
  std::vector<PathDefinition> excludes() {
    std::vector<PathDefinition> rules;
    m_store.getExcludes(rules);
    return rules;
  }
  // Counts rows of both kinds without a filter, so it also sees rows that neither getter returns.
  std::string ruleCount() { return RawConnection(databaseFile()).value("SELECT count(*) FROM IncludeExclude"); }
};

TEST_F(RuleRows, ARuleComesBackEqualAndRemovingItDeletesItsRow) {
  m_store.addInclude(kRule);
  // The digits 1001 are Recurse 1, FollowSymlinks 0, IsExclude 0 and VersionTrack 1, the stored
  // number of COLLECTION_VERSION_TRACKED.
  EXPECT_EQ(RawConnection(databaseFile()).value("SELECT Path || '|' || Filename || '|' || Recurse || FollowSymlinks || "
                                                "IsExclude || VersionTrack FROM IncludeExclude"),
            "%ProgramData%\\App*\\|*.c?g|1001");
  const std::vector<PathDefinition> back = includes();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], kRule);

  // Removes the rule that was read back, not kRule, which shows that a rule read from the table
  // still matches its own row.
  m_store.removeInclude(back[0]);
  EXPECT_EQ(ruleCount(), "0");
  EXPECT_TRUE(reportedLines().empty());
}

TEST_F(RuleRows, IncludesAndExcludesAreKeptApart) {
  m_store.addInclude(kRule);
  // The two rows differ in IsExclude alone, so both the getters and the removal have to take that
  // column into account.
  m_store.addExclude(kRule);
  EXPECT_EQ(ruleCount(), "2");
  EXPECT_THAT(includes(), ElementsAre(kRule));
  EXPECT_THAT(excludes(), ElementsAre(kRule));

  m_store.removeExclude(kRule);
  EXPECT_THAT(includes(), ElementsAre(kRule));
  EXPECT_TRUE(excludes().empty());
}

// Nothing in the table makes a rule unique. Removal matches on column values and not on a single
// row, so one call takes both copies.
TEST_F(RuleRows, ARuleAddedTwiceStandsTwiceAndOneRemoveDeletesBoth) {
  m_store.addInclude(kRule);
  m_store.addInclude(kRule);
  EXPECT_THAT(includes(), ElementsAre(kRule, kRule));
  m_store.removeInclude(kRule);
  EXPECT_EQ(ruleCount(), "0");
}

TEST_F(RuleRows, RemovingARuleThatDiffersInOneColumnDeletesNothing) {
  m_store.addInclude(kRule);
  // The candidates differ in turn in the case of the path, the case of the filename, Recurse,
  // FollowSymlinks and VersionTrack. The first two show that text is compared case-sensitively,
  // although the paths look like Windows paths.
  const PathDefinition near[] = {
      rule(L"%programdata%\\App*\\", L"*.c?g", true, false, PathDefinition::COLLECTION_VERSION_TRACKED),
      rule(L"%ProgramData%\\App*\\", L"*.C?G", true, false, PathDefinition::COLLECTION_VERSION_TRACKED),
      rule(L"%ProgramData%\\App*\\", L"*.c?g", false, false, PathDefinition::COLLECTION_VERSION_TRACKED),
      rule(L"%ProgramData%\\App*\\", L"*.c?g", true, true, PathDefinition::COLLECTION_VERSION_TRACKED),
      rule(L"%ProgramData%\\App*\\", L"*.c?g", true, false, PathDefinition::COLLECTION_HASHED),
  };
  for (const PathDefinition& candidate : near) m_store.removeInclude(candidate);
  // The sixth difference is the kind: the same values, removed as an exclude, must leave the
  // include alone. A removal that matches no row is no error and reports nothing.
  m_store.removeExclude(kRule);
  EXPECT_EQ(ruleCount(), "1");
  EXPECT_TRUE(reportedLines().empty());
}

TEST_F(RuleRows, RowsOfAnotherWriterAreReadAsRules) {
  struct Case {
    std::string values;  // Path, Filename, Recurse, FollowSymlinks, VersionTrack
    PathDefinition expected;
  };
  // Any nonzero flag reads as true (2 and 5), and NULL reads as 0, hence false or
  // COLLECTION_HASHED. A path that does not end in a backslash gains one: 'C:\Data' becomes
  // 'C:\Data\', an empty or NULL path becomes a lone backslash, and 'C:/x/' gains one too because
  // a forward slash does not count.
  const Case cases[] = {
      {"'C:\\Data', 'a', 2, 0, 1", rule(L"C:\\Data\\", L"a", true, false, PathDefinition::COLLECTION_VERSION_TRACKED)},
      {"NULL, NULL, NULL, 5, NULL", rule(L"\\", L"", false, true, PathDefinition::COLLECTION_HASHED)},
      {"'', '*', 0, 0, 2", rule(L"\\", L"*", false, false, PathDefinition::COLLECTION_METADATA_ONLY)},
      {"'C:/x/', '*', 0, 0, 0", rule(L"C:/x/\\", L"*", false, false, PathDefinition::COLLECTION_HASHED)},
      // Read without a range check.
      {"'C:\\', '*', 0, 0, 7", rule(L"C:\\", L"*", false, false, static_cast<PathDefinition::FimCollectionMode>(7))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    RawConnection file(databaseFile());
    // Earlier cases leave their row behind, and ElementsAre expects exactly one rule.
    file.run("DELETE FROM IncludeExclude");
    file.run("INSERT INTO IncludeExclude (Path, Filename, Recurse, FollowSymlinks, VersionTrack, IsExclude) "
             "VALUES (" + c.values + ", 0)");
    EXPECT_THAT(includes(), ElementsAre(c.expected));
  }
}

TEST_F(RuleRows, ARowWithoutItsBackslashStaysWhenTheRuleReadFromItIsRemoved) {
  RawConnection(databaseFile()).run("INSERT INTO IncludeExclude VALUES ('C:\\Data', '*', 0, 0, 0, 0)");
  // The row holds 'C:\Data' but is read as 'C:\Data\'. Removal compares the text with the added
  // backslash, finds no equal row and deletes nothing.
  m_store.removeInclude(includes().at(0));
  EXPECT_EQ(ruleCount(), "1");
}

TEST_F(RuleRows, RowsOfNeitherKindAreReturnedByNeitherGetter) {
  // The fifth value is IsExclude. NULL and 2 belong to neither kind, so the getters select by an
  // exact value and not by whether the flag is set.
  RawConnection(databaseFile()).run("INSERT INTO IncludeExclude VALUES ('C:\\', '*', 0, 0, NULL, 0), "
                                    "('C:\\', '*', 0, 0, 2, 0)");
  EXPECT_TRUE(includes().empty());
  EXPECT_TRUE(excludes().empty());
}

TEST_F(RuleRows, ReadingRulesEmptiesTheCallersVectorFirst) {
  std::vector<PathDefinition> rules = {kRule};
  m_store.getIncludes(rules);
  EXPECT_TRUE(rules.empty());
  // Also when the statement cannot even be prepared.
  rules = {kRule};
  RawConnection(databaseFile()).run("DROP TABLE IncludeExclude");
  // The failure comes while preparing, before any row is read, so the vector must have been
  // emptied ahead of that step. A caller that catches the error is not left with old rules.
  EXPECT_THROW(m_store.getExcludes(rules), AgentCommon::FatalLogError);
  EXPECT_TRUE(rules.empty());
}

TEST_F(RuleRows, ReadingOneRuleTracesInOrder) {
  m_store.addInclude(kRule);
  m_log.clear();
  includes();
  const std::wstring prefix = L"FileIntegrity::FileIntegrityDatabase::";
  // The single bindInt is the one value bound to the query, and the two getTextValue pairs are
  // Path and Filename. The integer columns are read without a trace line. A second rule would add
  // lines, so exactly one is stored.
  EXPECT_THAT(m_log.texts(),
              ElementsAre(L"Enter " + prefix + L"getIncludes", L"Enter " + prefix + L"getIncludeExcludes",
                          L"Enter " + prefix + L"prepareStatement", L"Exit " + prefix + L"prepareStatement",
                          L"Enter " + prefix + L"bindInt", L"Exit " + prefix + L"bindInt",
                          L"Enter " + prefix + L"getTextValue", L"Exit " + prefix + L"getTextValue",
                          L"Enter " + prefix + L"getTextValue", L"Exit " + prefix + L"getTextValue",
                          L"Exit " + prefix + L"getIncludeExcludes", L"Exit " + prefix + L"getIncludes"));
}

class SettingsRows : public StoreTest {
 protected:
  // Renders the whole table as one line, such as "GUID=G2;LastCheckTime=...". The inner ORDER BY
  // makes the text independent of insertion order, and ifnull keeps a NULL value visible, since
  // joining NULL to text gives NULL and group_concat skips it.
  std::string settings() {
    return RawConnection(databaseFile())
        .value("SELECT group_concat(Setting || '=' || ifnull(Value, 'NULL'), ';') FROM "
               "(SELECT * FROM Settings ORDER BY Setting)");
  }
};

TEST_F(SettingsRows, TheGuidIsEmptyUntilAResetStoresItExactly) {
  EXPECT_EQ(m_store.getBaselineGuid(), L"");
  RawConnection(databaseFile()).run("INSERT INTO Settings VALUES ('GUID', NULL)");
  EXPECT_EQ(m_store.getBaselineGuid(), L"");

  // The row with a NULL value is still there and must not get in the way of the new one. The outer
  // spaces, mixed case and non-ASCII letter would expose trimming, case folding or a wrong
  // encoding.
  m_store.clearBaseline(L" {AbC-def-\x00e9} ");
  EXPECT_EQ(m_store.getBaselineGuid(), L" {AbC-def-\x00e9} ");
  EXPECT_TRUE(reportedLines().empty());
}

TEST_F(SettingsRows, ClearBaselineEmptiesFilesAndRulesAndKeepsTheLastCheckTime) {
  m_store.addFile(boost::shared_ptr<FileInfo>(new FileInfo(sampleFile(L"C:\\a"))));
  m_store.addInclude(kRule);
  m_store.addExclude(kRule);
  m_store.setLastCheckTime(utcTime(2017, 10, 24, 13, 5, 9));

  m_store.clearBaseline(L"G2");

  RawConnection file(databaseFile());
  EXPECT_EQ(file.value("SELECT count(*) FROM Baseline"), "0");
  EXPECT_EQ(file.value("SELECT count(*) FROM IncludeExclude"), "0");
  // The old time survives next to the new GUID, so a reset does not make the store look as if it
  // had never run.
  EXPECT_EQ(settings(), "GUID=G2;LastCheckTime=2017-10-24T13:05:09");
}

TEST_F(SettingsRows, TheLastCheckTimeIsIsoTextThatReadsBackExactly) {
  const pt::ptime whole = utcTime(2017, 10, 24, 13, 5, 9);
  const struct {
    pt::ptime time;
    // A whole second is written without a fraction, and 250 ms as six digits, .250000. Both forms
    // must parse back to the same time.
    std::string text;
  } cases[] = {{whole, "2017-10-24T13:05:09"}, {whole + pt::milliseconds(250), "2017-10-24T13:05:09.250000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    m_store.setLastCheckTime(c.time);
    // In the second round this also shows that the new time replaced the old one, since a second
    // row would lengthen the text.
    EXPECT_EQ(settings(), "LastCheckTime=" + c.text);
    m_log.clear();
    pt::ptime back;
    EXPECT_TRUE(m_store.getLastCheckTime(back));
    EXPECT_EQ(back, c.time);
    EXPECT_THAT(m_log.texts(CLog::LOGTYPE_DEBUG), ::testing::Contains(L"FIM has run before."));
  }
}

TEST_F(SettingsRows, NoStoredTimeLeavesTheArgumentAlone) {
  // A missing row and a row holding NULL must count alike as no earlier run.
  for (const char* setup : {"DELETE FROM Settings", "INSERT INTO Settings VALUES ('LastCheckTime', NULL)"}) {
    SCOPED_TRACE(setup);
    RawConnection(databaseFile()).run(setup);
    m_log.clear();
    // An arbitrary time that the call must leave as it is, so a caller may preset a default.
    pt::ptime time = utcTime(2000, 1, 1, 0, 0, 0);
    EXPECT_FALSE(m_store.getLastCheckTime(time));
    EXPECT_EQ(time, utcTime(2000, 1, 1, 0, 0, 0));
    EXPECT_THAT(m_log.texts(CLog::LOGTYPE_DEBUG), ::testing::Contains(L"FIM has not run before."));
    EXPECT_THAT(m_log.texts(CLog::LOGTYPE_DEBUG), ::testing::Not(::testing::Contains(L"FIM has run before.")));
  }
}

TEST_F(SettingsRows, AStoredTimeThatDoesNotParseRaisesAndLeavesNoStatementOpen) {
  // This is the text Boost itself prints for an invalid time, yet reading it here must raise and
  // not yield such a value.
  RawConnection(databaseFile()).run("INSERT INTO Settings VALUES ('LastCheckTime', 'not-a-date-time')");
  pt::ptime time = utcTime(2000, 1, 1, 0, 0, 0);
  EXPECT_THROW(m_store.getLastCheckTime(time), std::exception);
  EXPECT_EQ(time, utcTime(2000, 1, 1, 0, 0, 0));
  // The message depends on a value being present and is logged before the parsing, so it appears
  // even though the call then fails.
  EXPECT_THAT(m_log.texts(CLog::LOGTYPE_DEBUG), ::testing::Contains(L"FIM has run before."));
  // The exit line is still written while the exception leaves the method.
  EXPECT_EQ(m_log.texts().back(), L"Exit FileIntegrity::FileIntegrityDatabase::getLastCheckTime");
  // SQLite refuses a plain close while a statement is unfinalized, so a silent close shows that
  // the failed read released its own.
  m_store.close();
  EXPECT_TRUE(reportedLines().empty());
}

}  // namespace
