#pragma once
// A prepared statement of the store, owned from its preparation to its finalization, which
// happens exactly once on every way out: when the statement is finished, when a helper
// gives it up after a failure, or when it goes out of scope as an exception passes.
#include <sqlite3.h>

#include <string>

namespace FileIntegrity {

class SqlStatement {
 public:
  SqlStatement() = default;
  ~SqlStatement() { finalize(); }
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  // sqlite3_prepare_v2 of the text with its length in bytes; the statement is empty unless
  // the result is SQLITE_OK.
  int prepare(sqlite3* db, const std::string& sql);
  sqlite3_stmt* handle() const { return m_statement; }
  int step() { return sqlite3_step(m_statement); }
  void finalize();
  // Finalizes now. A step result other than a row or the end of the rows is a failed
  // statement: it is logged as fatal, with SQLite's text, once the statement is gone.
  void finish(int stepResult);
  // Steps once and resets the statement, its parameters unbound, for the next row; a failed
  // one is finished.
  void stepAndReset();

  // A text column widened from UTF-8, up to its first NUL; NULL gives empty text.
  std::wstring columnText(int column) const;

 private:
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_statement = nullptr;
};

}  // namespace FileIntegrity
