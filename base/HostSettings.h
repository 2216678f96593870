#pragma once
// The settings a host gives this layer, as texts; an unset one is absent. From the process
// environment they are:
//   FIM_REGISTRY  the registry file (unset: every value takes its default)
//   FIM_DRIVES    the drive table, e.g. C:=/srv/root;D:=/mnt/data (unset: C: is /)
//   FIM_LOG_LEVEL error, warning, info or debug (unset: info)
//   FIM_LOG_FILE  where log lines go (unset: standard error): a regular file of this
//                 process's user, not a link, in a directory of this user or root
//   FIM_OUTBOX    the directory events are written to (unset: ./events): made when
//                 missing, else a directory of this process's user, not a link, that
//                 others cannot write to
//   FIM_POLICY_DIR the directory of the policy files (unset: the current directory)
// A host program may fill them from its own options instead.
#include <map>
#include <optional>
#include <string>

namespace base {

struct HostSettings {
  std::optional<std::string> registryFile;
  std::optional<std::string> drives;
  std::optional<std::string> logLevel;
  std::optional<std::string> logFile;
  std::optional<std::string> outbox;
  std::optional<std::string> policyDirectory;

  static HostSettings fromProcessEnvironment();
};

// Drive letter (upper case) to absolute host directory, without a trailing slash.
using DriveMap = std::map<wchar_t, std::string>;

// Parses "C:=/srv/root;D:=/mnt/data". False, with the reason in error, on a malformed text.
bool parseDrives(const std::string& text, DriveMap& table, std::string& error);

// A host directory as the drive table keeps it: trailing slashes removed, "/" kept.
std::string withoutTrailingSlashes(std::string directory);

}  // namespace base
