#pragma once
// One setting object of the agent's policy store: a kind and settings addressed by a
// section and a name. Sections and names compare exactly, as text.
#include <map>
#include <string>
#include <utility>

namespace AgentCommon {

class PolicySettingObject {
 public:
  explicit PolicySettingObject(const std::wstring& kind);

  // The setting object's kind.
  const std::wstring& getParamStr() const;

  // True when the setting exists, with its text in value. A missing setting leaves the
  // empty text in value, so a reader that reuses one text never sees an earlier value.
  bool getSetting(const std::wstring& section, const std::wstring& name, std::wstring& value) const;

  // False, changing nothing, when the object already holds a setting of that section and name.
  bool addSetting(const std::wstring& section, const std::wstring& name, const std::wstring& value);

 private:
  std::wstring m_kind;
  std::map<std::pair<std::wstring, std::wstring>, std::wstring> m_settings;
};

}  // namespace AgentCommon
