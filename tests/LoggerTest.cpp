#include "TestSupport.h"

#include <gtest/gtest.h>

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;

TEST(Logger, StreamsValuesIntoOneLineEndedByTheLogType) {
  fimtest::ScopedLogCapture log;
  *CLog::Instance(Logger::LOGCAT_FIM) << "narrow " << L"wide " << std::string("s ") << std::wstring(L"w ") << -5
                                      << L" " << 7u << L" " << 18446744073709551615ull << CLog::LOGTYPE_ERROR;
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].category, Logger::LOGCAT_FIM);
  EXPECT_EQ(log.lines()[0].type, CLog::LOGTYPE_ERROR);
  EXPECT_EQ(log.lines()[0].text, L"narrow wide s w -5 7 18446744073709551615");
}
