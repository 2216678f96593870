/*
 * Checks when a policy's schedule windows allow work, by writing a registry text, setting the
 * clock and asking a WhiteOutBlackOutCache. setup takes the policy name and comes before the
 * question; the clock counts at the moment of asking. Work is held back only by a well-formed list
 * with no window around the current time. Without a list, or with a malformed one, work is
 * allowed, and the malformed one is logged as an error.
 */
#include "TestSupport.h"
#include "base/HostText.h"
#include "agent/WhiteOutBlackOutCache.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

namespace {

using AgentCommon::CLog;
using AgentCommon::WhiteOutBlackOutCache;

// Windows hold times of day only, so one fixed date serves all cases.
boost::posix_time::ptime localTime(int hours, int minutes, int seconds = 0) {
  return boost::posix_time::ptime(boost::gregorian::date(2024, 3, 9),
                                  boost::posix_time::time_duration(hours, minutes, seconds));
}

class WhiteOutBlackOutCacheTest : public ::testing::Test {
 protected:
  // The answer of a cache set up for "auditPolicy" under a registry of this text.
  bool allowedAt(const std::string& registryText, const boost::posix_time::ptime& now) {
    // Each call writes the registry file anew and reads it through a new double, so no list
    // carries over from an earlier case.
    const fimtest::ScopedRegistry registry(m_dir.path(), registryText);
    const fimtest::ScopedClock clock(now, now);
    WhiteOutBlackOutCache cache;
    cache.setup(L"auditPolicy");
    return cache.isWhiteOutPeriod();
  }
  static std::string windows(const std::string& list) {
    return "[WhiteOutBlackOut\\auditPolicy]\nWindows=" + list + "\n";
  }

  fimtest::TempDir m_dir;
  // Lines logged under the registry and clock doubles still arrive here, since those have no sink
  // of their own and pass the request outward.
  fimtest::ScopedLogCapture m_log;
};

struct WindowCase {
  const char* list;
  int hours;
  int minutes;
  int seconds;
  bool allowed;
};

// A window includes its start and excludes its end. One whose start is later than its end runs
// over midnight: 22:00-02:00 holds 23:30 and 01:59, but not 02:00 or 21:59. Spaces and one-digit
// hours are accepted.
TEST_F(WhiteOutBlackOutCacheTest, WorkIsAllowedInsideAnyWindowOnly) {
  const WindowCase cases[] = {
      {"01:00-05:00", 3, 0, 0, true},
      {"01:00-05:00", 1, 0, 0, true},    // the first minute belongs to the window
      {"01:00-05:00", 0, 59, 59, false},
      {"01:00-05:00", 4, 59, 59, true},
      {"01:00-05:00", 5, 0, 0, false},   // the end does not
      {"01:00-05:00", 12, 0, 0, false},
      {"01:00-05:00,22:30-23:00", 22, 45, 0, true},
      {"01:00-05:00,22:30-23:00", 23, 0, 0, false},
      {"22:00-02:00", 23, 30, 0, true},  // across midnight
      {"22:00-02:00", 0, 0, 0, true},
      {"22:00-02:00", 1, 59, 0, true},
      {"22:00-02:00", 2, 0, 0, false},
      {"22:00-02:00", 21, 59, 0, false},
      {"00:00-23:59", 23, 58, 0, true},
      {" 1:00 - 5:00 , 7:15-7:16", 7, 15, 30, true},
  };
  for (const WindowCase& test : cases) {
    SCOPED_TRACE(std::string(test.list) + " at " + std::to_string(test.hours) + ":" + std::to_string(test.minutes));
    EXPECT_EQ(allowedAt(windows(test.list), localTime(test.hours, test.minutes, test.seconds)), test.allowed);
  }
  EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(WhiteOutBlackOutCacheTest, WithoutWindowsWorkIsAlwaysAllowed) {
  EXPECT_TRUE(allowedAt("", localTime(12, 0)));
  EXPECT_TRUE(allowedAt("[WhiteOutBlackOut\\otherPolicy]\nWindows=01:00-02:00\n", localTime(12, 0)));
  EXPECT_TRUE(allowedAt(windows(""), localTime(12, 0)));
  EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(WhiteOutBlackOutCacheTest, KeyAndValueNamesIgnoreCaseAsInTheRegistry) {
  // False proves that the key was found, because a policy without windows would be allowed at
  // 12:00.
  EXPECT_FALSE(allowedAt("[whiteoutblackout\\AUDITPOLICY]\nwindows=01:00-02:00\n", localTime(12, 0)));
}

// One bad entry spoils the whole list: in "01:00-05:00,abc" the first window alone would forbid
// 12:00, yet work is allowed. Minutes need two digits, and a window may not start and end at the
// same time.
TEST_F(WhiteOutBlackOutCacheTest, MalformedListIsLoggedOnceAndAllowsWork) {
  const char* lists[] = {"01:00-05:00;22:30-23:00", "1-5", "01:00", "24:00-01:00", "01:60-02:00",
                         "01:00-05:00,", "01:00-01:00", "01:00-05:00,abc", "-01:00-02:00", "01:0-02:00"};
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    m_log.clear();
    EXPECT_TRUE(allowedAt(windows(list), localTime(12, 0)));
    ASSERT_EQ(m_log.lines().size(), 1u);
    EXPECT_EQ(m_log.lines()[0].category, AgentCommon::Logger::LOGCAT_ENFORCER);
    EXPECT_EQ(m_log.lines()[0].type, CLog::LOGTYPE_ERROR);
    EXPECT_EQ(m_log.lines()[0].text, L"Malformed schedule windows '" + base::fromHostBytes(list) +
                                         L"' for auditPolicy; work is allowed at any time");
  }
}

// The same cache answers differently at 02:00 and 06:00 after a single setup, so the answer is not
// fixed when the windows are loaded.
TEST_F(WhiteOutBlackOutCacheTest, AnswerFollowsTheClockAfterSetup) {
  const fimtest::ScopedRegistry registry(m_dir.path(), windows("01:00-05:00"));
  WhiteOutBlackOutCache cache;
  cache.setup(L"auditPolicy");
  {
    const fimtest::ScopedClock clock(localTime(2, 0), localTime(2, 0));
    EXPECT_TRUE(cache.isWhiteOutPeriod());
  }
  const fimtest::ScopedClock clock(localTime(6, 0), localTime(6, 0));
  EXPECT_FALSE(cache.isWhiteOutPeriod());
}

TEST_F(WhiteOutBlackOutCacheTest, ClockIsNotReadWithoutWindows) {
  // Reading the local time would throw here. ScopedClock cannot be copied, so the returned object
  // is built directly in this variable.
  const auto clock = fimtest::ScopedClock::failingLocal(localTime(12, 0));
  WhiteOutBlackOutCache cache;
  cache.setup(L"auditPolicy");
  EXPECT_TRUE(cache.isWhiteOutPeriod());
}

TEST_F(WhiteOutBlackOutCacheTest, WithoutSetupWorkIsAllowed) { EXPECT_TRUE(WhiteOutBlackOutCache().isWhiteOutPeriod()); }

}  // namespace
