// A run killed (SIGKILL) in a child process at points reached through seams: before each sync
// and each journal deletion of the store, as a file's content is opened, and half-way through
// writing an event. The file stays sound, the next run completes, the outbox holds whole events
// only, and no baseline record is lost with the killed run.
#include "FaultVfsSupport.h"
#include "RunSupport.h"

#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

using FileIntegrity::PathDefinition;
using ::testing::Contains;
using namespace fimtest;

namespace {

[[noreturn]] void killSelf() {
  ::raise(SIGKILL);
  ::_exit(1);
}

// Writes half of the event file, then the process dies.
class OutboxThatDies : public TestEnvironment {
 public:
  int writeOutboxFile(int descriptor, const std::string& bytes) override {
    if (::write(descriptor, bytes.data(), bytes.size() / 2) < 0) return errno;
    killSelf();
  }
};

class KillDuringRun : public MonitorRunTest {
 protected:
  Policy policy() const { return Policy{{recursiveRule(L"Q:\\tree", PathDefinition::COLLECTION_VERSION_TRACKED)}, {}}; }

  void layTree() {
    m_tree.makeDirectory("tree");
    m_tree.write("tree/a.txt", "alpha");
    m_tree.write("tree/b.txt", "bravo");
  }
  void changeTree() {
    m_tree.write("tree/a.txt", "alpha, changed");
    m_tree.write("tree/c.txt", "charlie");
  }

  // Runs a fresh monitor in a child that prepare() sets up to die; true when it was killed.
  bool runKilled(const std::function<void()>& prepare) {
    const pid_t child = ::fork();
    if (child == 0) {
      prepare();
      startMonitor(policy());
      try {
        m_monitor->run(false);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // After a killed run: a sound file, whole events only, and a next run that completes.
  void expectRecovery() {
    EXPECT_THAT(dumpDatabase(databaseFile(), m_vfs.realName()), Contains("integrity: ok"));
    for (const std::string& name : eventFiles(m_outbox.path())) {
      if (name[0] == '.') continue;  // a temporary file that no reader takes for an event
      EXPECT_NO_THROW(decodePayload(readEvent(m_outbox.path() + "/" + name).strings.at(0))) << name;
    }
    startMonitor(policy());
    m_vfs.arm();  // without faults, only for its speed
    EXPECT_NO_THROW(run());
    m_vfs.disarm();
    EXPECT_THAT(paths(), ::testing::IsSupersetOf({"Q:\\tree\\a.txt", "Q:\\tree\\b.txt"}));
  }

  // The files of which some event in the outbox carried a baseline record.
  std::set<std::wstring> baselinesSent() const {
    std::set<std::wstring> sent;
    for (const std::string& name : events()) {
      ParsedDocument document(decodePayload(readEvent(m_outbox.path() + "/" + name).strings.at(0)));
      for (const xercesc::DOMElement* record : childElements(document.root())) {
        const std::wstring described = describe(record);
        if (described.rfind(L"baselineFile ", 0) == 0) sent.insert(described.substr(13));
      }
    }
    return sent;
  }

  // Whether some event in the outbox carried a baseline-reset record.
  bool resetRecordSent() const {
    for (const std::string& name : events()) {
      ParsedDocument document(decodePayload(readEvent(m_outbox.path() + "/" + name).strings.at(0)));
      for (const xercesc::DOMElement* record : childElements(document.root())) {
        if (nameOf(record) == L"baseline") return true;
      }
    }
    return false;
  }

  // Kills a run before each sync and each journal deletion it makes, each time from the file's
  // bytes and an empty outbox before (empty bytes: no file), and checks what every killed run
  // left. A first run's reset record reaches the outbox, whether the killed run or the next sent it.
  void killAtEveryCommitStep(const std::string& before) {
    auto restore = [&] {
      std::filesystem::remove(databaseFile() + "-journal");
      writeFile(databaseFile(), before);
      for (const std::string& name : eventFiles(m_outbox.path())) std::filesystem::remove(m_outbox.path() + "/" + name);
    };
    restore();
    startMonitor(policy());
    m_vfs.arm();
    run();
    m_vfs.disarm();
    const int syncs = m_vfs.count(VfsOperation::SYNC);
    const int deletions = m_vfs.count(VfsOperation::DELETE);
    ASSERT_GT(syncs, 0);
    for (VfsOperation operation : {VfsOperation::SYNC, VfsOperation::DELETE}) {
      for (int n = 1; n <= (operation == VfsOperation::SYNC ? syncs : deletions); ++n) {
        SCOPED_TRACE(std::string("killed before ") + nameOf(operation) + " " + std::to_string(n));
        restore();
        EXPECT_TRUE(runKilled([&] {
          m_vfs.arm();
          m_vfs.runBefore(operation, n, killSelf);
        }));
        expectRecovery();
        if (before.empty()) {
          EXPECT_TRUE(resetRecordSent());
        }
        if (HasFailure()) return;
      }
    }
  }

  ScopedFaultVfs m_vfs;
};

TEST_F(KillDuringRun, BeforeEveryCommitStepOfAFirstRun) {
  layTree();
  killAtEveryCommitStep("");
}

TEST_F(KillDuringRun, BeforeEveryCommitStepOfAScanWithChanges) {
  layTree();
  startMonitor(policy());
  run();
  changeTree();
  nextDay();
  killAtEveryCommitStep(readFile(databaseFile()));
}

TEST_F(KillDuringRun, AsAFileIsOpenedForItsDigest) {
  layTree();
  EXPECT_TRUE(runKilled([&] {
    TestEnvironment* opener = new TestEnvironment();  // the child dies with it installed
    opener->setBeforeOpen([this](const std::string& hostPath) {
      if (hostPath == m_tree.host("tree/b.txt")) killSelf();
    });
  }));
  expectRecovery();
  EXPECT_EQ(baselinesSent(), (std::set<std::wstring>{L"Q:\\tree\\a.txt", L"Q:\\tree\\b.txt"}));
}

TEST_F(KillDuringRun, HalfWayThroughWritingTheEvent) {
  layTree();
  EXPECT_TRUE(runKilled([] { new OutboxThatDies(); }));  // the child dies with it installed
  std::vector<std::string> left = eventFiles(m_outbox.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0][0], '.') << "a half-written event under its final name";

  expectRecovery();
  // The killed run's baseline records and its reset record never left: the next run sends them.
  EXPECT_EQ(baselinesSent(), (std::set<std::wstring>{L"Q:\\tree\\a.txt", L"Q:\\tree\\b.txt"}));
  EXPECT_TRUE(resetRecordSent());
}

}  // namespace
