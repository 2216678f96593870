#pragma once
// Fixtures for tests of the baseline store: a registry that names the install directory, a
// recorder of the retry waits, a second connection to the file through the sqlite3 library,
// and stored records to write.
#include "FileIntegrityDatabase.h"
#include "TestSupport.h"
#include "win32/WinTypes.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fimtest {

// The registry holds these value lines of the agent's plug-in key while it lives.
class ScopedPluginRegistry : public ScopedRegistry {
 public:
  ScopedPluginRegistry(const std::string& fileDirectory, const std::string& valueLines)
      : ScopedRegistry(fileDirectory,
                       "[Software\\Wow6432Node\\Brannock\\Varolen\\Application Plugins\\TALLIS6000]\n" +
                           valueLines) {}
};

inline std::string installPathLine(const std::string& directory) { return "Install Path=" + directory + "\n"; }

// Records the waits that Sleep is asked for instead of sleeping; onWait runs at each one.
class ScopedSleepRecorder {
 public:
  ScopedSleepRecorder() {
    m_environment.setSleep([this](DWORD milliseconds) {
      m_waits.push_back(milliseconds);
      if (onWait) onWait(milliseconds);
    });
  }
  const std::vector<DWORD>& waits() const { return m_waits; }

  std::function<void(DWORD)> onWait;

 private:
  std::vector<DWORD> m_waits;
  TestEnvironment m_environment;
};

// The lock of an install directory, held as another enforcement holds it while it runs, until
// released.
class HeldInstallDirectory {
 public:
  explicit HeldInstallDirectory(const std::string& directory)
      : m_descriptor(::open((directory + "/fim.db.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_EQ(::flock(m_descriptor, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldInstallDirectory() { release(); }
  HeldInstallDirectory(const HeldInstallDirectory&) = delete;
  HeldInstallDirectory& operator=(const HeldInstallDirectory&) = delete;
  void release() {
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = -1;
  }

 private:
  int m_descriptor;
};

// Another connection to a database file, as another process would hold it.
class RawConnection {
 public:
  explicit RawConnection(const std::string& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
  }
  ~RawConnection() { sqlite3_close(m_db); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  int exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }
  void run(const std::string& sql) { ASSERT_EQ(exec(sql), SQLITE_OK) << sql << ": " << sqlite3_errmsg(m_db); }

  // The first column of every row, as SQLite's text of it ("NULL" for NULL).
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      values.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(statement);
    return values;
  }
  // The single value of a query.
  std::string value(const std::string& sql) {
    const std::vector<std::string> values = column(sql);
    return values.size() == 1 ? values[0] : "<" + std::to_string(values.size()) + " rows>";
  }
  // The columns of a table in file order, each as "name type default".
  std::vector<std::string> columns(const std::string& table) {
    return column("SELECT name || ' ' || type || ' ' || ifnull(dflt_value, '-') FROM pragma_table_info('" +
                  table + "')");
  }

 private:
  sqlite3* m_db = nullptr;
};

inline std::vector<char> bytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// Bytes written as hexadecimal digits, two per byte.
inline std::vector<char> hexBytes(const std::string& hex) {
  std::vector<char> result;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) result.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return result;
}

inline boost::posix_time::ptime utcTime(int year, int month, int day, int hours, int minutes, int seconds) {
  return boost::posix_time::ptime(boost::gregorian::date(year, month, day),
                                  boost::posix_time::time_duration(hours, minutes, seconds));
}

// A stored record with every field set to something a row can tell apart.
inline FileIntegrity::FileInfo sampleFile(const std::wstring& fullPath) {
  return FileIntegrity::FileInfo(fullPath, bytes("0123456789abcdef"), bytes("0123456789abcdefghij"), L"root",
                                 L"wheel", utcTime(2020, 1, 2, 3, 4, 5), utcTime(2021, 6, 7, 8, 9, 10), 1234,
                                 0x20, FileIntegrity::PathDefinition::COLLECTION_VERSION_TRACKED,
                                 bytes("permission-digest-20"), bytes("last-sent-digest-20b"));
}

// Every field that a baseline row keeps.
inline void expectSameStoredState(const FileIntegrity::FileInfo& actual, const FileIntegrity::FileInfo& expected) {
  EXPECT_EQ(actual.getFullPathToFile(), expected.getFullPathToFile());
  EXPECT_EQ(actual.getMD5Hash(), expected.getMD5Hash());
  EXPECT_EQ(actual.getSHA1Hash(), expected.getSHA1Hash());
  EXPECT_EQ(actual.getOwner(), expected.getOwner());
  EXPECT_EQ(actual.getGroup(), expected.getGroup());
  EXPECT_EQ(actual.getCreateTime(), expected.getCreateTime());
  EXPECT_EQ(actual.getModifiedTime(), expected.getModifiedTime());
  EXPECT_EQ(actual.getFilesize(), expected.getFilesize());
  EXPECT_EQ(actual.getAttributes(), expected.getAttributes());
  EXPECT_EQ(actual.getCollectionMode(), expected.getCollectionMode());
  EXPECT_EQ(actual.getPermissionHash(), expected.getPermissionHash());
  EXPECT_EQ(actual.getLastSentHash(), expected.getLastSentHash());
}

// An open store with its tables in a fresh install directory, the log captured from then on.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : m_registry(m_dir.path(), installPathLine(m_dir.path())) {
    EXPECT_TRUE(m_store.open());
    m_store.createTables();
    m_log.clear();
  }
  std::string databaseFile() const { return m_dir.path() + "/fim.db"; }
  // The lines of every type but debug.
  std::vector<std::wstring> reportedLines() const {
    std::vector<std::wstring> texts;
    for (const auto& line : m_log.lines()) {
      if (line.type != AgentCommon::CLog::LOGTYPE_DEBUG) texts.push_back(line.text);
    }
    return texts;
  }

  TempDir m_dir;
  ScopedPluginRegistry m_registry;
  ScopedSleepRecorder m_sleep;
  ScopedLogCapture m_log;
  FileIntegrity::FileIntegrityDatabase m_store;
};

}  // namespace fimtest
