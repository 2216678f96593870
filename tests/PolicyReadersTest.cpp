/*
 * Checks how the enforcer turns policy settings into monitor state: scan frequency and size limit,
 * include and exclude rules, and baseline resets. The General, Include and Exclude tests build a
 * setting object in memory and pass it straight to the probe, while the reset tests write a policy
 * file, open it and let the enforcer look the objects up. Either way the outcome is read back from
 * the monitor's members through pointers to members. Repeated loads within one test act on the
 * same monitor, and several tests depend on what an earlier load left there.
 */
#include "EnforcerSupport.h"
#include "ResultSupport.h"

#include <boost/lexical_cast.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

namespace {

using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using fimtest::EnforcerProbe;
using fimtest::makeSettingObject;
using fimtest::ExposedMonitor;
using fimtest::policyDatabase;
using fimtest::policyObject;
using fimtest::setting;
using fimtest::settingObject;

class PolicyReadersTest : public ::testing::Test {
 protected:
  // A member named through ExposedMonitor still gives a pointer to member of FileIntegrityMonitor,
  // the class that declares it, so it fits this parameter. The result is a reference to live
  // state: take it after the calls under test, or copy it, as include() does.
  template <typename Field>
  const Field& field(Field FileIntegrity::FileIntegrityMonitor::*member) const {
    return m_enforcer.monitorField(member);
  }
  // Exceptions from the reader pass through here, which the EXPECT_THROW tests need. Each setting
  // carries its own section besides the object's kind, so a test can place a setting in the wrong
  // section of a General object.
  void loadGeneral(std::initializer_list<fimtest::Setting> settings) {
    m_enforcer.loadGeneralSettings(makeSettingObject(L"General", settings));
  }
  // The section name serves both as the kind of the object and as the section processInclude is
  // told to read. The call has to append a rule each time, as back() takes the newest one. It is
  // returned by value, so a test can hold several rules while later calls grow the list.
  PathDefinition include(std::initializer_list<fimtest::Setting> settings, const wchar_t* section = L"Include") {
    m_enforcer.processInclude(makeSettingObject(section, settings), section);
    return field(&ExposedMonitor::m_includes).back();
  }

