#include "agent/WhiteOutBlackOutCache.h"

#include "agent/CLog.h"
#include "agent/TLConfig.h"
#include "win32/Clock.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <cwctype>

namespace AgentCommon {
namespace {

// "H:MM" or "HH:MM", 00:00 to 23:59, to minutes of the day; -1 when malformed.
int minuteOfDay(const std::wstring& text) {
  const size_t colon = text.find(L':');
  if (colon == std::wstring::npos || colon < 1 || colon > 2 || text.size() != colon + 3) return -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != colon && !std::iswdigit(text[i])) return -1;
  }
  const int hours = std::stoi(text.substr(0, colon));
  const int minutes = std::stoi(text.substr(colon + 1));
  return hours < 24 && minutes < 60 ? hours * 60 + minutes : -1;
}

}  // namespace

void WhiteOutBlackOutCache::setup(const wchar_t* name) {
  m_windows.clear();
  const std::wstring text =
      boost::algorithm::trim_copy(TLConfig::getProperty(std::wstring(L"WhiteOutBlackOut\\") + name, L"Windows", L""));
  if (text.empty() || parseWindows(text, m_windows)) return;
  m_windows.clear();
  *CLog::Instance(Logger::LOGCAT_ENFORCER) << "Malformed schedule windows '" << text << "' for " << name
                                           << "; work is allowed at any time" << CLog::LOGTYPE_ERROR;
}

bool WhiteOutBlackOutCache::isWhiteOutPeriod() const {
  if (m_windows.empty()) return true;
  const boost::posix_time::time_duration now = win32::currentLocalTime().time_of_day();
  const int minute = static_cast<int>(now.hours() * 60 + now.minutes());
  for (const Window& window : m_windows) {
    const bool inside = window.firstMinute < window.endMinute
                            ? window.firstMinute <= minute && minute < window.endMinute
                            : window.firstMinute <= minute || minute < window.endMinute;
    if (inside) return true;
  }
  return false;
}

// A window whose start equals its end is refused: it could mean no time or the whole day.
bool WhiteOutBlackOutCache::parseWindows(const std::wstring& text, std::vector<Window>& windows) {
  std::vector<std::wstring> items;
  boost::algorithm::split(items, text, [](wchar_t c) { return c == L','; });
  for (const std::wstring& item : items) {
    const size_t dash = item.find(L'-');
    if (dash == std::wstring::npos) return false;
    const int first = minuteOfDay(boost::algorithm::trim_copy(item.substr(0, dash)));
    const int end = minuteOfDay(boost::algorithm::trim_copy(item.substr(dash + 1)));
    if (first < 0 || end < 0 || first == end) return false;
    windows.push_back(Window{first, end});
  }
  return true;
}

}  // namespace AgentCommon
