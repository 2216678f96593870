/*
 * Runs whole enforcements against a policy file, a fake registry and a fake clock, then checks
 * what they leave behind. A test writes a policy, calls enforce and looks at four outputs: the log
 * lines, the monitor's fields, the store fim.db and the event files in the outbox. The enforcer is
 * kept between calls, so its monitor's fields carry over; resetting m_enforcer stands for a new
 * process, which knows just what fim.db holds. Moving the clock decides whether the daily scan is
 * due again.
 */
#include "EnforcerSupport.h"
#include "FileCollectionSupport.h"
#include "ResultSupport.h"
#include "agent/WindowsEventInterface.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <filesystem>

namespace {

using AgentCommon::CLog;
using FileIntegrity::FileIntegrityMonitor;
using fimtest::ExposedMonitor;
using fimtest::policyDatabase;
using fimtest::policyObject;
using fimtest::setting;
using fimtest::settingObject;

// Tests reckon from this moment: one hour on is too early for a daily scan, 24 hours on is due.
const boost::posix_time::ptime kNoon(boost::gregorian::date(2024, 3, 5), boost::posix_time::hours(12));

// Text in more goes inside the same General object, after the two frequency settings. The key, not
// the place in the text, decides when the object is applied.
std::string general(const std::string& key, const std::string& frequency, const std::string& unit,
                    const std::string& more = "") {
  return settingObject(key, "General",
                       setting("General", "Frequency", frequency) + setting("General", "FrequencyUnit", unit) + more);
}

// Filename * with Recurse True takes in the whole tree below the path.
std::string include(const std::string& key, const std::string& path) {
  return settingObject(key, "Include", setting("Include", "Path", path) + setting("Include", "Filename", "*") +
                                           setting("Include", "Recurse", "True"));
}

// In the fixture's tree this pattern takes out app.log and leaves watched.txt.
std::string exclude(const std::string& key, const std::string& path) {
  return settingObject(key, "Exclude", setting("Exclude", "Path", path) + setting("Exclude", "File", "*.log"));
}

std::string systemReset(const std::string& guid) {
  return policyObject("SystemBaselineReset", settingObject("01", "General", setting("General", "GUID", guid)));
}

// The size is passed as text so that a test can hand in one that does not convert, such as 12x.
std::string fileReset(const std::string& path, const char* size = "8") {
  std::string settings;
  // The null beside Path marks the slot that the loop fills with the path argument.
  const char* const values[][2] = {
      {"Path", nullptr},        {"SHA1", "00112233445566778899AABBCCDDEEFF00112233"},
      {"MD5", "0123456789ABCDEF0123456789ABCDEF"}, {"Owner", "S-1-22-1-0"}, {"Group", "S-1-22-2-0"},
      {"Created", "2020-01-02T03:04:05"}, {"Modified", "2020-01-02T03:04:05"}, {"Size", size},
      {"Type", "MODIFIED"},     {"isArchive", "1"}, {"isHidden", "0"}, {"isReadOnly", "0"}, {"isSystem", "0"},
      {"userSHA1Hash", "FFEEDDCCBBAA99887766554433221100FFEEDDCC"}};
  for (const auto& value : values) settings += setting("General", value[0], value[1] ? value[1] : path);
  return policyObject("FileBaselineReset", settingObject("01", "General", settings));
}

// An enforcer over a tree on drive Q:, its store in a fresh install directory, its events
// in a fresh outbox, the local clock at noon.
class EnforceTest : public ::testing::Test {
 protected:
  // The registry must name the install directory before an enforcer is made, which is why the
  // constructor writes it and leaves m_enforcer empty.
  EnforceTest() {
    setWindows("");
    setLocalTime(kNoon);
    m_tree.write("watched.txt", "watched\n");
    m_tree.write("app.log", "log\n");
  }