  fimtest::ScopedLogCapture m_log;
  // 2097152 is 2 MiB, unlike the 5 MiB and 0 that the size test loads. The limit is read through a
  // static function, so it belongs to the process and not to one enforcer.
  fimtest::ScopedMaxFileSize m_limit{2097152};
  EnforcerProbe m_enforcer;
};

// Matching is exact in case, number and spacing, and whatever does not match becomes hours instead
// of an error. A misspelt unit in a policy therefore changes the schedule silently: "Month" with a
// value of 1 means every hour.
TEST(ParseFrequencyUnit, OnlyTheExactNamesOfDaysWeeksAndMonthsCount) {
  EXPECT_EQ(FileIntegrity::parseFrequencyUnit(L"Days"), FileIntegrity::FREQUENCY_DAYS);
  EXPECT_EQ(FileIntegrity::parseFrequencyUnit(L"Weeks"), FileIntegrity::FREQUENCY_WEEKS);
  EXPECT_EQ(FileIntegrity::parseFrequencyUnit(L"Months"), FileIntegrity::FREQUENCY_MONTHS);
  for (const wchar_t* text : {L"days", L"WEEKS", L"Month", L"Days ", L"Hours", L"Minutes", L""}) {
    EXPECT_EQ(FileIntegrity::parseFrequencyUnit(text), FileIntegrity::FREQUENCY_HOURS) << text;
  }
}

TEST_F(PolicyReadersTest, GeneralSetsFrequencyAndUnit) {
  loadGeneral({{L"General", L"Frequency", L"-3"}, {L"General", L"FrequencyUnit", L"Weeks"}});
  EXPECT_EQ(field(&ExposedMonitor::m_frequency).m_unit, FileIntegrity::FREQUENCY_WEEKS);
  EXPECT_EQ(field(&ExposedMonitor::m_frequency).m_value, -3);
  // The first load set weeks, so hours here shows that a missing unit is not carried over from an
  // earlier load. 2147483647 is the largest signed 32-bit value; the next test has one more among
  // the texts that fail.
  loadGeneral({{L"General", L"Frequency", L"2147483647"}});
  EXPECT_EQ(field(&ExposedMonitor::m_frequency).m_unit, FileIntegrity::FREQUENCY_HOURS) << "no unit means hours";
  EXPECT_EQ(field(&ExposedMonitor::m_frequency).m_value, 2147483647);
}

// The whole text must convert: lexical_cast skips no surrounding space, accepts no fraction and
// rejects a value beyond the range of the type. Unlike the unit, a bad frequency has no fallback.
TEST_F(PolicyReadersTest, FrequencyThatDoesNotConvertRaises) {
  for (const wchar_t* text : {L"", L"1 ", L" 1", L"2147483648", L"1.5", L"one"}) {
    EXPECT_THROW(loadGeneral({{L"General", L"Frequency", text}, {L"General", L"FrequencyUnit", L"Days"}}),
                 boost::bad_lexical_cast)
        << text;
  }
  // An absent frequency ends like the empty text, in a failed conversion. A Frequency in section
  // Include counts as absent, because the section is part of what is looked up.
  EXPECT_THROW(loadGeneral({{L"General", L"FrequencyUnit", L"Days"}}), boost::bad_lexical_cast) << "missing";
  EXPECT_THROW(loadGeneral({{L"Include", L"Frequency", L"1"}}), boost::bad_lexical_cast) << "another section";
}

TEST_F(PolicyReadersTest, MaxFileSizeIsGivenInMebibytesAndKeptWhenMissing) {
  // 5 * 1024 * 1024 = 5242880.
  loadGeneral({{L"General", L"Frequency", L"1"}, {L"General", L"MaxFileSize", L"5"}});
  EXPECT_EQ(FileIntegrity::FileIntegrityMonitor::maxFileSize(), 5242880u);
  // Without MaxFileSize the limit of the previous load stays, whereas the unit and the
  // notification flag fall back to their defaults.
  loadGeneral({{L"General", L"Frequency", L"1"}});
  EXPECT_EQ(FileIntegrity::FileIntegrityMonitor::maxFileSize(), 5242880u);
  // Zero is stored as a limit of its own and is not treated like a missing setting.
  loadGeneral({{L"General", L"Frequency", L"1"}, {L"General", L"MaxFileSize", L"0"}});
  EXPECT_EQ(FileIntegrity::FileIntegrityMonitor::maxFileSize(), 0u);
  EXPECT_THROW(loadGeneral({{L"General", L"Frequency", L"1"}, {L"General", L"MaxFileSize", L"5MB"}}),
               boost::bad_lexical_cast);
}

TEST_F(PolicyReadersTest, ScanCompleteNotificationOnlyForExactlyEnabled) {
  loadGeneral({{L"General", L"Frequency", L"1"}, {L"General", L"ScanCompleteNotification", L"enabled"}});
  EXPECT_TRUE(field(&ExposedMonitor::m_sendScanCompleteEvent));
  // Loading without the setting turns the flag off again after the load above turned it on.
  loadGeneral({{L"General", L"Frequency", L"1"}});
  EXPECT_FALSE(field(&ExposedMonitor::m_sendScanCompleteEvent)) << "missing";
  for (const wchar_t* text : {L"Enabled", L"enabled ", L"true", L""}) {
    // Switches the flag on first in each round, so that the false below must come from the second
    // load and cannot be left over from the round before.
    loadGeneral({{L"General", L"Frequency", L"1"}, {L"General", L"ScanCompleteNotification", L"enabled"}});
    loadGeneral({{L"General", L"Frequency", L"1"}, {L"General", L"ScanCompleteNotification", text}});
    EXPECT_FALSE(field(&ExposedMonitor::m_sendScanCompleteEvent)) << text;
  }
}

TEST_F(PolicyReadersTest, IncludeTakesNamePathAndFlags) {
  const PathDefinition rule = include({{L"Include", L"Filename", L"*.ini"},
                                       {L"Include", L"Path", L"C:\\data"},
                                       {L"Include", L"Recurse", L"True"},
                                       {L"Include", L"FollowSymlinks", L"True"}});
  EXPECT_EQ(rule.getFilename(), L"*.ini");
  // The rule's path ends in a backslash although the setting had none. The next rule gives the
  // path with one, and it is not doubled.
  EXPECT_EQ(rule.getPath(), L"C:\\data\\");
  EXPECT_TRUE(rule.m_recurse);
  EXPECT_TRUE(rule.m_followSymlinks);
  EXPECT_EQ(rule.getCollectionMode(), PathDefinition::COLLECTION_HASHED);

  const PathDefinition defaults = include({{L"Include", L"Path", L"C:\\data\\"}});
  // A default-constructed rule supplies the expected flags, so the test holds whatever defaults
  // the class chooses.
  const PathDefinition constructed;
  EXPECT_EQ(defaults.getPath(), L"C:\\data\\");
  EXPECT_EQ(defaults.getFilename(), L"");
  EXPECT_EQ(defaults.m_recurse, constructed.m_recurse);
  EXPECT_EQ(defaults.m_followSymlinks, constructed.m_followSymlinks);

  // Flags take the exact text True; "true" and "1" both read as false. This rule also has no Path,
  // so the empty path goes through the same step that ends a path in a backslash.
  const PathDefinition lowerCase = include({{L"Include", L"Recurse", L"true"}, {L"Include", L"FollowSymlinks", L"1"}});
  EXPECT_FALSE(lowerCase.m_recurse);
  EXPECT_FALSE(lowerCase.m_followSymlinks);
  EXPECT_EQ(lowerCase.getPath(), L"\\") << "an empty path becomes one backslash";
}

// MonitoringSetting decides whenever it is present, and VersioningEnabled counts just when it is
// absent. So "2" stays hashed despite versioning True, and "3" is version tracked despite False. A
// present but empty MonitoringSetting gives metadata only, while no setting at all gives hashed.
TEST_F(PolicyReadersTest, IncludeModeFromMonitoringSettingThenVersioningEnabled) {
  // Keep this an aggregate. Each initializer_list only refers to a backing array, and that array
  // lives as long as cases because the member is initialised directly in braces; a constructor
  // taking the list would leave it dangling.
  struct Case {
    std::initializer_list<fimtest::Setting> settings;
    PathDefinition::FimCollectionMode mode;
  };
  const Case cases[] = {
      {{{L"Include", L"MonitoringSetting", L"2"}, {L"Include", L"VersioningEnabled", L"True"}},
       PathDefinition::COLLECTION_HASHED},
      {{{L"Include", L"MonitoringSetting", L"3"}, {L"Include", L"VersioningEnabled", L"False"}},
       PathDefinition::COLLECTION_VERSION_TRACKED},
      {{{L"Include", L"MonitoringSetting", L"1"}}, PathDefinition::COLLECTION_METADATA_ONLY},
      {{{L"Include", L"MonitoringSetting", L""}}, PathDefinition::COLLECTION_METADATA_ONLY},
      {{{L"Include", L"VersioningEnabled", L"True"}}, PathDefinition::COLLECTION_VERSION_TRACKED},
      {{{L"Include", L"VersioningEnabled", L"true"}}, PathDefinition::COLLECTION_HASHED},
      {{}, PathDefinition::COLLECTION_HASHED},
  };
  // All rules pile up in one monitor; include() looks at the newest, so earlier cases do not
  // affect later ones.
  for (const Case& test : cases) EXPECT_EQ(include(test.settings).getCollectionMode(), test.mode);
}

// Both sections sit in the same object with different paths, so the result shows that the section
// argument, and not the first Path found, selects the value.
TEST_F(PolicyReadersTest, EntitlementIncludeReadsItsOwnSection) {
  const PathDefinition rule = include({{L"Include", L"Path", L"C:\\wrong"},
                                       {L"IncludeEntitlementOnly", L"Path", L"C:\\right"},
                                       {L"IncludeEntitlementOnly", L"MonitoringSetting", L"3"}},
                                      L"IncludeEntitlementOnly");
  EXPECT_EQ(rule.getPath(), L"C:\\right\\");
  EXPECT_EQ(rule.getCollectionMode(), PathDefinition::COLLECTION_VERSION_TRACKED);
}

TEST_F(PolicyReadersTest, ExcludeTakesFileAndPathAndAlwaysRecursesWithoutContent) {
  m_enforcer.processExclude(makeSettingObject(
      L"Exclude", {{L"Exclude", L"File", L"*.log"}, {L"Exclude", L"Path", L"C:\\data\\tmp"},
                   {L"Exclude", L"Recurse", L"False"}, {L"Exclude", L"FollowSymlinks", L"True"}}));
  // This exclude uses the include's name for the file setting and has no path. It is still added,
  // with an empty name and the lone backslash that an empty path turns into.
  m_enforcer.processExclude(makeSettingObject(L"Exclude", {{L"Exclude", L"Filename", L"*.log"}}));
  const auto& excludes = field(&ExposedMonitor::m_excludes);
  ASSERT_EQ(excludes.size(), 2u);
  EXPECT_EQ(excludes[0].getFilename(), L"*.log");
  EXPECT_EQ(excludes[0].getPath(), L"C:\\data\\tmp\\");
  // The first exclude asked for no recursion and for following symlinks. Both requests are
  // ignored, as these three properties are fixed for excludes.
  for (const PathDefinition& rule : excludes) {
    EXPECT_TRUE(rule.m_recurse);
    EXPECT_FALSE(rule.m_followSymlinks);
    EXPECT_EQ(rule.getCollectionMode(), PathDefinition::COLLECTION_METADATA_ONLY);
  }
  EXPECT_EQ(excludes[1].getFilename(), L"") << "an exclude's name is File, not Filename";
  EXPECT_EQ(excludes[1].getPath(), L"\\");
}

// The policy directory is a member of the derived fixture, so it is set up after the base has
// built the enforcer. The enforcer therefore has to find the directory when the policy is opened,
// not when it is constructed.
class PolicyResetReadersTest : public PolicyReadersTest {
 protected:
  // Overwrites the same file on each call, so a test can move from one policy to the next. The log
  // is cleared after opening, which leaves just the lines of the reset readers for the test. A
  // failed ASSERT here ends this helper but not the calling test.
  void openPolicy(const std::string& objects) {
    m_policy.write(policyDatabase(objects));
    ASSERT_TRUE(m_enforcer.openPolicy());
    m_log.clear();
  }

