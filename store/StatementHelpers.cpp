// Preparing, binding, stepping and reading the columns of the store's statements.
#include "FileIntegrityDatabase.h"

#include "MethodTrace.h"
#include "agent/CLog.h"
#include "store/FileIntegrityDatabaseImpl.h"
#include "store/SqlStatement.h"

#include <sqlite3.h>

#include <cstring>
#include <type_traits>

namespace FileIntegrity {

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;

namespace {

// A time is stored as the ptime's own 64-bit count, little-endian, bound in place.
static_assert(sizeof(boost::posix_time::ptime) == 8, "a time must be one 64-bit count");
// bindTime and getTimeValue move the object as raw bytes, which is defined only for such a type.
static_assert(std::is_trivially_copyable<boost::posix_time::ptime>::value, "a time must be plain bytes");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the time bytes are stored in host order");
const int kTimeBytes = 8;

// A bind that SQLite refused: the statement goes first, then the fatal line.
void checkBind(int result, sqlite3* db, SqlStatement& statement) {
  if (result == SQLITE_OK) return;
  statement.finalize();
  *CLog::Instance(Logger::LOGCAT_FIM) << L"error binding value: " << sqlite3_errmsg(db) << CLog::LOGTYPE_FATAL;
}

}  // namespace

void FileIntegrityDatabase::prepareStatement(const std::string& sql, SqlStatement& statement) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::prepareStatement");
  if (statement.prepare(m_impl->m_db, sql) != SQLITE_OK) {
    *CLog::Instance(Logger::LOGCAT_FIM) << L"Error preparing statement: " << sqlite3_errmsg(m_impl->m_db)
                                        << CLog::LOGTYPE_FATAL;
  }
}

// The key is the address of the text, not its content. Callers must pass a string that outlives
// the connection, such as a static constant: a temporary's address could later belong to another
// text and fetch the wrong statement. Two equal texts at different addresses get a statement each.
SqlStatement& FileIntegrityDatabase::keptStatement(const std::string& sql) {
  std::unique_ptr<SqlStatement>& kept = m_impl->m_keptStatements[&sql];
  if (!kept) kept.reset(new SqlStatement());
  // The handle is null for a new entry and also after a failed bind or step finalized it, so a
  // broken statement is prepared afresh on its next use.
  if (kept->handle()) {
    MethodTrace trace("FileIntegrity::FileIntegrityDatabase::prepareStatement");
  } else {
    prepareStatement(sql, *kept);
  }
  // The reference holds until close, which empties the map before closing the connection.
  return *kept;
}

// SQLITE_TRANSIENT makes SQLite copy the text at once. Callers pass temporaries from
// boost::to_utf8 that are gone before the statement is stepped.
void FileIntegrityDatabase::bindText(const std::string& text, int index, SqlStatement& statement) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::bindText");
  checkBind(sqlite3_bind_text(statement.handle(), index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT),
            m_impl->m_db, statement);
}

void FileIntegrityDatabase::bindInt(int value, int index, SqlStatement& statement) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::bindInt");
  checkBind(sqlite3_bind_int(statement.handle(), index, value), m_impl->m_db, statement);
}

void FileIntegrityDatabase::bindInt64(long long value, int index, SqlStatement& statement) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::bindInt64");
  checkBind(sqlite3_bind_int64(statement.handle(), index, value), m_impl->m_db, statement);
}

// SQLITE_STATIC means no copy is made: the vector must stay alive and unchanged until the
// statement has been stepped and then reset and unbound, or finalized.
void FileIntegrityDatabase::bindBlob(const std::vector<char>& bytes, int index, SqlStatement& statement) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::bindBlob");
  // A null pointer binds NULL, which is how an empty digest is stored.
  const void* data = bytes.empty() ? nullptr : bytes.data();
  checkBind(sqlite3_bind_blob(statement.handle(), index, data, static_cast<int>(bytes.size()), SQLITE_STATIC),
            m_impl->m_db, statement);
}

// Binds the address of the caller's own object, so a temporary must not be passed unless the step
// happens in the same full expression.
void FileIntegrityDatabase::bindTime(const boost::posix_time::ptime& time, int index, SqlStatement& statement) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::bindTime");
  checkBind(sqlite3_bind_blob(statement.handle(), index, &time, kTimeBytes, SQLITE_STATIC), m_impl->m_db,
            statement);
}

// Appends to the vector, so a caller who wants the column alone passes an empty one. NULL or an
// empty blob adds nothing.
void FileIntegrityDatabase::getBlobValue(std::vector<char>& bytes, const SqlStatement& statement, int column) {
  const int size = sqlite3_column_bytes(statement.handle(), column);
  if (size <= 0) return;
  const char* data = static_cast<const char*>(sqlite3_column_blob(statement.handle(), column));
  bytes.insert(bytes.end(), data, data + size);
}

// A column of any length but 8 bytes, NULL included, leaves time unchanged, so the caller's
// initial value serves as the default.
void FileIntegrityDatabase::getTimeValue(boost::posix_time::ptime& time, const SqlStatement& statement, int column) {
  if (sqlite3_column_bytes(statement.handle(), column) != kTimeBytes) return;
  std::memcpy(static_cast<void*>(&time), sqlite3_column_blob(statement.handle(), column), kTimeBytes);
}

void FileIntegrityDatabase::getTextValue(std::wstring& text, const SqlStatement& statement, int column) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::getTextValue");
  text = statement.columnText(column);
}

void FileIntegrityDatabase::getUInt64Value(unsigned long long& value, const SqlStatement& statement, int column) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::getUInt64Value");
  // SQLite integers are signed; the cast brings back values from the upper half of the range, so a
  // stored -1 reads as 18446744073709551615. NULL reads as 0.
  value = static_cast<unsigned long long>(sqlite3_column_int64(statement.handle(), column));
}

// Steps once only. A returned row counts as success and is discarded, which lets
// createColumnIfNotExists probe with a SELECT.
void FileIntegrityDatabase::doSqlStep(SqlStatement& statement) { statement.finish(statement.step()); }

// For texts without parameters, as nothing is bound here. A probe for a missing column already
// fails in prepareStatement, before any step.
void FileIntegrityDatabase::runStatement(const std::string& sql) {
  SqlStatement statement;
  prepareStatement(sql, statement);
  doSqlStep(statement);
}

}  // namespace FileIntegrity
