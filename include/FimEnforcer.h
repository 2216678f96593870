#pragma once
// The module's entry: one Enforce is one enforcement of the module's policy, read from the
// agent's policy store into a scan engine's monitor, within the agent's schedule window.
#include "FileIntegrityMonitor.h"
#include "FimExport.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace AgentCommon {
class PolicySettingObject;
}

namespace FileIntegrity {

// "Days", "Weeks" and "Months" name their units; any other text means hours.
FIM_EXPORT FrequencyUnit parseFrequencyUnit(const std::wstring& text);

class FIM_EXPORT FimEnforcer {
 public:
  FimEnforcer();

  // False when the policy cannot be read or holds no "FileIntegrity" setting object, and
  // when the run could not open its store or write its event; true also when the schedule
  // window sends the call away. force skips only the window test. Exceptions of the readers
  // and the run reach the caller.
  bool Enforce(bool force);

 protected:
  struct FimEnforcerImpl;

  void loadGeneralSettings(boost::shared_ptr<AgentCommon::PolicySettingObject> object);
  void processInclude(boost::shared_ptr<AgentCommon::PolicySettingObject> object, const wchar_t* section);
  void processExclude(boost::shared_ptr<AgentCommon::PolicySettingObject> object);
  void processSystemBaselineReset();
  void processFileBaselineReset();

  // Copies share one policy database and one monitor.
  boost::shared_ptr<FimEnforcerImpl> m_impl;
};

}  // namespace FileIntegrity
