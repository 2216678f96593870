// The registry file as the configuration reader sees it: read again when it changed, the
// last good values kept when it broke, and only a bounded regular file ever read.
#include "agent/CLog.h"
#include "agent/TLConfig.h"
#include "base/HostText.h"
#include "base/PosixEnvironment.h"
#include "base/Registry.h"

#include "ResultSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using AgentCommon::CLog;
using AgentCommon::TLConfig;
using namespace fimtest;

namespace {

// Asks the configuration reader used by the whole process, so the answer depends on the
// environment the fixture installed. "0" is the fallback and thus means that no value was found.
std::wstring version() { return TLConfig::getProperty(L"Plugin", L"Version", L"0"); }

std::string versionFile(const std::string& value) { return "[Plugin]\nVersion=" + value + "\n"; }

// Sets the file's modification time, as a rewrite within one clock tick may leave it alike.
void setModified(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class RegistryFileTest : public ::testing::Test {
 protected:
  // The file is written before its path is set, because setRegistryFile reports failure when there
  // is nothing to read.
  void useRegistry(const std::string& content) {
    writeFile(m_path, content);
    std::string error;
    ASSERT_TRUE(m_environment.setRegistryFile(m_path, error)) << error;
  }
  std::vector<std::wstring> warnings() const { return m_log.texts(CLog::LOGTYPE_WARNING); }

  TempDir m_dir;
  // Built from m_dir, so it has to be declared after it.
  const std::string m_path = m_dir.path() + "/registry.ini";
  ScopedLogCapture m_log;
  TestEnvironment m_environment;
};

TEST_F(RegistryFileTest, ARewrittenFileGivesItsValuesToTheNextRead) {
  useRegistry(versionFile("1"));
  EXPECT_EQ(version(), L"1");

  // The rename puts a different file under the old name, so the reader must not hold on to the one
  // it read first.
  writeFile(m_path + ".new", versionFile("2.0"));  // another file under the name
  ASSERT_EQ(std::rename((m_path + ".new").c_str(), m_path.c_str()), 0);
  EXPECT_EQ(version(), L"2.0");

  writeFile(m_path, versionFile("3"));  // in place, another size
  EXPECT_EQ(version(), L"3");

  // "3" and "4" have the same length and the file is rewritten in place, so neither size nor
  // identity shows the change; the modification time does.
  setModified(m_path, 1000000000);
  writeFile(m_path, versionFile("4"));  // in place, the same size, another time
  setModified(m_path, 1000000001);
  EXPECT_EQ(version(), L"4");
  EXPECT_TRUE(warnings().empty());
}

TEST_F(RegistryFileTest, ABrokenFileKeepsTheLastGoodValuesWithOneWarning) {
  useRegistry(versionFile("1"));
  EXPECT_EQ(version(), L"1");

  writeFile(m_path, "[Plugin]\nno equals sign\n");
  EXPECT_EQ(version(), L"1");
  // A second read of the same broken file must not add a second warning.
  EXPECT_EQ(version(), L"1");
  ASSERT_EQ(warnings(), std::vector<std::wstring>{base::fromHostBytes(m_path) +
                                                  L" line 2: expected name=value; keeping the values read before"});
  EXPECT_EQ(m_log.lines().back().category, AgentCommon::Logger::LOGCAT_ENVIRONMENT);

  // Once the file is good again its values replace the kept ones.
  writeFile(m_path, versionFile("2"));
  EXPECT_EQ(version(), L"2");

  // Cleared so that the removal is counted on its own: two reads of the missing file give one
  // warning, and the count is still one after the file returns.
  m_log.clear();
  ASSERT_EQ(::unlink(m_path.c_str()), 0);
  EXPECT_EQ(version(), L"2");
  EXPECT_EQ(version(), L"2");
  EXPECT_EQ(warnings(), std::vector<std::wstring>{L"cannot read the registry file '" + base::fromHostBytes(m_path) +
                                                  L"': No such file or directory; keeping the values read before"});

  writeFile(m_path, versionFile("3"));
  EXPECT_EQ(version(), L"3");
  EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(RegistryFileTest, AFileThatAppearsLaterIsRead) {
  std::string error;
  // The call fails, but the path is remembered; that is why the file written later is found
  // without another call.
  EXPECT_FALSE(m_environment.setRegistryFile(m_path, error));
  EXPECT_EQ(version(), L"0");
  writeFile(m_path, versionFile("5"));
  EXPECT_EQ(version(), L"5");
  EXPECT_TRUE(warnings().empty());
}

// The same rereading, here through the real environment and not the test one. "22" is longer than
// "1", so the change shows even if both writes get the same time.
TEST(RegistryFile, TheHostEnvironmentReadsARewrittenFileAgain) {
  TempDir dir;
  base::HostSettings settings;
  settings.registryFile = dir.path() + "/registry.ini";
  writeFile(*settings.registryFile, versionFile("1"));
  base::PosixEnvironment environment(settings);
  EXPECT_EQ(environment.registry().values->value(L"Plugin", L"Version", L"0"), L"1");
  writeFile(*settings.registryFile, versionFile("22"));
  EXPECT_EQ(environment.registry().values->value(L"Plugin", L"Version", L"0"), L"22");
}

TEST(RegistryFile, OnlyABoundedRegularFileIsRead) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A load
  // that did not guard against this would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir.path() + "/huge.ini";
  {
    // A sparse file of 300 MB: one line of NUL bytes, no disk taken.
    writeFile(huge, "[Plugin]\nVersion=");
    ASSERT_EQ(::truncate(huge.c_str(), 300 * 1024 * 1024), 0);
  }
  const std::string justOver = dir.path() + "/over.ini";
  // The filler alone is as large as the limit, so the file exceeds it by the 19 bytes of the two
  // lines before it.
  writeFile(justOver, versionFile("1") + std::string(base::Registry::kMaxFileSize, '#'));
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {fifo, "it is not a regular file"},
      {"/dev/zero", "it is not a regular file"},
      {dir.path(), "it is not a regular file"},
      {huge, "it is larger than 1048576 bytes"},
      {justOver, "it is larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A new registry for each case, so no values or state carry over.
    base::Registry registry;
    std::string error;
    EXPECT_FALSE(registry.load(c.path, error));
    EXPECT_EQ(error, "cannot read the registry file '" + c.path + "': " + c.reason);
  }

  // At the limit, it is read.
  const std::string atLimit = dir.path() + "/limit.ini";
  // The semicolon starts a line that the reader skips, and the filler extends it until the file is
  // exactly as long as the limit.
  const std::string content = versionFile("7") + ";";
  writeFile(atLimit, content + std::string(base::Registry::kMaxFileSize - content.size(), '#'));
  base::Registry registry;
  std::string error;
  ASSERT_TRUE(registry.load(atLimit, error)) << error;
  EXPECT_EQ(registry.value(L"Plugin", L"Version", L"0"), L"7");
}

TEST(RegistryFile, AByteOrderMarkMayBeginTheFile) {
  TempDir dir;
  const std::string file = dir.path() + "/registry.ini";
  // The mark must not become part of the section name, nor the carriage return part of the value.
  // C3 A9 is the UTF-8 form of U+00E9.
  writeFile(file, "\xEF\xBB\xBF[Plugin]\r\nVersion=\xC3\xA9t\xC3\xA9\r\n");
  base::Registry registry;
  std::string error;
  ASSERT_TRUE(registry.load(file, error)) << error;
  EXPECT_EQ(registry.value(L"Plugin", L"Version", L"0"), L"\u00E9t\u00E9");
}

}  // namespace
