// The process's host settings are read once, so they are tested in a child process: this
// test program runs itself with the settings in its environment.
#include "agent/CLog.h"
#include "agent/TLConfig.h"
#include "base/PosixEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct ChildResult {
  int status;
  std::string output;
};

ChildResult runChild(const std::string& environment) {
  const std::string command = environment + " FIM_TEST_CHILD=1 /proc/" + std::to_string(::getpid()) +
                              "/exe --gtest_filter=HostSettingsChild.* 2>&1";
  ChildResult result{-1, ""};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  result.status = ::pclose(pipe);
  return result;
}

}  // namespace

TEST(HostSettingsChild, UsesEverySetting) {
  if (!std::getenv("FIM_TEST_CHILD")) GTEST_SKIP() << "runs only as the child of HostSettings tests";
  *AgentCommon::CLog::Instance(AgentCommon::Logger::LOGCAT_FIM) << L"child line" << AgentCommon::CLog::LOGTYPE_ERROR;
  AgentCommon::TLConfig::getProperty(L"Key", L"Name", L"default");
  base::PosixEnvironment& environment = base::processEnvironment();
  std::printf("drives mapped: %zu\n", environment.drives().size());
  std::printf("outbox: %s\n", environment.outboxDirectory().c_str());
  std::printf("problems: %zu\n", environment.problems().size());
}

TEST(HostSettings, MalformedValuesAreReportedByNameWithoutACrash) {
  const ChildResult child = runChild(
      "FIM_DRIVES='C=/srv' FIM_LOG_LEVEL=loud FIM_REGISTRY=/nonexistent/registry.ini "
      "FIM_LOG_FILE=/nonexistent/dir/log FIM_OUTBOX=");
  ASSERT_TRUE(WIFEXITED(child.status)) << child.output;
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
  for (const char* expected : {"fim: FIM_DRIVES: malformed entry 'C=/srv'", "fim: FIM_LOG_LEVEL: unknown level 'loud'",
                               "fim: FIM_REGISTRY: cannot read the registry file '/nonexistent/registry.ini'",
                               "fim: FIM_LOG_FILE: cannot open '/nonexistent/dir/log'", "drives mapped: 0",
                               "outbox: events\n", "problems: 4", "child line"}) {
    EXPECT_NE(child.output.find(expected), std::string::npos) << expected << "\n" << child.output;
  }
}

TEST(HostSettings, WellFormedValuesAreTaken) {
  const ChildResult child = runChild("FIM_DRIVES='C:=/srv;D:=/mnt' FIM_LOG_LEVEL=warning FIM_OUTBOX=/srv/outbox");
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
  EXPECT_NE(child.output.find("drives mapped: 2"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("outbox: /srv/outbox\n"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("problems: 0"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("child line"), std::string::npos) << child.output;
}

TEST(HostSettings, AProgramConfiguresThePosixEnvironmentFromItsOwnValues) {
  base::HostSettings settings;
  settings.drives = "C:=/srv;d:=/mnt/";
  settings.logLevel = "debug";
  settings.outbox = "/srv/outbox";
  settings.lockWait = "5";
  base::PosixEnvironment environment(settings);
  EXPECT_EQ(environment.lockWaitSeconds(), 5u);
  EXPECT_EQ(environment.drives(), (base::DriveMap{{L'C', "/srv"}, {L'D', "/mnt"}}));
  EXPECT_EQ(environment.logThreshold(), base::LogLevel::DEBUG);
  EXPECT_EQ(environment.outboxDirectory(), "/srv/outbox");
  EXPECT_TRUE(environment.problems().empty());

  base::HostSettings malformed;
  malformed.drives = "C=/srv";
  malformed.logLevel = "loud";
  malformed.lockWait = "soon";
  base::PosixEnvironment fallback(malformed);
  EXPECT_EQ(fallback.lockWaitSeconds(), base::kDefaultLockWaitSeconds);
  EXPECT_TRUE(fallback.drives().empty());
  EXPECT_EQ(fallback.logThreshold(), base::LogLevel::INFO);
  EXPECT_EQ(fallback.outboxDirectory(), "events");
  ASSERT_EQ(fallback.problems().size(), 3u);
  EXPECT_EQ(fallback.problems()[2], "FIM_LOCK_WAIT: not a number of seconds from 0 to 86400: 'soon'; using 60");
  EXPECT_EQ(fallback.problems()[0].rfind("FIM_DRIVES: malformed entry 'C=/srv'", 0), 0u) << fallback.problems()[0];
  EXPECT_EQ(fallback.problems()[1].rfind("FIM_LOG_LEVEL: unknown level 'loud'", 0), 0u) << fallback.problems()[1];
}