  // Each call writes the whole registry file anew, so the windows of an earlier call are gone. An
  // empty argument leaves the auditPolicy section out, and then no window restricts the
  // enforcement.
  void setWindows(const std::string& windows) {
    std::string text = "[Software\\Wow6432Node\\Brannock\\Varolen\\Application Plugins\\TALLIS6000]\n" +
                       fimtest::installPathLine(m_install.path());
    // This section has to follow the install path line, which belongs to the key opened above it.
    if (!windows.empty()) text += "[WhiteOutBlackOut\\auditPolicy]\nWindows=" + windows + "\n";
    const std::string file = m_install.path() + "/registry.ini";
    fimtest::writeFile(file, text);
    std::string error;
    ASSERT_TRUE(m_environment.setRegistryFile(file, error)) << error;
  }
  // Local time is given for both of the clock's times, so no zone offset enters the expected
  // values.
  void setLocalTime(const boost::posix_time::ptime& local) { m_environment.setClock(local, local); }
  void writePolicy(const std::string& objects) { m_policy.write(policyDatabase(objects)); }
  // The usual policy: daily scans of all of Q: but its logs.
  std::string fileIntegrity() const {
    return policyObject("FileIntegrity", general("01", "1", "Days") + include("02", "Q:\\") + exclude("03", "Q:\\"));
  }

  // The enforcer is made at first use, after the registry names the install directory.
  fimtest::EnforcerProbe& enforcer() {
    if (!m_enforcer) m_enforcer.reset(new fimtest::EnforcerProbe());
    return *m_enforcer;
  }
  // The log is emptied first, so the log checks after a call see the lines of that enforcement
  // alone.
  bool enforce(bool force) {
    m_log.clear();
    return enforcer().Enforce(force);
  }
  // Reads through enforcer(), so after a reset it would show the fields of a new monitor, not
  // those of the last run.
  template <typename Field>
  const Field& field(Field FileIntegrityMonitor::*member) {
    return enforcer().monitorField(member);
  }

