#pragma once
// The agent's configuration reader over the registry, which on this host is the host
// environment's registry file (base/Registry.h gives its form). A value is read from the
// file as it is at the call; a file that became unreadable or malformed keeps the values
// read before, with one warning line saying why.
#include <string>

namespace AgentCommon {

class TLConfig {
 public:
  // The value's text, or defaultValue when the file, the key or the value is absent.
  static std::wstring getProperty(const std::wstring& key, const std::wstring& valueName,
                                  const std::wstring& defaultValue);
};

}  // namespace AgentCommon
