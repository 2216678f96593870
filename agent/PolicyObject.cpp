/*
 * Holds setting objects by shared pointer in a map, where the first object added under a key
 * stays.
 */
#include "agent/PolicyObject.h"

namespace AgentCommon {

const PolicyObject::SettingObjects& PolicyObject::getSettingObjects() const { return m_settingObjects; }

bool PolicyObject::addSettingObject(const std::wstring& key, const boost::shared_ptr<PolicySettingObject>& object) {
  return m_settingObjects.emplace(key, object).second;
}

}  // namespace AgentCommon
