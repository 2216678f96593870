#pragma once
// The agent's policy store on this host: a database name is the XML file <name>.xml in
// the host environment's policy directory (see PolicyFile.h for its form).
#include "agent/PolicyObject.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace AgentCommon {

class PolicyObjectDatabase {
 public:
  // Reads the database's file, replacing whatever an earlier open read. False when the
  // file is missing, unreadable, too large or malformed: one error line then names the
  // file, where and why, and the database holds no object. The flag of the agent's
  // signature means nothing to this read-only store.
  bool open(const wchar_t* name, bool);

  // The object of that scope and name, or an empty pointer.
  boost::shared_ptr<PolicyObject> getPolicyObject(const std::wstring& scope, const std::wstring& name) const;

 private:
  PolicyObjectsByName m_objects;
};

}  // namespace AgentCommon