  // Looks for the file without opening it, so the check itself cannot create a store.
  bool storeExists() const { return std::filesystem::exists(m_install.path() + "/fim.db"); }
  std::string storedValue(const std::string& sql) const {
    return fimtest::RawConnection(m_install.path() + "/fim.db").value(sql);
  }
  // Gives "<0 rows>" as long as no run has stored its time.
  std::string lastCheckTime() const { return storedValue("SELECT Value FROM Settings WHERE Setting='LastCheckTime'"); }
  // How often the newest event carries this record.
  long newestCount(const std::wstring& record) const {
    const std::vector<std::wstring> records = newestRecords();
    return std::count(records.begin(), records.end(), record);
  }
  std::vector<std::string> events() const { return fimtest::eventFiles(m_outbox.path()); }
  // The paths of every file record of the newest event's document, as "element path".
  std::vector<std::wstring> newestRecords() const {
    const std::vector<std::string> names = events();
    if (names.empty()) return {};
    // File names sort in sending order, so the last name is the newest event.
    const fimtest::OutboxEvent event = fimtest::readEvent(m_outbox.path() + "/" + names.back());
    const fimtest::ParsedDocument document(fimtest::decodePayload(event.strings.at(0)));
    std::vector<std::wstring> records;
    for (const auto* record : fimtest::childElements(document.root())) {
      const auto fields = fimtest::fieldsOf(record);
      records.push_back(fimtest::nameOf(record) + (fields.empty() ? L"" : L" " + fields.front().second));
    }
    return records;
  }
  // Keeps the lines logged under the enforcer's own category, so that lines of the monitor or the
  // store do not disturb an exact comparison.
  std::vector<std::wstring> enforcerLines() const {
    std::vector<std::wstring> texts;
    for (const auto& line : m_log.lines()) {
      if (line.category == AgentCommon::Logger::LOGCAT_ENFORCER) texts.push_back(line.text);
    }
    return texts;
  }
  // Compares the whole text, at whatever level or category it was logged.
  bool logged(const std::wstring& text) const {
    const std::vector<std::wstring> texts = m_log.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // Members are destroyed in reverse order, so the directories, registry and clock declared from
  // here on outlive the enforcer, which goes first.
  fimtest::TempDir m_install;
  fimtest::TestEnvironment m_environment;  // the registry and the clock, which tests change
  fimtest::MappedDirectory m_tree;
  fimtest::ScopedOutbox m_outbox;
  fimtest::ScopedPolicyDirectory m_policy;
  // The limit is static in FileIntegrityMonitor, so a new enforcer does not bring it back to a
  // default. 2097152 bytes are 2 MiB, the value the bad number cases expect to find unchanged.
  fimtest::ScopedMaxFileSize m_limit{2097152};
  fimtest::ScopedLogCapture m_log;
  std::unique_ptr<fimtest::EnforcerProbe> m_enforcer;
};

TEST_F(EnforceTest, ForcedEnforcementScansTheTreeAndSendsItsDocument) {
  writePolicy(fileIntegrity());
  EXPECT_TRUE(enforce(true));
  ASSERT_EQ(events().size(), 1u);
  const std::vector<std::wstring> records = newestRecords();
  EXPECT_NE(std::find(records.begin(), records.end(), L"baselineFile Q:\\watched.txt"), records.end())
      << ::testing::PrintToString(records);
  for (const std::wstring& record : records) EXPECT_EQ(record.find(L"app.log"), std::wstring::npos) << record;
  // Both reset categories are announced even though this policy has no reset objects.
  EXPECT_EQ(enforcerLines(), (std::vector<std::wstring>{L"Fim Enforcer entrance", L"Processing FileIntegrity Category",
                                                        L"Processing FileBaselineReset Category",
                                                        L"Processing SystemBaselineReset Category"}));
}

// Noon lies in neither window. Staying idle counts as success, so the result is true, unlike the
// cases where the policy cannot be used.
TEST_F(EnforceTest, UnforcedOutsideTheWindowSaysSoAndTouchesNothing) {
  writePolicy(fileIntegrity());
  setWindows("01:00-05:00,22:30-23:00");
  EXPECT_TRUE(enforce(false));
  // The total is checked first, so that the two debug lines and the one info line below are known
  // to be the whole log.
  ASSERT_EQ(m_log.lines().size(), 3u);
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_DEBUG),
            (std::vector<std::wstring>{L"Fim Enforcer entrance", L"We are not in a whiteout period.  Exit."}));
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_INFO),
            (std::vector<std::wstring>{L"Outside every schedule window of auditPolicy; nothing was enforced"}));
  for (const auto& line : m_log.lines()) EXPECT_EQ(line.category, AgentCommon::Logger::LOGCAT_ENFORCER);
  EXPECT_FALSE(storeExists());
  EXPECT_TRUE(events().empty());
  // Empty includes show that the window is checked before the policy's rules reach the monitor.
  EXPECT_TRUE(field(&ExposedMonitor::m_includes).empty());
}

TEST_F(EnforceTest, UnforcedInsideTheWindowRuns) {
  writePolicy(fileIntegrity());
  // The window runs past midnight: its end is earlier than its start, and 12:00 falls inside
  // because it is before 12:30.
  setWindows("22:00-12:30");
  EXPECT_TRUE(enforce(false));
  EXPECT_TRUE(logged(L"Processing FileIntegrity Category"));
  EXPECT_EQ(events().size(), 1u);
}

