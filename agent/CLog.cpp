#include "agent/CLog.h"

#include "base/EscapedText.h"
#include "base/HostEnvironment.h"
#include "base/HostText.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <memory>
#include <vector>

namespace AgentCommon {
namespace {

base::LogLevel levelOf(CLog::logtype type) {
  switch (type) {
    case CLog::LOGTYPE_DEBUG: return base::LogLevel::DEBUG;
    case CLog::LOGTYPE_INFO: return base::LogLevel::INFO;
    case CLog::LOGTYPE_WARNING: return base::LogLevel::WARNING;
    case CLog::LOGTYPE_ERROR: return base::LogLevel::ERROR;
    case CLog::LOGTYPE_FATAL: return base::LogLevel::FATAL;
  }
  return base::LogLevel::FATAL;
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

// No control character reaches a line, so a file name can neither forge a line nor send a
// terminal a sequence; nor does what the result document escapes (a lone surrogate stands
// for a byte of a host name that is no UTF-8), so the line shows it as the document does.
bool logMustEscape(wchar_t c) {
  const unsigned long cp = static_cast<unsigned long>(c);
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF;
}

// The buffers of this thread's lines. A line takes one and gives it back, emptied but with
// its capacity, so a line hidden by the threshold allocates nothing; lines built while
// another is under way (a value whose computation logs) take their own.
class LineBuffers {
 public:
  std::wstring* take() {
    if (m_spare.empty()) {
      auto buffer = std::make_unique<std::wstring>();
      buffer->reserve(256);
      return buffer.release();
    }
    std::wstring* buffer = m_spare.back().release();
    m_spare.pop_back();
    return buffer;
  }
  void giveBack(std::wstring* buffer) {
    std::unique_ptr<std::wstring> owned(buffer);
    owned->clear();
    m_spare.push_back(std::move(owned));
  }

 private:
  std::vector<std::unique_ptr<std::wstring>> m_spare;
};

thread_local LineBuffers lineBuffers;

}  // namespace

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

CLog::Line::Line(CLog& log) : m_log(&log), m_text(lineBuffers.take()) {}

CLog::Line::Line(Line&& other) noexcept : m_log(other.m_log), m_text(other.m_text) {
  other.m_text = nullptr;
}

CLog::Line::~Line() {
  if (m_text) lineBuffers.giveBack(m_text);
}

CLog::Line& CLog::Line::operator<<(const char* text) {
  return *this << std::string(text ? text : "");
}

CLog::Line& CLog::Line::operator<<(const std::string& text) {
  *m_text += base::fromHostBytes(text);
  return *this;
}

CLog::Line& CLog::Line::operator<<(const wchar_t* text) {
  if (text) *m_text += text;
  return *this;
}

CLog::Line& CLog::Line::operator<<(const std::wstring& text) {
  *m_text += text;
  return *this;
}

template <typename Number>
CLog::Line& CLog::Line::appendNumber(Number value) {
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
  m_text->append(p, end);
  return *this;
}

CLog::Line& CLog::Line::operator<<(int value) { return appendNumber(value); }
CLog::Line& CLog::Line::operator<<(unsigned int value) { return appendNumber(value); }
CLog::Line& CLog::Line::operator<<(long value) { return appendNumber(value); }
CLog::Line& CLog::Line::operator<<(unsigned long value) { return appendNumber(value); }
CLog::Line& CLog::Line::operator<<(long long value) { return appendNumber(value); }
CLog::Line& CLog::Line::operator<<(unsigned long long value) { return appendNumber(value); }

CLog::Line& CLog::Line::operator<<(const boost::posix_time::ptime& time) {
  return *this << boost::posix_time::to_iso_extended_string_type<wchar_t>(time);
}

bool CLog::writes(logtype type) {
  return type == LOGTYPE_FATAL || levelOf(type) >= base::environment().logThreshold();
}

CLog& CLog::Line::operator<<(logtype type) {
  base::HostEnvironment& environment = base::environment();
  if (writes(type)) {
    const Logger::loggingCategory category = m_log->m_category;
    // Most lines need no escape, and then no copy.
    const bool escape = base::needsEscape(*m_text, logMustEscape);
    const std::wstring escapedText = escape ? base::escaped(*m_text, logMustEscape) : std::wstring();
    environment.logSink().write(
        base::LogLine{category, categoryName(category), type, typeName(type), escape ? escapedText : *m_text});
  }
  if (type == LOGTYPE_FATAL) throw FatalLogError(base::toHostBytes(*m_text));
  return *m_log;
}

}  // namespace AgentCommon
