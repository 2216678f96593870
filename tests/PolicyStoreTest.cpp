/*
 * Exercises the policy database against real files in a temporary directory. Tests write XML text,
 * open the database by name, and then either walk from policy object to setting object to setting,
 * or check the single error line that a refused file leaves. Opening replaces whatever was loaded
 * before, and a failed open leaves nothing to look up. The expected positions in the error lines
 * depend on the exact line layout produced by the XML helper functions, so a change to those
 * helpers moves them.
 */
#include "PolicySupport.h"
#include "base/HostText.h"
#include "agent/PolicyFile.h"
#include "agent/PolicyObjectDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using AgentCommon::CLog;
using AgentCommon::PolicyObjectDatabase;
using fimtest::policyDatabase;
using fimtest::policyObject;
using fimtest::setting;
using fimtest::settingObject;

// A valid file with the less common forms a reader must accept: a comment, a setting without value
// and a policy object without children. It is a raw string, so the backslash in C:\data stands for
// itself.
const char kExample[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- the module's policy -->
<policyDatabase>
  <policyObject scope="TALLISMETA" name="FileIntegrity">
    <settingObject key="01" kind="General">
      <setting section="General" name="Frequency" value="1"/>
      <setting section="General" name="FrequencyUnit" value="Days"/>
    </settingObject>
    <settingObject key="02" kind="Include">
      <setting section="Include" name="Path" value="C:\data"/>
      <setting section="Include" name="Filename" value="*"/>
      <setting section="Include" name="Recurse"/>
    </settingObject>
  </policyObject>
  <policyObject scope="TALLISMETA" name="SystemBaselineReset"/>
</policyDatabase>
)";

class PolicyStoreTest : public ::testing::Test {
 protected:
  // Clears the log before opening, so the captured lines are those of this open alone. The name
  // "fim" matches the default file name that write() uses.
  bool open(const std::string& text) {
    m_policy.write(text);
    m_log.clear();
    return m_database.open(L"fim", false);
  }

  fimtest::ScopedPolicyDirectory m_policy;
  fimtest::ScopedLogCapture m_log;
  PolicyObjectDatabase m_database;
};

TEST_F(PolicyStoreTest, ReadsObjectsSettingObjectsAndSettings) {
  ASSERT_TRUE(open(kExample));
  EXPECT_TRUE(m_log.lines().empty());
  const auto object = m_database.getPolicyObject(L"TALLISMETA", L"FileIntegrity");
  ASSERT_TRUE(object);
  const auto& settingObjects = object->getSettingObjects();
  ASSERT_EQ(settingObjects.size(), 2u);
  // at() throws for an unknown key, so a missing setting object fails the test instead of being
  // created empty.
  EXPECT_EQ(settingObjects.at(L"01")->getParamStr(), L"General");
  const auto include = settingObjects.at(L"02");
  EXPECT_EQ(include->getParamStr(), L"Include");
  std::wstring value;
  EXPECT_TRUE(include->getSetting(L"Include", L"Path", value));
  EXPECT_EQ(value, L"C:\\data");
  // A setting without value is present: the call returns true with the empty text. An absent one
  // gives the same text but false, so only the return value tells them apart.
  EXPECT_TRUE(include->getSetting(L"Include", L"Recurse", value));
  EXPECT_EQ(value, L"") << "a setting without value holds the empty text";

  const auto reset = m_database.getPolicyObject(L"TALLISMETA", L"SystemBaselineReset");
  ASSERT_TRUE(reset);
  EXPECT_TRUE(reset->getSettingObjects().empty());
}

// The three lookups fail for different reasons: scope and name swapped, a name in the wrong case,
// and an object that the file does not contain.
TEST_F(PolicyStoreTest, LooksObjectsUpByScopeFirstAndNameSecond) {
  ASSERT_TRUE(open(kExample));
  EXPECT_FALSE(m_database.getPolicyObject(L"FileIntegrity", L"TALLISMETA"));
  EXPECT_FALSE(m_database.getPolicyObject(L"TALLISMETA", L"fileintegrity"));
  EXPECT_FALSE(m_database.getPolicyObject(L"TALLISMETA", L"FileBaselineReset"));
}

