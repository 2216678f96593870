#include "MethodTrace.h"

#include "agent/CLog.h"

#include <boost/program_options/detail/convert.hpp>

MethodTrace::MethodTrace(const char* qualifiedName)
    : m_log(AgentCommon::CLog::Instance(AgentCommon::Logger::LOGCAT_FIM)),
      m_logType(AgentCommon::CLog::LOGTYPE_DEBUG) {
  const std::wstring name = boost::from_utf8(qualifiedName);
  m_exitText = L"Exit " + name;
  *m_log << L"Enter " << name << m_logType;
}

MethodTrace::~MethodTrace() { *m_log << m_exitText << m_logType; }
