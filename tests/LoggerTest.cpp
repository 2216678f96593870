#include "TestSupport.h"

#include "MethodTrace.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;

TEST(Logger, StreamsValuesIntoOneLineEndedByTheLogType) {
  fimtest::ScopedLogCapture log;
  *CLog::Instance(Logger::LOGCAT_FIM) << "narrow " << L"wide " << std::string("s ") << std::wstring(L"w ") << -5
                                      << L" " << 7u << L" " << 18446744073709551615ull << L" " << (-9223372036854775807ll - 1)
                                      << CLog::LOGTYPE_ERROR;
  *CLog::Instance(Logger::LOGCAT_ENFORCER) << L"at " << boost::posix_time::ptime(boost::gregorian::date(2012, 3, 4))
                                           << CLog::LOGTYPE_INFO;
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].category, Logger::LOGCAT_FIM);
  EXPECT_EQ(log.lines()[0].type, CLog::LOGTYPE_ERROR);
  EXPECT_EQ(log.lines()[0].text, L"narrow wide s w -5 7 18446744073709551615 -9223372036854775808");
  EXPECT_EQ(log.lines()[1].category, Logger::LOGCAT_ENFORCER);
  EXPECT_EQ(log.lines()[1].text, L"at 2012-03-04T00:00:00");
}

TEST(Logger, ThresholdDropsLessSevereLinesWithoutLeakingIntoTheNext) {
  fimtest::ScopedLogCapture log;
  CLog::setThreshold(CLog::LOGTYPE_WARNING);
  CLog& fim = *CLog::Instance(Logger::LOGCAT_FIM);
  fim << L"hidden debug " << 1 << CLog::LOGTYPE_DEBUG;
  fim << L"hidden info" << CLog::LOGTYPE_INFO;
  fim << L"shown warning" << CLog::LOGTYPE_WARNING;
  fim << L"shown error" << CLog::LOGTYPE_ERROR;
  EXPECT_EQ(log.texts(), (std::vector<std::wstring>{L"shown warning", L"shown error"}));
}

TEST(Logger, FatalLineIsWrittenThenRaisesAnExceptionThatIsNoRuntimeError) {
  fimtest::ScopedLogCapture log;
  CLog::setThreshold(CLog::LOGTYPE_ERROR);
  bool caughtAsRuntimeError = false;
  try {
    try {
      *CLog::Instance(Logger::LOGCAT_FIM) << L"statement failed: " << 5 << CLog::LOGTYPE_FATAL;
      FAIL() << "a fatal line must raise";
    } catch (const std::runtime_error&) {
      caughtAsRuntimeError = true;
    }
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "statement failed: 5");
  }
  EXPECT_FALSE(caughtAsRuntimeError);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].type, CLog::LOGTYPE_FATAL);
  // The next line starts clean after the raise.
  *CLog::Instance(Logger::LOGCAT_FIM) << L"after" << CLog::LOGTYPE_ERROR;
  EXPECT_EQ(log.lines().back().text, L"after");
}

TEST(Logger, ParsesThresholdNames) {
  const struct { const char* text; bool ok; CLog::logtype type; } cases[] = {
      {"error", true, CLog::LOGTYPE_ERROR}, {"warning", true, CLog::LOGTYPE_WARNING},
      {"info", true, CLog::LOGTYPE_INFO},   {"debug", true, CLog::LOGTYPE_DEBUG},
      {"DEBUG", false, CLog::LOGTYPE_INFO}, {"", false, CLog::LOGTYPE_INFO},
      {"verbose", false, CLog::LOGTYPE_INFO}};
  for (const auto& c : cases) {
    CLog::logtype type = CLog::LOGTYPE_INFO;
    EXPECT_EQ(CLog::parseThreshold(c.text, type), c.ok) << c.text;
    EXPECT_EQ(type, c.type) << c.text;
  }
}

namespace {

void tracedLeaf(bool raise) {
  MethodTrace trace("FileIntegrity::Sample::leaf");
  if (raise) throw std::runtime_error("leaf failed");
}

int tracedOuter(bool returnEarly, bool raise) {
  MethodTrace trace("FileIntegrity::Sample::outer");
  if (returnEarly) return 1;
  tracedLeaf(raise);
  return 2;
}

}  // namespace

TEST(MethodTrace, WritesNestedEnterAndExitDebugLinesOnEveryWayOut) {
  fimtest::ScopedLogCapture log;
  EXPECT_EQ(tracedOuter(true, false), 1);
  EXPECT_EQ(log.texts(), (std::vector<std::wstring>{L"Enter FileIntegrity::Sample::outer",
                                                    L"Exit FileIntegrity::Sample::outer"}));
  log.clear();
  EXPECT_EQ(tracedOuter(false, false), 2);
  const std::vector<std::wstring> nested{L"Enter FileIntegrity::Sample::outer", L"Enter FileIntegrity::Sample::leaf",
                                         L"Exit FileIntegrity::Sample::leaf", L"Exit FileIntegrity::Sample::outer"};
  EXPECT_EQ(log.texts(), nested);
  log.clear();
  EXPECT_THROW(tracedOuter(false, true), std::runtime_error);
  EXPECT_EQ(log.texts(), nested);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.category, Logger::LOGCAT_FIM);
    EXPECT_EQ(line.type, CLog::LOGTYPE_DEBUG);
  }
}

TEST(MethodTrace, LinesAreHiddenAtTheDefaultThreshold) {
  fimtest::ScopedLogCapture log;
  CLog::setThreshold(CLog::LOGTYPE_INFO);
  tracedOuter(false, false);
  EXPECT_TRUE(log.lines().empty());
}