TEST_F(PolicyStoreTest, MissingSettingGivesFalseAndTheEmptyText) {
  ASSERT_TRUE(open(kExample));
  const auto general = m_database.getPolicyObject(L"TALLISMETA", L"FileIntegrity")->getSettingObjects().at(L"01");
  // Starts with other text to show that a failed lookup clears the output and does not leave the
  // value of an earlier read.
  std::wstring value = L"earlier read";
  EXPECT_FALSE(general->getSetting(L"General", L"MaxFileSize", value));
  EXPECT_EQ(value, L"");
  EXPECT_FALSE(general->getSetting(L"Include", L"Frequency", value)) << "sections are part of the address";
  EXPECT_FALSE(general->getSetting(L"General", L"frequency", value)) << "names compare exactly";
}

// "02" and "2" are different keys, since keys are never turned into numbers. The order follows the
// text and not the file: 02, 10, 2, although the file has 2, 10, 02. Code that lets the last
// setting object win depends on this order.
TEST_F(PolicyStoreTest, SettingObjectsAreKeyedAndOrderedAsText) {
  ASSERT_TRUE(open(policyDatabase(policyObject(
      "FileIntegrity", settingObject("2", "B", "") + settingObject("10", "A", "") + settingObject("02", "C", "")))));
  std::vector<std::wstring> kinds;
  for (const auto& entry : m_database.getPolicyObject(L"TALLISMETA", L"FileIntegrity")->getSettingObjects()) {
    kinds.push_back(entry.first + L"=" + entry.second->getParamStr());
  }
  EXPECT_EQ(kinds, (std::vector<std::wstring>{L"02=C", L"10=A", L"2=B"}));
}

// The file holds UTF-8 and the database gives wide text. The last character takes four bytes, F0
// 9F 93 81, and is compared as the single code point U+1F4C1, so it also covers characters beyond
// 16 bits.
TEST_F(PolicyStoreTest, TextOutsideAsciiSurvives) {
  ASSERT_TRUE(open(policyDatabase(
      policyObject("FileIntegrity", settingObject("01", "Include", setting("Include", "Path", "C:\\d\xc3\xa9j\xc3\xa0\\\xf0\x9f\x93\x81"))))));
  std::wstring value;
  m_database.getPolicyObject(L"TALLISMETA", L"FileIntegrity")->getSettingObjects().at(L"01")->getSetting(
      L"Include", L"Path", value);
  EXPECT_EQ(value, L"C:\\d\u00e9j\u00e0\\\U0001F4C1");
}

TEST_F(PolicyStoreTest, OpenRereadsTheFileAndAFailedOpenLeavesNothing) {
  ASSERT_TRUE(open(kExample));
  // The second file lacks FileIntegrity, so finding it afterwards would mean that the two files
  // had been merged.
  ASSERT_TRUE(open(policyDatabase(policyObject("FileBaselineReset", ""))));
  EXPECT_FALSE(m_database.getPolicyObject(L"TALLISMETA", L"FileIntegrity"));
  EXPECT_TRUE(m_database.getPolicyObject(L"TALLISMETA", L"FileBaselineReset"));
  // The root is never closed, so this open fails. The object from the previous good file must go
  // too, and no stale policy stays in use.
  EXPECT_FALSE(open("<policyDatabase>"));
  EXPECT_FALSE(m_database.getPolicyObject(L"TALLISMETA", L"FileBaselineReset"));
}

TEST_F(PolicyStoreTest, NothingIsReadBeforeOpen) {
  EXPECT_FALSE(m_database.getPolicyObject(L"TALLISMETA", L"FileIntegrity"));
}

struct MalformedCase {
  const char* what;
  std::string text;
  const wchar_t* where;  // the expected tail of the log line, after the file name
};

