#pragma once
// Fixtures for the policy intake: an enforcer whose readers and monitor a test can reach,
// and setting objects built in place.
#include "FimEnforcer.h"
#include "PolicySupport.h"
#include "agent/PolicySettingObject.h"
#include "policy/FimEnforcerImpl.h"

#include <boost/make_shared.hpp>

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace fimtest {

// What the policy gave a monitor, read through its protected fields.
struct MonitorFields : FileIntegrity::FileIntegrityMonitor {
  static const std::vector<FileIntegrity::PathDefinition>& includes(const FileIntegrityMonitor& monitor) {
    return monitor.*(&MonitorFields::m_includes);
  }
  static const std::vector<FileIntegrity::PathDefinition>& excludes(const FileIntegrityMonitor& monitor) {
    return monitor.*(&MonitorFields::m_excludes);
  }
  static const std::vector<FileIntegrity::FileInfo>& fileResets(const FileIntegrityMonitor& monitor) {
    return monitor.*(&MonitorFields::m_fileResets);
  }
  static const std::wstring& baselineGuid(const FileIntegrityMonitor& monitor) {
    return monitor.*(&MonitorFields::m_baselineGuid);
  }
  static const FileIntegrity::Frequency& frequency(const FileIntegrityMonitor& monitor) {
    return monitor.*(&MonitorFields::m_frequency);
  }
  static bool sendScanCompleteEvent(const FileIntegrityMonitor& monitor) {
    return monitor.*(&MonitorFields::m_sendScanCompleteEvent);
  }
};

class EnforcerProbe : public FileIntegrity::FimEnforcer {
 public:
  using FimEnforcer::loadGeneralSettings;
  using FimEnforcer::processExclude;
  using FimEnforcer::processFileBaselineReset;
  using FimEnforcer::processInclude;
  using FimEnforcer::processSystemBaselineReset;

  const FileIntegrity::FileIntegrityMonitor& monitor() const { return m_impl->m_monitor; }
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
