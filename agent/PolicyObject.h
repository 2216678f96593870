#pragma once
// One policy object of the agent's policy store: its setting objects, keyed by text.
#include "agent/PolicySettingObject.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <utility>

namespace AgentCommon {

class PolicyObject {
 public:
  using SettingObjects = std::map<std::wstring, boost::shared_ptr<PolicySettingObject>>;

  // In ascending key order.
  const SettingObjects& getSettingObjects() const;

  // False, changing nothing, when the key is taken.
  bool addSettingObject(const std::wstring& key, const boost::shared_ptr<PolicySettingObject>& object);

 private:
  SettingObjects m_settingObjects;
};

// Policy objects by scope first and name second.
using PolicyObjectsByName = std::map<std::pair<std::wstring, std::wstring>, boost::shared_ptr<PolicyObject>>;

}  // namespace AgentCommon
