#pragma once
// The baseline store: the SQLite file fim.db in the agent's install directory, holding one
// row per monitored file, the stored include and exclude rules, the baseline GUID and the
// last check time. Copies share one connection.
#include "FileInfo.h"
#include "FimExport.h"
#include "PathDefinition.h"

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace FileIntegrity {

class SqlStatement;

class FIM_EXPORT FileIntegrityDatabase {
 public:
  FileIntegrityDatabase();
  ~FileIntegrityDatabase();

  // Opens (and creates owner-only when missing) the file; an earlier connection is closed
  // first. A file reached through a symbolic link, owned by another user or writable by
  // others is refused.
  bool open();
  void close();
  // BEGIN IMMEDIATE, four attempts with waits of 0, 5, 10 and 15 seconds after them.
  bool beginTransaction();
  // Retried like beginTransaction while the file is busy; when it cannot commit, it is
  // rolled back and the failure is fatal.
  void commitTransaction();
  void rollbackTransaction();
  // Creates the missing tables and adds the columns that older files lack.
  void createTables();

  boost::shared_ptr<FileInfo> getFile(const std::wstring& fullPath);
  // Leaves a row that already holds the path untouched.
  void addFile(const boost::shared_ptr<FileInfo>& file);
  // Replaces the row; the collection mode, last-sent digest and sent mark go back to defaults.
  void updateFile(const FileInfo& file);
  void setCollectionMode(const std::wstring& fullPath, PathDefinition::FimCollectionMode mode);
  void getFilesFromDb(std::map<std::wstring, boost::shared_ptr<FileInfo>>& files);
  void getFilesFromDbThatNeedBaselineEvent(std::map<std::wstring, boost::shared_ptr<FileInfo>>& files);
  void removeFile(const boost::shared_ptr<FileInfo>& file);
  void removeFile(const FileInfo& file);
  void updateLastSentHash(const std::wstring& fullPath, const std::vector<char>& hash);

  void getIncludes(std::vector<PathDefinition>& includes);
  void getExcludes(std::vector<PathDefinition>& excludes);
  void addInclude(const PathDefinition& include);
  void addExclude(const PathDefinition& exclude);
  void removeInclude(const PathDefinition& include);
  void removeExclude(const PathDefinition& exclude);
  // Empties the baseline and the rules and stores the new GUID; the last check time stays.
  void clearBaseline(const std::wstring& guid);
  std::wstring getBaselineGuid();
  // False, with the argument untouched, when no time is stored.
  bool getLastCheckTime(boost::posix_time::ptime& time);
  void setLastCheckTime(const boost::posix_time::ptime& time);
  // Whether a baseline-reset record is due that no event has carried yet: a Settings row from
  // the reset or rule change that made it until an event is written.
  bool isBaselineResetPending();
  void setBaselineResetPending(bool pending);

 protected:
  void createColumnIfNotExists(const char* table, const char* column, const char* type);
  // Steps once and finalizes; rows after the first are not read.
  void doSqlStep(SqlStatement& statement);

 private:
  struct FileIntegrityDatabaseImpl;

  void createBaselineTable();
  void createIncludeExcludeTable();
  void createSettingsTable();

  void prepareStatement(const std::string& sql, SqlStatement& statement);
  // The statement of a constant text that is written once per row, prepared at its first
  // use on the connection and reused after; each use logs as a prepare.
  SqlStatement& keptStatement(const std::string& sql);
  // Prepares a statement without parameters and steps it once.
  void runStatement(const std::string& sql);
  void bindText(const std::string& text, int index, SqlStatement& statement);
  void bindInt(int value, int index, SqlStatement& statement);
  void bindInt64(long long value, int index, SqlStatement& statement);
  // Not copied: the bytes must stay alive and unchanged until the statement has been stepped.
  void bindBlob(const std::vector<char>& bytes, int index, SqlStatement& statement);
  // Not copied, like bindBlob.
  void bindTime(const boost::posix_time::ptime& time, int index, SqlStatement& statement);
  void getBlobValue(std::vector<char>& bytes, const SqlStatement& statement, int column);
  void getTimeValue(boost::posix_time::ptime& time, const SqlStatement& statement, int column);
  void getTextValue(std::wstring& text, const SqlStatement& statement, int column);
  void getUInt64Value(unsigned long long& value, const SqlStatement& statement, int column);

  // Parameters 1 to 9, which both writers of a baseline row bind alike.
  void bindFileColumns(const FileInfo& file, SqlStatement& statement);
  // The eleven columns from MD5 to LastSentCopyHash, starting at firstColumn.
  boost::shared_ptr<FileInfo> readFileRow(const SqlStatement& statement, int firstColumn,
                                          const std::wstring& fullPath);
  void readFiles(const std::string& sql, std::map<std::wstring, boost::shared_ptr<FileInfo>>& files);

  void addIncludeExclude(const PathDefinition& rule, bool isExclude);
  void removeIncludeExclude(const PathDefinition& rule, bool isExclude);
  void getIncludeExcludes(std::vector<PathDefinition>& rules, bool isExclude);
  void bindRule(const PathDefinition& rule, bool isExclude, SqlStatement& statement);

  boost::shared_ptr<FileIntegrityDatabaseImpl> m_impl;
};

}  // namespace FileIntegrity
