/*
 * Separates where log lines go from the code that writes them: a sink receives a category, a type
 * and a text, and the implementation decides what becomes of them.
 */
#pragma once
#include "agent/CLog.h"

#include <string>
#include <vector>

namespace AgentCommon {

class LogSink {
 public:
  // Virtual, so that deleting a sink through a LogSink pointer runs the derived destructor.
  virtual ~LogSink() = default;
  virtual void write(Logger::loggingCategory category, CLog::logtype type,
                     const std::wstring& text) = 0;
};

// Writes one line per entry to a standard C stream.
class StreamLogSink : public LogSink {
 public:
  explicit StreamLogSink(std::FILE* stream, bool owned);
  ~StreamLogSink() override;
  void write(Logger::loggingCategory category, CLog::logtype type,
             const std::wstring& text) override;

 private:
  std::FILE* m_stream;
  bool m_owned;
};

// Records every line, for tests.
class CapturingLogSink : public LogSink {
 public:
  struct Line {
    Logger::loggingCategory category;
    CLog::logtype type;
    std::wstring text;
  };

  void write(Logger::loggingCategory category, CLog::logtype type,
             const std::wstring& text) override {
    m_lines.push_back(Line{category, type, text});
  }
  // Refers to the live list: a later write or clear changes it and can invalidate iterators into
  // it.
  const std::vector<Line>& lines() const { return m_lines; }
  void clear() { m_lines.clear(); }

 private:
  std::vector<Line> m_lines;
};

}  // namespace AgentCommon