std::vector<MalformedCase> malformedCases() {
  const std::string include = settingObject("01", "Include", setting("Include", "Path", "C:\\d"));
  return {
      {"bad XML", "<policyDatabase>\n<policyObject scope=\"TALLISMETA\" name=\"FileIntegrity\">\n</policyDatabase>\n",
       L", line 3, column 3: expected end of tag 'policyObject'"},
      {"empty file", "", L", line 1, column 1: "},
      {"another root", "<policy/>\n", L", line 1, column 10: unexpected element <policy>, expected <policyDatabase>"},
      {"unknown element", policyDatabase(policyObject("FileIntegrity", "<rule/>\n")),
       L", line 4, column 8: unexpected element <rule>, expected <settingObject>"},
      {"element inside a setting",
       policyDatabase(policyObject(
           "FileIntegrity",
           settingObject("01", "General", "<setting section=\"General\" name=\"Frequency\"><x/></setting>\n"))),
       L", line 5, column 49: unexpected element <x> inside <setting>"},
      {"unknown attribute",
       policyDatabase(policyObject(
           "FileIntegrity", settingObject("01", "General", "<setting section=\"General\" name=\"Frequency\" valeu=\"1\"/>\n"))),
       L", line 5, column 56: unknown attribute 'valeu' of <setting>"},
      {"schema location", "<policyDatabase xsi:noNamespaceSchemaLocation=\"http://example.invalid/p.xsd\"/>\n",
       L", line 1, column 79: unknown attribute 'xsi:noNamespaceSchemaLocation' of <policyDatabase>"},
      {"missing key", policyDatabase(policyObject("FileIntegrity", "<settingObject kind=\"General\"/>\n")),
       L", line 4, column 32: <settingObject> lacks the attribute 'key'"},
      {"missing kind", policyDatabase(policyObject("FileIntegrity", "<settingObject key=\"01\"/>\n")),
       L", line 4, column 26: <settingObject> lacks the attribute 'kind'"},
      {"missing scope", policyDatabase("<policyObject name=\"FileIntegrity\"/>\n"),
       L", line 3, column 37: <policyObject> lacks the attribute 'scope'"},
      {"duplicate key", policyDatabase(policyObject("FileIntegrity", include + settingObject("01", "Exclude", ""))),
       L", line 7, column 40: a second <settingObject> with key '01' in one <policyObject>"},
      {"duplicate object", policyDatabase(policyObject("FileIntegrity", include) + policyObject("FileIntegrity", "")),
       L", line 8, column 55: a second <policyObject> with scope 'TALLISMETA' and name 'FileIntegrity'"},
      {"duplicate setting",
       policyDatabase(policyObject("FileIntegrity", settingObject("01", "Include", setting("Include", "Path", "C:\\a") +
                                                                                       setting("Include", "Path", "C:\\b")))),
       L", line 6, column 54: a second <setting> with section 'Include' and name 'Path' in one <settingObject>"},
      {"text", policyDatabase(policyObject("FileIntegrity", settingObject("01", "General", "Frequency=1\n"))),
       L", line 6, column 1: unexpected text; values go in attributes"},
  };
}

TEST_F(PolicyStoreTest, MalformedFileFailsWithOneLineNamingTheFileWhereAndWhy) {
  for (const MalformedCase& test : malformedCases()) {
    SCOPED_TRACE(test.what);
    ASSERT_FALSE(open(test.text));
    // Checked with ASSERT because the next line takes the first element.
    ASSERT_EQ(m_log.lines().size(), 1u);
    const auto& line = m_log.lines()[0];
    EXPECT_EQ(line.category, AgentCommon::Logger::LOGCAT_ENFORCER);
    EXPECT_EQ(line.type, CLog::LOGTYPE_ERROR);
    const std::wstring head = L"Policy database 'fim' cannot be read: " +
                              base::fromHostBytes(m_policy.path()) + L"/fim.xml" + test.where;
    // Compares just the beginning of the line, as some cases, such as the empty file, leave the
    // wording of the reason to the parser.
    EXPECT_EQ(line.text.substr(0, head.size()), head) << line.text;
    EXPECT_GT(line.text.size(), head.size() - 1) << "a reason follows";
    // Some cases hold a complete FileIntegrity object ahead of the error, for example the one with
    // the duplicate object. Nothing read before the error may be kept.
    EXPECT_FALSE(m_database.getPolicyObject(L"TALLISMETA", L"FileIntegrity"));
  }
}

TEST_F(PolicyStoreTest, MissingOrUnreadableFileFails) {
  // Nothing has been written yet, so the policy directory is empty.
  EXPECT_FALSE(m_database.open(L"fim", false));
  ASSERT_EQ(m_log.texts().size(), 1u);
  EXPECT_EQ(m_log.texts()[0], L"Policy database 'fim' cannot be read: " +
                                  base::fromHostBytes(m_policy.path()) +
                                  L"/fim.xml: cannot open: No such file or directory");
  m_log.clear();
  // A directory in place of the file can be opened for reading on POSIX, but reading from it
  // fails. This reaches the "cannot read" message, which a missing file does not.
  std::filesystem::create_directory(m_policy.path() + "/fim.xml");
  EXPECT_FALSE(m_database.open(L"fim", false));
  ASSERT_EQ(m_log.texts().size(), 1u);
  EXPECT_NE(m_log.texts()[0].find(L"/fim.xml: cannot read: Is a directory"), std::wstring::npos) << m_log.texts()[0];
}

