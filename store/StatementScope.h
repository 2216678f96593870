#pragma once
// Owns a prepared statement while a member steps it, so that it is finalized exactly once
// on every way out, an exception included.
#include <sqlite3.h>

#include <string>

namespace FileIntegrity {

class StatementScope {
 public:
  StatementScope(sqlite3* db, sqlite3_stmt* statement);
  ~StatementScope();

  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;

  // Finalizes now. A step result other than a row or the end of the rows is a failed
  // statement: it is logged as fatal, with SQLite's text, once the statement is gone.
  void finish(int stepResult);

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_statement;
};

// A text column widened from UTF-8, up to its first NUL; NULL gives empty text.
std::wstring columnText(sqlite3_stmt* statement, int column);

}  // namespace FileIntegrity
