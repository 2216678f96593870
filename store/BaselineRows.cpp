// The rows of the Baseline table: one per monitored file, keyed by its full path.
#include "FileIntegrityDatabase.h"

#include "MethodTrace.h"
#include "base/HostText.h"
#include "store/FileIntegrityDatabaseImpl.h"
#include "store/SqlStatement.h"

#include <boost/make_shared.hpp>
#include <sqlite3.h>

namespace FileIntegrity {

void FileIntegrityDatabase::getFilesFromDb(std::map<std::wstring, boost::shared_ptr<FileInfo>>& files) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::getFilesFromDb");
  // FullPath must stay first and the other columns in the order readFileRow takes them, since rows
  // are read by position, not by name.
  static const std::string sql =
      "SELECT FullPath, MD5, SHA1, Owner, FileGroup, CreatedTime, ModifiedTime, Size, Attributes, "
      "VersionTracked, PermissionsHash, LastSentCopyHash FROM Baseline";
  readFiles(sql, files);
}

// updateLastSentHash takes a row out of this set, and setCollectionMode puts it back.
void FileIntegrityDatabase::getFilesFromDbThatNeedBaselineEvent(
    std::map<std::wstring, boost::shared_ptr<FileInfo>>& files) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::getFilesFromDbThatNeedBaselineEvent");
  static const std::string sql =
      "SELECT FullPath, MD5, SHA1, Owner, FileGroup, CreatedTime, ModifiedTime, Size, Attributes, "
      "VersionTracked, PermissionsHash, LastSentCopyHash FROM Baseline WHERE BaselineSent = 0";
  readFiles(sql, files);
}

// Gives a null pointer when no row has this path. The path is not selected, so MD5 is column 0
// here, not 1 as in the queries for many rows.
boost::shared_ptr<FileInfo> FileIntegrityDatabase::getFile(const std::wstring& fullPath) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::getFile");
  static const std::string sql =
      "SELECT MD5, SHA1, Owner, FileGroup, CreatedTime, ModifiedTime, Size, Attributes, VersionTracked, "
      "PermissionsHash, LastSentCopyHash FROM Baseline WHERE FullPath=?";
  boost::shared_ptr<FileInfo> file;
  SqlStatement statement;
  prepareStatement(sql, statement);
  bindText(base::toUtf8(fullPath), 1, statement);
  const int result = statement.step();
  // Read before finish, because SQLite's column values last only until the statement is stepped,
  // reset or finalised.
  if (result == SQLITE_ROW) file = readFileRow(statement, 0, fullPath);
  statement.finish(result);
  return file;
}

// OR IGNORE leaves a path that already has a row untouched and raises no error, so new values for
// a known file have to go through updateFile.
void FileIntegrityDatabase::addFile(const boost::shared_ptr<FileInfo>& file) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::addFile");
  static const std::string sql =
      "INSERT OR IGNORE INTO Baseline (FullPath, MD5, SHA1, Owner, FileGroup, CreatedTime, ModifiedTime, Size, "
      "Attributes, VersionTracked, PermissionsHash, LastSentCopyHash ) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)";
  // The statement is reused, and SQLite keeps bindings across a reset: all twelve parameters must
  // be bound each time, or a value of the previous file would be written again.
  SqlStatement& statement = keptStatement(sql);
  bindFileColumns(*file, statement);
  bindInt(file->getCollectionMode(), 10, statement);
  bindBlob(file->getPermissionHash(), 11, statement);
  bindBlob(file->getLastSentHash(), 12, statement);
  statement.stepAndReset();
}

// OR REPLACE deletes the old row and inserts a new one, so the columns not named here,
// VersionTracked, LastSentCopyHash and BaselineSent, take the table's defaults instead of keeping
// their values. A path without a row is added.
void FileIntegrityDatabase::updateFile(const FileInfo& file) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::updateFile");
  static const std::string sql =
      "INSERT OR REPLACE INTO Baseline (FullPath, MD5, SHA1, Owner, FileGroup, CreatedTime, ModifiedTime, Size, "
      "Attributes, PermissionsHash) VALUES (?,?,?,?,?,?,?,?,?,?)";
  SqlStatement statement;
  prepareStatement(sql, statement);
  bindFileColumns(file, statement);
  // Parameter 10, not 11 as in addFile, because VersionTracked is not among these columns.
  bindBlob(file.getPermissionHash(), 10, statement);
  doSqlStep(statement);
}

