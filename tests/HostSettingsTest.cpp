// The process's host settings are read once, so they are tested in a child process: the
// probe program reads them from the environment given and prints what it took.
#include "ProcessSupport.h"
#include "base/PosixEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Each call starts a new process, so no setting read for one test can reach another.
fimtest::ProgramRun runProbe(const std::map<std::string, std::string>& settings) {
  fimtest::TempDir work;
  return fimtest::runProgram(HOST_SETTINGS_PROBE, {}, settings, work.path());
}

}  // namespace

// Each bad value is reported and replaced on its own, so one mistake does not hide the next, and
// the probe still ends with status 0. Its log line appears on standard error because the named log
// file cannot be opened.
TEST(HostSettings, MalformedValuesAreReportedByNameWithoutACrash) {
  const fimtest::ProgramRun probe = runProbe({{"FIM_DRIVES", "C=/srv"},
                                              {"FIM_LOG_LEVEL", "loud"},
                                              {"FIM_REGISTRY", "/nonexistent/registry.ini"},
                                              {"FIM_LOG_FILE", "/nonexistent/dir/log"},
                                              {"FIM_OUTBOX", ""}});
  EXPECT_EQ(probe.exitStatus, 0) << probe.err;
  for (const char* expected : {"fim: FIM_DRIVES: malformed entry 'C=/srv'", "fim: FIM_LOG_LEVEL: unknown level 'loud'",
                               "fim: FIM_REGISTRY: cannot read the registry file '/nonexistent/registry.ini'",
                               "fim: FIM_LOG_FILE: cannot open '/nonexistent/dir/log'", "probe line"}) {
    EXPECT_NE(probe.err.find(expected), std::string::npos) << expected << "\n" << probe.err;
  }
  // The count covers the drive table, log level, registry file and log file, each of which has its
  // message above.
  EXPECT_EQ(probe.out, "drives mapped: 0\noutbox: events\nproblems: 4\n");
}

TEST(HostSettings, WellFormedValuesAreTaken) {
  const fimtest::ProgramRun probe =
      runProbe({{"FIM_DRIVES", "C:=/srv;D:=/mnt"}, {"FIM_LOG_LEVEL", "warning"}, {"FIM_OUTBOX", "/srv/outbox"}});
  EXPECT_EQ(probe.exitStatus, 0) << probe.err;
  EXPECT_EQ(probe.out, "drives mapped: 2\noutbox: /srv/outbox\nproblems: 0\n");
  // The probe's line must still get through with the threshold at warning.
  EXPECT_NE(probe.err.find("probe line"), std::string::npos) << probe.err;
}

// The values come from the struct's fields rather than the process's environment, so this runs in
// the test process and can build two environments side by side.
TEST(HostSettings, AProgramConfiguresThePosixEnvironmentFromItsOwnValues) {
  base::HostSettings settings;
  settings.drives = "C:=/srv;d:=/mnt/";
  settings.logLevel = "debug";
  settings.outbox = "/srv/outbox";
  settings.lockWait = "5";
  base::PosixEnvironment environment(settings);
  EXPECT_EQ(environment.lockWaitSeconds(), 5u);
  // The lower-case letter and the trailing slash are normalised here as well.
  EXPECT_EQ(environment.drives(), (base::DriveMap{{L'C', "/srv"}, {L'D', "/mnt"}}));
  EXPECT_EQ(environment.logThreshold(), base::LogLevel::DEBUG);
  EXPECT_EQ(environment.outboxDirectory(), "/srv/outbox");
  EXPECT_TRUE(environment.problems().empty());

  base::HostSettings malformed;
  malformed.drives = "C=/srv";
  malformed.logLevel = "loud";
  malformed.lockWait = "soon";
  base::PosixEnvironment fallback(malformed);
  // A malformed value falls back to its own default, the same as if it had not been given.
  EXPECT_EQ(fallback.lockWaitSeconds(), base::kDefaultLockWaitSeconds);
  EXPECT_TRUE(fallback.drives().empty());
  EXPECT_EQ(fallback.logThreshold(), base::LogLevel::INFO);
  EXPECT_EQ(fallback.outboxDirectory(), "events");
  // This must be an ASSERT: the lines below index the list, and its order (drives, level, lock
  // wait) is part of what they check.
  ASSERT_EQ(fallback.problems().size(), 3u);
  EXPECT_EQ(fallback.problems()[2], "FIM_LOCK_WAIT: not a number of seconds from 0 to 86400: 'soon'; using 60");
  // rfind with position 0 looks only at the start of the text, which makes it a prefix test that
  // leaves the rest of the message free.
  EXPECT_EQ(fallback.problems()[0].rfind("FIM_DRIVES: malformed entry 'C=/srv'", 0), 0u) << fallback.problems()[0];
  EXPECT_EQ(fallback.problems()[1].rfind("FIM_LOG_LEVEL: unknown level 'loud'", 0), 0u) << fallback.problems()[1];
}
