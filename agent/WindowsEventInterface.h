#pragma once
// The agent's event sender on this host: every event becomes one file in the host
// environment's outbox directory, written durably (temporary name, fsync, rename, fsync of
// the directory). The outbox is made owner-only when an event is written; one that is a
// symbolic link, another user's or writable by others is refused.
//
// Files are named <UTC time>-<process id>-<sequence>.event, for example
// 20171024T130509.250000Z-0000004242-0000000001.event, so that sorting the names gives the
// order in which they were sent; a name beginning with '.' is an event still being
// written. Each file is one line of JSON in ASCII:
//   {"format":1,"kind":"message","sender":[eight strings],"version":"...",
//    "numbers":[n1,n2,n3],"strings":[...]}
// "kind" is "message" or "error"; "sender" holds the constructor's strings in order.
#include "agent/EventInterface.h"

#include <functional>
#include <string>
#include <vector>

namespace AgentCommon {

// Whether an event can be written now: the outbox is made when missing, and a probe file is
// written, flushed and removed in it. False with the reason, in the words of a failed send.
bool checkOutbox(std::string& reason);

// Why the last event of this process could not be written; empty when it was, or when none
// was sent.
std::string lastEventFailure();

// Removes the temporary files that writers which no longer run left in the outbox (a process
// killed while it wrote); nothing else is touched.
void removeStaleTemporaryEvents();

class WindowsEventInterface : public EventInterface {
 public:
  WindowsEventInterface(const std::wstring& source, const std::wstring& eventType, const std::wstring& category,
                        const std::wstring& application, const std::wstring& applicationVersion,
                        const std::wstring& argumentName, const std::wstring& argumentQualifier,
                        const std::wstring& eventName);

  // Both raise std::runtime_error with the reason when the event cannot be written.
  void sendMessageEvent(const std::wstring& version, const long& messageNumber, const long& secondNumber,
                        const int& thirdNumber, const std::vector<std::wstring>& strings) override;
  void sendErrorEvent(const std::wstring& version, const long& messageNumber, const long& secondNumber,
                      const int& thirdNumber, const std::vector<std::wstring>& strings) override;
  // A string of ASCII given a piece at a time as the event is written: replaces its argument
  // with the next piece, false after the last.
  using StringPieces = std::function<bool(std::string& piece)>;
  // sendMessageEvent with one string of ASCII in pieces, such as a Base64 payload, which is
  // then never whole in memory, nor copied four times as large in wide form; the event is the
  // one the whole string's wide form gives.
  void sendMessageEvent(const std::wstring& version, const long& messageNumber, const long& secondNumber,
                        const int& thirdNumber, const StringPieces& asciiString);

 private:
  // The event's JSON up to its strings.
  std::string eventHead(const char* kind, const std::wstring& version, long messageNumber, long secondNumber,
                        int thirdNumber) const;
  void writeEvent(const char* kind, const std::wstring& version, long messageNumber, long secondNumber,
                  int thirdNumber, const std::vector<std::wstring>& strings) const;

  std::vector<std::wstring> m_senderStrings;
};

}  // namespace AgentCommon
