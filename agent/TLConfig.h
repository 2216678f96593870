#pragma once
// The agent's configuration reader over the registry. On this host the registry is an
// INI-style file: one [key] section per registry key, then name=value lines; lines that
// begin with ';' or '#' are comments. Keys and value names compare case-insensitively,
// as in the registry.
#include <string>

namespace AgentCommon {

class TLConfig {
 public:
  // The value's text, or defaultValue when the file, the key or the value is absent.
  static std::wstring getProperty(const std::wstring& key, const std::wstring& valueName,
                                  const std::wstring& defaultValue);

  // Reads the registry from this host file from now on; the empty text means no file.
  // Returns false, with the reason in error, when the file cannot be read or parsed;
  // the registry is then empty.
  static bool setRegistryFile(const std::string& hostPath, std::string& error);
};

}  // namespace AgentCommon
