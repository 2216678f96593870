#pragma once
// The few settings this host's layer reads from the environment, each once, at first use:
//   FIM_REGISTRY  the registry file (unset: every value takes its default)
//   FIM_DRIVES    the drive table, e.g. C:=/srv/root;D:=/mnt/data (unset: C: is /)
//   FIM_LOG_LEVEL error, warning, info or debug (unset: info)
//   FIM_LOG_FILE  where log lines go (unset: standard error)
//   FIM_OUTBOX    the directory events are written to (unset: ./events)
// A malformed value is reported on standard error with the variable's name and
// recorded, so that a host program can refuse to run; it never crashes the module.
#include <string>
#include <vector>

namespace AgentCommon {
namespace HostSettings {

// The variable's value, or nullptr when it is unset.
const char* environmentValue(const char* variable);

void reportProblem(const std::string& variable, const std::string& text);

// Every problem reported so far, in order, each as "VARIABLE: text".
std::vector<std::string> problems();

}  // namespace HostSettings
}  // namespace AgentCommon
