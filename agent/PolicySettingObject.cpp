/*
 * Keeps settings in one map keyed by section and name together, so the same name can stand in two
 * sections; the first value added for a pair stays.
 */
#include "agent/PolicySettingObject.h"

namespace AgentCommon {

PolicySettingObject::PolicySettingObject(const std::wstring& kind) : m_kind(kind) {}

// The reference is valid only while this object lives.
const std::wstring& PolicySettingObject::getParamStr() const { return m_kind; }

bool PolicySettingObject::getSetting(const std::wstring& section, const std::wstring& name,
                                     std::wstring& value) const {
  const auto found = m_settings.find({section, name});
  if (found == m_settings.end()) {
    value.clear();
    return false;
  }
  value = found->second;
  return true;
}

bool PolicySettingObject::addSetting(const std::wstring& section, const std::wstring& name,
                                     const std::wstring& value) {
  return m_settings.emplace(std::make_pair(section, name), value).second;
}

}  // namespace AgentCommon
