// Whether an unforced run is due to scan: the current time and the last check, both in local
// wall-clock time, cut back to the start of their hour, day, week or month.
#include "FileIntegrityMonitor.h"

#include "MethodTrace.h"
#include "agent/CLog.h"
#include "win32/Clock.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

namespace FileIntegrity {

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;
using boost::posix_time::hours;
using boost::posix_time::ptime;
using boost::posix_time::time_duration;

namespace {

const ptime kCalendarStart(boost::posix_time::min_date_time);
const ptime kCalendarEnd(boost::posix_time::max_date_time);
const time_duration kHour = hours(1);
const time_duration kDay = hours(24);
const time_duration kWeek = hours(24 * 7);

// Boost's own error for a date outside its calendar. Its time arithmetic would pass such a
// time on without a word, so it is raised here before the time is used.
void requireCalendarTime(const ptime& time) {
  if (time < kCalendarStart || time > kCalendarEnd) throw boost::gregorian::bad_year();
}

// A count beyond the whole calendar's length cannot land in it; it is refused before it can
// overflow Boost's 64-bit microsecond count (or, for months, wrap round its 16-bit year).
void requireCountWithinCalendar(long long count, long long calendarLength) {
  if (count > calendarLength || count < -calendarLength) throw boost::gregorian::bad_year();
}

ptime addUnits(const ptime& time, int count, const time_duration& unit) {
  requireCountWithinCalendar(count, (kCalendarEnd - kCalendarStart).ticks() / unit.ticks() + 1);
  return time + unit * count;
}

ptime addMonths(const ptime& time, int count) {
  const long long years = boost::gregorian::greg_year::max() - boost::gregorian::greg_year::min() + 1;
  requireCountWithinCalendar(count, 12 * years);
  return time + boost::gregorian::months(count);
}

ptime startOfHour(const ptime& time) {
  const time_duration timeOfDay = time.time_of_day();
  return time - boost::posix_time::minutes(timeOfDay.minutes()) - boost::posix_time::seconds(timeOfDay.seconds());
}

ptime midnight(const ptime& time) { return time - hours(time.time_of_day().hours()); }

ptime sundayOnOrBefore(const ptime& time) {
  return time - boost::gregorian::days(time.date().day_of_week().as_number());
}

ptime firstOfMonth(const ptime& time) { return time - boost::gregorian::days(time.date().day() - 1); }

// The current time and the earliest time of the next check, each cut back for the unit.
std::pair<ptime, ptime> alignToCalendar(const Frequency& frequency, ptime now, ptime last) {
  now = startOfHour(now);
  last = startOfHour(last);
  switch (frequency.m_unit) {
    case FREQUENCY_HOURS:
      return {now, addUnits(last, frequency.m_value, kHour)};
    case FREQUENCY_DAYS:
      return {midnight(now), addUnits(midnight(last), frequency.m_value, kDay)};
    case FREQUENCY_WEEKS:
      return {midnight(now), addUnits(midnight(sundayOnOrBefore(last)), frequency.m_value, kWeek)};
    case FREQUENCY_MONTHS:
      return {midnight(firstOfMonth(now)), addMonths(midnight(firstOfMonth(last)), frequency.m_value)};
  }
  return {now, last};
}

}  // namespace

bool FileIntegrityMonitor::shouldRunCheck() {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::shouldRunCheck");
  if (m_systemBaselineWasReset) return true;
  ptime last(boost::posix_time::not_a_date_time);
  if (!m_database->getLastCheckTime(last)) return true;

  CLog& log = *CLog::Instance(Logger::LOGCAT_FIM);
  log << L"Checking currency" << CLog::LOGTYPE_DEBUG;
  // An error in the schedule must not stop the monitoring: the run scans instead.
  try {
    const std::pair<ptime, ptime> aligned = alignToCalendar(m_frequency, win32::currentLocalTime(), last);
    requireCalendarTime(aligned.second);
    log << L"The next check should run at or after " << aligned.second << CLog::LOGTYPE_DEBUG;
    return aligned.first >= aligned.second;
  } catch (const std::exception& error) {
    log << L"Error occurred attempting to determine frequency: " << error.what() << L"  Run fim check now."
        << CLog::LOGTYPE_ERROR;
  } catch (...) {
    log << L"Error occurred attempting to determine frequency.  Run fim check now." << CLog::LOGTYPE_ERROR;
  }
  return true;
}

int FileIntegrityMonitor::frequencyInSeconds() {
  MethodTrace trace("FileIntegrity::FileIntegrityMonitor::frequencyInSeconds");
  long long unitSeconds = 0;
  switch (m_frequency.m_unit) {
    case FREQUENCY_HOURS:
      unitSeconds = 3600;
      break;
    case FREQUENCY_DAYS:
      unitSeconds = 86400;
      break;
    case FREQUENCY_WEEKS:
      unitSeconds = 604800;
      break;
    case FREQUENCY_MONTHS:
      unitSeconds = 2592000;
      break;
  }
  // A product beyond an int is given as the nearest int rather than wrapped round.
  return static_cast<int>(std::clamp<long long>(unitSeconds * m_frequency.m_value, INT_MIN, INT_MAX));
}

}  // namespace FileIntegrity
