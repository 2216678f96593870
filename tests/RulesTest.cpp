#include "TestSupport.h"

#include "FileInfo.h"
#include "PathDefinition.h"
#include "agent/RegExUtil.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using Orvane::RegExUtil;

namespace {

PathDefinition rule(const std::wstring& path, const std::wstring& filename) {
  PathDefinition definition;
  definition.setPath(path);
  definition.setFilename(filename);
  return definition;
}

bool globMatches(const std::wstring& glob, const std::wstring& text) {
  return RegExUtil::regex_search(text, RegExUtil::createRegex(RegExUtil::escapeRegExGlob(glob), boost::regbase::icase));
}

}  // namespace

TEST(RegExUtil, GlobsMatchWholeTextsWithoutRegardToCase) {
  const struct { std::wstring glob; std::wstring text; bool match; } cases[] = {
      {L"*.txt", L"a.txt", true},
      {L"*.txt", L"A.TXT", true},
      {L"*.txt", L"a.txt.bak", false},
      {L"*.txt", L"atxt", false},           // the dot is literal
      {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},
      {L"C:\\data\\*\\", L"C:\\data\\sub\\", true},
      {L"C:\\data\\*\\", L"C:\\data\\sub\\deeper\\", false},  // '*' stays within one element
      {L"f(1)+[x]{2}^$|.log", L"F(1)+[X]{2}^$|.LOG", true},
      {L"f(1)+", L"f11", false},
  };
  for (const auto& c : cases) EXPECT_EQ(globMatches(c.glob, c.text), c.match) << c.glob << L" / " << c.text;
  const std::wstring expression = RegExUtil::escapeRegExGlob(L"C:\\data\\");
  EXPECT_EQ(expression.front(), L'^');
  EXPECT_EQ(expression.back(), L'$');
}

TEST(RegExUtil, GlobsOfManyStarsMatchLongNamesWithoutGivingUp) {
  const std::wstring dashes(250, L'-');
  const struct { std::wstring glob; std::wstring text; bool match; } cases[] = {
      {L"*-*-*.log", dashes + L"x", false},
      {L"*-*-*.log", dashes + L".log", true},
      {L"*-*-*.log", L"2024-01-02.log", true},
      {L"*_*_*_*.txt", std::wstring(250, L'_') + L"x", false},
      {L"*a*a*", L"bab", false},
      {L"*a*a*", L"baba", true},
      {L"**x", L"abx", true},
      {L"C:\\*x\\*.txt", L"C:\\axbx\\c.txt", true},  // the part after a star may hold a backslash
      {L"C:\\*\\*.txt", L"C:\\a\\b\\c.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(globMatches(c.glob, c.text), c.match) << c.glob << L" / " << c.text;
  EXPECT_FALSE(FileInfo(L"C:\\logs\\" + dashes + L"x", PathDefinition::COLLECTION_HASHED) ==
               rule(L"C:\\logs\\", L"*-*-*.log"));
}

TEST(RegExUtil, FoldsEveryLetterWithoutTouchingTheGlobalLocale) {
  const std::string globalBefore = std::locale().name();
  const std::string cBefore = std::setlocale(LC_ALL, nullptr);
  EXPECT_TRUE(FileInfo(L"C:\\\u00e4rger\\\u00fcbersicht.TXT", PathDefinition::COLLECTION_HASHED) ==
              rule(L"C:\\\u00c4rger\\", L"\u00dcbersicht.txt"));
  const struct { std::wstring glob; std::wstring text; bool match; } cases[] = {
      {L"\u00c4rger", L"\u00e4RGER", true},
      {L"\u0416\u0401", L"\u0436\u0451", true},        // Cyrillic
      {L"\u03a3\u03a3", L"\u03c3\u03c2", true},        // capital, small and final sigma
      {L"\u212a", L"k", true},                        // the Kelvin sign folds to k
      {L"\u1e9e", L"\u00df", true},                    // capital and small sharp s
      {L"\U00010400", L"\U00010428", true},           // beyond the Basic Multilingual Plane
      {L"\u00e4", L"a", false},                       // accents are not case
      {L"\u0130", L"i", false},                       // the Turkic i stays apart, as in Unicode's folding
      {std::wstring(1, wchar_t(0xDCC4)), std::wstring(1, wchar_t(0xDCE4)), false},  // bytes of a non-UTF-8 name
  };
  for (const auto& c : cases) EXPECT_EQ(globMatches(c.glob, c.text), c.match) << c.glob << L" / " << c.text;
  EXPECT_EQ(std::locale().name(), globalBefore);
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), cBefore);
}

TEST(RegExUtil, ConstantPartIsTheLeadingDirectoriesFreeOfWildcards) {
  const struct { std::wstring glob; bool constant; std::wstring part; } cases[] = {
      {L"C:\\data\\sub\\", true, L"C:\\data\\sub\\"},
      {L"C:\\data\\s*\\x\\", false, L"C:\\data\\"},
      {L"C:\\da?a\\", false, L"C:\\"},
      {L"*:\\data\\", false, L""},
      {L"C:\\a.b (1)\\c*\\", false, L"C:\\a.b (1)\\"},
  };
  for (const auto& c : cases) {
    const std::wstring expression = RegExUtil::escapeRegExGlob(c.glob);
    EXPECT_EQ(RegExUtil::isConstant(expression.substr(1, expression.size() - 2)), c.constant) << c.glob;
    EXPECT_EQ(RegExUtil::removeEscapedChars(RegExUtil::getConstantPart(expression, L"\\")), c.part) << c.glob;
  }
  EXPECT_TRUE(RegExUtil::isConstant(L"plain.txt"));
  EXPECT_FALSE(RegExUtil::isConstant(L"*.txt"));
}

