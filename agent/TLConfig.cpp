#include "agent/TLConfig.h"

#include "agent/CLog.h"
#include "base/HostEnvironment.h"
#include "base/Registry.h"

namespace AgentCommon {

std::wstring TLConfig::getProperty(const std::wstring& key, const std::wstring& valueName,
                                   const std::wstring& defaultValue) {
  const base::RegistryReading reading = base::environment().registry();
  if (!reading.problem.empty()) {
    *CLog::Instance(Logger::LOGCAT_ENVIRONMENT) << reading.problem << L"; keeping the values read before"
                                                << CLog::LOGTYPE_WARNING;
  }
  return reading.values->value(key, valueName, defaultValue);
}

}  // namespace AgentCommon
