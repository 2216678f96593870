#pragma once
// The registry of this host: an INI-style file, one [key] section per registry key, then
// name=value lines; lines that begin with ';' or '#' are comments. Keys and value names
// compare case-insensitively, as in the registry.
#include <map>
#include <string>
#include <utility>

namespace base {

class Registry {
 public:
  // False, with the reason in error, when the file cannot be read or parsed; the registry
  // is then left as it was.
  bool load(const std::string& hostPath, std::string& error);

  // The value's text, or defaultValue when the key or the value is absent.
  std::wstring value(const std::wstring& key, const std::wstring& valueName, const std::wstring& defaultValue) const;

 private:
  std::map<std::pair<std::wstring, std::wstring>, std::wstring> m_values;
};

}  // namespace base
