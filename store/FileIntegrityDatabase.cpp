// The store's lifecycle, its transactions and its schema.
#include "FileIntegrityDatabase.h"

#include "MethodTrace.h"
#include "agent/CLog.h"
#include "agent/TLConfig.h"
#include "base/HostText.h"
#include "base/SettingsFiles.h"
#include "model/PluginRegistryKey.h"
#include "store/DatabaseFile.h"
#include "store/FileIntegrityDatabaseImpl.h"
#include "win32/Sleep.h"

#include <sqlite3.h>
#include <unistd.h>

#include <exception>
#include <functional>

namespace FileIntegrity {

using AgentCommon::CLog;
namespace Logger = AgentCommon::Logger;

namespace {

const std::wstring kDatabaseFileName = L"fim.db";

const int kTransactionAttempts = 4;
const DWORD kRetryWaitStep = 5000;

// Calls attempt(n) for n = 0 to 3 until one reports that it is done, waiting n × 5 seconds
// after each one that is not (after the last one only when waitAfterLast). True when an
// attempt was done.
bool attemptWithWaits(const std::function<bool(int)>& attempt, bool waitAfterLast) {
  for (int spin = 0; spin < kTransactionAttempts; ++spin) {
    if (attempt(spin)) return true;
    if (spin + 1 < kTransactionAttempts || waitAfterLast) Sleep(static_cast<DWORD>(spin) * kRetryWaitStep);
  }
  return false;
}

// A host path as SQLite must take it, always a file name: one that begins with "file:"
// would be a URI, so it is made to begin with "./".
std::string sqliteFileName(const std::string& hostPath) {
  return hostPath.compare(0, 5, "file:") == 0 ? "./" + hostPath : hostPath;
}

}  // namespace

FileIntegrityDatabase::FileIntegrityDatabase() : m_impl(new FileIntegrityDatabaseImpl()) {
  m_impl->m_installPath = AgentCommon::TLConfig::getProperty(PLUGIN_REGISTRY_KEY, L"Install Path", L".") + L"/";
}

FileIntegrityDatabase::~FileIntegrityDatabase() { close(); }

bool FileIntegrityDatabase::open() {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::open");
  // A run abandoned by an exception leaves the store open; its locks must not outlive it.
  close();
  const std::wstring path = m_impl->m_installPath + kDatabaseFileName;
  sqlite3* db = nullptr;
  int result = SQLITE_CANTOPEN;
  // A NUL would cut the name short and open another file: such a path opens nothing.
  if (path.find(L'\0') == std::wstring::npos) {
    // The install path is a host file name, so it goes to SQLite in the host's byte form.
    const std::string directory = base::toHostBytes(m_impl->m_installPath);
    const std::string name = base::toHostBytes(kDatabaseFileName);
    std::string openPath;
    std::wstring refusal;
    // Taken before anything is read, held until close, so that another run never sees half of this one.
    base::Descriptor lock(lockDatabaseFile(directory, name, refusal));
    if (lock.get() < 0) {
      *CLog::Instance(Logger::LOGCAT_FIM) << L"Failed to open database: " << path << L".  " << refusal
                                          << CLog::LOGTYPE_ERROR;
      return false;
    }
    if (!prepareDatabaseFile(directory, name, openPath, refusal)) {
      *CLog::Instance(Logger::LOGCAT_FIM) << L"Failed to open database: " << path << L".  Refused: " << refusal
                                          << CLog::LOGTYPE_ERROR;
      return false;
    }
    // The file exists by now unless its directory cannot hold it: SQLite never makes it, and
    // never follows a link that replaced it since the check.
    result = sqlite3_open_v2(sqliteFileName(openPath).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (result == SQLITE_OK) m_impl->m_lock = lock.release();
  }
  if (result == SQLITE_OK) {
    m_impl->m_db = db;
    m_impl->m_isOpen = true;
    return true;
  }
  sqlite3_close(db);
  m_impl->m_db = nullptr;
  *CLog::Instance(Logger::LOGCAT_FIM) << L"Failed to open database: " << path << L".  Return code was "
                                      << result << CLog::LOGTYPE_ERROR;
  return false;
}

void FileIntegrityDatabase::close() {
  if (!m_impl->m_isOpen) return;
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::close");
  m_impl->m_keptStatements.clear();
  sqlite3* db = m_impl->m_db;
  m_impl->m_isOpen = false;
  m_impl->m_db = nullptr;
  const int result = sqlite3_close(db);
  if (result != SQLITE_OK && result != SQLITE_MISUSE) {
    // Read before the second attempt, which may free the connection.
    const std::string reason = sqlite3_errmsg(db);
    sqlite3_close(db);
    *CLog::Instance(Logger::LOGCAT_FIM) << L"Failed to close database: " << kDatabaseFileName
                                        << L".  Return error was " << reason << CLog::LOGTYPE_ERROR;
  }
  // The next run may begin once the connection is gone.
  ::close(m_impl->m_lock);
  m_impl->m_lock = -1;
}

bool FileIntegrityDatabase::beginTransaction() {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::beginTransaction");
  CLog& log = *CLog::Instance(Logger::LOGCAT_FIM);
  const bool begun = attemptWithWaits([this, &log](int spin) {
    log << L"Attempting to start transaction (spin count: " << spin << L")" << CLog::LOGTYPE_DEBUG;
    if (sqlite3_exec(m_impl->m_db, "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return false;
    }
    log << L"Started transaction..." << CLog::LOGTYPE_DEBUG;
    return true;
  }, true);
  if (!begun) log << sqlite3_errmsg(m_impl->m_db) << CLog::LOGTYPE_ERROR;
  return begun;
}

void FileIntegrityDatabase::commitTransaction() {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::commitTransaction");
  // Without a connection, or after a failed begin, there is nothing to commit and nothing
  // is left open either.
  if (m_impl->m_db == nullptr || sqlite3_get_autocommit(m_impl->m_db)) return;
  int result = SQLITE_OK;
  // Busy means another connection still reads the file; any other failure is final. No wait
  // follows the last attempt: it would only hold the lock that keeps readers out.
  attemptWithWaits([this, &result](int) {
    result = sqlite3_exec(m_impl->m_db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
    return result != SQLITE_BUSY;
  }, false);
  if (result == SQLITE_OK) return;
  const std::string reason = sqlite3_errmsg(m_impl->m_db);
  // Left open, the transaction would swallow every later statement of the run. Its rows are
  // lost, so the caller must not go on as if they were stored.
  rollbackTransaction();
  *CLog::Instance(Logger::LOGCAT_FIM) << L"Failed to commit transaction: " << reason << CLog::LOGTYPE_FATAL;
}

void FileIntegrityDatabase::rollbackTransaction() {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::rollbackTransaction");
  sqlite3_exec(m_impl->m_db, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
}

void FileIntegrityDatabase::createTables() {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::createTables");
  createBaselineTable();
  createIncludeExcludeTable();
  createSettingsTable();
}

void FileIntegrityDatabase::createBaselineTable() {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::createBaselineTable");
  static const std::string table =
      "CREATE TABLE IF NOT EXISTS Baseline (FullPath VARCHAR(255) PRIMARY KEY, MD5 BLOB, SHA1 BLOB, "
      "Owner TEXT, FileGroup TEXT, CreatedTime BLOB, ModifiedTime BLOB, Size INTEGER)";
  static const std::string index = "CREATE INDEX IF NOT EXISTS BaselinePathFilename_IDX ON Baseline (FullPath)";
  runStatement(table);
  runStatement(index);
  createColumnIfNotExists("Baseline", "Attributes", "INT DEFAULT(0)");
  createColumnIfNotExists("Baseline", "VersionTracked", "INT DEFAULT(0)");
  createColumnIfNotExists("Baseline", "PermissionsHash", "BLOB DEFAULT(NULL)");
  createColumnIfNotExists("Baseline", "LastSentCopyHash", "BLOB DEFAULT(NULL)");
  createColumnIfNotExists("Baseline", "BaselineSent", "INT DEFAULT(0)");
}

void FileIntegrityDatabase::createIncludeExcludeTable() {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::createIncludeExcludeTable");
  static const std::string table =
      "CREATE TABLE IF NOT EXISTS IncludeExclude (Path VARCHAR(255), Filename VARCHAR(255), "
      "Recurse INTEGER, FollowSymlinks INTEGER, IsExclude INTEGER)";
  static const std::string index =
      "CREATE INDEX IF NOT EXISTS IncludeExcludeIsExclude_IDX ON IncludeExclude (IsExclude)";
  runStatement(table);
  runStatement(index);
  createColumnIfNotExists("IncludeExclude", "VersionTrack", "INT DEFAULT(0)");
}

void FileIntegrityDatabase::createSettingsTable() {
  MethodTrace trace("FileIntegrity::FileIntegrityDatabase::createSettingsTable");
  static const std::string table =
      "CREATE TABLE IF NOT EXISTS Settings (Setting VARCHAR(255) PRIMARY KEY, Value VARCHAR(255))";
  runStatement(table);
}

void FileIntegrityDatabase::createColumnIfNotExists(const char* table, const char* column, const char* type) {
  try {
    runStatement(std::string("SELECT ") + column + " from " + table + " limit 1");
  } catch (const std::exception&) {
    // The helper has logged why the probe failed: normally the missing column itself.
    runStatement(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + type);
  }
}

}  // namespace FileIntegrity
