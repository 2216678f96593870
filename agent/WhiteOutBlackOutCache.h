#pragma once
// The agent's schedule-window cache: daily windows in local time during which work is
// allowed, read from the registry value "Windows" of [WhiteOutBlackOut\<name>], a
// comma-separated list such as 01:00-05:00,22:30-23:00. A window starts at its first
// minute and ends before its last; one whose end is earlier than its start passes midnight.
#include <string>
#include <vector>

namespace AgentCommon {

class WhiteOutBlackOutCache {
 public:
  // Reads the windows of the name. Without the value work is always allowed; a malformed
  // list is logged once, with its text, and allows work too, so that a typing error never
  // silently stops monitoring.
  void setup(const wchar_t* name);

  // True when work is allowed now.
  bool isWhiteOutPeriod() const;

 private:
  struct Window {
    int firstMinute;  // of the day, inclusive
    int endMinute;    // exclusive
  };

  static bool parseWindows(const std::wstring& text, std::vector<Window>& windows);

  std::vector<Window> m_windows;
};

}  // namespace AgentCommon
