// Whole runs over files that change under the scan or that are odd in themselves: a file that
// vanishes between selection and collection, shrinks or grows while it is read, or cannot be
// opened; names and owner names that are not UTF-8 or hold characters XML cannot carry; a
// 5 GiB sparse file; a tree 64 directories deep. Each run completes, and whatever the scan
// could not see whole is reported by a later one.
#include "RunSupport.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using AgentCommon::CLog;
using FileIntegrity::PathDefinition;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace fimtest;

namespace {

const std::string kMiB(1 << 20, 'm');

// Runs change(hostPath) once, after the first block of that file was read.
class ChangeAfterFirstBlock : public TestEnvironment {
 public:
  ChangeAfterFirstBlock(std::string hostPath, std::function<void(const std::string&)> change)
      : m_path(std::move(hostPath)), m_change(std::move(change)) {}
  int openForReading(const std::string& hostPath) override {
    const int descriptor = TestEnvironment::openForReading(hostPath);
    if (hostPath == m_path) m_descriptor = descriptor;
    return descriptor;
  }
  ssize_t read(int descriptor, void* buffer, size_t size) override {
    const ssize_t count = TestEnvironment::read(descriptor, buffer, size);
    if (descriptor == m_descriptor && count > 0 && m_change) {
      m_change(m_path);
      m_change = nullptr;
    }
    return count;
  }

 private:
  std::string m_path;
  std::function<void(const std::string&)> m_change;
  int m_descriptor = -1;
};

// The peak resident memory of the process (VmHWM), reset to the current one.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
bool resetPeakResident() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

class OddFiles : public MonitorRunTest {
 protected:
  Policy policy(PathDefinition::FimCollectionMode mode = PathDefinition::COLLECTION_HASHED) const {
    return Policy{{recursiveRule(L"Q:\\tree", mode)}, {}};
  }
  void baseline(const Policy& policy) {
    startMonitor(policy);
    run();
    nextDay();
    startMonitor(policy);
  }
};

// Opening a.txt removes b.txt: b.txt was selected and is gone when it is collected.
class VanishingFile : public TestEnvironment {
 public:
  explicit VanishingFile(const MappedDirectory& tree) {
    setBeforeOpen([&tree](const std::string& hostPath) {
      if (hostPath == tree.host("tree/a.txt")) std::filesystem::remove(tree.host("tree/b.txt"));
    });
  }
};

// Gone by the time it is collected, a file is not found in that scan: no row, no record.
TEST_F(OddFiles, AFileThatVanishesBetweenSelectionAndCollection) {
  m_tree.makeDirectory("tree");
  m_tree.write("tree/a.txt", "alpha");
  m_tree.write("tree/b.txt", "bravo");
  {
    const VanishingFile vanishing(m_tree);
    startMonitor(policy());
    EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile Q:\\tree\\a.txt"));  // a new include's files
  }
  EXPECT_THAT(paths(), ElementsAre("Q:\\tree\\a.txt"));

  std::filesystem::remove(databaseFile());
  baseline(policy());
  m_tree.write("tree/b.txt", "bravo");
  {
    const VanishingFile vanishing(m_tree);
    EXPECT_THAT(run(), IsEmpty());  // a new file
  }

  m_tree.write("tree/b.txt", "bravo");
  std::filesystem::remove(databaseFile());
  baseline(policy());
  {
    const VanishingFile vanishing(m_tree);
    EXPECT_THAT(run(), ElementsAre(L"deletedFile Q:\\tree\\b.txt"));  // a baselined file
  }
  EXPECT_THAT(lines(CLog::LOGTYPE_ERROR), Contains(L"SHA-1 Hash failed to open file: Q:\\tree\\b.txt"));
  EXPECT_THAT(paths(), ElementsAre("Q:\\tree\\a.txt", "Q:\\tree\\b.txt"));
}

// A row whose baseline is not sent yet gets no baseline record once its file is gone, even in
// metadata-only mode, where the gone file's zero digests equal the row's.
TEST_F(OddFiles, AnUnsentRowWhoseFileIsGoneGetsNoBaselineRecord) {
  m_tree.makeDirectory("tree");
  m_tree.write("tree/a.txt", "alpha");
  m_tree.write("tree/b.txt", "bravo");
  const Policy metadataOnly = policy(PathDefinition::COLLECTION_METADATA_ONLY);
  blockOutbox();
  startMonitor(metadataOnly);
  run();
  unblockOutbox();
  std::filesystem::remove(m_tree.host("tree/b.txt"));
  nextDay();
  startMonitor(metadataOnly);
  // The reset record of the first run, which no event carried, is still due.
  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"deletedFile Q:\\tree\\b.txt", L"baselineFile Q:\\tree\\a.txt"));
  EXPECT_TRUE(logged(L"Attempting to send baseline event, but the file has changed! Q:\\tree\\b.txt"));
}

