#include "MethodTrace.h"

#include "agent/CLog.h"
#include "base/HostText.h"

// While debug lines are not written, a trace builds nothing: the store traces every bound
// parameter of every row.
MethodTrace::MethodTrace(const char* qualifiedName)
    : m_log(nullptr), m_logType(AgentCommon::CLog::LOGTYPE_DEBUG) {
  if (!AgentCommon::CLog::writes(m_logType)) return;
  m_log = AgentCommon::CLog::Instance(AgentCommon::Logger::LOGCAT_FIM);
  const std::wstring name = base::fromUtf8(qualifiedName);
  m_exitText = L"Exit " + name;
  *m_log << L"Enter " << name << m_logType;
}

MethodTrace::~MethodTrace() {
  if (m_log) *m_log << m_exitText << m_logType;
}
