#include "FimEnforcer.h"

#include "policy/FimEnforcerImpl.h"

namespace FileIntegrity {

FimEnforcer::FimEnforcer() : m_impl(new FimEnforcerImpl()) {}

AgentCommon::PolicyObject::SettingObjects FimEnforcer::FimEnforcerImpl::settingObjects(const wchar_t* name) const {
  const boost::shared_ptr<AgentCommon::PolicyObject> object = m_policyDatabase.getPolicyObject(L"TALLISMETA", name);
  return object ? object->getSettingObjects() : AgentCommon::PolicyObject::SettingObjects();
}

}  // namespace FileIntegrity
