// fimhost: stands in for the agent. Sets up the layer from its options, runs one
// enforcement and reports it by its exit status.
#include "FimEnforcer.h"
#include "ModuleVersion.h"
#include "agent/CLog.h"
#include "agent/WindowsEventInterface.h"
#include "base/HostEnvironment.h"
#include "base/PosixEnvironment.h"
#include "host/HostOptions.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr int EXIT_ENFORCED = 0;
constexpr int EXIT_NOT_ENFORCED = 1;
constexpr int EXIT_ERROR = 2;
constexpr int EXIT_NO_OUTBOX = 3;

// Kept for the life of the process, so that a line written while the program ends still
// has somewhere to go.
base::PosixEnvironment& hostEnvironment(const base::HostSettings& settings) {
  static base::PosixEnvironment* const environment = new base::PosixEnvironment(settings);
  return *environment;
}

// The events of this process in the outbox; their names carry the process id.
std::set<std::string> ownEventFiles() {
  char marker[24];
  std::snprintf(marker, sizeof marker, "-%010ld-", static_cast<long>(::getpid()));
  std::set<std::string> files;
  std::error_code ignored;
  const std::string outbox = base::environment().outboxDirectory();
  for (const auto& entry : std::filesystem::directory_iterator(outbox, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name[0] != '.' && name.find(marker) != std::string::npos && entry.path().extension() == ".event") {
      files.insert(outbox + "/" + name);
    }
  }
  return files;
}

int noOutbox(const std::string& reason) {
  std::fprintf(stderr, "fimhost: no event can be written to the outbox '%s': %s\n",
               base::environment().outboxDirectory().c_str(), reason.c_str());
  return EXIT_NO_OUTBOX;
}

// Standard error may reach nobody under a timer; a log file is where the user looks. A fatal
// line is there already.
bool enforcedOrLogged(FileIntegrity::FimEnforcer& enforcer, bool force, bool logsToFile) {
  try {
    return enforcer.Enforce(force);
  } catch (const AgentCommon::FatalLogError&) {
    throw;
  } catch (const std::exception& error) {
    if (logsToFile) {
      *AgentCommon::CLog::Instance(AgentCommon::Logger::LOGCAT_ENFORCER)
          << "The enforcement ended with an exception: " << error.what() << AgentCommon::CLog::LOGTYPE_ERROR;
    }
    throw;
  }
}

int enforce(bool force, bool logsToFile) {
  // An enforcement whose records cannot leave would only wait a whole period for nothing.
  std::string reason;
  if (!AgentCommon::checkOutbox(reason)) return noOutbox(reason);
  const std::set<std::string> before = ownEventFiles();
  FileIntegrity::FimEnforcer enforcer;
  if (!enforcedOrLogged(enforcer, force, logsToFile)) {
    const std::string failure = AgentCommon::lastEventFailure();
    return failure.empty() ? EXIT_NOT_ENFORCED : noOutbox(failure);
  }
  for (const std::string& file : ownEventFiles()) {
    if (!before.count(file)) std::printf("%s\n", file.c_str());
  }
  return EXIT_ENFORCED;
}

}  // namespace

int main(int argc, char* argv[]) {
  fimhost::HostOptions options;
  try {
    options = fimhost::parseHostOptions(argc, argv);
  } catch (const fimhost::UsageError& error) {
    std::fprintf(stderr, "fimhost: %s\nTry 'fimhost --help'.\n", error.what());
    return EXIT_ERROR;
  }
  if (options.action == fimhost::HostOptions::SHOW_HELP) {
    std::fputs(fimhost::usage().c_str(), stdout);
    return EXIT_ENFORCED;
  }
  if (options.action == fimhost::HostOptions::SHOW_VERSION) {
    std::printf("fimhost %s\n", FileIntegrity::kModuleVersion);
    return EXIT_ENFORCED;
  }
  try {
    // Before anything touches the layer, which would otherwise make its own from the
    // process environment alone.
    const base::HostSettings settings =
        fimhost::overriding(base::HostSettings::fromProcessEnvironment(), options.settings);
    base::PosixEnvironment& environment = hostEnvironment(settings);
    if (!environment.problems().empty()) {
      std::fprintf(stderr, "fimhost: nothing was enforced: a host setting above is malformed\n");
      return EXIT_ERROR;
    }
    base::installEnvironment(&environment);
    return enforce(options.force, settings.logFile && !settings.logFile->empty());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fimhost: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "fimhost: the enforcement ended with an unknown exception\n");
  }
  return EXIT_ERROR;
}
