// fimhost runs as a child process: the layer reads its host settings once per process.
#include "ModuleVersion.h"
#include "PolicySupport.h"
#include "ProcessSupport.h"
#include "ResultSupport.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace {

using fimtest::policyDatabase;
using fimtest::policyObject;
using fimtest::ProgramRun;
using fimtest::setting;
using fimtest::settingObject;

// The frequency goes in unchecked, which lets a test pass text that is not a number. With "1" and
// the unit Days, a second scan right after the first is not yet due. The one include covers all of
// D:\.
std::string policyText(const std::string& frequency) {
  return policyDatabase(policyObject(
      "FileIntegrity",
      settingObject("01", "General", setting("General", "Frequency", frequency) +
                                         setting("General", "FrequencyUnit", "Days")) +
          settingObject("02", "Include", setting("Include", "Path", "D:\\") + setting("Include", "Filename", "*") +
                                             setting("Include", "Recurse", "True"))));
}

// A final newline adds no empty element: "a\n" gives one line and "" gives none, so the size is
// the number of lines printed.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Each test gets its own working directory and policy, so no baseline or event carries over from
// one test to the next.
class FimHostTest : public ::testing::Test {
 protected:
  FimHostTest() {
    // Only the tree and the policy are prepared. The outbox stays absent, so a test can let the
    // program create it, fill it beforehand or put something else in its place.
    std::filesystem::create_directory(tree());
    fimtest::writeFile(tree() + "/watched.txt", "watched\n");
    m_policy.write(policyText("1"));
  }

  // The settings are environment variables for the child, and the child runs in the work
  // directory, where its fim.db then appears.
  ProgramRun fimhost(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& settings = {}) {
    return fimtest::runProgram(FIMHOST_PROGRAM, arguments, settings, m_work.path());
  }
  // The options of a complete setup: the tree as D:, the policy, an outbox.
  std::vector<std::string> setupOptions() const {
    // The order matters: one test replaces the policy directory by its index, 3.
    return {"--drives", "D:=" + tree(), "--policy-dir", m_policy.path(), "--outbox", outbox()};
  }
  std::string tree() const { return m_work.path() + "/tree"; }
  std::string outbox() const { return m_work.path() + "/outbox"; }
  // Used mostly as a negative sign: while fim.db is absent, the enforcement has not got as far as
  // creating its baseline.
  bool baselineExists() const { return std::filesystem::exists(m_work.path() + "/fim.db"); }

  fimtest::TempDir m_work;  // the working directory, so also the install path of fim.db
  fimtest::ScopedPolicyDirectory m_policy;
};

