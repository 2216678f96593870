// The log file that the host settings name: appended to only when it is this user's regular
// file, reached without a link, in a directory that nobody else controls.
#include "base/PosixEnvironment.h"

#include "ResultSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace fimtest;

namespace {

// The id is passed to chown as a number, so no account with it has to exist. It is used only when
// the tests run as root.
const uid_t kAnotherUser = 65534;

// The problems of an environment made with this log file; without any, a line goes to the file.
std::vector<std::string> logFileProblems(const std::string& file) {
  // The environment is built anew on every call, so the file is checked and opened again each
  // time.
  base::HostSettings settings;
  settings.logFile = file;
  base::PosixEnvironment environment(settings);
  const std::wstring text = L"a line";
  if (environment.problems().empty()) environment.logSink().write(base::LogLine{7, "FIM", 1, "ERROR", text});
  return environment.problems();
}

// The whole message is spelled out, so a refusal must give the right reason and also say where
// logging goes instead.
std::string refusal(const std::string& file, const std::string& reason) {
  return "FIM_LOG_FILE: cannot open '" + file + "' for appending: " + reason + "; logging to standard error";
}

TEST(LogFile, IsCreatedAndAppendedTo) {
  TempDir dir;
  const std::string file = dir.path() + "/fim.log";
  EXPECT_TRUE(logFileProblems(file).empty());
  EXPECT_TRUE(logFileProblems(file).empty());
  const std::string text = readFile(file);
  EXPECT_NE(text.find("FIM ERROR: a line\n"), std::string::npos) << text;
  // The first and last places of the line differ, so it is there twice: the second environment
  // added to the file instead of truncating it.
  EXPECT_NE(text.rfind("FIM ERROR: a line\n"), text.find("FIM ERROR: a line\n")) << text;

  // A directory that everyone may write to but only for their own files, as /tmp.
  const std::string shared = dir.path() + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  // mkdir's mode is cut by the umask, so chmod sets the exact bits. The sticky bit is what makes
  // this directory acceptable; the 0777 one in the next test lacks it and is refused.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  EXPECT_TRUE(logFileProblems(shared + "/fim.log").empty());
}

TEST(LogFile, WhatAnotherUserCouldPlantIsRefused) {
  TempDir dir;
  const std::string rootOnly = dir.path() + "/root-only";
  writeFile(rootOnly, "secret\n");
  const std::string link = dir.path() + "/link.log";
  ASSERT_EQ(::symlink(rootOnly.c_str(), link.c_str()), 0);
  const std::string hardLink = dir.path() + "/hard.log";
  ASSERT_EQ(::link(rootOnly.c_str(), hardLink.c_str()), 0);
  const std::string fifo = dir.path() + "/fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string open = dir.path() + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  struct Case {
    std::string file;
    std::string reason;
  };
  // Both links lead to a regular file of this user, so only the way it is reached can be the
  // reason. The FIFO has no reader, and a plain blocking open for writing would hang on it.
  std::vector<Case> cases = {
      {link, "it is a symbolic link"},
      {hardLink, "it has more than one name (a hard link)"},
      {fifo, "it is not a regular file"},
      {"/dev/null", "it is not a regular file"},
      {dir.path(), "it is not a regular file"},
      {dir.path() + "/", "it names a directory"},
      {open + "/fim.log", "its directory is writable by others"},
      {dir.path() + "/missing/fim.log", "No such file or directory"},
  };
  // Only root may give files away, so a run as another user leaves out these two rows.
  if (::geteuid() == 0) {
    const std::string foreignFile = dir.path() + "/foreign.log";
    writeFile(foreignFile, "");
    ASSERT_EQ(::chown(foreignFile.c_str(), kAnotherUser, kAnotherUser), 0);
    const std::string foreignDirectory = dir.path() + "/foreign";
    // Mode 0755 keeps others from writing, which leaves the owner as the only ground for refusal.
    ASSERT_EQ(::mkdir(foreignDirectory.c_str(), 0755), 0);
    ASSERT_EQ(::chown(foreignDirectory.c_str(), kAnotherUser, kAnotherUser), 0);
    cases.push_back({foreignFile, "it belongs to another user"});
    cases.push_back({foreignDirectory + "/fim.log", "its directory belongs to another user"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Comparing whole lists also rules out a second problem beside the expected one.
    EXPECT_EQ(logFileProblems(c.file), std::vector<std::string>{refusal(c.file, c.reason)});
  }
  // A refusal must leave no trace: nothing was written through either link, and no log file
  // remains in the open directory.
  EXPECT_EQ(readFile(rootOnly), "secret\n");
  EXPECT_FALSE(std::filesystem::exists(open + "/fim.log"));
}

}  // namespace