TEST(PathDefinition, KeepsOneTrailingBackslash) {
  const struct { std::wstring in; std::wstring out; } cases[] = {
      {L"C:\\data", L"C:\\data\\"},  {L"C:\\data\\", L"C:\\data\\"}, {L"", L"\\"},
      {L"C:/data/", L"C:/data/\\"}, {L"C:\\data\\\\", L"C:\\data\\\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(rule(c.in, L"*").getPath(), c.out) << c.in;
}

TEST(PathDefinition, EqualityComparesEveryFieldExactly) {
  EXPECT_TRUE(PathDefinition() == PathDefinition());
  const PathDefinition base = rule(L"C:\\data\\", L"*.txt");
  PathDefinition other = base;
  EXPECT_TRUE(base == other);
  EXPECT_FALSE(base != other);
  EXPECT_TRUE(base != rule(L"C:\\DATA\\", L"*.txt"));
  EXPECT_TRUE(base != rule(L"C:\\data\\", L"*.TXT"));
  other.m_recurse = true;
  EXPECT_TRUE(base != other);
  other = base;
  other.m_followSymlinks = true;
  EXPECT_TRUE(base != other);
  other = base;
  other.setCollectionMode(PathDefinition::COLLECTION_VERSION_TRACKED);
  EXPECT_TRUE(base != other);

  const PathDefinition fresh;
  EXPECT_FALSE(fresh.m_recurse);
  EXPECT_FALSE(fresh.m_followSymlinks);
  EXPECT_EQ(fresh.getCollectionMode(), PathDefinition::COLLECTION_HASHED);
  EXPECT_TRUE(fresh.getPath().empty());
  EXPECT_TRUE(fresh.getFilename().empty());
}

TEST(PathDefinition, ModeWeightsAndTheUnknownMode) {
  EXPECT_EQ(PathDefinition::getModeWeight(PathDefinition::COLLECTION_HASHED), 1);
  EXPECT_EQ(PathDefinition::getModeWeight(PathDefinition::COLLECTION_VERSION_TRACKED), 2);
  EXPECT_EQ(PathDefinition::getModeWeight(PathDefinition::COLLECTION_METADATA_ONLY), 0);
  fimtest::ScopedLogCapture log;
  EXPECT_THROW(PathDefinition::getModeWeight(static_cast<PathDefinition::FimCollectionMode>(3)), std::exception);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, L"Unknow fim collection mode: 3");
  EXPECT_EQ(log.lines()[0].type, AgentCommon::CLog::LOGTYPE_FATAL);
  EXPECT_EQ(log.lines()[0].category, AgentCommon::Logger::LOGCAT_FIM);
}

TEST(PathDefinition, ExpandsTheDirectoryButNotTheFileName) {
  ::setenv("FIM_TEST_SYSTEMROOT", "C:\\Windows", 1);
  const PathDefinition definition = rule(L"%FIM_TEST_SYSTEMROOT%\\", L"%TEMP%*.log");
  EXPECT_EQ(definition.getPath(), L"%FIM_TEST_SYSTEMROOT%\\");
  EXPECT_EQ(definition.getExpandedPath(), L"C:\\Windows\\");
  EXPECT_EQ(definition.getPathGlob(), RegExUtil::escapeRegExGlob(L"C:\\Windows\\"));
  EXPECT_EQ(definition.getFilenameGlob(), RegExUtil::escapeRegExGlob(L"%TEMP%*.log"));
  EXPECT_NE(definition.getFilenameGlob().find(L"%TEMP%"), std::wstring::npos);
}

TEST(FileInfoRules, FileDirectlyInOrBelowTheRuleDirectoryMatches) {
  const PathDefinition include = rule(L"C:\\data\\", L"*.txt");  // not recursive
  const struct { std::wstring file; bool match; } cases[] = {
      {L"C:\\data\\a.txt", true},
      {L"C:\\data\\sub\\a.txt", true},
      {L"c:\\DATA\\SUB\\A.TXT", true},
      {L"C:\\data\\a.log", false},
      {L"C:\\other\\a.txt", false},
      {L"C:\\database\\a.txt", false},
      {L"D:\\data\\a.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileInfo(c.file, PathDefinition::COLLECTION_HASHED) == include, c.match) << c.file;
  }
  EXPECT_TRUE(FileInfo(L"C:\\a.txt", PathDefinition::COLLECTION_HASHED) == rule(L"C:\\", L"*.txt"));
}

TEST(FileInfoRules, DirectorySearchDropsEveryTrailingAnchor) {
  // A directory pattern that itself ends in '$' signs loses them to the search form.
  const PathDefinition include = rule(L"C:\\data$$", L"*");
  EXPECT_TRUE(FileInfo(L"C:\\data$$\\a", PathDefinition::COLLECTION_HASHED) == include);
}
