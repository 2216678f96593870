// The stored include and exclude rules, the baseline GUID, the last check time and a baseline-reset
// record still to be sent.
#include "FileIntegrityDatabase.h"

#include "MethodTrace.h"
#include "agent/CLog.h"
#include "store/FileIntegrityDatabaseImpl.h"
#include "store/SqlStatement.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/program_options/detail/convert.hpp>

#include <sqlite3.h>

namespace FileIntegrity {

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;

// Whatever the caller's vector held is replaced, not extended, because getIncludeExcludes clears
// it before reading.
void FileIntegrityDatabase::getIncludes(std::vector<PathDefinition>& includes) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::getIncludes");
  getIncludeExcludes(includes, false);
}

void FileIntegrityDatabase::getExcludes(std::vector<PathDefinition>& excludes) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::getExcludes");
  getIncludeExcludes(excludes, true);
}

// IncludeExclude has no unique key, so adding the same rule twice stores two rows, and getIncludes
// then returns it twice.
void FileIntegrityDatabase::addInclude(const PathDefinition& include) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::addInclude");
  addIncludeExclude(include, false);
}

void FileIntegrityDatabase::addExclude(const PathDefinition& exclude) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::addExclude");
  addIncludeExclude(exclude, true);
}

// One call deletes every copy of the rule, duplicates included. Removing a rule that was not
// stored is no error: the DELETE matches nothing and still ends normally.
void FileIntegrityDatabase::removeInclude(const PathDefinition& include) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::removeInclude");
  removeIncludeExclude(include, false);
}

void FileIntegrityDatabase::removeExclude(const PathDefinition& exclude) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::removeExclude");
  removeIncludeExclude(exclude, true);
}

void FileIntegrityDatabase::addIncludeExclude(const PathDefinition& rule, bool isExclude) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::addIncludeExclude");
  static const std::string sql =
      "INSERT INTO IncludeExclude (Path, Filename, Recurse, FollowSymlinks, IsExclude, VersionTrack) "
      "VALUES (?,?,?,?,?, ?)";
  SqlStatement statement;
  prepareStatement(sql, statement);
  bindRule(rule, isExclude, statement);
  doSqlStep(statement);
}

// All six columns must match, so a rule that differs from a stored one only in its recurse flag or
// collection mode leaves that row in place.
void FileIntegrityDatabase::removeIncludeExclude(const PathDefinition& rule, bool isExclude) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::removeIncludeExclude");
  static const std::string sql =
      "DELETE FROM IncludeExclude WHERE Path=? AND Filename=? AND Recurse=? AND FollowSymlinks=? AND IsExclude=? "
      "AND VersionTrack=?";
  SqlStatement statement;
  prepareStatement(sql, statement);
  bindRule(rule, isExclude, statement);
  doSqlStep(statement);
}

// Serves both the INSERT and the DELETE above, so the two texts must name their parameters in this
// same order; swapping two columns in one of them would store or match the wrong values. A
// recursive exclude that does not follow links binds 1, 0, 1 to parameters 3, 4 and 5.
void FileIntegrityDatabase::bindRule(const PathDefinition& rule, bool isExclude, SqlStatement& statement) {
  bindText(boost::to_utf8(rule.getPath()), 1, statement);
  // An empty filename is bound as empty text, not NULL. The DELETE depends on that, since
  // Filename=? is never true for NULL.
  bindText(boost::to_utf8(rule.getFilename()), 2, statement);
  bindInt(rule.m_recurse ? 1 : 0, 3, statement);
  bindInt(rule.m_followSymlinks ? 1 : 0, 4, statement);
  bindInt(isExclude ? 1 : 0, 5, statement);
  bindInt(rule.getCollectionMode(), 6, statement);
}

// The SELECT has no ORDER BY, so callers must not rely on the order of the rules. If a step fails
// midway, the rows read before it are already in the vector.
void FileIntegrityDatabase::getIncludeExcludes(std::vector<PathDefinition>& rules, bool isExclude) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::getIncludeExcludes");
  static const std::string sql =
      "SELECT Path, Filename, Recurse, FollowSymlinks, VersionTrack FROM IncludeExclude WHERE IsExclude=?";
  rules.clear();
  SqlStatement statement;
  prepareStatement(sql, statement);
  bindInt(isExclude ? 1 : 0, 1, statement);
  int result;
  while ((result = statement.step()) == SQLITE_ROW) {
    PathDefinition rule;
    std::wstring text;
    // Result columns count from 0 while bound parameters count from 1. The collection mode is
    // therefore column 4 here but parameter 6 in bindRule, and IsExclude is only filtered on, not
    // read back.
    getTextValue(text, statement, 0);
    rule.setPath(text);
    // The buffer is reused safely because getTextValue assigns even for NULL; a missing filename
    // becomes empty text, not the path left from column 0.
    getTextValue(text, statement, 1);
    rule.setFilename(text);
    rule.m_recurse = sqlite3_column_int(statement.handle(), 2) != 0;
    rule.m_followSymlinks = sqlite3_column_int(statement.handle(), 3) != 0;
    rule.setCollectionMode(static_cast<PathDefinition::FimCollectionMode>(sqlite3_column_int(statement.handle(), 4)));
    rules.push_back(rule);
  }
  // Gets the result that ended the loop: SQLITE_DONE after the last row passes quietly, anything
  // else is logged as fatal.
  statement.finish(result);
}

