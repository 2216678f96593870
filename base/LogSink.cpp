/*
 * Matches level names exactly, case included. An unknown text leaves level untouched, so a
 * caller's default stands; FATAL has no name here.
 */
#include "base/LogSink.h"

namespace base {

bool parseLogLevel(const std::string& text, LogLevel& level) {
  static const struct {
    const char* name;
    LogLevel level;
  } levels[] = {{"error", LogLevel::ERROR}, {"warning", LogLevel::WARNING}, {"info", LogLevel::INFO},
                {"debug", LogLevel::DEBUG}};
  for (const auto& entry : levels) {
    if (text == entry.name) {
      level = entry.level;
      return true;
    }
  }
  return false;
}

}  // namespace base