  fimtest::ScopedPolicyDirectory m_policy;
};

// The parameters are the values tests vary; the rest is fixed. isHidden "true" and isSystem "01"
// are deliberate near misses of "1", so they should add no attribute bit. Arguments are pasted
// into the XML unescaped and must not hold quotes, ampersands or less-than signs.
std::string fileResetSettings(const std::string& path, const std::string& size, const std::string& created,
                              const std::string& archive = "1") {
  return setting("General", "Path", path) + setting("General", "SHA1", "00112233445566778899AABBCCDDEEFF00112233") +
         setting("General", "MD5", "0123456789ABCDEF0123456789ABCDEF") + setting("General", "Owner", "S-1-22-1-0") +
         setting("General", "Group", "S-1-22-2-0") + setting("General", "Created", created) +
         setting("General", "Modified", "2021-06-07T08:09:10") + setting("General", "Size", size) +
         setting("General", "Type", "MODIFIED") + setting("General", "isArchive", archive) +
         setting("General", "isHidden", "true") + setting("General", "isReadOnly", "1") +
         setting("General", "isSystem", "01") +
         setting("General", "userSHA1Hash", "FFEEDDCCBBAA99887766554433221100FFEEDDCC");
}

TEST_F(PolicyResetReadersTest, FileResetTakesAllFourteenSettings) {
  // The kind "Anything", like the empty kinds in later tests, shows that a reset is taken whatever
  // the kind of its setting object.
  openPolicy(policyObject("FileBaselineReset",
                          settingObject("01", "Anything", fileResetSettings("C:\\data\\a.txt", "1234",
                                                                            "2020-01-02T03:04:05.5"))));
  m_enforcer.processFileBaselineReset();
  EXPECT_EQ(m_log.texts(), std::vector<std::wstring>{L"Processing FileBaselineReset Category"});
  ASSERT_EQ(field(&ExposedMonitor::m_fileResets).size(), 1u);
  const FileInfo& reset = field(&ExposedMonitor::m_fileResets)[0];
  EXPECT_EQ(reset.getFullPathToFile(), L"C:\\data\\a.txt");
  EXPECT_EQ(reset.getSHA1HashStr(), L"00112233445566778899AABBCCDDEEFF00112233");
  // The one SHA1 setting fills both the current hash and the last sent hash, while userSHA1Hash
  // becomes the permission hash.
  EXPECT_EQ(reset.getLastSentHashStr(), L"00112233445566778899AABBCCDDEEFF00112233");
  EXPECT_EQ(reset.getMD5HashStr(), L"0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(reset.getPermissionHashStr(), L"FFEEDDCCBBAA99887766554433221100FFEEDDCC");
  EXPECT_EQ(reset.getOwner(), L"S-1-22-1-0");
  EXPECT_EQ(reset.getGroup(), L"S-1-22-2-0");
  EXPECT_EQ(reset.getCreateTime(), boost::posix_time::time_from_string("2020-01-02 03:04:05.5"));
  EXPECT_EQ(reset.getModifiedTime(), boost::posix_time::time_from_string("2021-06-07 08:09:10"));
  EXPECT_EQ(reset.getFilesize(), 1234u);
  EXPECT_EQ(reset.getStatus(), FileInfo::STATUS_MODIFIED);
  // 0x20 for isArchive plus 0x01 for isReadOnly gives 0x21.
  EXPECT_EQ(reset.getAttributes(), 0x21u) << "only the flags written exactly as 1 count";
  EXPECT_EQ(reset.getCollectionMode(), PathDefinition::COLLECTION_METADATA_ONLY);
}

// The archive bit itself is 0x20, which is 32 in decimal, yet the text "32" does not set it. Only
// "1" leads to 0x21; the other texts leave the read-only bit, 0x01, alone.
TEST_F(PolicyResetReadersTest, FileResetAttributeTakesOneNotTheBitAReportWrites) {
  for (const char* text : {"32", "2", "1", "4"}) {
    openPolicy(policyObject("FileBaselineReset",
                            settingObject("01", "", fileResetSettings("C:\\a", "1", "2020-01-02T03:04:05", text))));
    m_enforcer.processFileBaselineReset();
    const unsigned int expected = std::string(text) == "1" ? 0x21u : 0x01u;
    EXPECT_EQ(field(&ExposedMonitor::m_fileResets).back().getAttributes(), expected) << "isArchive " << text;
  }
}

// Setting objects are read in key order and each reset is stored before the next is read. The bad
// size in 02 thus leaves 01 in place, with no rollback, and 03 is not reached.
TEST_F(PolicyResetReadersTest, FileResetWithoutNumericSizeRaisesAfterEarlierResets) {
  openPolicy(policyObject("FileBaselineReset",
                          settingObject("01", "", fileResetSettings("C:\\a", "1", "2020-01-02T03:04:05")) +
                              settingObject("02", "", fileResetSettings("C:\\b", "12 bytes", "2020-01-02T03:04:05")) +
                              settingObject("03", "", fileResetSettings("C:\\c", "3", "2020-01-02T03:04:05"))));
  EXPECT_THROW(m_enforcer.processFileBaselineReset(), boost::bad_lexical_cast);
  ASSERT_EQ(field(&ExposedMonitor::m_fileResets).size(), 1u);
  EXPECT_EQ(field(&ExposedMonitor::m_fileResets)[0].getFullPathToFile(), L"C:\\a");
}

TEST_F(PolicyResetReadersTest, FileResetWithoutSizeOrWithAnUnreadableTimeRaises) {
  openPolicy(policyObject("FileBaselineReset", settingObject("01", "", setting("General", "Path", "C:\\a"))));
  EXPECT_THROW(m_enforcer.processFileBaselineReset(), boost::bad_lexical_cast);
  // Here the size is good and the creation time is empty. The test accepts any exception, as the
  // type thrown for a bad time is not fixed. In both cases the incomplete reset must not reach the
  // list.
  openPolicy(policyObject("FileBaselineReset", settingObject("01", "", fileResetSettings("C:\\a", "1", ""))));
  EXPECT_ANY_THROW(m_enforcer.processFileBaselineReset());
  EXPECT_TRUE(field(&ExposedMonitor::m_fileResets).empty());
}

// Each key's GUID replaces the one before, so the last in key order wins. Keys are compared as
// text: "10" comes before "2" because '1' is less than '2', which makes guid-of-2 the final value.
TEST_F(PolicyResetReadersTest, SystemResetTakesTheGuidOfTheLastKey) {
  openPolicy(policyObject("SystemBaselineReset",
                          settingObject("2", "General", setting("General", "GUID", "guid-of-2")) +
                              settingObject("10", "Other", setting("General", "GUID", "guid-of-10"))));
  m_enforcer.processSystemBaselineReset();
  EXPECT_EQ(field(&ExposedMonitor::m_baselineGuid), L"guid-of-2") << "\"2\" sorts after \"10\"";
  EXPECT_EQ(m_log.texts(), std::vector<std::wstring>{L"Processing SystemBaselineReset Category"});
}

TEST_F(PolicyResetReadersTest, MissingOrEmptyResetObjectsChangeNothing) {
  // Gives the GUID a known value first, so that an unwanted reset to empty would show below.
  openPolicy(policyObject("SystemBaselineReset", settingObject("1", "", setting("General", "GUID", "first"))));
  m_enforcer.processSystemBaselineReset();
  // The first round has no reset objects at all, the second has both but without setting objects.
  // Neither may clear the GUID, and both log their category lines, so the lines do not depend on
  // there being anything to process.
  for (const std::string& objects : {std::string(), policyObject("SystemBaselineReset", "") +
                                                        policyObject("FileBaselineReset", "")}) {
    openPolicy(objects);
    m_enforcer.processSystemBaselineReset();
    m_enforcer.processFileBaselineReset();
    EXPECT_EQ(field(&ExposedMonitor::m_baselineGuid), L"first");
    EXPECT_TRUE(field(&ExposedMonitor::m_fileResets).empty());
    EXPECT_EQ(m_log.texts(), (std::vector<std::wstring>{L"Processing SystemBaselineReset Category",
                                                        L"Processing FileBaselineReset Category"}));
  }
}

}  // namespace
