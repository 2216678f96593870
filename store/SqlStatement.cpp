/*
 * Carries one SQLite statement from preparation to finalization. Preparing again first drops the
 * earlier statement, so an object can be reused. Step results end in finish, or in stepAndReset
 * when the statement is to run again; on failure both finalize before logging.
 */
#include "store/SqlStatement.h"

#include "agent/CLog.h"
#include "base/HostText.h"

namespace FileIntegrity {

using AgentCommon::CLog;

int SqlStatement::prepare(sqlite3* db, const std::string& sql) {
  finalize();
  m_db = db;
  return sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr);
}

void SqlStatement::finalize() {
  // SQLite ignores a null handle, so finalizing twice does no harm.
  sqlite3_finalize(m_statement);
  m_statement = nullptr;
}

void SqlStatement::finish(int stepResult) {
  finalize();
  // The error text belongs to the connection, so it outlives the statement.
  if (stepResult != SQLITE_ROW && stepResult != SQLITE_DONE) {
    *CLog::Instance(AgentCommon::Logger::LOGCAT_FIM) << L"error running statement: " << sqlite3_errmsg(m_db)
                                                     << CLog::LOGTYPE_FATAL;
  }
}

void SqlStatement::stepAndReset() {
  const int result = step();
  if (result != SQLITE_ROW && result != SQLITE_DONE) {
    finish(result);
    return;
  }
  // Bound in place, the values of this row must not be reachable once it is gone.
  sqlite3_reset(m_statement);
  sqlite3_clear_bindings(m_statement);
}

std::wstring SqlStatement::columnText(int column) const {
  const unsigned char* text = sqlite3_column_text(m_statement, column);
  return text ? base::fromUtf8(reinterpret_cast<const char*>(text)) : std::wstring();
}

}  // namespace FileIntegrity
