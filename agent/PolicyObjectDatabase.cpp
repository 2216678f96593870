#include "agent/PolicyObjectDatabase.h"

#include "agent/CLog.h"
#include "agent/HostSettings.h"
#include "agent/HostText.h"
#include "agent/PolicyFile.h"

namespace AgentCommon {
namespace {

std::string directoryFromEnvironment() {
  const char* directory = HostSettings::environmentValue("FIM_POLICY_DIR");
  return directory && *directory ? directory : ".";
}

const std::string& defaultDirectory() {
  static const std::string directory = directoryFromEnvironment();
  return directory;
}

std::string& chosenDirectory() {
  static std::string directory;
  return directory;
}

}  // namespace

bool PolicyObjectDatabase::open(const wchar_t* name, bool) {
  m_objects.clear();
  const std::string file = policyDirectory() + "/" + toHostBytes(name) + ".xml";
  std::string error;
  if (PolicyFile::read(file, m_objects, error)) return true;
  *CLog::Instance(Logger::LOGCAT_ENFORCER) << "Policy database '" << name << "' cannot be read: "
                                           << fromHostBytes(error) << CLog::LOGTYPE_ERROR;
  return false;
}

boost::shared_ptr<PolicyObject> PolicyObjectDatabase::getPolicyObject(const std::wstring& scope,
                                                                      const std::wstring& name) const {
  const auto found = m_objects.find({scope, name});
  return found == m_objects.end() ? boost::shared_ptr<PolicyObject>() : found->second;
}

std::string PolicyObjectDatabase::policyDirectory() {
  return chosenDirectory().empty() ? defaultDirectory() : chosenDirectory();
}

void PolicyObjectDatabase::setPolicyDirectory(const std::string& hostDirectory) { chosenDirectory() = hostDirectory; }

}  // namespace AgentCommon