// Force gets an enforcement past the schedule windows but does not make a scan due. The first call
// scans at 12:00; the second, at 13:00, passes the window again and then stops because the daily
// scan has been done.
TEST_F(EnforceTest, ForcedEnforcementOutsideTheWindowRunsButItsRunIsNotForced) {
  writePolicy(fileIntegrity());
  setWindows("01:00-05:00");
  EXPECT_TRUE(enforce(true));
  EXPECT_EQ(field(&ExposedMonitor::m_includes).size(), 1u);
  // With a new enforcer, the knowledge that today's scan is done has to come from fim.db.
  m_enforcer.reset();
  setLocalTime(kNoon + boost::posix_time::hours(1));
  EXPECT_TRUE(enforce(true));
  EXPECT_TRUE(logged(L"No FIM scan required at this time, exiting")) << ::testing::PrintToString(m_log.texts());
}

// A General object read as such would raise on its Frequency.
TEST_F(EnforceTest, KindsMatchOnlyExactly) {
  writePolicy(policyObject("FileIntegrity", settingObject("01", "general", setting("General", "Frequency", "x")) +
                                                settingObject("02", "include", setting("Include", "Path", "Q:\\")) +
                                                settingObject("03", "Includes", setting("Include", "Path", "Q:\\")) +
                                                settingObject("04", "Exclude ", setting("Exclude", "Path", "Q:\\"))));
  EXPECT_TRUE(enforce(true));
  EXPECT_TRUE(field(&ExposedMonitor::m_includes).empty());
  EXPECT_TRUE(field(&ExposedMonitor::m_excludes).empty());
  EXPECT_TRUE(logged(L"No FIM scan required at this time, exiting")) << "no rule: nothing to scan";
}

// An empty FileIntegrity object ends the enforcement before the reset objects are read. Both
// resets are in the policy so that reading on would show in the monitor's fields.
TEST_F(EnforceTest, FileIntegrityWithoutSettingObjectsGivesFalseAndTouchesNothing) {
  writePolicy(policyObject("FileIntegrity", "") + systemReset("{GUID}") + fileReset("Q:\\watched.txt"));
  EXPECT_FALSE(enforce(true));
  EXPECT_EQ(m_log.texts(), std::vector<std::wstring>{L"Fim Enforcer entrance"});
  EXPECT_EQ(field(&ExposedMonitor::m_baselineGuid), L"");
  EXPECT_TRUE(field(&ExposedMonitor::m_fileResets).empty());
  EXPECT_FALSE(storeExists());
  EXPECT_TRUE(events().empty());
}

// A missing object ends the same way as an empty one: false, with the entrance line as the whole
// log.
TEST_F(EnforceTest, MissingFileIntegrityObjectGivesFalseWithoutALine) {
  writePolicy(systemReset("{GUID}"));
  EXPECT_FALSE(enforce(true));
  EXPECT_EQ(m_log.texts(), std::vector<std::wstring>{L"Fim Enforcer entrance"});
  EXPECT_FALSE(storeExists());
}

// No policy is written here, so fim.xml does not exist. The first error gives the cause with the
// path, the second is the enforcer's own conclusion.
TEST_F(EnforceTest, UnreadablePolicyGivesFalseWithItsReason) {
  EXPECT_FALSE(enforce(true));
  ASSERT_EQ(m_log.texts(CLog::LOGTYPE_ERROR).size(), 2u);
  EXPECT_NE(m_log.texts(CLog::LOGTYPE_ERROR)[0].find(L"/fim.xml: cannot open"), std::wstring::npos);
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_ERROR)[1], L"Unable to open policy database.");
  EXPECT_EQ(m_log.lines().back().category, AgentCommon::Logger::LOGCAT_ENFORCER);
  EXPECT_FALSE(storeExists());
}

