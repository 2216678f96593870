// What a log line costs: one hidden by the threshold (the common case for the two
// debug lines of every traced call), and one written to a sink that discards it.
#include "MethodTrace.h"
#include "TestEnvironment.h"
#include "agent/CLog.h"

#include <benchmark/benchmark.h>

using AgentCommon::CLog;

namespace {

class DiscardingSink : public base::LogSink {
 public:
  void write(const base::LogLine& line) override { benchmark::DoNotOptimize(line.text.data()); }
};

void HiddenDebugLine(benchmark::State& state) {
  DiscardingSink sink;
  fimtest::TestEnvironment environment;
  environment.setLogSink(sink, base::LogLevel::INFO);
  CLog& log = *CLog::Instance(AgentCommon::Logger::LOGCAT_FIM);
  for (auto _ : state) log << L"Attempting to start transaction (spin count: " << 3 << L")" << CLog::LOGTYPE_DEBUG;
}
BENCHMARK(HiddenDebugLine);

void HiddenMethodTrace(benchmark::State& state) {
  DiscardingSink sink;
  fimtest::TestEnvironment environment;
  environment.setLogSink(sink, base::LogLevel::INFO);
  for (auto _ : state) MethodTrace trace("FileIntegrity::FileIntegrityDatabase::bindText");
}
BENCHMARK(HiddenMethodTrace);

void WrittenLine(benchmark::State& state) {
  DiscardingSink sink;
  fimtest::TestEnvironment environment;
  environment.setLogSink(sink, base::LogLevel::DEBUG);
  CLog& log = *CLog::Instance(AgentCommon::Logger::LOGCAT_FIM);
  for (auto _ : state) log << L"Attempting to start transaction (spin count: " << 3 << L")" << CLog::LOGTYPE_DEBUG;
}
BENCHMARK(WrittenLine);

}  // namespace

BENCHMARK_MAIN();
