#pragma once
// The agent's configuration reader over the registry, which on this host is the host
// environment's registry file (base/Registry.h gives its form).
#include <string>

namespace AgentCommon {

class TLConfig {
 public:
  // The value's text, or defaultValue when the file, the key or the value is absent.
  static std::wstring getProperty(const std::wstring& key, const std::wstring& valueName,
                                  const std::wstring& defaultValue);
};

}  // namespace AgentCommon