// Object 02 stands first in the text but is applied last, so its 2 months replace the 5 weeks.
// What 02 leaves out differs by setting: the notification flag ends up false although 01 says
// enabled, while the limit from 01 stays at 3 MiB, or 3145728 bytes.
TEST_F(EnforceTest, TwoGeneralObjectsApplyInKeyOrder) {
  writePolicy(policyObject("FileIntegrity",
                           general("02", "2", "Months") +
                               general("01", "5", "Weeks",
                                       setting("General", "MaxFileSize", "3") +
                                           setting("General", "ScanCompleteNotification", "enabled")) +
                               include("03", "Q:\\")));
  EXPECT_TRUE(enforce(true));
  EXPECT_EQ(field(&ExposedMonitor::m_frequency).m_unit, FileIntegrity::FREQUENCY_MONTHS);
  EXPECT_EQ(field(&ExposedMonitor::m_frequency).m_value, 2);
  EXPECT_FALSE(field(&ExposedMonitor::m_sendScanCompleteEvent));
  EXPECT_EQ(FileIntegrityMonitor::maxFileSize(), 3u << 20) << "the second object has no MaxFileSize";
}

// Rules and file resets are added to what the monitor already holds, so one of each becomes two
// after the second call. The system reset holds a single GUID, and the later one replaces it.
TEST_F(EnforceTest, RepeatedEnforcementAppendsRulesAndResetsAgain) {
  writePolicy(fileIntegrity() + fileReset("Q:\\watched.txt") + systemReset("{GUID-1}"));
  EXPECT_TRUE(enforce(true));
  writePolicy(fileIntegrity() + fileReset("Q:\\watched.txt") + systemReset("{GUID-2}"));
  EXPECT_TRUE(enforce(true));
  EXPECT_EQ(field(&ExposedMonitor::m_includes).size(), 2u);
  EXPECT_EQ(field(&ExposedMonitor::m_excludes).size(), 2u);
  EXPECT_EQ(field(&ExposedMonitor::m_fileResets).size(), 2u);
  EXPECT_EQ(field(&ExposedMonitor::m_baselineGuid), L"{GUID-2}");
}

// The blank in "1 " is enough to make the conversion throw. Objects go in key order: the include
// 01 is already in the monitor, 02 throws, and the exclude 03 and the system reset are not
// reached.
TEST_F(EnforceTest, NumberThatDoesNotConvertLeavesBeforeAnyRun) {
  writePolicy(policyObject("FileIntegrity", include("01", "Q:\\") + general("02", "1 ", "Days") +
                                                exclude("03", "Q:\\")) +
              systemReset("{GUID}"));
  EXPECT_THROW(enforce(true), boost::bad_lexical_cast);
  EXPECT_EQ(field(&ExposedMonitor::m_includes).size(), 1u) << "what was read before stays";
  EXPECT_TRUE(field(&ExposedMonitor::m_excludes).empty());
  EXPECT_EQ(field(&ExposedMonitor::m_baselineGuid), L"");
  EXPECT_FALSE(logged(L"Processing FileBaselineReset Category"));
  EXPECT_FALSE(storeExists());
  EXPECT_TRUE(events().empty());
}

// One setting object of an unknown kind is enough to get past the check for an empty FileIntegrity
// object, and the reset objects are then read as usual.
TEST_F(EnforceTest, ResetObjectsAreReadAlsoWithoutRules) {
  writePolicy(policyObject("FileIntegrity", settingObject("01", "Other", "")) + systemReset("{GUID}"));
  EXPECT_TRUE(enforce(true));
  EXPECT_EQ(field(&ExposedMonitor::m_baselineGuid), L"{GUID}");
  EXPECT_EQ(enforcerLines(), (std::vector<std::wstring>{L"Fim Enforcer entrance", L"Processing FileIntegrity Category",
                                                        L"Processing FileBaselineReset Category",
                                                        L"Processing SystemBaselineReset Category"}));
}

