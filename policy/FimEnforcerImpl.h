#pragma once
#include "FimEnforcer.h"
#include "FileIntegrityMonitor.h"
#include "agent/PolicyObjectDatabase.h"

namespace FileIntegrity {

// In this field order, so that the monitor, and with it the store, goes before the policy database.
struct FimEnforcer::FimEnforcerImpl {
  // A copy of the setting objects of the "TALLISMETA" object of that name; empty when the
  // object is missing or has none.
  AgentCommon::PolicyObject::SettingObjects settingObjects(const wchar_t* name) const;

  AgentCommon::PolicyObjectDatabase m_policyDatabase;
  FileIntegrityMonitor m_monitor;
};

}  // namespace FileIntegrity
