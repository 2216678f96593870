/*
 * Checks when a monitor decides that a scan is due, through a table of cases that vary the last
 * check time, the frequency and the local clock. For each case check() prepares the store, fixes
 * the clock, asks shouldRunCheck() and compares the decision, the log lines and the stored time,
 * then asks frequencyInSeconds(). The rule the cases pin down is that the last check is cut back
 * to the start of its hour, day, week or month before the count of units is added. Zone, install
 * directory and log are shared by the cases, so settings are rewritten and the log cleared for
 * each. A last test holds the local clock against the time zone.
 */
#include "MonitorSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

using namespace fimtest;
using AgentCommon::CLog;
using FileIntegrity::Frequency;
using FileIntegrity::FrequencyUnit;
using boost::posix_time::ptime;

namespace {

// Half an hour off the hour from UTC, without summer time: a schedule that cut back in UTC
// would be wrong by half an hour.
const char* const kZone = "FIM-05:30";
// POSIX zone strings count hours west of Greenwich, so the minus in kZone puts the zone ahead of
// UTC: 04:30 UTC is 10:00 local.
const boost::posix_time::time_duration kZoneOffset(5, 30, 0);

const FrequencyUnit kHours = FileIntegrity::FREQUENCY_HOURS;
const FrequencyUnit kDays = FileIntegrity::FREQUENCY_DAYS;
const FrequencyUnit kWeeks = FileIntegrity::FREQUENCY_WEEKS;
const FrequencyUnit kMonths = FileIntegrity::FREQUENCY_MONTHS;
FrequencyUnit unit(int value) { return static_cast<FrequencyUnit>(value); }

// A local wall-clock reading.
ptime at(int year, int month, int day, int hours, int minutes, int seconds) {
  return utcTime(year, month, day, hours, minutes, seconds);
}
// Marks the case in which reading the local clock fails; shouldRunCheck() below looks for it
// instead of taking it as a time.
const ptime kClockFails(boost::posix_time::not_a_date_time);

using Line = std::pair<CLog::logtype, std::wstring>;
using Lines = std::vector<Line>;

const Line kHasRun{CLog::LOGTYPE_DEBUG, L"FIM has run before."};
const Line kHasNotRun{CLog::LOGTYPE_DEBUG, L"FIM has not run before."};
const Line kChecking{CLog::LOGTYPE_DEBUG, L"Checking currency"};

Lines nextCheckAt(const std::wstring& next) {
  return {kHasRun, kChecking, {CLog::LOGTYPE_DEBUG, L"The next check should run at or after " + next}};
}
// Lines of a decision whose calculation failed: the error is logged and the scan counts as due, in
// contrast to Outcome::Raises, where the exception leaves shouldRunCheck().
Lines frequencyError(const std::wstring& what) {
  const std::wstring text = L"Error occurred attempting to determine frequency: " + what + L"  Run fim check now.";
  return {kHasRun, kChecking, {CLog::LOGTYPE_ERROR, text}};
}
const std::wstring kOutOfCalendar = L"Year is out of valid range: 1400..9999";

enum class Outcome { NotDue, Due, Raises };
enum class Setting { Stored, SystemBaselineWasReset, SettingsTableGone };

struct ScheduleCase {
  const char* name;
  std::optional<Frequency> frequency;  // none: as the monitor was constructed
  const char* lastCheck;               // the stored text; null: none stored
  ptime now;                           // local wall-clock time
  Outcome outcome;
  Lines lines;  // every line but the trace lines
  // A nominal length, apart from the calendar rule: a month counts as 30 days, 2592000 seconds, a
  // unit outside the four gives 0, and a product beyond int stays at INT_MAX or INT_MIN.
  int seconds;  // frequencyInSeconds
  Setting setting = Setting::Stored;
};

const char* const kWednesday = "2017-10-25T10:45:30";

// Weeks start on Sunday: Wednesday 25 October is cut back to the 22nd, and one week gives the
// 29th. Months go back to the 1st: 15 November plus three gives 1 February. A count of 0 leaves
// the cut-back time itself, and a negative one goes further back: 10:45:30 with -2 hours gives
// 08:00. A unit outside the four adds nothing to the start of the hour. A year must be checked
// before it is narrowed: 12 * 65536 months after 2017 is 67553, which in 16 bits reads 2017 again.
const ScheduleCase kCases[] = {
    {"hours: before the next hour", Frequency{kHours, 1}, kWednesday, at(2017, 10, 25, 10, 59, 59), Outcome::NotDue,
     nextCheckAt(L"2017-10-25T11:00:00"), 3600},
    {"hours: at the next hour", Frequency{kHours, 1}, kWednesday, at(2017, 10, 25, 11, 0, 0), Outcome::Due,
     nextCheckAt(L"2017-10-25T11:00:00"), 3600},
    {"hours: later", Frequency{kHours, 1}, kWednesday, at(2017, 10, 25, 13, 20, 0), Outcome::Due,
     nextCheckAt(L"2017-10-25T11:00:00"), 3600},
    {"days: one minute before midnight", Frequency{kDays, 1}, "2017-10-25T23:59:00", at(2017, 10, 25, 23, 59, 59),
     Outcome::NotDue, nextCheckAt(L"2017-10-26T00:00:00"), 86400},
    {"days: at midnight, not 24 hours later", Frequency{kDays, 1}, "2017-10-25T23:59:00", at(2017, 10, 26, 0, 0, 0),
     Outcome::Due, nextCheckAt(L"2017-10-26T00:00:00"), 86400},
    {"days: two", Frequency{kDays, 2}, "2017-10-25T08:00:00", at(2017, 10, 26, 23, 0, 0), Outcome::NotDue,
     nextCheckAt(L"2017-10-27T00:00:00"), 2 * 86400},
    {"weeks: Saturday night after a Wednesday", Frequency{kWeeks, 1}, "2017-10-25T10:00:00",
     at(2017, 10, 28, 23, 59, 0), Outcome::NotDue, nextCheckAt(L"2017-10-29T00:00:00"), 604800},
    {"weeks: early on the Sunday", Frequency{kWeeks, 1}, "2017-10-25T10:00:00", at(2017, 10, 29, 0, 30, 0),
     Outcome::Due, nextCheckAt(L"2017-10-29T00:00:00"), 604800},
    {"weeks: a last check on a Sunday", Frequency{kWeeks, 1}, "2017-10-29T09:00:00", at(2017, 11, 4, 23, 59, 59),
     Outcome::NotDue, nextCheckAt(L"2017-11-05T00:00:00"), 604800},
    {"months: the 1st after the 31st", Frequency{kMonths, 1}, "2017-01-31T14:00:00", at(2017, 2, 1, 0, 0, 0),
     Outcome::Due, nextCheckAt(L"2017-02-01T00:00:00"), 2592000},
    {"months: still the 31st", Frequency{kMonths, 1}, "2017-01-31T14:00:00", at(2017, 1, 31, 23, 59, 59),
     Outcome::NotDue, nextCheckAt(L"2017-02-01T00:00:00"), 2592000},
    {"months: three across a year end", Frequency{kMonths, 3}, "2017-11-15T08:00:00", at(2018, 1, 31, 23, 59, 59),
     Outcome::NotDue, nextCheckAt(L"2018-02-01T00:00:00"), 3 * 2592000},
    {"hours: none", Frequency{kHours, 0}, kWednesday, at(2017, 10, 25, 10, 0, 0), Outcome::Due,
     nextCheckAt(L"2017-10-25T10:00:00"), 0},
    {"hours: none, the clock set back before the hour", Frequency{kHours, 0}, kWednesday, at(2017, 10, 25, 9, 59, 59),
     Outcome::NotDue, nextCheckAt(L"2017-10-25T10:00:00"), 0},
    {"days: none", Frequency{kDays, 0}, kWednesday, at(2017, 10, 25, 10, 45, 30), Outcome::Due,
     nextCheckAt(L"2017-10-25T00:00:00"), 0},
    {"weeks: none", Frequency{kWeeks, 0}, kWednesday, at(2017, 10, 25, 10, 45, 30), Outcome::Due,
     nextCheckAt(L"2017-10-22T00:00:00"), 0},
    {"months: none", Frequency{kMonths, 0}, kWednesday, at(2017, 10, 25, 10, 45, 30), Outcome::Due,
     nextCheckAt(L"2017-10-01T00:00:00"), 0},
    {"a unit above 3: from the hour of the last check", Frequency{unit(4), 5}, kWednesday, at(2017, 10, 25, 10, 0, 0),
     Outcome::Due, nextCheckAt(L"2017-10-25T10:00:00"), 0},
    {"a unit above 3: before that hour", Frequency{unit(4), 5}, kWednesday, at(2017, 10, 25, 9, 59, 59),
     Outcome::NotDue, nextCheckAt(L"2017-10-25T10:00:00"), 0},
    {"a negative unit", Frequency{unit(-1), 1}, kWednesday, at(2017, 10, 25, 10, 0, 0), Outcome::Due,
     nextCheckAt(L"2017-10-25T10:00:00"), 0},
    {"a negative count", Frequency{kHours, -2}, kWednesday, at(2017, 10, 25, 9, 0, 0), Outcome::Due,
     nextCheckAt(L"2017-10-25T08:00:00"), -7200},
    {"a last check later than now", Frequency{kDays, 1}, kWednesday, at(2017, 10, 20, 12, 0, 0), Outcome::NotDue,
     nextCheckAt(L"2017-10-26T00:00:00"), 86400},
    {"no frequency from a policy: once a day", std::nullopt, "2017-10-25T23:59:00", at(2017, 10, 26, 0, 0, 0),
     Outcome::Due, nextCheckAt(L"2017-10-26T00:00:00"), 86400},
    {"no stored time", Frequency{kDays, 1}, nullptr, at(2017, 10, 25, 10, 0, 0), Outcome::Due, {kHasNotRun}, 86400},
    {"after a system baseline reset the store is not asked", Frequency{kDays, 1}, kWednesday,
     at(2017, 10, 25, 10, 50, 0), Outcome::Due, {}, 86400, Setting::SystemBaselineWasReset},
    {"a local clock that fails", Frequency{kDays, 1}, kWednesday, kClockFails, Outcome::Due,
     frequencyError(L"could not convert calendar time to local time"), 86400},
    {"hours: past the calendar's end", Frequency{kHours, INT_MAX}, kWednesday, at(2017, 10, 25, 10, 50, 0),
     Outcome::Due, frequencyError(kOutOfCalendar), INT_MAX},
    {"hours: 65536 years on, where a 16-bit year comes round again", Frequency{kHours, 574095720}, kWednesday,
     at(2017, 10, 25, 10, 50, 0), Outcome::Due, frequencyError(kOutOfCalendar), INT_MAX},
    {"days: past the calendar's end", Frequency{kDays, INT_MAX}, kWednesday, at(2017, 10, 25, 10, 50, 0),
     Outcome::Due, frequencyError(kOutOfCalendar), INT_MAX},
    {"weeks: before the calendar's start", Frequency{kWeeks, INT_MIN}, kWednesday, at(2017, 10, 25, 10, 50, 0),
     Outcome::Due, frequencyError(kOutOfCalendar), INT_MIN},
    {"months: past the calendar's end", Frequency{kMonths, 100000}, kWednesday, at(2017, 10, 25, 10, 50, 0),
     Outcome::Due, frequencyError(kOutOfCalendar), INT_MAX},
    {"months: 65536 years on", Frequency{kMonths, 12 * 65536}, kWednesday, at(2017, 10, 25, 10, 50, 0),
     Outcome::Due, frequencyError(kOutOfCalendar), INT_MAX},
    {"hours: the last hour of the calendar", Frequency{kHours, 1}, "9999-12-31T23:10:00", at(2017, 10, 25, 10, 50, 0),
     Outcome::Due, frequencyError(kOutOfCalendar), 3600},
    {"weeks: a Sunday before the calendar's first day", Frequency{kWeeks, 0}, "1400-01-01T10:00:00",
     at(2017, 10, 25, 10, 50, 0), Outcome::Due, frequencyError(kOutOfCalendar), 0},
    {"a stored time that does not parse", Frequency{kDays, 1}, "yesterday", at(2017, 10, 25, 10, 50, 0),
     Outcome::Raises, {kHasRun}, 86400},
    {"a failing statement", Frequency{kDays, 1}, nullptr, at(2017, 10, 25, 10, 50, 0), Outcome::Raises,
     {{CLog::LOGTYPE_FATAL, L"error running statement: no such table: Settings"}}, 86400,
     Setting::SettingsTableGone},
};

// One fim.db for all cases, its Settings rows written afresh for each; a fresh monitor per case.
class ScanSchedule : public ::testing::Test {
 protected:
  void check(const ScheduleCase& c) {
    // A fresh monitor keeps a reset flag or frequency set for one case from reaching the next.
    ExposedMonitor monitor;
    ASSERT_TRUE(monitor.m_database->open());
    monitor.m_database->createTables();
    // Comes after createTables(), as it needs the Settings table, and before the log is cleared,
    // so that the lines of preparation are not compared.
    store(c, monitor);
    m_log.clear();

    const std::optional<bool> due = shouldRunCheck(c, monitor);
    switch (c.outcome) {
      case Outcome::NotDue:
        EXPECT_EQ(due, std::optional<bool>(false));
        break;
      case Outcome::Due:
        EXPECT_EQ(due, std::optional<bool>(true));
        break;
      case Outcome::Raises:
        EXPECT_EQ(due, std::nullopt);
        break;
    }
    EXPECT_EQ(linesOtherThanTraces(), c.lines);
    const std::vector<std::wstring> texts = m_log.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), L"Enter FileIntegrity::FileIntegrityMonitor::shouldRunCheck");
    // Holds for the cases that raise too, so the closing trace is written while the exception
    // passes.
    EXPECT_EQ(texts.back(), L"Exit FileIntegrity::FileIntegrityMonitor::shouldRunCheck");
    EXPECT_EQ(storeWasAsked(), c.setting != Setting::SystemBaselineWasReset);
    if (c.setting != Setting::SettingsTableGone) {
      EXPECT_EQ(storedLastCheck(), c.lastCheck ? std::vector<std::string>{c.lastCheck} : std::vector<std::string>{});
    }