// What a declared entity or DTD names reaches no setting, row, event or log line.
TEST_F(EnforceTest, ExternalEntityReachesNothing) {
  const fimtest::TempDir outside;
  fimtest::writeFile(outside.path() + "/secret", "SECRET-CONTENT");
  fimtest::writeFile(outside.path() + "/policy.dtd", "<!ENTITY leak \"SECRET-FROM-DTD\">");
  // The reference stands where the GUID goes, so whatever it expanded to would turn up in
  // m_baselineGuid.
  const std::string body = fileIntegrity() + systemReset("&leak;");
  // The first declaration names a file as the entity itself; the second names an outside DTD that
  // defines the entity. Either one makes the enforcement fail before any rule is taken over. Both
  // passes share one enforcer, so its fields must still be empty after the second.
  for (const std::string& declaration :
       {"<!DOCTYPE policyDatabase [<!ENTITY leak SYSTEM \"file://" + outside.path() + "/secret\">]>",
        "<!DOCTYPE policyDatabase SYSTEM \"file://" + outside.path() + "/policy.dtd\">"}) {
    m_policy.write("<?xml version=\"1.0\"?>\n" + declaration + "\n<policyDatabase>\n" + body + "</policyDatabase>\n");
    EXPECT_FALSE(enforce(true));
    for (const std::wstring& text : m_log.texts()) EXPECT_EQ(text.find(L"SECRET"), std::wstring::npos) << text;
    EXPECT_EQ(field(&ExposedMonitor::m_baselineGuid), L"");
    EXPECT_TRUE(field(&ExposedMonitor::m_includes).empty());
    EXPECT_FALSE(storeExists());
    EXPECT_TRUE(events().empty());
  }
}

}  // namespace

