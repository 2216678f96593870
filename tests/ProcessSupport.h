/*
 * Builds the child's arguments and environment, forks, and sends the child's output to two files
 * in the working directory. The parent waits, reads both files into the returned struct and
 * deletes them. The file names are fixed, so two runs must not use one directory at the same time.
 */
#pragma once
// Runs a program as a child process, in a working directory, with the host settings of
// this process's environment removed and others given, and keeps what it printed.
#include "ResultSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace fimtest {

struct ProgramRun {
  int exitStatus = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& settings, const std::string& directory) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, "FIM_", 4) != 0) environment.push_back(*entry);
  }
  for (const auto& setting : settings) environment.push_back(setting.first + "=" + setting.second);
  // These arrays point into the strings above, so neither list of strings may change before the
  // exec.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  const std::string outFile = directory + "/.stdout";
  const std::string errFile = directory + "/.stderr";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 127 means that setup or exec failed, unless the program itself returns it. A relative
    // program path is resolved after the chdir.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(directory.c_str()) != 0) _exit(127);
    ::execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ProgramRun run;
  int status = 0;
  // A failed fork or a child ended by a signal keeps the status at -1.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  run.out = readFile(outFile);
  run.err = readFile(errFile);
  ::unlink(outFile.c_str());
  ::unlink(errFile.c_str());
  return run;
}

}  // namespace fimtest
