/*
 * Finalizes a prepared statement early through finish, or else in the destructor, and widens text
 * columns for callers that step it.
 */
#include "store/StatementScope.h"

#include "agent/CLog.h"

#include <boost/program_options/detail/convert.hpp>

namespace FileIntegrity {

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;

StatementScope::StatementScope(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}

StatementScope::~StatementScope() { sqlite3_finalize(m_statement); }

void StatementScope::finish(int stepResult) {
  sqlite3_finalize(m_statement);
  // The null turns the destructor's later sqlite3_finalize into a no-op; without it the same
  // statement would be finalized twice.
  m_statement = nullptr;
  if (stepResult != SQLITE_ROW && stepResult != SQLITE_DONE) {
    *CLog::Instance(Logger::LOGCAT_FIM) << L"error running statement: " << sqlite3_errmsg(m_db)
                                        << CLog::LOGTYPE_FATAL;
  }
}

std::wstring columnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? boost::from_utf8(reinterpret_cast<const char*>(text)) : std::wstring();
}

}  // namespace FileIntegrity
