// Whole runs of the monitor on a generated tree, beside aide on the same tree.
//
// The tree: 20 000 files (FIM_BENCH_FILES overrides the count), sizes log-uniform between
// 64 B and 1 MiB from a fixed seed, 20 files a directory in two levels of directories,
// under $TMPDIR (or /tmp). One recursive hashed include covers it. Measured, each in a
// process of its own: the first run on an empty store, an unchanged run, and a run after
// 1 % of the files changed (same size, new bytes), each forced; then aide --init, aide
// --check and aide --check after the change, with the rule md5+sha1+p+u+g+s+m+i+n and one
// worker. Wall time, time per file and peak resident memory of each, and the ratios.
#include "FileIntegrityMonitor.h"
#include "base/HostText.h"
#include "model/PluginRegistryKey.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const int kFilesPerDirectory = 20;
const int kTopDirectories = 10;
const double kSmallest = 64;
const double kLargest = 1 << 20;

struct Measure {
  double seconds = 0;
  long peakKiB = 0;
  int exitCode = -1;
};

// Runs body in a child process and measures it from outside; body's result is the exit code.
Measure measure(const std::function<int()>& body) {
  std::cout.flush();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int code = 1;
    try {
      code = body();
    } catch (const std::exception& error) {
      std::cerr << "failed: " << error.what() << "\n";
    }
    ::_exit(code);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  Measure result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.peakKiB = usage.ru_maxrss;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return result;
}

// Becomes the program, its output discarded.
int execute(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (!std::freopen("/dev/null", "w", stdout)) return 126;
  ::execvp(argv[0], argv.data());
  return 127;
}

std::string directoryOf(int file) {
  const int directory = file / kFilesPerDirectory;
  return "d" + std::to_string(directory % kTopDirectories) + "/d" + std::to_string(directory);
}

// Writes the tree; returns its files' host paths and their total size.
std::vector<std::string> generateTree(const std::string& root, int files, unsigned long long& totalBytes) {
  std::mt19937_64 random(20240305);
  std::uniform_real_distribution<double> logSize(std::log(kSmallest), std::log(kLargest));
  std::vector<unsigned long long> buffer((1 << 20) / sizeof(unsigned long long));
  std::vector<std::string> paths;
  totalBytes = 0;
  for (int i = 0; i < files; ++i) {
    const std::string directory = root + "/" + directoryOf(i);
    if (i % kFilesPerDirectory == 0) fs::create_directories(directory);
    const auto size = static_cast<size_t>(std::exp(logSize(random)));
    for (size_t word = 0; word < (size + 7) / 8; ++word) buffer[word] = random();
    paths.push_back(directory + "/f" + std::to_string(i) + ".bin");
    std::ofstream(paths.back(), std::ios::binary).write(reinterpret_cast<const char*>(buffer.data()), size);
    totalBytes += size;
  }
  return paths;
}

// New bytes at the start of every hundredth file; the size stays.
int changeOnePercent(const std::vector<std::string>& paths) {
  int changed = 0;
  for (size_t i = 0; i < paths.size(); i += 100, ++changed) {
    std::fstream(paths[i], std::ios::binary | std::ios::in | std::ios::out).write("changed!", 8);
  }
  return changed;
}

int monitorRun() {
  FileIntegrity::PathDefinition include;
  include.setPath(L"Q:\\tree");
  include.setFilename(L"*");
  include.m_recurse = true;
  include.setCollectionMode(FileIntegrity::PathDefinition::COLLECTION_HASHED);
  FileIntegrity::FileIntegrityMonitor monitor;
  monitor.addInclude(include);
  monitor.run(true);
  return 0;
}

bool aideInstalled() { return std::system("command -v aide >/dev/null") == 0; }

void writeAideConfig(const std::string& config, const std::string& directory, const std::string& tree) {
  std::ofstream(config) << "database_in=file:" << directory << "/aide.db\n"
                        << "database_out=file:" << directory << "/aide.db.new\n"
                        << "gzip_dbout=no\n"
                        << "num_workers=1\n"
                        << "report_url=stdout\n"
                        << "FimRule = md5+sha1+p+u+g+s+m+i+n\n"
                        << tree << " FimRule\n";
}