TEST_F(OddFiles, AFileThatShrinksOrGrowsWhileItIsRead) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"shrinks", [](const std::string& path) { ::truncate(path.c_str(), 100); }},
      {"grows", [](const std::string& path) { std::ofstream(path, std::ios::app | std::ios::binary) << kMiB; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_tree.makeDirectory("tree");
    m_tree.write("tree/a.txt", "alpha");
    m_tree.write("tree/big.bin", kMiB);
    baseline(policy());
    {
      ChangeAfterFirstBlock change(m_tree.host("tree/big.bin"), c.change);
      // What was read is not the file, before or after: it differs from the row.
      EXPECT_THAT(run(), ElementsAre(HasSubstr(L"modifiedFile newFile Q:\\tree\\big.bin")));
    }
    EXPECT_THAT(lines(CLog::LOGTYPE_ERROR), IsEmpty());
    nextDay();
    startMonitor(policy());
    // The file as it now is still differs from its row: the change is reported until reset.
    EXPECT_THAT(run(), ElementsAre(HasSubstr(L"modifiedFile newFile Q:\\tree\\big.bin")));
    std::filesystem::remove_all(m_tree.host("tree"));
    std::filesystem::remove(databaseFile());
  }
}

TEST_F(OddFiles, AFileThatCannotBeOpened) {
  m_tree.makeDirectory("tree");
  m_tree.write("tree/a.txt", "alpha");
  m_tree.write("tree/locked.txt", "locked");
  baseline(policy());
  ::chmod(m_tree.host("tree/locked.txt").c_str(), 0);
  {
    const ScopedWithoutDacOverride asAnyUser;
    EXPECT_THAT(run(), ElementsAre(HasSubstr(L"modifiedFile newFile Q:\\tree\\locked.txt")));
  }
  EXPECT_THAT(lines(CLog::LOGTYPE_ERROR), ElementsAre(L"SHA-1 Hash failed to open file: Q:\\tree\\locked.txt",
                                                       L"MD5 Hash failed to open file: Q:\\tree\\locked.txt"));
  EXPECT_EQ(value("SELECT hex(SHA1) FROM Baseline WHERE FullPath = 'Q:\\tree\\locked.txt'"), sha1Hex("locked"));
}

// The files below a directory that a scan cannot list are unchecked, not deleted, while it
// stays so; the finder's one line says how many of them the baseline holds.
TEST_F(OddFiles, ADirectoryThatCannotBeListed) {
  const Policy policies[] = {policy(), Policy{{recursiveRule(L"Q:\\tree")}, {recursiveRule(L"Q:\\elsewhere")}}};
  for (const Policy& walked : policies) {
    SCOPED_TRACE(walked.excludes.empty() ? "one listing" : "walked level by level");
    m_tree.makeDirectory("tree");
    m_tree.makeDirectory("tree/sub");
    m_tree.makeDirectory("tree/sub/deep");
    for (const char* name : {"tree/a.txt", "tree/gone.txt", "tree/sub/b.txt", "tree/sub/deep/c.txt"}) {
      m_tree.write(name, name);
    }
    baseline(walked);
    const std::vector<std::string> rows = baselineRows();
    std::filesystem::remove(m_tree.host("tree/gone.txt"));
    ::chmod(m_tree.host("tree/sub").c_str(), 0);
    for (int scan = 0; scan < 2; ++scan) {
      const ScopedWithoutDacOverride asAnyUser;
      EXPECT_THAT(run(), ElementsAre(L"deletedFile Q:\\tree\\gone.txt"));
      EXPECT_THAT(lines(CLog::LOGTYPE_WARNING),
                  ElementsAre(L"Cannot list directory Q:\\tree\\sub\\: Permission denied; 2 baselined files "
                              L"below it went unchecked"));
      nextDay();
      startMonitor(walked);
    }
    EXPECT_EQ(baselineRows(), rows);
    ::chmod(m_tree.host("tree/sub").c_str(), 0755);
    EXPECT_THAT(run(), ElementsAre(L"deletedFile Q:\\tree\\gone.txt"));
    EXPECT_THAT(lines(CLog::LOGTYPE_WARNING), IsEmpty());
    std::filesystem::remove_all(m_tree.host("tree"));
    std::filesystem::remove(databaseFile());
  }
}

