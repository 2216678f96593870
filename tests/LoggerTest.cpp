/*
 * Exercises the stream-style log: values are chained onto the object CLog::Instance returns for a
 * category, and the log type at the end of the chain completes the line. Most tests install a
 * ScopedLogCapture, log something, then compare the category, type or text of the captured lines.
 * One test sends its line through a host's sink into a real file and reads that back. The
 * MethodTrace tests at the end rely on the same log, since a trace object writes its enter and
 * exit lines there.
 */
#include "TestSupport.h"

#include "MethodTrace.h"
#include "base/PosixEnvironment.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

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
  // Pieces join in order with no separator added; the spaces come from the pieces themselves. The
  // last number is streamed as -9223372036854775807ll - 1 because 9223372036854775808 does not fit
  // a long long.
  EXPECT_EQ(log.lines()[0].text, L"narrow wide s w -5 7 18446744073709551615 -9223372036854775808");
  EXPECT_EQ(log.lines()[1].category, Logger::LOGCAT_ENFORCER);
  EXPECT_EQ(log.lines()[1].text, L"at 2012-03-04T00:00:00");
}

TEST(Logger, ThresholdDropsLessSevereLinesWithoutLeakingIntoTheNext) {
  fimtest::ScopedLogCapture log;
  log.setThreshold(base::LogLevel::WARNING);
  CLog& fim = *CLog::Instance(Logger::LOGCAT_FIM);
  // A dropped line's text must be discarded when its log type arrives. If it stayed pending, the
  // first visible line would read "hidden debug 1hidden infoshown warning".
  fim << L"hidden debug " << 1 << CLog::LOGTYPE_DEBUG;
  fim << L"hidden info" << CLog::LOGTYPE_INFO;
  fim << L"shown warning" << CLog::LOGTYPE_WARNING;
  fim << L"shown error" << CLog::LOGTYPE_ERROR;
  EXPECT_EQ(log.texts(), (std::vector<std::wstring>{L"shown warning", L"shown error"}));
}

TEST(Logger, FatalLineIsWrittenThenRaisesAnExceptionThatIsNoRuntimeError) {
  fimtest::ScopedLogCapture log;
  log.setThreshold(base::LogLevel::ERROR);
  // The nested handlers tell the exception's type apart: a runtime_error would stop at the inner
  // one and set this flag, while another std::exception passes on to the outer one, where its text
  // is checked.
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
  using base::LogLevel;
  // Only the lower-case names are accepted. A rejected name must leave the caller's level
  // untouched, so those rows expect INFO, the value that level starts with.
  const struct { const char* text; bool ok; LogLevel level; } cases[] = {
      {"error", true, LogLevel::ERROR}, {"warning", true, LogLevel::WARNING}, {"info", true, LogLevel::INFO},
      {"debug", true, LogLevel::DEBUG}, {"DEBUG", false, LogLevel::INFO},     {"", false, LogLevel::INFO},
      {"verbose", false, LogLevel::INFO}};
  for (const auto& c : cases) {
    LogLevel level = LogLevel::INFO;
    EXPECT_EQ(base::parseLogLevel(c.text, level), c.ok) << c.text;
    EXPECT_EQ(level, c.level) << c.text;
  }
}

namespace {

std::wstring failingValue() { throw std::runtime_error("the value cannot be computed"); }

}  // namespace

TEST(Logger, ALineAbandonedByAnExceptionIsDroppedWhole) {
  fimtest::ScopedLogCapture log;
  CLog& fim = *CLog::Instance(Logger::LOGCAT_FIM);
  // The left side of << is evaluated first (since C++17), so "abandoned 1" is already pending when
  // failingValue throws, and the closing log type is never reached. The following line must not
  // come out as "abandoned 1next".
  EXPECT_THROW(fim << L"abandoned " << 1 << failingValue() << CLog::LOGTYPE_ERROR, std::runtime_error);
  fim << L"next" << CLog::LOGTYPE_ERROR;
  EXPECT_EQ(log.texts(), std::vector<std::wstring>{L"next"});
}

TEST(Logger, ALineBuiltWhileAnotherIsUnderWayStaysApart) {
  fimtest::ScopedLogCapture log;
  // Completes a line of its own while the same thread still has "outer " pending in the same
  // category. With one shared buffer the result would be "outer inner" and then "value". The inner
  // line is captured first because it ends first.
  auto logged = [] {
    *CLog::Instance(Logger::LOGCAT_FIM) << L"inner" << CLog::LOGTYPE_DEBUG;
    return std::wstring(L"value");
  };
  *CLog::Instance(Logger::LOGCAT_FIM) << L"outer " << logged() << CLog::LOGTYPE_INFO;
  EXPECT_EQ(log.texts(), (std::vector<std::wstring>{L"inner", L"outer value"}));
}