TEST_F(PolicyStoreTest, FileOverTheLimitIsRefusedUnread) {
  const std::string file = m_policy.write(kExample);
  // Grows the valid file with zero bytes to one byte past the limit, 64 * 1024 * 1024 = 67108864.
  // The message has to name the size and not a syntax error, which shows that the length is
  // checked before the text is parsed.
  std::filesystem::resize_file(file, AgentCommon::PolicyFile::kMaximumBytes + 1);
  EXPECT_FALSE(m_database.open(L"fim", false));
  ASSERT_EQ(m_log.texts().size(), 1u);
  EXPECT_NE(m_log.texts()[0].find(L"/fim.xml: larger than the limit of 67108864 bytes"), std::wstring::npos)
      << m_log.texts()[0];
}

// The name passed to open() selects the file: "other" reads other.xml in the same directory.
TEST_F(PolicyStoreTest, NamesOtherDatabasesByTheirFile) {
  m_policy.write(policyDatabase(policyObject("Other", "")), "other");
  EXPECT_TRUE(m_database.open(L"other", false));
  EXPECT_TRUE(m_database.getPolicyObject(L"TALLISMETA", L"Other"));
}

// A document type declaration could pull in another file or a DTD; whatever it names must
// reach nothing, not even the log line that refuses it.
TEST_F(PolicyStoreTest, DocumentTypeDeclarationIsRefusedAndNothingExternalIsRead) {
  const fimtest::TempDir outside;
  const std::string secret = outside.path() + "/secret.txt";
  const std::string dtd = outside.path() + "/policy.dtd";
  // The temporary stream is destroyed at the end of the statement, so the content is on disk
  // before the database is opened. The same goes for the next line.
  std::ofstream(secret) << "SECRET-CONTENT";
  std::ofstream(dtd) << "<!ENTITY leak \"SECRET-FROM-DTD\">";
  // The path refers to the entity, so if a declaration took effect the outside text would end up
  // in a setting.
  const std::string body = policyDatabase(
      policyObject("FileIntegrity", settingObject("01", "Include", setting("Include", "Path", "&leak;"))));
  // In order: an entity read from a file, an external DTD, a DTD pulled in through a parameter
  // entity, and a declaration that names nothing outside. The last one shows that the declaration
  // itself is refused, not just external references.
  const std::string declarations[] = {
      "<!DOCTYPE policyDatabase [<!ENTITY leak SYSTEM \"file://" + secret + "\">]>\n",
      "<!DOCTYPE policyDatabase SYSTEM \"file://" + dtd + "\">\n",
      "<!DOCTYPE policyDatabase [<!ENTITY % p SYSTEM \"file://" + dtd + "\"> %p;]>\n",
      "<!DOCTYPE policyDatabase>\n",
  };
  for (const std::string& declaration : declarations) {
    SCOPED_TRACE(declaration);
    const std::string text = "<?xml version=\"1.0\"?>\n" + declaration + body.substr(body.find("<policyDatabase>"));
    ASSERT_FALSE(open(text));
    ASSERT_EQ(m_log.texts().size(), 1u);
    const std::wstring line = m_log.texts()[0];
    // The column is left open because it can vary with the length of the temporary path.
    EXPECT_NE(line.find(L"/fim.xml, line 2, column "), std::wstring::npos) << line;
    EXPECT_NE(line.find(L": a document type declaration is not allowed"), std::wstring::npos) << line;
    // Both outside files contain this upper-case word, so one search covers them. The lower-case
    // file name secret.txt does not match it.
    EXPECT_EQ(line.find(L"SECRET"), std::wstring::npos) << line;
    EXPECT_FALSE(m_database.getPolicyObject(L"TALLISMETA", L"FileIntegrity"));
  }
}

TEST_F(PolicyStoreTest, UndeclaredEntityIsMalformed) {
  EXPECT_FALSE(open(policyDatabase(
      policyObject("FileIntegrity", settingObject("01", "Include", setting("Include", "Path", "&leak;"))))));
  ASSERT_EQ(m_log.texts().size(), 1u);
  EXPECT_NE(m_log.texts()[0].find(L"/fim.xml, line 5, column "), std::wstring::npos) << m_log.texts()[0];
}

}  // namespace
