/*
 * Both readings come from the clock of the current host environment, which does the conversion.
 */
#include "win32/Clock.h"

#include "base/HostEnvironment.h"

namespace win32 {

boost::posix_time::ptime currentUniversalTime() { return base::environment().universalTime(); }

boost::posix_time::ptime currentLocalTime() { return base::environment().localTime(); }

}  // namespace win32
