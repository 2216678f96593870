#pragma once
// The current time, in whole seconds, as the module reads it: in UTC and in local
// wall-clock time (the C runtime's conversion, so TZ applies). The local reading raises
// std::runtime_error "could not convert calendar time to local time" when the runtime
// cannot convert.
#include <boost/date_time/posix_time/ptime.hpp>

#include <functional>

namespace win32 {

boost::posix_time::ptime currentUniversalTime();
boost::posix_time::ptime currentLocalTime();

// Replaces both readings (tests set the time); null restores the real clock.
struct ClockFunctions {
  std::function<boost::posix_time::ptime()> universal;
  std::function<boost::posix_time::ptime()> local;
};
void setClock(const ClockFunctions& clock);

}  // namespace win32
