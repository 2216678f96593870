#include "FimEnforcer.h"

#include "agent/CLog.h"
#include "agent/WhiteOutBlackOutCache.h"
#include "policy/FimEnforcerImpl.h"

namespace FileIntegrity {

using AgentCommon::CLog;

FimEnforcer::FimEnforcer() : m_impl(new FimEnforcerImpl()) {}

AgentCommon::PolicyObject::SettingObjects FimEnforcer::FimEnforcerImpl::settingObjects(const wchar_t* name) const {
  const boost::shared_ptr<AgentCommon::PolicyObject> object = m_policyDatabase.getPolicyObject(L"TALLISMETA", name);
  return object ? object->getSettingObjects() : AgentCommon::PolicyObject::SettingObjects();
}

bool FimEnforcer::Enforce(bool force) {
  CLog& log = *CLog::Instance(AgentCommon::Logger::LOGCAT_ENFORCER);
  log << "Fim Enforcer entrance" << CLog::LOGTYPE_DEBUG;
  AgentCommon::WhiteOutBlackOutCache window;
  window.setup(L"auditPolicy");
  if (!force && !window.isWhiteOutPeriod()) {
    log << "We are not in a whiteout period.  Exit." << CLog::LOGTYPE_DEBUG;
    // At the default level too, so that a run that did nothing says why.
    log << "Outside every schedule window of auditPolicy; nothing was enforced" << CLog::LOGTYPE_INFO;
    return true;
  }
  if (!m_impl->m_policyDatabase.open(L"fim", false)) {
    log << "Unable to open policy database." << CLog::LOGTYPE_ERROR;
    return false;
  }
  const AgentCommon::PolicyObject::SettingObjects settingObjects = m_impl->settingObjects(L"FileIntegrity");
  if (settingObjects.empty()) return false;
  log << "Processing FileIntegrity Category" << CLog::LOGTYPE_DEBUG;
  for (const auto& entry : settingObjects) {
    const std::wstring& kind = entry.second->getParamStr();
    if (kind == L"General") {
      loadGeneralSettings(entry.second);
    } else if (kind == L"Include") {
      processInclude(entry.second, L"Include");
    } else if (kind == L"IncludeEntitlementOnly") {
      processInclude(entry.second, L"IncludeEntitlementOnly");
    } else if (kind == L"Exclude") {
      processExclude(entry.second);
    }
  }
  processFileBaselineReset();
  processSystemBaselineReset();
  // The schedule decides whether this run scans; force only skipped the window test.
  m_impl->m_monitor.run(false);
  // A run that could not use its store or write its event has not enforced the policy.
  return !m_impl->m_monitor.lastRunFailed();
}

}  // namespace FileIntegrity
