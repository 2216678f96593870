#pragma once
// The command line of fimhost. Each setting option stands in for the host setting of the
// same meaning that the process environment would give.
#include "base/HostSettings.h"

#include <stdexcept>
#include <string>

namespace fimhost {

struct HostOptions {
  enum Action { ENFORCE, SHOW_HELP, SHOW_VERSION };

  Action action = ENFORCE;
  bool force = false;
  // Only the settings whose option was given.
  base::HostSettings settings;
};

// A bad option or value; what() is the message for the user.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

HostOptions parseHostOptions(int argc, const char* const argv[]);

// The settings of the environment with those of the options in their place.
base::HostSettings overriding(base::HostSettings environment, const base::HostSettings& options);

// The text of --help.
std::string usage();

}  // namespace fimhost