TEST_F(FimHostTest, HelpNamesEveryOption) {
  const ProgramRun run = fimhost({"--help"});
  EXPECT_EQ(run.exitStatus, 0);
  // Each option is looked up with its value placeholder, so a changed placeholder fails as well as
  // a missing option.
  for (const char* option : {"--registry FILE", "--drives LIST", "--policy-dir DIR", "--outbox DIR",
                             "--log-level LEVEL", "--log-file FILE", "--lock-wait SECONDS", "--force", "--help",
                             "--version"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option << "\n" << run.out;
  }
  EXPECT_EQ(run.err, "");
}

TEST_F(FimHostTest, VersionIsTheModuleVersion) {
  const ProgramRun run = fimhost({"--version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, std::string("fimhost ") + FileIntegrity::kModuleVersion + "\n");
}

TEST_F(FimHostTest, BadOptionOrValueIsAUsageErrorAndNothingRuns) {
  // Beyond unknown names, the list covers an abbreviated option (--reg), a flag given twice or
  // with a value, a missing and an empty value, one drive in two letter cases, and a wait that is
  // not a number or is too large.
  const std::vector<std::vector<std::string>> commands = {
      {"--bogus"},           {"--log-level", "loud"}, {"--drives", "C=/srv"}, {"--drives", "C:=/a;c:=/b"},
      {"extra"},             {"--registry"},          {"--reg", "x"},         {"--outbox", ""},
      {"--force", "--force"}, {"--force=yes"},          {"--lock-wait", "soon"}, {"--lock-wait", "86401"},
  };
  for (const auto& command : commands) {
    // Adds the command to each failure message; otherwise the loop would not show which one
    // failed.
    SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
    const ProgramRun run = fimhost(command);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    // rfind with position 0 can only match at the very start, so this demands the prefix and not
    // merely the text somewhere.
    EXPECT_EQ(run.err.rfind("fimhost: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("Try 'fimhost --help'."), std::string::npos) << run.err;
  }
  // One check after the loop is enough, since all commands share the same working directory.
  EXPECT_FALSE(baselineExists());
}

TEST_F(FimHostTest, WithoutAPolicyFileItExitsOne) {
  // The work directory exists but holds no policy. That ends with 1, while a wrong command line
  // ends with 2.
  const ProgramRun run = fimhost({"--policy-dir", m_work.path()});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("ENFORCER ERROR: Unable to open policy database."), std::string::npos) << run.err;
}

TEST_F(FimHostTest, WithoutFileIntegritySettingObjectsItExitsOne) {
  // The policy can be read and has its object, but the object holds no settings; this too counts
  // as a failure and not as an empty success.
  m_policy.write(policyDatabase(policyObject("FileIntegrity", "")));
  EXPECT_EQ(fimhost(setupOptions()).exitStatus, 1);
  EXPECT_FALSE(baselineExists());
}

TEST_F(FimHostTest, AnExceptionExitsTwoWithItsText) {
  // The text is well-formed policy and fails only when the setting is converted to a number, so
  // the error comes from inside the enforcement.
  m_policy.write(policyText("daily"));
  std::vector<std::string> options = setupOptions();
  options.insert(options.end(), {"--force", "--log-file", m_work.path() + "/fimhost.log"});
  const ProgramRun run = fimhost(options);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("fimhost: bad lexical cast"), std::string::npos) << run.err;
  // The log file names the setting, then the exception's text.
  const std::string log = fimtest::readFile(m_work.path() + "/fimhost.log");
  const size_t named = log.find("ENFORCER ERROR: Policy object 'FileIntegrity': setting 'Frequency' is not a number: 'daily'\n");
  const size_t ended = log.find("ENFORCER ERROR: The enforcement ended with an exception: bad lexical cast");
  // These two checks must stay before the order check: npos is the largest size_t, so a missing
  // second message would let the comparison below pass.
  EXPECT_NE(named, std::string::npos) << log;
  EXPECT_NE(ended, std::string::npos) << log;
  EXPECT_LT(named, ended);
  EXPECT_FALSE(baselineExists()) << "the enforcement ended before any run";
  EXPECT_TRUE(fimtest::eventFiles(outbox()).empty()) << "the outbox was only checked";
}

TEST_F(FimHostTest, MalformedHostSettingStopsItBeforeTheEnforcement) {
  // Leaves out --drives on purpose: an option wins over the environment, so the usual options
  // would hide the malformed FIM_DRIVES.
  const ProgramRun run = fimhost({"--policy-dir", m_policy.path()}, {{"FIM_DRIVES", "D=/srv"}});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("fim: FIM_DRIVES: malformed entry 'D=/srv'"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("fimhost: nothing was enforced"), std::string::npos) << run.err;
  EXPECT_FALSE(baselineExists());
}

TEST_F(FimHostTest, SuccessPrintsTheEventFilesItWrote) {
  std::vector<std::string> options = setupOptions();
  options.push_back("--force");
  const ProgramRun run = fimhost(options);
  // ASSERT, because the lines below read the first printed path and open that file.
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> printed = lines(run.out);
  ASSERT_EQ(printed.size(), 1u) << run.out;
  // Standard output carries full paths of event files and nothing else, so a caller can take each
  // line as a file name.
  EXPECT_EQ(printed[0], outbox() + "/" + fimtest::eventFiles(outbox()).at(0));
  // The outbox check before the enforcement took no event's number.
  EXPECT_NE(printed[0].find("-0000000001.event"), std::string::npos) << printed[0];
  const fimtest::OutboxEvent event = fimtest::readEvent(printed[0]);
  EXPECT_NE(fimtest::decodePayload(event.strings.at(0)).find(L"D:\\watched.txt"), std::wstring::npos);
  EXPECT_TRUE(baselineExists());

  // The same options again, --force included: forcing passes over the schedule window but not the
  // scan frequency, and one day has not gone by since the first run.
  const ProgramRun again = fimhost(options);
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.out, "") << "no scan is due, and nothing else was written";
  EXPECT_NE(again.err.find(" FIM INFO: No FIM scan required at this time, exiting\n"), std::string::npos) << again.err;
}

TEST_F(FimHostTest, OutsideTheScheduleWindowItSaysSoAndOnlyForceRuns) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char windows[32];
  // The window opens two hours after the current hour and closes one hour later, so even at 10:59
  // it is over an hour away. The modulo wraps past midnight: at 23:30 it gives 01:00-02:00.
  std::snprintf(windows, sizeof windows, "%02d:00-%02d:00", (local.tm_hour + 2) % 24, (local.tm_hour + 3) % 24);
  fimtest::writeFile(m_work.path() + "/registry.ini", std::string("[WhiteOutBlackOut\\auditPolicy]\nWindows=") + windows + "\n");
  std::vector<std::string> options = setupOptions();
  options.insert(options.end(), {"--registry", m_work.path() + "/registry.ini"});
  const ProgramRun unforced = fimhost(options);
  EXPECT_EQ(unforced.exitStatus, 0) << unforced.err;
  EXPECT_EQ(unforced.out, "");
  const std::vector<std::string> said = lines(unforced.err);
  // At the default level the message is the only line, so a run that does nothing still says why.
  ASSERT_EQ(said.size(), 1u) << unforced.err;
  EXPECT_NE(said[0].find(" ENFORCER INFO: Outside every schedule window of auditPolicy; nothing was enforced"),
            std::string::npos)
      << said[0];
  // The options add up from run to run: this one adds debug, the last one adds --force.
  options.insert(options.end(), {"--log-level", "debug"});
  const ProgramRun unforcedInDetail = fimhost(options);
  EXPECT_NE(unforcedInDetail.err.find("We are not in a whiteout period.  Exit."), std::string::npos)
      << unforcedInDetail.err;
  // Checked after both unforced runs and before the forced one, which does create the baseline.
  EXPECT_FALSE(baselineExists());
  options.push_back("--force");
  const ProgramRun forced = fimhost(options);
  EXPECT_EQ(forced.exitStatus, 0) << forced.err;
  EXPECT_EQ(lines(forced.out).size(), 1u) << forced.out;
}

TEST_F(FimHostTest, OptionsWinOverTheEnvironment) {
  const std::string elsewhere = m_work.path() + "/elsewhere";
  // Each value here would stop the run, or leave traces below elsewhere, if it were used. Nothing
  // creates that directory beforehand, so its absence at the end shows that no path in it was
  // written.
  const std::map<std::string, std::string> environment = {
      {"FIM_REGISTRY", "/nonexistent/registry.ini"}, {"FIM_DRIVES", "malformed"},
      {"FIM_POLICY_DIR", elsewhere},                {"FIM_OUTBOX", elsewhere + "/outbox"},
      {"FIM_LOG_LEVEL", "loud"},                    {"FIM_LOG_FILE", elsewhere + "/no/such/dir/log"}};
  fimtest::writeFile(m_work.path() + "/registry.ini", "[WhiteOutBlackOut\\auditPolicy]\n");
  std::vector<std::string> options = setupOptions();
  options.insert(options.end(), {"--registry", m_work.path() + "/registry.ini", "--log-level", "debug",
                                 "--log-file", m_work.path() + "/fimhost.log", "--force"});
  const ProgramRun run = fimhost(options, environment);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // Covers two things: the log lines went to the file, and a malformed variable is not even
  // reported when an option replaces it.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(lines(run.out).size(), 1u) << run.out;
  EXPECT_EQ(fimtest::eventFiles(outbox()).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_NE(fimtest::readFile(m_work.path() + "/fimhost.log").find("ENFORCER DEBUG: Fim Enforcer entrance"),
            std::string::npos);
}

TEST_F(FimHostTest, TheEnvironmentServesWhereNoOptionIsGiven) {
  // --force is the only option, so drives, policy and outbox must all come from the variables,
  // which take the same syntax as the options.
  const ProgramRun run = fimhost({"--force"}, {{"FIM_DRIVES", "D:=" + tree()},
                                               {"FIM_POLICY_DIR", m_policy.path()},
                                               {"FIM_OUTBOX", outbox()}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(lines(run.out).size(), 1u) << run.out;
  EXPECT_EQ(fimtest::eventFiles(outbox()).size(), 1u);
}

}  // namespace

namespace {

// Nothing is enforced when no event could leave: the records would wait a whole period.
TEST_F(FimHostTest, AnOutboxThatCannotTakeEventsStopsItBeforeTheEnforcement) {
  // A regular file takes the place of the outbox directory, so it can be neither created nor
  // entered.
  fimtest::writeFile(outbox(), "in the way");
  std::vector<std::string> options = setupOptions();
  options.push_back("--force");
  const ProgramRun run = fimhost(options);
  // A status of its own, apart from 1 for a failed enforcement and 2 for a wrong command line or
  // setting.
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_EQ(run.out, "");
  // The whole of standard error is compared, so any line logged by the enforcement itself would
  // fail the test.
  EXPECT_EQ(run.err, "fimhost: no event can be written to the outbox '" + outbox() +
                         "': cannot use the outbox directory '" + outbox() + "': Not a directory\n");
  EXPECT_FALSE(baselineExists());
  EXPECT_EQ(fimtest::readFile(outbox()), "in the way");
}

}  // namespace

namespace {

TEST_F(FimHostTest, AnotherEnforcementOnTheInstallDirectoryEndsItWithOneLineAndNothingChanged) {
  std::vector<std::string> options = setupOptions();
  // With a wait of 0 the program gives up at once, which keeps the test short and fixes the number
  // in the message below.
  options.insert(options.end(), {"--force", "--lock-wait", "0"});
  {
    // Holds the install directory until the block ends. The same options then succeed, which shows
    // that the refused run left nothing behind that blocks the next.
    fimtest::HeldInstallDirectory other(m_work.path());
    const ProgramRun run = fimhost(options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("FIM ERROR: Failed to open database: ./fim.db.  Another enforcement holds its lock file "),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("/fim.db.lock; gave up after waiting 0 seconds, nothing was changed\n"), std::string::npos)
        << run.err;
    EXPECT_FALSE(baselineExists());
    EXPECT_TRUE(fimtest::eventFiles(outbox()).empty());
  }
  EXPECT_EQ(fimhost(options).exitStatus, 0);
}

// A killed run left its temporary event file; the next run removes only such files, and only
// those of writers that are gone.
TEST_F(FimHostTest, TheNextRunRemovesTheTemporaryEventFilesOfKilledRuns) {
  // Gives the id of a process that has ended. waitpid is needed because an unreaped child still
  // occupies its id, and _exit keeps the child from running the test program's exit handlers.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  // The writer's process id is part of the name, padded to ten digits: 4711 becomes 0000004711.
  // This is what ties a leftover file to its writer.
  auto temporaryName = [](long writer) {
    char name[80];
    std::snprintf(name, sizeof name, ".20240305T100000.000000Z-%010ld-0000000001.event.tmp", writer);
    return std::string(name);
  };
  const std::string stale = temporaryName(gone);
  // Each kept name misses one condition: process 1 is still running, the second lacks the leading
  // dot, the third has no event name, and the last has a character after .tmp.
  const std::vector<std::string> kept = {temporaryName(1), stale.substr(1), ".notes.tmp", stale + "~"};
  std::filesystem::create_directory(outbox());
  std::filesystem::permissions(outbox(), std::filesystem::perms::owner_all);
  for (const std::string& name : kept) fimtest::writeFile(outbox() + "/" + name, "{");
  // Content cut off in the middle, as a writer stopped halfway would leave it.
  fimtest::writeFile(outbox() + "/" + stale, "{\"format\":1,\"ki");

  std::vector<std::string> options = setupOptions();
  options.push_back("--force");
  const ProgramRun run = fimhost(options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> left = fimtest::eventFiles(outbox());
  EXPECT_EQ(std::count(left.begin(), left.end(), stale), 0);
  for (const std::string& name : kept) EXPECT_EQ(std::count(left.begin(), left.end(), name), 1) << name;
  // Four kept files and one new event make five, so neither a further removal nor a second event
  // goes unnoticed.
  EXPECT_EQ(left.size(), kept.size() + 1) << "and the run's own event";
}

}  // namespace

namespace {

TEST_F(FimHostTest, APipeAsThePolicyFileIsNotARegularFile) {
  const fimtest::TempDir policies;
  // Opening a pipe for reading normally blocks until a writer appears, and none does here. If the
  // file type were not checked without waiting, the run would hang instead of failing.
  ASSERT_EQ(::mkfifo((policies.path() + "/fim.xml").c_str(), 0600), 0);
  std::vector<std::string> options = setupOptions();
  // Index 3 is the value after --policy-dir in setupOptions.
  options[3] = policies.path();
  const ProgramRun run = fimhost(options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("ENFORCER ERROR: Policy database 'fim' cannot be read: " + policies.path() +
                         "/fim.xml: cannot open: it is not a regular file\n"),
            std::string::npos) << run.err;
}

TEST_F(FimHostTest, AnUnterminatedKeyLineOfTheRegistryIsSaidAsSuch) {
  fimtest::writeFile(m_work.path() + "/registry.ini", "; plug-in\n[Software\\Plugin\nVersion=1\n");
  std::vector<std::string> options = setupOptions();
  options.insert(options.end(), {"--registry", m_work.path() + "/registry.ini"});
  const ProgramRun run = fimhost(options);
  // Status 2, the same as for a malformed FIM_DRIVES: a host setting that cannot be read stops the
  // run.
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("fim: FIM_REGISTRY: " + m_work.path() +
                         "/registry.ini line 2: a [key] line without its closing ']'"),
            std::string::npos) << run.err;
}

}  // namespace