namespace {

// A full disk: the enforcement fails, and the next one scans although the first came this day.
TEST_F(EnforceTest, AnEventThatCannotBeWrittenFailsTheEnforcementAndTheNextRunDelivers) {
  writePolicy(fileIntegrity());
  {
    // The failing disk lasts until the end of this block; the enforcement after it writes its
    // event normally.
    fimtest::TestEnvironment fullDisk;
    fullDisk.failOutboxWrites(ENOSPC);
    EXPECT_FALSE(enforce(true));
  }
  // The reason of the last failed send can still be read after the enforcement has returned; a
  // later successful send clears it.
  EXPECT_NE(AgentCommon::lastEventFailure().find("': No space left on device"), std::string::npos)
      << AgentCommon::lastEventFailure();
  EXPECT_TRUE(events().empty());
  // The check time is not stored when the event fails. Were it stored, the run at 13:00 would find
  // the daily scan done and the records would not go out.
  EXPECT_EQ(lastCheckTime(), "<0 rows>");

  m_enforcer.reset();  // a new process
  setLocalTime(kNoon + boost::posix_time::hours(1));
  EXPECT_TRUE(enforce(true));
  EXPECT_TRUE(AgentCommon::lastEventFailure().empty());
  EXPECT_EQ(newestCount(L"baselineFile Q:\\watched.txt"), 1);
  EXPECT_EQ(newestCount(L"baseline N/A"), 1) << "the failed run's reset record";
  EXPECT_EQ(lastCheckTime(), "2024-03-05T13:00:00");
}

// Killed between storing the new rules and writing its event, a first run leaves its reset
// record due in fim.db; the next enforcement sends it, once.
TEST_F(EnforceTest, TheResetRecordOfARunKilledBeforeItsEventGoesWithTheNextEvent) {
  // The kill comes at the moment the event file would be written. SIGKILL cannot be caught, so no
  // destructor or error path in the child gets to tidy the store.
  struct DyingOutbox : fimtest::TestEnvironment {
    int writeOutboxFile(int, const std::string&) override {
      ::raise(SIGKILL);
      ::_exit(1);
    }
  };
  writePolicy(fileIntegrity());
  const pid_t child = ::fork();
  // The child shares the parent's directories on disk. It must leave through _exit, or the
  // fixture's destructors and the rest of the test run would be carried out twice.
  if (child == 0) {
    new DyingOutbox();  // the child dies with it installed
    // The child creates its own enforcer; m_enforcer in the parent stays empty, so the later call
    // there starts like a new process.
    enforcer().Enforce(true);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An exit status of 0 would mean that the run ended without trying to write an event, and the
  // checks below would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(storedValue("SELECT count(*) FROM IncludeExclude"), "2") << "the rules were stored";
  // The pending mark is stored before the event goes out, so a later process can tell that the
  // reset record is still owed.
  EXPECT_EQ(storedValue("SELECT Value FROM Settings WHERE Setting='BaselineResetPending'"), "1");

  setLocalTime(kNoon + boost::posix_time::hours(1));
  EXPECT_TRUE(enforce(true));
  EXPECT_EQ(newestCount(L"baseline N/A"), 1);
  EXPECT_EQ(newestCount(L"baselineFile Q:\\watched.txt"), 1);
  // Delivering the event removes the mark, so the record is not sent a second time.
  EXPECT_EQ(storedValue("SELECT count(*) FROM Settings WHERE Setting='BaselineResetPending'"), "0");

  m_enforcer.reset();
  // This is 14:00 on the next day, 25 hours after the last completed run, so the scan is due.
  setLocalTime(kNoon + boost::posix_time::hours(26));
  // The new file gives this run something to send. Without a new event, newestCount would read the
  // previous one and find its reset record again.
  m_tree.write("new.txt", "new\n");
  EXPECT_TRUE(enforce(true));
  EXPECT_EQ(newestCount(L"baseline N/A"), 0) << "sent once, and no rule changed since";
}

// An agent keeps the module loaded: after a failed send, the next event carries each record once.
TEST_F(EnforceTest, AfterAFailedSendTheSameEnforcerSendsEachBaselineRecordOnce) {
  m_tree.write("other.txt", "other\n");
  writePolicy(fileIntegrity());
  {
    fimtest::TestEnvironment fullDisk;
    fullDisk.failOutboxWrites(ENOSPC);
    EXPECT_FALSE(enforce(true));
  }
  setLocalTime(kNoon + boost::posix_time::hours(1));
  EXPECT_TRUE(enforce(true));
  EXPECT_EQ(newestCount(L"baselineFile Q:\\watched.txt"), 1);
  EXPECT_EQ(newestCount(L"baselineFile Q:\\other.txt"), 1);
  // The two rows are watched.txt and other.txt; app.log is excluded and has no baseline.
  EXPECT_EQ(storedValue("SELECT count(*) FROM Baseline WHERE BaselineSent = 1"), "2");
}

}  // namespace

namespace {

TEST_F(EnforceTest, WhileAnotherEnforcementHoldsTheInstallDirectoryItWaitsThenGivesUpChangingNothing) {
  writePolicy(fileIntegrity());
  // This run, made before the lock is held, creates the store and the event that the later checks
  // compare against.
  EXPECT_TRUE(enforce(true));
  const std::string file = m_install.path() + "/fim.db";
  const std::string before = fimtest::readFile(file);
  std::uint64_t waited = 0;
  // Sleeps are added up instead of slept, so the test can check the length of the wait without
  // taking that long.
  m_environment.setSleep([&waited](std::uint32_t milliseconds) { waited += milliseconds; });
  m_environment.setLockWait(3);
  // Taken after the first enforcement, which would otherwise have had to wait for it too.
  fimtest::HeldInstallDirectory other(m_install.path());

  m_enforcer.reset();
  // A due scan and a changed file make sure that a run which ignored the lock would alter fim.db
  // and send a second event.
  setLocalTime(kNoon + boost::posix_time::hours(24));  // due
  m_tree.write("watched.txt", "changed\n");
  EXPECT_FALSE(enforce(true));
  const std::wstring wideFile = base::fromHostBytes(file);
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_ERROR),
            std::vector<std::wstring>{L"Failed to open database: " + wideFile +
                                      L".  Another enforcement holds its lock file " + wideFile +
                                      L".lock; gave up after waiting 3 seconds, nothing was changed"});
  // The sleeps must add up to the 3 seconds set above, however long each one is.
  EXPECT_EQ(waited, 3000u);
  EXPECT_EQ(fimtest::readFile(file), before);
  EXPECT_EQ(events().size(), 1u);
}

