#pragma once
// Where log lines go once the logger has built them. The logger's own categories and types
// are only numbers and labels here, so that this layer knows nothing of the agent.
#include <string>

namespace base {

// How severe a line is, least first; a threshold hides the lines below it.
enum class LogLevel { DEBUG, INFO, WARNING, ERROR, FATAL };

// Parses "error", "warning", "info" or "debug"; false for any other text.
bool parseLogLevel(const std::string& text, LogLevel& level);

struct LogLine {
  int category;
  const char* categoryName;
  int type;
  const char* typeName;
  const std::wstring& text;
};

// Each line arrives whole, in one call, its text holding no control character (the logger
// escapes them as the result document escapes what XML cannot carry); a sink may be called
// from several threads at once and must keep lines apart.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogLine& line) = 0;
};

}  // namespace base
