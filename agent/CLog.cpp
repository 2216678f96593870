#include "agent/CLog.h"

#include "agent/HostSettings.h"
#include "agent/HostText.h"
#include "agent/LogSink.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdio>
#include <cwchar>

namespace AgentCommon {
namespace {

// Higher is more severe; the log type numbers themselves are not ordered that way.
int severity(CLog::logtype type) {
  switch (type) {
    case CLog::LOGTYPE_DEBUG: return 0;
    case CLog::LOGTYPE_INFO: return 1;
    case CLog::LOGTYPE_WARNING: return 2;
    case CLog::LOGTYPE_ERROR: return 3;
    case CLog::LOGTYPE_FATAL: return 4;
  }
  return 4;
}

const char* typeName(CLog::logtype type) {
  switch (type) {
    case CLog::LOGTYPE_ERROR: return "ERROR";
    case CLog::LOGTYPE_INFO: return "INFO";
    case CLog::LOGTYPE_DEBUG: return "DEBUG";
    case CLog::LOGTYPE_WARNING: return "WARNING";
    case CLog::LOGTYPE_FATAL: return "FATAL";
  }
  return "UNKNOWN";
}

const char* categoryName(Logger::loggingCategory category) {
  switch (category) {
    case Logger::LOGCAT_ENVIRONMENT: return "ENVIRONMENT";
    case Logger::LOGCAT_ENFORCER: return "ENFORCER";
    case Logger::LOGCAT_FIM: return "FIM";
  }
  return "OTHER";
}

std::shared_ptr<LogSink> defaultSink() {
  const char* file = HostSettings::environmentValue("FIM_LOG_FILE");
  if (file && *file) {
    if (std::FILE* stream = std::fopen(file, "a")) return std::make_shared<StreamLogSink>(stream, true);
    HostSettings::reportProblem("FIM_LOG_FILE", std::string("cannot open '") + file +
                                                    "' for appending; logging to standard error");
  }
  return std::make_shared<StreamLogSink>(stderr, false);
}

CLog::logtype defaultThreshold() {
  CLog::logtype threshold = CLog::LOGTYPE_INFO;
  const char* level = HostSettings::environmentValue("FIM_LOG_LEVEL");
  if (level && !CLog::parseThreshold(level, threshold)) {
    HostSettings::reportProblem("FIM_LOG_LEVEL", std::string("unknown level '") + level +
                                                     "' (expected error, warning, info or debug); using info");
  }
  return threshold;
}

struct LogSettings {
  std::shared_ptr<LogSink> sink = defaultSink();
  int minimumSeverity = severity(defaultThreshold());
};

LogSettings& settings() {
  static LogSettings instance;
  return instance;
}

}  // namespace

StreamLogSink::StreamLogSink(std::FILE* stream, bool owned) : m_stream(stream), m_owned(owned) {}

StreamLogSink::~StreamLogSink() {
  if (m_owned) std::fclose(m_stream);
}

void StreamLogSink::write(Logger::loggingCategory category, CLog::logtype type,
                          const std::wstring& text) {
  const std::string stamp =
      boost::posix_time::to_iso_extended_string(boost::posix_time::microsec_clock::universal_time());
  std::fprintf(m_stream, "%s %s %s: %s\n", stamp.c_str(), categoryName(category), typeName(type),
               toHostBytes(text).c_str());
  std::fflush(m_stream);
}

CLog::CLog(Logger::loggingCategory category) : m_category(category) { m_line.reserve(256); }

CLog* CLog::Instance(Logger::loggingCategory category) {
  static CLog environment(Logger::LOGCAT_ENVIRONMENT);
  static CLog enforcer(Logger::LOGCAT_ENFORCER);
  static CLog fim(Logger::LOGCAT_FIM);
  switch (category) {
    case Logger::LOGCAT_ENVIRONMENT: return &environment;
    case Logger::LOGCAT_ENFORCER: return &enforcer;
    case Logger::LOGCAT_FIM: return &fim;
  }
  return &fim;
}

CLog& CLog::operator<<(const char* text) {
  return *this << std::string(text ? text : "");
}

CLog& CLog::operator<<(const std::string& text) {
  m_line += fromHostBytes(text);
  return *this;
}

CLog& CLog::operator<<(const wchar_t* text) {
  if (text) m_line += text;
  return *this;
}

CLog& CLog::operator<<(const std::wstring& text) {
  m_line += text;
  return *this;
}

template <typename Number>
CLog& CLog::appendNumber(Number value) {
  // Formatting straight into the line keeps hidden lines cheap: no stream, no allocation.
  wchar_t digits[24];
  wchar_t* end = digits + sizeof digits / sizeof digits[0];
  wchar_t* p = end;
  const bool negative = value < 0;
  auto magnitude = negative ? 0 - static_cast<unsigned long long>(value)
                            : static_cast<unsigned long long>(value);
  do {
    *--p = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = L'-';
  m_line.append(p, end);
  return *this;
}

CLog& CLog::operator<<(int value) { return appendNumber(value); }
CLog& CLog::operator<<(unsigned int value) { return appendNumber(value); }
CLog& CLog::operator<<(long value) { return appendNumber(value); }
CLog& CLog::operator<<(unsigned long value) { return appendNumber(value); }
CLog& CLog::operator<<(long long value) { return appendNumber(value); }
CLog& CLog::operator<<(unsigned long long value) { return appendNumber(value); }

CLog& CLog::operator<<(const boost::posix_time::ptime& time) {
  return *this << boost::posix_time::to_iso_extended_string_type<wchar_t>(time);
}

CLog& CLog::operator<<(logtype type) {
  LogSettings& current = settings();
  if (type == LOGTYPE_FATAL || severity(type) >= current.minimumSeverity) {
    current.sink->write(m_category, type, m_line);
  }
  if (type == LOGTYPE_FATAL) {
    FatalLogError error(toHostBytes(m_line));
    m_line.clear();
    throw error;
  }
  m_line.clear();  // keeps its capacity, so a dropped line allocates nothing
  return *this;
}

void CLog::setSink(std::shared_ptr<LogSink> sink) {
  settings().sink = sink ? std::move(sink) : defaultSink();
}

void CLog::setThreshold(logtype threshold) { settings().minimumSeverity = severity(threshold); }

CLog::logtype CLog::threshold() {
  for (logtype type : {LOGTYPE_DEBUG, LOGTYPE_INFO, LOGTYPE_WARNING, LOGTYPE_ERROR}) {
    if (severity(type) == settings().minimumSeverity) return type;
  }
  return LOGTYPE_FATAL;
}

bool CLog::parseThreshold(const std::string& text, logtype& threshold) {
  static const struct { const char* name; logtype type; } levels[] = {
      {"error", LOGTYPE_ERROR}, {"warning", LOGTYPE_WARNING}, {"info", LOGTYPE_INFO}, {"debug", LOGTYPE_DEBUG}};
  for (const auto& level : levels) {
    if (text == level.name) {
      threshold = level.type;
      return true;
    }
  }
  return false;
}

}  // namespace AgentCommon