// Two enforcements started together on a new fim.db: the second waits and finds the first's work.
TEST_F(EnforceTest, AnEnforcementThatWaitedGoesOnOnceTheOtherEnds) {
  writePolicy(fileIntegrity());
  fimtest::HeldInstallDirectory other(m_install.path());
  // The other holder lets go during the fifth sleep. Ending at exactly 0 shows that the
  // enforcement slept five times and then went on at once; one more sleep would give -1.
  int waitsLeft = 5;
  m_environment.setSleep([&](std::uint32_t) {
    if (--waitsLeft == 0) other.release();
  });
  EXPECT_TRUE(enforce(true));
  EXPECT_EQ(waitsLeft, 0);
  EXPECT_EQ(events().size(), 1u);
  // The policy has one include and one exclude, hence 2.
  EXPECT_EQ(storedValue("SELECT count(*) FROM IncludeExclude"), "2") << "each rule once";
}

}  // namespace

namespace {

// Each number that ends the enforcement is named first, with its object, setting and text.
TEST_F(EnforceTest, ABadNumberIsNamedInOneLineBeforeItEndsTheEnforcement) {
  // Text that is no number, such as 2x, gets a different line from a number out of range, such as
  // -1. The limit is given in MiB and kept in bytes: 17592186044416 is 2^44, and times 2^20 that
  // is 2^64, one more than 64 bits hold.
  const struct {
    std::string objects;
    std::wstring line;
  } cases[] = {
      {policyObject("FileIntegrity", general("01", "abc", "Days")),
       L"Policy object 'FileIntegrity': setting 'Frequency' is not a number: 'abc'"},
      {policyObject("FileIntegrity", general("01", "1", "Days", setting("General", "MaxFileSize", "2x"))),
       L"Policy object 'FileIntegrity': setting 'MaxFileSize' is not a number: '2x'"},
      {policyObject("FileIntegrity", general("01", "1", "Days", setting("General", "MaxFileSize", "17592186044416"))),
       L"Policy object 'FileIntegrity': setting 'MaxFileSize' is not a number of MiB from 0 to 17592186044415: "
       L"'17592186044416'"},
      {policyObject("FileIntegrity", general("01", "1", "Days", setting("General", "MaxFileSize", "-1"))),
       L"Policy object 'FileIntegrity': setting 'MaxFileSize' is not a number of MiB from 0 to 17592186044415: '-1'"},
      {fileIntegrity() + fileReset("Q:\\watched.txt", "12x"),
       L"Policy object 'FileBaselineReset': setting 'Size' is not a number: '12x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(boost::to_utf8(c.line));
    // Each case starts with a fresh enforcer, so nothing read by the case before it remains.
    m_enforcer.reset();
    writePolicy(c.objects);
    EXPECT_THROW(enforce(true), boost::bad_lexical_cast);
    EXPECT_EQ(m_log.texts(CLog::LOGTYPE_ERROR), std::vector<std::wstring>{c.line});
    EXPECT_EQ(m_log.lines().back().category, AgentCommon::Logger::LOGCAT_ENFORCER);
    // A rejected number leaves the limit at the fixture's 2 MiB.
    EXPECT_EQ(FileIntegrityMonitor::maxFileSize(), 2097152u);
    EXPECT_FALSE(storeExists());
  }
  writePolicy(policyObject("FileIntegrity", general("01", "1", "Days", setting("General", "MaxFileSize", "17592186044415"))));
  m_enforcer.reset();
  EXPECT_TRUE(enforce(true));
  // Shifting 2^44 - 1 left by 20 gives 18446744073708503040, which still fits in 64 bits.
  EXPECT_EQ(FileIntegrityMonitor::maxFileSize(), 17592186044415ull << 20) << "the largest that fits";
}

}  // namespace
