/*
 * Turns the command line of fimhost into an action, a force flag and a set of optional host
 * settings. One table drives the option descriptions, the copying of given values and the merge
 * over the environment's settings, so these stay in step. Parsing reports bad input as UsageError,
 * which main turns into its error exit status before any enforcement starts.
 */
#include "host/HostOptions.h"

#include "base/LogSink.h"

#include <boost/program_options.hpp>

#include <optional>
#include <sstream>
#include <vector>

namespace fimhost {
namespace {

namespace po = boost::program_options;

// The member pointer lets the loops below reach a different field of HostSettings for each row.
// The variable is only printed in the help here; nothing in these functions reads it.
struct SettingOption {
  const char* name;
  const char* valueName;
  const char* variable;
  const char* help;
  std::optional<std::string> base::HostSettings::*setting;
};

// A new row is enough for an option to be parsed, listed, stored and merged; checkValue needs a
// branch only when the text has a form to check.
const SettingOption kSettingOptions[] = {
    {"registry", "FILE", "FIM_REGISTRY", "the registry file, in INI form", &base::HostSettings::registryFile},
    {"drives", "LIST", "FIM_DRIVES", "the drive table, e.g. C:=/;D:=/srv/data", &base::HostSettings::drives},
    {"policy-dir", "DIR", "FIM_POLICY_DIR", "the directory holding the policy file fim.xml",
     &base::HostSettings::policyDirectory},
    {"outbox", "DIR", "FIM_OUTBOX", "the directory events are written to", &base::HostSettings::outbox},
    {"log-level", "LEVEL", "FIM_LOG_LEVEL", "error, warning, info or debug", &base::HostSettings::logLevel},
    {"log-file", "FILE", "FIM_LOG_FILE", "the file log lines are appended to", &base::HostSettings::logFile},
    {"lock-wait", "SECONDS", "FIM_LOCK_WAIT",
     "how long to wait for another enforcement on the same install directory, default 60",
     &base::HostSettings::lockWait},
};

po::options_description describeOptions() {
  po::options_description options("Options (each overrides the environment variable named)");
  for (const SettingOption& option : kSettingOptions) {
    options.add_options()(option.name, po::value<std::string>()->value_name(option.valueName),
                          (std::string(option.help) + " (" + option.variable + ")").c_str());
  }
  options.add_options()("force", "enforce also outside the schedule window")(
      "help", "print this help and exit")("version", "print the module's version and exit");
  return options;
}

// The texts that the layer parses are checked here, so that a bad value is a usage error
// named by its option rather than a problem of the host environment.
void checkValue(const SettingOption& option, const std::string& value) {
  if (value.empty()) throw UsageError(std::string("--") + option.name + " needs a non-empty value");
  std::string error;
  base::DriveMap drives;
  base::LogLevel level;
  std::uint32_t seconds;
  // The parsed results are dropped: only success counts here, and the setting keeps its original
  // text.
  if (option.setting == &base::HostSettings::drives && !base::parseDrives(value, drives, error)) {
    throw UsageError("--drives: " + error);
  }
  if (option.setting == &base::HostSettings::logLevel && !base::parseLogLevel(value, level)) {
    throw UsageError("--log-level: unknown level '" + value + "' (expected error, warning, info or debug)");
  }
  if (option.setting == &base::HostSettings::lockWait && !base::parseLockWait(value, seconds)) {
    throw UsageError("--lock-wait: not a number of seconds from 0 to 86400: '" + value + "'");
  }
}

}  // namespace

HostOptions parseHostOptions(int argc, const char* const argv[]) {
  po::variables_map values;
  try {
    // Without guessing, a shortened name such as --out is an error instead of being taken for
    // --outbox.
    const int style = po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
    const po::options_description description = describeOptions();  // the parsed options point into it
    const po::parsed_options parsed = po::command_line_parser(argc, argv).options(description).style(style).run();
    // Stray operands carry no option name and store would skip them silently, so they are refused
    // first. The UsageError passes the catch below, as it is not a po::error.
    const std::vector<std::string> operands = po::collect_unrecognized(parsed.options, po::include_positional);
    if (!operands.empty()) throw UsageError("unexpected argument '" + operands.front() + "'");
    // A setting option given twice fails here, and so ends as a usage error too.
    po::store(parsed, values);
  } catch (const po::error& error) {
    throw UsageError(error.what());
  }
  HostOptions options;
  // Help wins when both are given. The settings are still checked afterwards, so --help with a bad
  // --log-level is a usage error.
  if (values.count("help")) {
    options.action = HostOptions::SHOW_HELP;
  } else if (values.count("version")) {
    options.action = HostOptions::SHOW_VERSION;
  }
  options.force = values.count("force") > 0;
  for (const SettingOption& option : kSettingOptions) {
    if (!values.count(option.name)) continue;
    const std::string value = values[option.name].as<std::string>();
    checkValue(option, value);
    options.settings.*option.setting = value;
  }
  return options;
}

// Works on its own copy of the environment's settings. With drives and outbox set there and only
// outbox among the options, the result has the environment's drives and the option's outbox.
base::HostSettings overriding(base::HostSettings environment, const base::HostSettings& options) {
  for (const SettingOption& option : kSettingOptions) {
    if (options.*option.setting) environment.*option.setting = options.*option.setting;
  }
  return environment;
}

// The exit statuses are plain text here and must be kept equal to the EXIT_ constants in
// host/fimhost.cpp; the option list comes from the table.
std::string usage() {
  std::ostringstream text;
  text << "Usage: fimhost [OPTIONS]\n"
          "Runs one enforcement of the file integrity policy, as the agent would, and prints\n"
          "the paths of the event files it wrote.\n"
          "Exit status: 0 enforced (or outside the schedule window), 1 not enforced (no usable\n"
          "policy, or fim.db could not be opened), 2 a usage error, a malformed host setting or\n"
          "an error during the enforcement, 3 no event can be written to the outbox.\n\n"
       << describeOptions();
  return text.str();
}

}  // namespace fimhost
