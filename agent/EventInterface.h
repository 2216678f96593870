#pragma once
// The agent's event sender, as the module sees it: a failure arrives as an exception
// derived from std::runtime_error; success has no result.
#include <string>
#include <vector>

namespace AgentCommon {

class EventInterface {
 public:
  virtual ~EventInterface() = default;
  virtual void sendMessageEvent(const std::wstring& version, const long& messageNumber, const long& secondNumber,
                                const int& thirdNumber, const std::vector<std::wstring>& strings) = 0;
  virtual void sendErrorEvent(const std::wstring& version, const long& messageNumber, const long& secondNumber,
                              const int& thirdNumber, const std::vector<std::wstring>& strings) = 0;
};

}  // namespace AgentCommon
