#pragma once
// Writes "Enter <name>" when made and "Exit <name>" when destroyed, both as debug lines
// of the FIM category, so that the log shows a run method by method.
#include "agent/CLog.h"

#include <string>

class MethodTrace {
 public:
  explicit MethodTrace(const char* qualifiedName);
  ~MethodTrace();

  MethodTrace(const MethodTrace&) = delete;
  MethodTrace& operator=(const MethodTrace&) = delete;

 private:
  AgentCommon::CLog* m_log;
  std::wstring m_exitText;
  AgentCommon::CLog::logtype m_logType;
};
