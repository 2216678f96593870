#include "MethodTrace.h"

#include "agent/CLog.h"
#include "base/HostText.h"

MethodTrace::MethodTrace(const char* qualifiedName)
    : m_log(AgentCommon::CLog::Instance(AgentCommon::Logger::LOGCAT_FIM)),
      m_logType(AgentCommon::CLog::LOGTYPE_DEBUG) {
  const std::wstring name = base::fromUtf8(qualifiedName);
  m_exitText = L"Exit " + name;
  *m_log << L"Enter " << name << m_logType;
}

MethodTrace::~MethodTrace() { *m_log << m_exitText << m_logType; }
