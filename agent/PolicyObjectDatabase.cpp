/*
 * Loads a named policy file into a map and answers lookups from memory, so getPolicyObject finds
 * nothing until an open has succeeded.
 */
#include "agent/PolicyObjectDatabase.h"

#include "agent/CLog.h"
#include "agent/PolicyFile.h"
#include "base/HostEnvironment.h"
#include "base/HostText.h"

namespace AgentCommon {

bool PolicyObjectDatabase::open(const wchar_t* name, bool) {
  // PolicyFile::read leaves the map alone on failure; without this, a failed open would keep
  // serving the previous database.
  m_objects.clear();
  const std::string file = base::environment().policyDirectory() + "/" + base::toHostBytes(name) + ".xml";
  std::string error;
  if (PolicyFile::read(file, m_objects, error)) return true;
  *CLog::Instance(Logger::LOGCAT_ENFORCER) << "Policy database '" << name << "' cannot be read: "
                                           << base::fromHostBytes(error) << CLog::LOGTYPE_ERROR;
  return false;
}

boost::shared_ptr<PolicyObject> PolicyObjectDatabase::getPolicyObject(const std::wstring& scope,
                                                                      const std::wstring& name) const {
  const auto found = m_objects.find({scope, name});
  // The result shares ownership, so it outlives a later open.
  return found == m_objects.end() ? boost::shared_ptr<PolicyObject>() : found->second;
}

}  // namespace AgentCommon
