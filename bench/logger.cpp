// What a log line costs: one hidden by the threshold (the common case for the two
// debug lines of every traced call), and one written to a sink that discards it.
#include "MethodTrace.h"
#include "agent/LogSink.h"

#include <benchmark/benchmark.h>

using AgentCommon::CLog;

namespace {

class DiscardingSink : public AgentCommon::LogSink {
 public:
  void write(AgentCommon::Logger::loggingCategory, CLog::logtype, const std::wstring& text) override {
    benchmark::DoNotOptimize(text.data());
  }
};

void HiddenDebugLine(benchmark::State& state) {
  CLog::setThreshold(CLog::LOGTYPE_INFO);
  CLog& log = *CLog::Instance(AgentCommon::Logger::LOGCAT_FIM);
  for (auto _ : state) log << L"Attempting to start transaction (spin count: " << 3 << L")" << CLog::LOGTYPE_DEBUG;
}
BENCHMARK(HiddenDebugLine);

void HiddenMethodTrace(benchmark::State& state) {
  CLog::setThreshold(CLog::LOGTYPE_INFO);
  for (auto _ : state) MethodTrace trace("FileIntegrity::FileIntegrityDatabase::bindText");
}
BENCHMARK(HiddenMethodTrace);

void WrittenLine(benchmark::State& state) {
  CLog::setSink(std::make_shared<DiscardingSink>());
  CLog::setThreshold(CLog::LOGTYPE_DEBUG);
  CLog& log = *CLog::Instance(AgentCommon::Logger::LOGCAT_FIM);
  for (auto _ : state) log << L"Attempting to start transaction (spin count: " << 3 << L")" << CLog::LOGTYPE_DEBUG;
  CLog::setSink(nullptr);
  CLog::setThreshold(CLog::LOGTYPE_INFO);
}
BENCHMARK(WrittenLine);

}  // namespace

BENCHMARK_MAIN();
