#pragma once
// A SQLite VFS that wraps the default one and can fail, or run a function before, the Nth
// write, sync, lock or file deletion that goes through it. Armed, it is the default VFS, so
// the module's own sqlite3_open uses it without knowing; disarmed, the real one is the
// default again. It also keeps a copy of the database file at every commit (the moment the
// rollback journal is deleted), so a test can tell which committed states a run went through.
// It must outlive every connection opened through it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fimtest {

enum class VfsOperation { WRITE, SYNC, LOCK, DELETE };
constexpr std::array<VfsOperation, 4> kVfsOperations = {VfsOperation::WRITE, VfsOperation::SYNC,
                                                         VfsOperation::LOCK, VfsOperation::DELETE};

inline const char* nameOf(VfsOperation operation) {
  switch (operation) {
    case VfsOperation::WRITE: return "write";
    case VfsOperation::SYNC: return "sync";
    case VfsOperation::LOCK: return "lock";
    case VfsOperation::DELETE: return "delete";
  }
  return "?";
}

class ScopedFaultVfs {
 public:
  ScopedFaultVfs() : m_real(sqlite3_vfs_find(nullptr)) {
    m_vfs.iVersion = m_real->iVersion;
    m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
    m_vfs.mxPathname = m_real->mxPathname;
    m_vfs.zName = "fimtest-fault";
    m_vfs.pAppData = this;
    m_vfs.xOpen = &ScopedFaultVfs::open;
    m_vfs.xDelete = &ScopedFaultVfs::remove;
    m_vfs.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* r) { return real(v)->xAccess(real(v), n, f, r); };
    m_vfs.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
      return real(v)->xFullPathname(real(v), n, size, out);
    };
    m_vfs.xDlOpen = [](sqlite3_vfs* v, const char* n) { return real(v)->xDlOpen(real(v), n); };
    m_vfs.xDlError = [](sqlite3_vfs* v, int size, char* out) { real(v)->xDlError(real(v), size, out); };
    m_vfs.xDlSym = [](sqlite3_vfs* v, void* h, const char* s) { return real(v)->xDlSym(real(v), h, s); };
    m_vfs.xDlClose = [](sqlite3_vfs* v, void* h) { real(v)->xDlClose(real(v), h); };
    m_vfs.xRandomness = [](sqlite3_vfs* v, int size, char* out) { return real(v)->xRandomness(real(v), size, out); };
    m_vfs.xSleep = [](sqlite3_vfs* v, int micro) { return real(v)->xSleep(real(v), micro); };
    m_vfs.xCurrentTime = [](sqlite3_vfs* v, double* now) { return real(v)->xCurrentTime(real(v), now); };
    m_vfs.xGetLastError = [](sqlite3_vfs* v, int size, char* out) { return real(v)->xGetLastError(real(v), size, out); };
    m_vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* now) {
      return real(v)->xCurrentTimeInt64(real(v), now);
    };
    m_vfs.xSetSystemCall = [](sqlite3_vfs* v, const char* n, sqlite3_syscall_ptr p) {
      return real(v)->xSetSystemCall(real(v), n, p);
    };
    m_vfs.xGetSystemCall = [](sqlite3_vfs* v, const char* n) { return real(v)->xGetSystemCall(real(v), n); };
    m_vfs.xNextSystemCall = [](sqlite3_vfs* v, const char* n) { return real(v)->xNextSystemCall(real(v), n); };
    sqlite3_vfs_register(&m_vfs, 0);
  }
  ~ScopedFaultVfs() {
    disarm();
    sqlite3_vfs_unregister(&m_vfs);
  }
  ScopedFaultVfs(const ScopedFaultVfs&) = delete;
  ScopedFaultVfs& operator=(const ScopedFaultVfs&) = delete;

  // The name of the wrapped VFS, for a connection that must not meet the faults.
  const char* realName() const { return m_real->zName; }

  // Counts from zero, fails nothing, and is the default VFS until disarm().
  void arm() {
    m_counts.fill(0);
    for (auto& list : m_commitsBefore) list.clear();
    m_snapshots.clear();
    m_fault = Fault{};
    m_hook = Hook{};
    m_injected = 0;
    sqlite3_vfs_register(&m_vfs, 1);
  }
  void disarm() { sqlite3_vfs_register(m_real, 1); }

  // The nth operation of its kind (from 1) fails with this code; so does every later one when
  // persistent.
  void failAt(VfsOperation operation, int n, int code, bool persistent) { m_fault = Fault{operation, n, code, persistent}; }
  // Runs just before the nth operation of its kind.
  void runBefore(VfsOperation operation, int n, std::function<void()> action) {
    m_hook = Hook{operation, n, std::move(action)};
  }

  int count(VfsOperation operation) const { return m_counts[index(operation)]; }
  int injected() const { return m_injected; }
  // For each kind, for each of its operations in order: the commits completed before it.
  using CommitsBefore = std::array<std::vector<int>, kVfsOperations.size()>;
  const CommitsBefore& commitsBefore() const { return m_commitsBefore; }
  // The bytes of the database file after each commit, in order.
  const std::vector<std::string>& snapshots() const { return m_snapshots; }

 private:
  struct File {
    sqlite3_file base;
    ScopedFaultVfs* owner;
    sqlite3_file* real;
  };
  struct Fault {
    VfsOperation operation = VfsOperation::WRITE;
    int n = 0;
    int code = SQLITE_OK;
    bool persistent = false;
  };
  struct Hook {
    VfsOperation operation = VfsOperation::WRITE;
    int n = 0;
    std::function<void()> action;
  };

  static size_t index(VfsOperation operation) { return static_cast<size_t>(operation); }
  static sqlite3_vfs* real(sqlite3_vfs* vfs) { return static_cast<ScopedFaultVfs*>(vfs->pAppData)->m_real; }
  static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
  static ScopedFaultVfs& owner(sqlite3_file* file) { return *reinterpret_cast<File*>(file)->owner; }

  // SQLITE_OK when the operation may go on to the real VFS.
  int enter(VfsOperation operation) {
    const int n = ++m_counts[index(operation)];
    m_commitsBefore[index(operation)].push_back(static_cast<int>(m_snapshots.size()));
    if (m_hook.action && m_hook.operation == operation && m_hook.n == n) m_hook.action();
    if (m_fault.code == SQLITE_OK || m_fault.operation != operation) return SQLITE_OK;
    if (n == m_fault.n || (m_fault.persistent && n > m_fault.n)) {
      ++m_injected;
      return m_fault.code;
    }
    return SQLITE_OK;
  }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    File* wrapper = reinterpret_cast<File*>(file);
    wrapper->owner = static_cast<ScopedFaultVfs*>(vfs->pAppData);
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    wrapper->base.pMethods = nullptr;
    const int result = real(vfs)->xOpen(real(vfs), name, wrapper->real, flags, outFlags);
    if (wrapper->real->pMethods != nullptr) wrapper->base.pMethods = &kMethods;
    if (result == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) && name) wrapper->owner->m_database = name;
    return result;
  }

  static int remove(sqlite3_vfs* vfs, const char* name, int) {
    ScopedFaultVfs& self = *static_cast<ScopedFaultVfs*>(vfs->pAppData);
    const int entered = self.enter(VfsOperation::DELETE);
    if (entered != SQLITE_OK) return entered;
    // Nor is the directory synced, for the same reason as the files.
    const int result = real(vfs)->xDelete(real(vfs), name, 0);
    if (result == SQLITE_OK && self.m_database + "-journal" == name) self.snapshot();
    return result;
  }

  void snapshot() {
    std::ifstream in(m_database, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    m_snapshots.push_back(bytes.str());
  }

  // Version 1 methods only: the store keeps a rollback journal and maps no memory.
  static constexpr sqlite3_io_methods kMethods = {
      1,
      [](sqlite3_file* f) {
        const int result = real(f)->pMethods->xClose(real(f));
        f->pMethods = nullptr;
        return result;
      },
      [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return real(f)->pMethods->xRead(real(f), data, amount, offset);
      },
      [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        const int entered = owner(f).enter(VfsOperation::WRITE);
        return entered != SQLITE_OK ? entered : real(f)->pMethods->xWrite(real(f), data, amount, offset);
      },
      [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
      // Counted but not passed on: a sync guards against power loss, which no test makes (a
      // killed process keeps what it gave the kernel), and thousands of them would take minutes.
      [](sqlite3_file* f, int) { return owner(f).enter(VfsOperation::SYNC); },
      [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
      [](sqlite3_file* f, int level) {
        const int entered = owner(f).enter(VfsOperation::LOCK);
        return entered != SQLITE_OK ? entered : real(f)->pMethods->xLock(real(f), level);
      },
      [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); },
      [](sqlite3_file* f, int* reserved) { return real(f)->pMethods->xCheckReservedLock(real(f), reserved); },
      [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
      [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
      [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };

  sqlite3_vfs* m_real;
  sqlite3_vfs m_vfs{};
  std::string m_database;
  std::array<int, kVfsOperations.size()> m_counts{};
  CommitsBefore m_commitsBefore;
  std::vector<std::string> m_snapshots;
  Fault m_fault;
  Hook m_hook;
  int m_injected = 0;
};

// The schema and every row of every table, each table's rows sorted, and the integrity check.
// Opened read-write, so that a journal left hot by a failed run is rolled back first; a missing
// file is made empty, which is what the module's open would make of it.
inline std::vector<std::string> dumpDatabase(const std::string& file, const char* vfs) {
  std::vector<std::string> dump;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs), SQLITE_OK);
  auto each = [db](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
    sqlite3_finalize(statement);
  };
  auto text = [](sqlite3_stmt* s, int column) {
    const unsigned char* value = sqlite3_column_text(s, column);
    return std::string(value ? reinterpret_cast<const char*>(value) : "");
  };
  std::vector<std::string> tables;
  each("SELECT name, ifnull(sql, ''), type FROM sqlite_master ORDER BY name", [&](sqlite3_stmt* s) {
    dump.push_back(text(s, 0) + ": " + text(s, 1));
    if (text(s, 2) == "table") tables.push_back(text(s, 0));
  });
  for (const std::string& table : tables) {
    std::vector<std::string> rows;
    each("SELECT * FROM " + table, [&](sqlite3_stmt* s) {
      std::ostringstream row;
      row << table;
      for (int column = 0; column < sqlite3_column_count(s); ++column) {
        sqlite3_value* value = sqlite3_column_value(s, column);
        row << "|" << sqlite3_value_type(value) << ":";
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(value));
        for (int i = 0; i < sqlite3_value_bytes(value); ++i) row << static_cast<int>(bytes[i]) << ",";
      }
      rows.push_back(row.str());
    });
    std::sort(rows.begin(), rows.end());
    dump.insert(dump.end(), rows.begin(), rows.end());
  }
  each("PRAGMA integrity_check", [&](sqlite3_stmt* s) { dump.push_back("integrity: " + text(s, 0)); });
  sqlite3_close(db);
  return dump;
}

}  // namespace fimtest