// Of the settings only the GUID is touched; the last check time and the pending-reset mark survive
// a reset.
void FileIntegrityDatabase::clearBaseline(const std::wstring& guid) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::clearBaseline");
  static const std::string clearFiles = "DELETE FROM Baseline";
  static const std::string clearRules = "DELETE FROM IncludeExclude";
  static const std::string storeGuid = "INSERT OR REPLACE INTO Settings (Setting, Value) VALUES ('GUID', ?)";
  // Each statement commits by itself; the GUID goes last, so an interrupted reset is repeated.
  runStatement(clearFiles);
  runStatement(clearRules);
  SqlStatement statement;
  prepareStatement(storeGuid, statement);
  bindText(boost::to_utf8(guid), 1, statement);
  doSqlStep(statement);
}

// Gives empty text when no GUID row exists or its value is NULL. Setting is the primary key, so
// the loop meets one row at most and then runs on to SQLITE_DONE for finish.
std::wstring FileIntegrityDatabase::getBaselineGuid() {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::getBaselineGuid");
  static const std::string sql = "SELECT Value FROM Settings WHERE Setting='GUID'";
  std::wstring guid;
  SqlStatement statement;
  prepareStatement(sql, statement);
  int result;
  while ((result = statement.step()) == SQLITE_ROW) getTextValue(guid, statement, 0);
  statement.finish(result);
  return guid;
}

// When this returns false, time is left as the caller passed it.
bool FileIntegrityDatabase::getLastCheckTime(boost::posix_time::ptime& time) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::getLastCheckTime");
  static const std::string sql = "SELECT Value FROM Settings WHERE Setting='LastCheckTime'";
  SqlStatement statement;
  prepareStatement(sql, statement);
  const int result = statement.step();
  // With a row in hand the statement must stay alive: the text pointer below belongs to SQLite and
  // dies with the statement. The destructor finalizes it after the time has been parsed.
  if (result != SQLITE_ROW) statement.finish(result);
  // A row whose value is NULL holds no time either.
  const unsigned char* stored = result == SQLITE_ROW ? sqlite3_column_text(statement.handle(), 0) : nullptr;
  CLog& log = *CLog::Instance(Logger::LOGCAT_FIM);
  if (!stored) {
    log << L"FIM has not run before." << CLog::LOGTYPE_DEBUG;
    return false;
  }
  log << L"FIM has run before." << CLog::LOGTYPE_DEBUG;
  // Splits date from time of day at the T that setLastCheckTime writes, as in 2024-03-05T10:20:30.
  time = boost::date_time::parse_delimited_time<boost::posix_time::ptime>(reinterpret_cast<const char*>(stored),
                                                                          'T');
  return true;
}

// Stored as text, unlike the 8-byte blobs of bindTime, and getLastCheckTime parses exactly this
// form. The primary key on Setting makes the REPLACE overwrite the earlier time.
void FileIntegrityDatabase::setLastCheckTime(const boost::posix_time::ptime& time) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::setLastCheckTime");
  static const std::string sql = "INSERT OR REPLACE INTO Settings (Setting, Value) VALUES ('LastCheckTime',?)";
  SqlStatement statement;
  prepareStatement(sql, statement);
  bindText(boost::posix_time::to_iso_extended_string(time), 1, statement);
  doSqlStep(statement);
}

// The row's presence is the answer; its value is not looked at, so a row holding '0' would count
// as pending too.
bool FileIntegrityDatabase::isBaselineResetPending() {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::isBaselineResetPending");
  static const std::string sql = "SELECT Value FROM Settings WHERE Setting='BaselineResetPending'";
  SqlStatement statement;
  prepareStatement(sql, statement);
  const int result = statement.step();
  statement.finish(result);
  return result == SQLITE_ROW;
}

// Both directions can be repeated: marking twice leaves one row, and clearing an absent mark
// deletes nothing without an error.
void FileIntegrityDatabase::setBaselineResetPending(bool pending) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::setBaselineResetPending");
  static const std::string mark = "INSERT OR REPLACE INTO Settings (Setting, Value) VALUES ('BaselineResetPending', '1')";
  static const std::string clear = "DELETE FROM Settings WHERE Setting='BaselineResetPending'";
  runStatement(pending ? mark : clear);
}

}  // namespace FileIntegrity
