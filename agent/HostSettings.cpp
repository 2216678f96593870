/*
 * Looks up environment variables and keeps one process-wide list of complaints about them, which
 * reportProblem extends and prints to standard error.
 */
#include "agent/HostSettings.h"

#include <cstdio>
#include <cstdlib>

namespace AgentCommon {
namespace HostSettings {
namespace {

std::vector<std::string>& reported() {
  static std::vector<std::string> list;
  return list;
}

}  // namespace

const char* environmentValue(const char* variable) { return std::getenv(variable); }

void reportProblem(const std::string& variable, const std::string& text) {
  const std::string line = variable + ": " + text;
  reported().push_back(line);
  std::fprintf(stderr, "fim: %s\n", line.c_str());
}

// A copy, so later reports do not change what the caller holds.
std::vector<std::string> problems() { return reported(); }

}  // namespace HostSettings
}  // namespace AgentCommon
