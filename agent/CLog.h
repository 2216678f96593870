#pragma once
// The agent's logger: one instance per category. Values stream into the current line;
// streaming a log type ends the line and writes it. After a LOGTYPE_FATAL line the
// logger raises FatalLogError.
#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace AgentCommon {

namespace Logger {
enum loggingCategory { LOGCAT_ENVIRONMENT = 3, LOGCAT_ENFORCER = 6, LOGCAT_FIM = 7 };
}

class LogSink;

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
  enum logtype {
    LOGTYPE_ERROR = 0,
    LOGTYPE_INFO = 1,
    LOGTYPE_DEBUG = 2,
    LOGTYPE_WARNING = 3,
    LOGTYPE_FATAL = 4
  };

  static CLog* Instance(Logger::loggingCategory category);

  CLog& operator<<(const char* text);
  CLog& operator<<(const std::string& text);
  CLog& operator<<(const wchar_t* text);
  CLog& operator<<(const std::wstring& text);
  CLog& operator<<(int value);
  CLog& operator<<(unsigned int value);
  CLog& operator<<(long value);
  CLog& operator<<(unsigned long value);
  CLog& operator<<(long long value);
  CLog& operator<<(unsigned long long value);
  CLog& operator<<(const boost::posix_time::ptime& time);
  CLog& operator<<(logtype type);

  // Where lines go; null restores the default sink (standard error or FIM_LOG_FILE).
  static void setSink(std::shared_ptr<LogSink> sink);
  // Lines less severe than the threshold are dropped before they reach the sink.
  static void setThreshold(logtype threshold);
  static logtype threshold();
  // Parses "error", "warning", "info" or "debug"; false for any other text.
  static bool parseThreshold(const std::string& text, logtype& threshold);

  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

 private:
  explicit CLog(Logger::loggingCategory category);
  template <typename Number>
  CLog& appendNumber(Number value);

  Logger::loggingCategory m_category;
  std::wstring m_line;
};

}  // namespace AgentCommon
