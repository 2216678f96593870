#include "agent/TLConfig.h"

#include "base/HostEnvironment.h"
#include "base/Registry.h"

namespace AgentCommon {

std::wstring TLConfig::getProperty(const std::wstring& key, const std::wstring& valueName,
                                   const std::wstring& defaultValue) {
  return base::environment().registry().value(key, valueName, defaultValue);
}

}  // namespace AgentCommon
