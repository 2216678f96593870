// Every write, sync, lock and journal deletion of two small runs, failed in turn through SQLite's
// own VFS seam: the run either completes or leaves with the store's fatal line, the file stays
// sound, no committed row is lost, no transaction is left half applied, and the next run completes.
#include "FaultVfsSupport.h"
#include "RunSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>

using FileIntegrity::PathDefinition;
using namespace fimtest;

namespace {

bool isStoreFailure(const std::string& text) {
  for (const char* prefix : {"error running statement: ", "Error preparing statement: ",
                             "Failed to commit transaction: ", "error binding value: "}) {
    if (text.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

struct Variant {
  VfsOperation operation;
  int code;
  bool persistent;
};

const Variant kVariants[] = {
    {VfsOperation::WRITE, SQLITE_IOERR_WRITE, false}, {VfsOperation::WRITE, SQLITE_FULL, true},
    {VfsOperation::SYNC, SQLITE_IOERR_FSYNC, false},  {VfsOperation::SYNC, SQLITE_IOERR_FSYNC, true},
    {VfsOperation::LOCK, SQLITE_IOERR_LOCK, false},   {VfsOperation::LOCK, SQLITE_BUSY, true},
    {VfsOperation::DELETE, SQLITE_IOERR_DELETE, false},
};

// Events go to a memory-backed directory where the host has one: every event file is synced to
// disk, and a sweep writes a thousand of them.
class ScopedMemoryOutbox {
 public:
  ScopedMemoryOutbox() {
    char pattern[] = "/dev/shm/fimtest.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    m_path = pattern;
    m_environment.setOutboxDirectory(m_path);
  }
  ~ScopedMemoryOutbox() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }

 private:
  std::string m_path;
  TestEnvironment m_environment;
};

class StoreFaultSweep : public MonitorRunTest {
 protected:
  StoreFaultSweep() { m_log.setThreshold(base::LogLevel::ERROR); }

  Policy firstPolicy() const {
    return Policy{{recursiveRule(L"Q:\\tree", PathDefinition::COLLECTION_VERSION_TRACKED)}, {}};
  }
  // The first policy and a new include of another directory.
  Policy secondPolicy() const {
    Policy policy = firstPolicy();
    policy.includes.push_back(recursiveRule(L"Q:\\more"));
    return policy;
  }

  void layTree() {
    m_tree.makeDirectory("tree");
    m_tree.makeDirectory("more");
    m_tree.write("tree/a.txt", "alpha");
    m_tree.write("tree/b.txt", "bravo");
    m_tree.write("more/m.txt", "mike");
  }
  // A modified, a deleted and a new file.
  void changeTree() {
    m_tree.write("tree/a.txt", "alpha, changed");
    std::filesystem::remove(m_tree.host("tree/b.txt"));
    m_tree.write("tree/c.txt", "charlie");
  }

  void restore(const std::string& before) {
    std::filesystem::remove(databaseFile() + "-journal");
    if (before.empty()) {
      std::filesystem::remove(databaseFile());
    } else {
      writeFile(databaseFile(), before);
    }
  }

  std::vector<std::string> dump() { return dumpDatabase(databaseFile(), m_vfs.realName()); }
  std::vector<std::string> dumpBytes(const std::string& bytes) {
    const std::string file = m_aside.path() + "/snapshot.db";
    writeFile(file, bytes);
    return dumpDatabase(file, m_vfs.realName());
  }

  // Fails every operation of one clean run in turn, starting each time from the file's bytes
  // before (empty: no file), and checks what each failed run left.
  void sweep(const Policy& policy, const std::string& before) {
    std::vector<std::vector<std::string>> states{dumpBytes(before)};
    restore(before);
    startMonitor(policy);
    m_vfs.arm();
    ASSERT_NO_THROW(run());
    m_vfs.disarm();
    for (const std::string& snapshot : m_vfs.snapshots()) states.push_back(dumpBytes(snapshot));
    const std::vector<std::string> complete = states.back();
    ASSERT_THAT(complete, ::testing::Contains("integrity: ok"));
    const ScopedFaultVfs::CommitsBefore clean = m_vfs.commitsBefore();
    ASSERT_FALSE(clean[static_cast<size_t>(VfsOperation::WRITE)].empty());

    for (const Variant& variant : kVariants) {
      const std::vector<int>& operations = clean[static_cast<size_t>(variant.operation)];
      for (int n = 1; n <= static_cast<int>(operations.size()); ++n) {
        SCOPED_TRACE(std::string(nameOf(variant.operation)) + " " + std::to_string(n) + " fails with " +
                     std::to_string(variant.code) + (variant.persistent ? " from then on" : " once"));
        restore(before);
        startMonitor(policy);
        m_vfs.arm();
        m_vfs.failAt(variant.operation, n, variant.code, variant.persistent);
        bool completed = true;
        try {
          m_log.clear();
          m_monitor->run(false);
        } catch (const AgentCommon::FatalLogError& error) {
          completed = false;
          EXPECT_TRUE(isStoreFailure(error.what())) << error.what();
        }
        m_vfs.disarm();
        ASSERT_GT(m_vfs.injected(), 0);

        const std::vector<std::string> left = dump();
        EXPECT_THAT(left, ::testing::Contains("integrity: ok"));
        if (completed) {
          EXPECT_EQ(left, complete) << "the run completed without storing everything";
        } else {
          // The state of a commit at or after the last one made before the fault.
          const int committed = operations[n - 1];
          EXPECT_NE(std::find(states.begin() + committed, states.end(), left), states.end())
              << "not a state the clean run committed after commit " << committed << ": " << ::testing::PrintToString(left);
        }

        startMonitor(policy);
        m_vfs.arm();  // without faults, only for its speed
        EXPECT_NO_THROW(run()) << "the next run";
        m_vfs.disarm();
        EXPECT_THAT(lines(AgentCommon::CLog::LOGTYPE_ERROR), ::testing::IsEmpty());
        EXPECT_EQ(paths(), m_expectedPaths);
        if (HasFailure()) return;
      }
    }
  }

  ScopedFaultVfs m_vfs;
  ScopedMemoryOutbox m_memoryOutbox;
  std::vector<std::string> m_expectedPaths;
};

TEST_F(StoreFaultSweep, EveryFailureOfAFirstRun) {
  layTree();
  m_expectedPaths = {"Q:\\tree\\a.txt", "Q:\\tree\\b.txt"};
  sweep(firstPolicy(), "");
}

TEST_F(StoreFaultSweep, EveryFailureOfAScanWithChanges) {
  layTree();
  startMonitor(firstPolicy());
  run();
  const std::string before = readFile(databaseFile());
  changeTree();
  nextDay();
  m_expectedPaths = {"Q:\\more\\m.txt", "Q:\\tree\\a.txt", "Q:\\tree\\b.txt"};
  sweep(secondPolicy(), before);
}

}  // namespace
