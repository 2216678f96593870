#pragma once
// The agent's logger: one instance per category. Streaming a value into an instance starts
// a line that the rest of the statement builds; streaming a log type ends it and writes it
// to the host environment's log sink, unless the environment's threshold hides it; control
// characters reach the sink escaped, while FatalLogError keeps the text as built. A line
// lives in its statement only: one that an exception abandons is dropped, and lines built
// on several threads at once never mix. After a LOGTYPE_FATAL line the logger raises
// FatalLogError.
#include <boost/date_time/posix_time/ptime.hpp>

#include <exception>
#include <string>

namespace AgentCommon {

namespace Logger {
enum loggingCategory { LOGCAT_ENVIRONMENT = 3, LOGCAT_ENFORCER = 6, LOGCAT_FIM = 7 };
// CLog's log types. Declared outside the class so that a header can hold one without the
// logger's definition (include/MethodTrace.h).
enum logtype : int { LOGTYPE_ERROR = 0, LOGTYPE_INFO = 1, LOGTYPE_DEBUG = 2, LOGTYPE_WARNING = 3, LOGTYPE_FATAL = 4 };
}  // namespace Logger

// Deliberately not a std::runtime_error: handlers meant for event failures must not
// swallow it.
class FatalLogError : public std::exception {
 public:
  explicit FatalLogError(std::string text) : m_text(std::move(text)) {}
  const char* what() const noexcept override { return m_text.c_str(); }

 private:
  std::string m_text;
};

class CLog {
 public:
  using logtype = Logger::logtype;
  static constexpr logtype LOGTYPE_ERROR = Logger::LOGTYPE_ERROR;
  static constexpr logtype LOGTYPE_INFO = Logger::LOGTYPE_INFO;
  static constexpr logtype LOGTYPE_DEBUG = Logger::LOGTYPE_DEBUG;
  static constexpr logtype LOGTYPE_WARNING = Logger::LOGTYPE_WARNING;
  static constexpr logtype LOGTYPE_FATAL = Logger::LOGTYPE_FATAL;

  // One line under construction, made by the first value streamed into an instance.
  class Line {
   public:
    explicit Line(CLog& log);
    Line(Line&& other) noexcept;
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    Line& operator=(Line&&) = delete;

    Line& operator<<(const char* text);
    Line& operator<<(const std::string& text);
    Line& operator<<(const wchar_t* text);
    Line& operator<<(const std::wstring& text);
    Line& operator<<(int value);
    Line& operator<<(unsigned int value);
    Line& operator<<(long value);
    Line& operator<<(unsigned long value);
    Line& operator<<(long long value);
    Line& operator<<(unsigned long long value);
    Line& operator<<(const boost::posix_time::ptime& time);
    // Ends the line and writes it; the instance is returned for the next line.
    CLog& operator<<(logtype type);

   private:
    template <typename Number>
    Line& appendNumber(Number value);

    CLog* m_log;
    std::wstring* m_text;  // a buffer of this thread's, given back when the line ends
  };

  static CLog* Instance(Logger::loggingCategory category);
  // Whether a line of the type would be written now, for callers that can skip building one.
  static bool writes(logtype type);

  Line operator<<(const char* text) { return startLine(text); }
  Line operator<<(const std::string& text) { return startLine(text); }
  Line operator<<(const wchar_t* text) { return startLine(text); }
  Line operator<<(const std::wstring& text) { return startLine(text); }
  Line operator<<(int value) { return startLine(value); }
  Line operator<<(unsigned int value) { return startLine(value); }
  Line operator<<(long value) { return startLine(value); }
  Line operator<<(unsigned long value) { return startLine(value); }
  Line operator<<(long long value) { return startLine(value); }
  Line operator<<(unsigned long long value) { return startLine(value); }
  Line operator<<(const boost::posix_time::ptime& time) { return startLine(time); }
  // An empty line.
  CLog& operator<<(logtype type) { return Line(*this) << type; }

  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

 private:
  explicit CLog(Logger::loggingCategory category) : m_category(category) {}
  template <typename Value>
  Line startLine(const Value& value) {
    Line line(*this);
    line << value;
    return line;
  }

  Logger::loggingCategory m_category;
};

}  // namespace AgentCommon
