#pragma once
// The current time, in whole seconds, as the module reads it: in UTC and in local
// wall-clock time, from the host environment's clock. The local reading raises
// std::runtime_error "could not convert calendar time to local time" when the runtime
// cannot convert.
#include <boost/date_time/posix_time/ptime.hpp>

namespace win32 {

boost::posix_time::ptime currentUniversalTime();
boost::posix_time::ptime currentLocalTime();

}  // namespace win32