// aide --check reports the changes it found in the low bits of its exit code, errors from 14 on.
bool succeeded(const Measure& m, bool aideCheck) { return m.exitCode == 0 || (aideCheck && m.exitCode < 14); }

void printRow(const char* name, const Measure& m, int files, bool aideCheck = false) {
  std::printf("%-26s %10.2f s %10.1f us/file %10.1f MiB%s\n", name, m.seconds, 1e6 * m.seconds / files,
              m.peakKiB / 1024.0, succeeded(m, aideCheck) ? "" : "   FAILED");
}

void printRatio(const char* name, const Measure& fim, const Measure& aide) {
  std::printf("%-26s %10.2f x time %10.2f x memory\n", name, fim.seconds / aide.seconds,
              static_cast<double>(fim.peakKiB) / aide.peakKiB);
}

}  // namespace

int main() {
  const int files = std::getenv("FIM_BENCH_FILES") ? std::atoi(std::getenv("FIM_BENCH_FILES")) : 20000;
  std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/fimwhole.XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
  const std::string scratch = pattern;
  const std::string tree = scratch + "/tree";

  // The library reads these once, at first use, in each child.
  std::ofstream(scratch + "/registry.ini") << "[" << base::toHostBytes(FileIntegrity::PLUGIN_REGISTRY_KEY)
                                           << "]\nInstall Path=" << scratch << "\n";
  ::setenv("FIM_REGISTRY", (scratch + "/registry.ini").c_str(), 1);
  ::setenv("FIM_DRIVES", ("Q:=" + scratch).c_str(), 1);
  ::setenv("FIM_OUTBOX", (scratch + "/events").c_str(), 1);
  ::setenv("FIM_LOG_LEVEL", "error", 1);
  ::setenv("FIM_LOG_FILE", (scratch + "/fim.log").c_str(), 1);  // a new store logs its column probes

  unsigned long long totalBytes = 0;
  const std::vector<std::string> paths = generateTree(tree, files, totalBytes);
  std::printf("tree: %d files, %.2f GiB, in %s\n", files, totalBytes / double(1ull << 30), tree.c_str());

  const bool aide = aideInstalled();
  const std::string config = scratch + "/aide.conf";
  if (aide) writeAideConfig(config, scratch, tree);
  auto aideStep = [&](const char* mode) { return measure([&] { return execute({"aide", mode, "-c", config}); }); };

  const Measure fimFirst = measure(monitorRun);
  Measure aideInit, aideCheck, aideChanged;
  if (aide) {
    aideInit = aideStep("--init");
    fs::rename(scratch + "/aide.db.new", scratch + "/aide.db");
  }
  const Measure fimUnchanged = measure(monitorRun);
  if (aide) aideCheck = aideStep("--check");
  const int changed = changeOnePercent(paths);
  const Measure fimChanged = measure(monitorRun);
  if (aide) aideChanged = aideStep("--check");

  const auto events = std::distance(fs::directory_iterator(scratch + "/events"), fs::directory_iterator());
  std::printf("changed %d files; events written: %ld\n\n", changed, static_cast<long>(events));
  printRow("fim first run", fimFirst, files);
  printRow("fim unchanged run", fimUnchanged, files);
  printRow("fim run after 1% changed", fimChanged, files);
  if (aide) {
    printRow("aide --init", aideInit, files);
    printRow("aide --check", aideCheck, files, true);
    printRow("aide --check after change", aideChanged, files, true);
    std::printf("\nfim / aide\n");
    printRatio("first run / --init", fimFirst, aideInit);
    printRatio("unchanged / --check", fimUnchanged, aideCheck);
    printRatio("changed / --check", fimChanged, aideChanged);
  } else {
    std::printf("\naide is not installed: no comparison (Debian package aide)\n");
  }
  fs::remove_all(scratch);
  return succeeded(fimFirst, false) && succeeded(fimUnchanged, false) && succeeded(fimChanged, false) ? 0 : 1;
}