// MD5, SHA1, owner, times and size stay. BaselineSent = 0 makes the row due for a baseline event
// again, and the cleared LastSentCopyHash no longer equals a stored SHA1, which is what lets a
// version-tracked file's text be sent once more. A path without a row changes nothing.
void FileIntegrityDatabase::setCollectionMode(const std::wstring& fullPath, PathDefinition::FimCollectionMode mode) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::setCollectionMode");
  static const std::string sql =
      "UPDATE Baseline SET VersionTracked = ?, Attributes = 0, PermissionsHash = NULL, LastSentCopyHash = NULL, "
      "BaselineSent = 0 WHERE FullPath = ?";
  SqlStatement statement;
  prepareStatement(sql, statement);
  bindInt(mode, 1, statement);
  bindText(base::toUtf8(fullPath), 2, statement);
  doSqlStep(statement);
}

// Hash and sent flag change in one statement, so neither is stored without the other.
void FileIntegrityDatabase::updateLastSentHash(const std::wstring& fullPath, const std::vector<char>& hash) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::updateLastSentHash");
  static const std::string sql = "UPDATE Baseline SET LastSentCopyHash = ?, BaselineSent = 1 WHERE FullPath = ?";
  SqlStatement& statement = keptStatement(sql);
  bindBlob(hash, 1, statement);
  bindText(base::toUtf8(fullPath), 2, statement);
  statement.stepAndReset();
}

void FileIntegrityDatabase::removeFile(const boost::shared_ptr<FileInfo>& file) {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::removeFile");
  removeFile(*file);
}

// Only the path of file counts; its other fields may be out of date, and a path without a row
// deletes nothing.
void FileIntegrityDatabase::removeFile(const FileInfo& file) {
  static const std::string sql = "DELETE FROM Baseline WHERE FullPath=?";
  SqlStatement statement;
  prepareStatement(sql, statement);
  bindText(base::toUtf8(file.getFullPathToFile()), 1, statement);
  doSqlStep(statement);
}

// Fills parameters 1 to 9 for both addFile and updateFile, whose column lists begin alike. A
// column added here must go into both SQL texts, and it shifts the parameters they bind
// afterwards.
void FileIntegrityDatabase::bindFileColumns(const FileInfo& file, SqlStatement& statement) {
  bindText(base::toUtf8(file.getFullPathToFile()), 1, statement);
  bindBlob(file.getMD5Hash(), 2, statement);
  bindBlob(file.getSHA1Hash(), 3, statement);
  bindText(base::toUtf8(file.getOwner()), 4, statement);
  bindText(base::toUtf8(file.getGroup()), 5, statement);
  bindTime(file.getCreateTime(), 6, statement);
  bindTime(file.getModifiedTime(), 7, statement);
  bindInt64(static_cast<long long>(file.getFilesize()), 8, statement);
  bindInt(static_cast<int>(file.getAttributes()), 9, statement);
}

// firstColumn is where MD5 stands and the rest follow without a gap: with 1, LastSentCopyHash is
// column 11. The caller supplies the path because getFile does not select it.
boost::shared_ptr<FileInfo> FileIntegrityDatabase::readFileRow(const SqlStatement& statement, int firstColumn,
                                                               const std::wstring& fullPath) {
  std::vector<char> md5, sha1, permissionHash, lastSentHash;
  std::wstring owner, group;
  boost::posix_time::ptime createTime, modifiedTime;
  unsigned long long size = 0;
  getBlobValue(md5, statement, firstColumn);
  getBlobValue(sha1, statement, firstColumn + 1);
  getTextValue(owner, statement, firstColumn + 2);
  getTextValue(group, statement, firstColumn + 3);
  getTimeValue(createTime, statement, firstColumn + 4);
  getTimeValue(modifiedTime, statement, firstColumn + 5);
  getUInt64Value(size, statement, firstColumn + 6);
  // SQLite gives 0 for a NULL here, so a row without attributes reads as having no bit set.
  const auto attributes = static_cast<unsigned int>(sqlite3_column_int(statement.handle(), firstColumn + 7));
  const auto mode = static_cast<PathDefinition::FimCollectionMode>(sqlite3_column_int(statement.handle(), firstColumn + 8));
  getBlobValue(permissionHash, statement, firstColumn + 9);
  getBlobValue(lastSentHash, statement, firstColumn + 10);
  // One allocation for the state and its count: a scan holds every row at once.
  return boost::make_shared<FileInfo>(fullPath, md5, sha1, owner, group, createTime, modifiedTime, size, attributes,
                                      mode, permissionHash, lastSentHash);
}

void FileIntegrityDatabase::readFiles(const std::string& sql,
                                      std::map<std::wstring, boost::shared_ptr<FileInfo>>& files) {
  // Entries from an earlier call must not survive among this query's rows.
  files.clear();
  SqlStatement statement;
  prepareStatement(sql, statement);
  int result;
  while ((result = statement.step()) == SQLITE_ROW) {
    const std::wstring fullPath = statement.columnText(0);
    files[fullPath] = readFileRow(statement, 1, fullPath);
  }
  // Gets the code that ended the loop, SQLITE_DONE or an error; after an error the map still holds
  // the rows read until then.
  statement.finish(result);
}

}  // namespace FileIntegrity