TEST_F(OddFiles, NamesAndOwnersThatAreNotUtf8OrThatXmlCannotCarry) {
  m_tree.makeDirectory("tree");
  const std::vector<std::string> names = {"caf\xe9.txt", "bell\x07.txt", "line\nfeed.txt", "\xef\xbf\xbe.txt",
                                          "esc\x1b[31m.txt"};
  for (const std::string& name : names) m_tree.write("tree/" + name, name);
  TestEnvironment accounts;
  accounts.setUserName(::getuid(), std::string("own\xe9r\x01"));
  accounts.setGroupName(::getgid(), std::string("gr\xffoup"));

  startMonitor(policy());
  const std::vector<std::wstring> first = run();
  EXPECT_THAT(first, ElementsAre(L"baseline N/A", L"baselineFile Q:\\tree\\bell\u241B0007.txt",
                                 L"baselineFile Q:\\tree\\caf\u241BDCE9.txt",
                                 L"baselineFile Q:\\tree\\esc\u241B001B[31m.txt",
                                 L"baselineFile Q:\\tree\\line\nfeed.txt", L"baselineFile Q:\\tree\\\u241BFFFE.txt"));
  ASSERT_EQ(m_newRecords.size(), names.size() + 1);
  EXPECT_EQ(field(m_newRecords[1], L"owner"), L"own\u241BDCE9r\u241B0001");
  EXPECT_EQ(field(m_newRecords[1], L"group"), L"gr\u241BDCFFoup");

  // Stored and read back unchanged: the next scan finds every file as it was.
  nextDay();
  startMonitor(policy());
  EXPECT_THAT(run(), IsEmpty());
  EXPECT_THAT(lines(CLog::LOGTYPE_ERROR), IsEmpty());
}

// One collection, not a whole run, which reads the file four times over: it is the same reader.
TEST(HugeFile, AFiveGibibyteSparseFileIsReadWithBoundedMemory) {
  constexpr off_t kSize = 5LL << 30;
  MappedDirectory tree;
  const std::wstring path = tree.write("huge.img", "");
  ASSERT_EQ(::truncate(tree.host("huge.img").c_str(), kSize - 4), 0);
  std::ofstream(tree.host("huge.img"), std::ios::app | std::ios::binary) << "tail";
  ScopedLogCapture log;
  if (!resetPeakResident()) GTEST_SKIP() << "the peak resident memory cannot be reset here";
  const long before = peakResidentKiB();

  FileIntegrity::FileInfo file(path, PathDefinition::COLLECTION_VERSION_TRACKED);
  file.initialize();
  std::wstring text;
  EXPECT_EQ(file.getFileContents(text), FileIntegrity::FileInfo::CONVERSION_TOO_LARGE);

  EXPECT_LT(peakResidentKiB() - before, 64 * 1024) << "KiB more at the peak";
  EXPECT_EQ(file.getFilesize(), static_cast<unsigned long long>(kSize));
  EXPECT_NE(file.getSHA1Hash(), std::vector<char>(20, 0));
  EXPECT_NE(file.getMD5Hash(), std::vector<char>(16, 0));
  EXPECT_THAT(log.texts(CLog::LOGTYPE_ERROR), IsEmpty());
}

TEST_F(OddFiles, ATreeSixtyFourDirectoriesDeep) {
  std::string directory = "tree";
  m_tree.makeDirectory(directory);
  for (int level = 1; level <= 64; ++level) {
    directory += "/level" + std::to_string(level);
    m_tree.makeDirectory(directory);
  }
  const std::wstring deepest = m_tree.write(directory + "/deep.txt", "deep");
  ASSERT_GT(deepest.size(), 260u) << "longer than a Windows path may be";

  startMonitor(policy());
  EXPECT_THAT(run(), ElementsAre(L"baseline N/A", L"baselineFile " + deepest));
  m_tree.write(directory + "/deep.txt", "deeper");
  nextDay();
  startMonitor(policy());
  EXPECT_THAT(run(), ElementsAre(HasSubstr(L"modifiedFile newFile " + deepest)));
}

}  // namespace
