// Reads this process's host settings as the layer does and prints what it took: the
// settings are read once per process, so HostSettingsTest runs this with each environment.
#include "agent/CLog.h"
#include "agent/TLConfig.h"
#include "base/PosixEnvironment.h"

#include <cstdio>

int main() {
  *AgentCommon::CLog::Instance(AgentCommon::Logger::LOGCAT_FIM) << L"probe line" << AgentCommon::CLog::LOGTYPE_ERROR;
  AgentCommon::TLConfig::getProperty(L"Key", L"Name", L"default");
  base::PosixEnvironment& environment = base::processEnvironment();
  std::printf("drives mapped: %zu\n", environment.drives().size());
  std::printf("outbox: %s\n", environment.outboxDirectory().c_str());
  std::printf("problems: %zu\n", environment.problems().size());
  return 0;
}
