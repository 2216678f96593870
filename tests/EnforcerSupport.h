#pragma once
// Fixtures for the policy intake: an enforcer whose readers and monitor fields a test can reach,
// and setting objects built in place.
#include "FimEnforcer.h"
#include "MonitorSupport.h"
#include "PolicySupport.h"
#include "agent/PolicySettingObject.h"
#include "policy/FimEnforcerImpl.h"

#include <boost/make_shared.hpp>

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace fimtest {

class EnforcerProbe : public FileIntegrity::FimEnforcer {
 public:
  using FimEnforcer::loadGeneralSettings;
  using FimEnforcer::processExclude;
  using FimEnforcer::processFileBaselineReset;
  using FimEnforcer::processInclude;
  using FimEnforcer::processSystemBaselineReset;

  // A field of the enforcer's monitor, named through ExposedMonitor: &ExposedMonitor::m_includes.
  template <typename Field>
  const Field& monitorField(Field FileIntegrity::FileIntegrityMonitor::*field) const {
    return m_impl->m_monitor.*field;
  }
  bool openPolicy() { return m_impl->m_policyDatabase.open(L"fim", false); }
};

using Setting = std::tuple<std::wstring, std::wstring, std::wstring>;  // section, name, value

inline boost::shared_ptr<AgentCommon::PolicySettingObject> makeSettingObject(const std::wstring& kind,
                                                                             std::initializer_list<Setting> settings) {
  auto object = boost::make_shared<AgentCommon::PolicySettingObject>(kind);
  for (const Setting& s : settings) object->addSetting(std::get<0>(s), std::get<1>(s), std::get<2>(s));
  return object;
}

}  // namespace fimtest
