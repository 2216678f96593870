#include "win32/Clock.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace win32 {
namespace {

ClockFunctions& installed() {
  static ClockFunctions clock;
  return clock;
}

}  // namespace

boost::posix_time::ptime currentUniversalTime() {
  const ClockFunctions& clock = installed();
  return clock.universal ? clock.universal() : boost::posix_time::second_clock::universal_time();
}

boost::posix_time::ptime currentLocalTime() {
  const ClockFunctions& clock = installed();
  return clock.local ? clock.local() : boost::posix_time::second_clock::local_time();
}

void setClock(const ClockFunctions& clock) { installed() = clock; }

}  // namespace win32