TEST(Logger, ControlCharactersReachTheSinkEscapedAsTheDocumentEscapes) {
  // An escaped character becomes this mark plus its code as four upper-case hex digits, so a
  // newline (0x0A) gives the mark and 000A. The mark itself is escaped too, which keeps escaped
  // text distinct from text that already held a mark.
  const wchar_t mark = 0x241B;
  struct Case {
    std::wstring text;
    std::wstring logged;
  };
  const Case cases[] = {
      {L"a\nERROR forged line", L"a\u241B000AERROR forged line"},
      {L"a\r\tb", L"a\u241B000D\u241B0009b"},
      {L"\x1B[2J\x07", L"\u241B001B[2J\u241B0007"},
      {std::wstring(L"nul ") + wchar_t(0) + L"!", L"nul \u241B0000!"},
      {L"del \x7F, CSI \x9B, NEL \x85", L"del \u241B007F, CSI \u241B009B, NEL \u241B0085"},
      {std::wstring(L"byte ") + wchar_t(0xDC9B), L"byte \u241BDC9B"},
      {std::wstring(L"mark ") + mark, L"mark \u241B241B"},
      {std::wstring(L"kept: \u00E9 \u00A0 ") + wchar_t(0x1F600), std::wstring(L"kept: \u00E9 \u00A0 ") + wchar_t(0x1F600)},
  };
  for (const Case& c : cases) {
    fimtest::ScopedLogCapture log;
    *CLog::Instance(Logger::LOGCAT_FIM) << L"File " << c.text << CLog::LOGTYPE_ERROR;
    EXPECT_EQ(log.texts(), std::vector<std::wstring>{L"File " + c.logged});
  }
}

TEST(Logger, AFatalLineIsWrittenEscapedAndRaisesWithTheTextAsBuilt) {
  fimtest::ScopedLogCapture log;
  try {
    *CLog::Instance(Logger::LOGCAT_FIM) << L"failed: a\nb" << CLog::LOGTYPE_FATAL;
    FAIL() << "a fatal line must raise";
  } catch (const AgentCommon::FatalLogError& e) {
    EXPECT_STREQ(e.what(), "failed: a\nb");
  }
  EXPECT_EQ(log.texts(), std::vector<std::wstring>{L"failed: a\u241B000Ab"});
}

TEST(Logger, ANameHoldingANewlineIsOneLineOfTheLogFile) {
  fimtest::TempDir dir;
  base::HostSettings settings;
  settings.logFile = dir.path() + "/fim.log";
  {
    // The block destroys both objects before the file is read. The environment is declared last
    // and so goes first, while the host whose sink it uses still exists.
    base::PosixEnvironment host(settings);
    fimtest::TestEnvironment environment;
    environment.setLogSink(host.logSink(), base::LogLevel::DEBUG);
    *CLog::Instance(Logger::LOGCAT_FIM) << L"SHA-1 Hash failed to open file: C:\\a\n2030-01-01T00:00:00 FIM ERROR: "
                                        << L"forged\x1B]0;title\x07" << CLog::LOGTYPE_ERROR;
  }
  std::ifstream file(*settings.logFile, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1) << content;
  EXPECT_EQ(content.find('\x1B'), std::string::npos) << content;
  // E2 90 9B is the mark U+241B in UTF-8. The literal is split after it because \x takes as many
  // hex digits as follow and would swallow 000A.
  EXPECT_NE(content.find("C:\\a\xE2\x90\x9B" "000A2030-01-01"), std::string::npos) << content;
}

TEST(Logger, LinesOfSeveralThreadsNeverMix) {
  fimtest::ScopedLogCapture log;
  const int threads = 8;
  const int linesPerThread = 2000;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value since the loop changes it while the thread runs; linesPerThread is a
    // constant and needs no capture.
    writers.emplace_back([t] {
      for (int i = 0; i < linesPerThread; ++i) {
        *CLog::Instance(Logger::LOGCAT_FIM) << L"thread " << t << L" line " << i << L" end" << CLog::LOGTYPE_DEBUG;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  std::map<std::wstring, int> seen;
  for (const std::wstring& text : log.texts()) ++seen[text];
  // 8 threads times 2000 lines make 16000 distinct texts. The size is checked before the loop
  // below because seen[...] inserts a zero entry for a text that is absent.
  ASSERT_EQ(seen.size(), static_cast<size_t>(threads * linesPerThread));
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < linesPerThread; ++i) {
      EXPECT_EQ(seen[L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i) + L" end"], 1);
    }
  }
}

namespace {

void tracedLeaf(bool raise) {
  MethodTrace trace("FileIntegrity::Sample::leaf");
  if (raise) throw std::runtime_error("leaf failed");
}

// Offers three ways out: returning 1 before the leaf, returning 2 after it, or letting the leaf's
// exception pass through. The trace is a local object, so its destructor runs on each of them.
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
  // The raise gives the same four lines as the normal return, because unwinding destroys the
  // leaf's trace before the outer one.
  EXPECT_EQ(log.texts(), nested);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.category, Logger::LOGCAT_FIM);
    EXPECT_EQ(line.type, CLog::LOGTYPE_DEBUG);
  }
}

TEST(MethodTrace, LinesAreHiddenAtTheDefaultThreshold) {
  fimtest::ScopedLogCapture log;
  log.setThreshold(base::LogLevel::INFO);
  tracedOuter(false, false);
  EXPECT_TRUE(log.lines().empty());
}
