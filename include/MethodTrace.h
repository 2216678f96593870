#pragma once
// Writes "Enter <name>" when made and "Exit <name>" when destroyed, both as debug lines
// of the FIM category, so that the log shows a run method by method; a trace made while
// debug lines are not written writes neither.
#include "FimExport.h"

#include <string>

namespace AgentCommon {
class CLog;
namespace Logger {
enum logtype : int;  // CLog::logtype
}
}  // namespace AgentCommon

class FIM_EXPORT MethodTrace {
 public:
  explicit MethodTrace(const char* qualifiedName);
  ~MethodTrace();

  MethodTrace(const MethodTrace&) = delete;
  MethodTrace& operator=(const MethodTrace&) = delete;

 private:
  AgentCommon::CLog* m_log;
  std::wstring m_exitText;
  AgentCommon::Logger::logtype m_logType;
};
