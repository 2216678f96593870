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
//   FIM_LOCK_WAIT how many seconds a run waits for another run on the same install
//                 directory (unset: 60)
// A host program may fill them from its own options instead.
#include <cstdint>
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
  std::optional<std::string> lockWait;

  static HostSettings fromProcessEnvironment();
};

// How long a run waits for another run's lock when no setting says: long enough for a run
// on a large tree to finish, short enough for a timer's next run to come first.
constexpr std::uint32_t kDefaultLockWaitSeconds = 60;

// Parses a whole number of seconds, at most a day. False for any other text.
bool parseLockWait(const std::string& text, std::uint32_t& seconds);

// Drive letter (upper case) to absolute host directory, without a trailing slash.
using DriveMap = std::map<wchar_t, std::string>;

// Parses "C:=/srv/root;D:=/mnt/data". False, with the reason in error, on a malformed text.
bool parseDrives(const std::string& text, DriveMap& table, std::string& error);

// A host directory as the drive table keeps it: trailing slashes removed, "/" kept.
std::string withoutTrailingSlashes(std::string directory);

}  // namespace base