    m_log.clear();
    EXPECT_EQ(monitor.frequencyInSeconds(), c.seconds);
    // The whole log is compared, so a value held at an int limit must not add a line of its own.
    EXPECT_EQ(m_log.texts(),
              (std::vector<std::wstring>{L"Enter FileIntegrity::FileIntegrityMonitor::frequencyInSeconds",
                                         L"Exit FileIntegrity::FileIntegrityMonitor::frequencyInSeconds"}));
  }

  void store(const ScheduleCase& c, ExposedMonitor& monitor) {
    RawConnection file(m_install.databaseFile());
    file.run("DELETE FROM Settings");
    if (c.lastCheck) file.run(std::string("INSERT INTO Settings VALUES ('LastCheckTime', '") + c.lastCheck + "')");
    // Dropped while the monitor has the store open, so opening succeeds and the failure comes from
    // its own statement.
    if (c.setting == Setting::SettingsTableGone) file.run("DROP TABLE Settings");
    monitor.m_systemBaselineWasReset = c.setting == Setting::SystemBaselineWasReset;
    // Without a frequency the monitor keeps the one it was constructed with, which the table
    // expects to act as one day.
    if (c.frequency) monitor.setFrequency(*c.frequency);
  }

  static std::optional<bool> shouldRunCheck(const ScheduleCase& c, ExposedMonitor& monitor) {
    if (c.now.is_not_a_date_time()) {
      // The clock must be a named object: it has to stay in force until the call in the return
      // statement is done.
      ScopedClock clock = ScopedClock::failingLocal(at(2017, 10, 25, 5, 20, 0));
      return shouldRunCheck(monitor);
    }
    // Both clocks are set, universal first: 11:00 local is 05:30 UTC, so a calculation on the
    // wrong one gives another hour.
    ScopedClock clock(c.now - kZoneOffset, c.now);
    return shouldRunCheck(monitor);
  }

  // None when it raises.
  static std::optional<bool> shouldRunCheck(ExposedMonitor& monitor) {
    // Turns an exception into a third answer beside due and not due, so that check() can compare
    // one value.
    try {
      return monitor.shouldRunCheck();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  Lines linesOtherThanTraces() const {
    Lines lines;
    for (const auto& line : m_log.lines()) {
      if (line.text.rfind(L"Enter ", 0) != 0 && line.text.rfind(L"Exit ", 0) != 0) {
        lines.emplace_back(line.type, line.text);
      }
    }
    return lines;
  }

  bool storeWasAsked() const {
    const std::vector<std::wstring> texts = m_log.texts();
    // The call shows by its trace line, which tells a question that was skipped from one that
    // found no time: both leave the scan due.
    return std::count(texts.begin(), texts.end(), L"Enter FileIntegrity::FileIntegrityDatabase::getLastCheckTime") > 0;
  }

  std::vector<std::string> storedLastCheck() {
    // Returns every matching row, so a duplicate would fail the comparison just as a missing row
    // would.
    return RawConnection(m_install.databaseFile()).column("SELECT Value FROM Settings WHERE Setting='LastCheckTime'");
  }

  // Declared first, so the zone is set before the other members are built and outlasts them when
  // the fixture is torn down.
  ScopedTimeZone m_zone{kZone};
  InstallDirectory m_install;
  ScopedLogCapture m_log;
};

TEST_F(ScanSchedule, DecidesByTheCalendarInLocalTime) {
  for (const ScheduleCase& c : kCases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

TEST(LocalClock, FollowsTheProcessTimeZone) {
  ScopedTimeZone zone(kZone);
  // Read before the local time, so the moment between the two readings can only add to the offset;
  // up to one second is allowed for it.
  const ptime universal = win32::currentUniversalTime();
  const boost::posix_time::time_duration offset = win32::currentLocalTime() - universal;
  EXPECT_GE(offset, kZoneOffset);
  EXPECT_LE(offset, kZoneOffset + boost::posix_time::seconds(1));
}

}  // namespace
