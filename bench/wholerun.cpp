// Whole runs of the host program on generated trees, beside aide on the same trees.
//
// fimhost runs as a user runs it, each enforcement scanning (a period of 0 hours). The
// trees, under $TMPDIR (or /tmp), 20 files a directory in two levels of directories, sizes
// log-uniform from a fixed seed: 20 000 files of 64 B to 1 MiB (FIM_BENCH_FILES overrides
// the count), then 20 000 and 200 000 small files of 1 to 8 KiB (FIM_BENCH_SMALL_FILES
// overrides the larger count; 0 leaves the small trees out). One recursive hashed include
// covers a tree. Measured, each in a process of its own, with a warm cache: the first run
// on an empty store, an unchanged run, and a run after 1 % of the files changed (same size,
// new bytes); then aide --init, aide --check and aide --check after the change, with the
// rule md5+sha1+p+u+g+s+m+i+n and one worker. Wall time, CPU time, time per file and peak
// resident memory of each, the ratios to aide, the first run's peak memory against the
// unchanged run's, and how time per file and memory grow from the small tree to the one ten
// times its size. Each step runs FIM_BENCH_REPEATS times (3 unless set), a first run on an
// empty store each time, and each figure is the median of its repeats.
#include "base/HostText.h"
#include "model/PluginRegistryKey.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

struct Tree {
  const char* name;
  int files;
  double smallest;
  double largest;
};

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;
  long peakKiB = 0;
  int exitCode = -1;
};

double seconds(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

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
  result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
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
std::vector<std::string> generateTree(const std::string& root, const Tree& tree, unsigned long long& totalBytes) {
  std::mt19937_64 random(20240305);
  std::uniform_real_distribution<double> logSize(std::log(tree.smallest), std::log(tree.largest));
  std::vector<unsigned long long> buffer(static_cast<size_t>(tree.largest) / sizeof(unsigned long long) + 1);
  std::vector<std::string> paths;
  totalBytes = 0;
  for (int i = 0; i < tree.files; ++i) {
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


bool aideInstalled() { return std::system("command -v aide >/dev/null") == 0; }

// Every enforcement scans (a period of 0 hours) one hashed recursive include of the tree.
void writePolicy(const std::string& directory) {
  fs::create_directories(directory);
  std::ofstream(directory + "/fim.xml")
      << "<policyDatabase>\n"
         "  <policyObject scope=\"TALLISMETA\" name=\"FileIntegrity\">\n"
         "    <settingObject key=\"01\" kind=\"General\">\n"
         "      <setting section=\"General\" name=\"Frequency\" value=\"0\"/>\n"
         "      <setting section=\"General\" name=\"FrequencyUnit\" value=\"Hours\"/>\n"
         "    </settingObject>\n"
         "    <settingObject key=\"02\" kind=\"Include\">\n"
         "      <setting section=\"Include\" name=\"Path\" value=\"Q:\\tree\"/>\n"
         "      <setting section=\"Include\" name=\"Filename\" value=\"*\"/>\n"
         "      <setting section=\"Include\" name=\"Recurse\" value=\"True\"/>\n"
         "      <setting section=\"Include\" name=\"MonitoringSetting\" value=\"2\"/>\n"
         "    </settingObject>\n"
         "  </policyObject>\n"
         "</policyDatabase>\n";
}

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

// Each figure the median of the repeats'; the exit code the largest.
Measure median(std::vector<Measure> runs) {
  Measure result;
  const auto middle = [&runs](double Measure::*field) {
    std::sort(runs.begin(), runs.end(), [field](const Measure& a, const Measure& b) { return a.*field < b.*field; });
    return runs[runs.size() / 2].*field;
  };
  result.seconds = middle(&Measure::seconds);
  result.cpuSeconds = middle(&Measure::cpuSeconds);
  std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.peakKiB < b.peakKiB; });
  result.peakKiB = runs[runs.size() / 2].peakKiB;
  for (const Measure& run : runs) result.exitCode = std::max(result.exitCode, run.exitCode);
  return result;
}

Measure repeated(int repeats, const std::function<void()>& before, const std::function<Measure()>& step) {
  std::vector<Measure> runs;
  for (int i = 0; i < repeats; ++i) {
    before();
    runs.push_back(step());
  }
  return median(runs);
}

struct TreeResult {
  int files = 0;
  bool aide = false;
  Measure fimFirst, fimUnchanged, fimChanged, aideInit, aideCheck, aideChanged;
  bool succeeded() const {
    return ::succeeded(fimFirst, false) && ::succeeded(fimUnchanged, false) && ::succeeded(fimChanged, false);
  }
};

void printRow(const char* name, const Measure& m, int files, bool aideCheck = false) {
  std::printf("%-26s %8.2f s wall %8.2f s CPU %8.1f us/file %8.1f MiB%s\n", name, m.seconds, m.cpuSeconds,
              1e6 * m.seconds / files, m.peakKiB / 1024.0, succeeded(m, aideCheck) ? "" : "   FAILED");
}

void printRatio(const char* name, const Measure& fim, const Measure& aide) {
  std::printf("%-26s %8.2f x wall %8.2f x CPU %8.2f x memory\n", name, fim.seconds / aide.seconds,
              fim.cpuSeconds / aide.cpuSeconds, static_cast<double>(fim.peakKiB) / aide.peakKiB);
}


// Generates the tree in a scratch directory of its own, measures both tools on it and removes it.
TreeResult benchTree(const Tree& spec, bool aide, int repeats) {
  std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/fimwhole.XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
  const std::string scratch = pattern;
  const std::string tree = scratch + "/tree";

  std::ofstream(scratch + "/registry.ini") << "[" << base::toHostBytes(FileIntegrity::PLUGIN_REGISTRY_KEY)
                                           << "]\nInstall Path=" << scratch << "\n";
  writePolicy(scratch + "/policy");
  fs::create_directories(scratch + "/events");
  // A new store logs its column probes: the log goes to a file.
  const std::vector<std::string> fimhost = {FIMHOST_PATH,         "--registry",   scratch + "/registry.ini",
                                            "--drives",           "Q:=" + scratch, "--policy-dir",
                                            scratch + "/policy",  "--outbox",     scratch + "/events",
                                            "--log-level",        "error",        "--log-file",
                                            scratch + "/fim.log", "--force"};
  auto fimRun = [&] { return measure([&] { return execute(fimhost); }); };

  unsigned long long totalBytes = 0;
  const std::vector<std::string> paths = generateTree(tree, spec, totalBytes);
  ::sync();  // the writeback of the new tree is no one's cost
  std::printf("\n%s: %d files, %.2f GiB, in %s\n", spec.name, spec.files, totalBytes / double(1ull << 30),
              tree.c_str());

  const std::string config = scratch + "/aide.conf";
  if (aide) writeAideConfig(config, scratch, tree);
  auto aideStep = [&](const char* mode) { return measure([&] { return execute({"aide", mode, "-c", config}); }); };

  TreeResult result;
  result.files = spec.files;
  result.aide = aide;
  const auto nothing = [] {};
  // The store and its lock file go, so that each first run begins as the first one does.
  const auto emptyStore = [&scratch] {
    for (const auto& entry : fs::directory_iterator(scratch)) {
      if (entry.path().filename().string().rfind("fim.db", 0) == 0) fs::remove(entry.path());
    }
  };
  result.fimFirst = repeated(repeats, emptyStore, fimRun);
  if (aide) {
    result.aideInit = repeated(repeats, nothing, [&] { return aideStep("--init"); });
    fs::rename(scratch + "/aide.db.new", scratch + "/aide.db");
  }
  result.fimUnchanged = repeated(repeats, nothing, fimRun);
  if (aide) result.aideCheck = repeated(repeats, nothing, [&] { return aideStep("--check"); });
  const int changed = changeOnePercent(paths);
  ::sync();
  // The baseline stays as it was: each repeat reports the same changes.
  result.fimChanged = repeated(repeats, nothing, fimRun);
  if (aide) result.aideChanged = repeated(repeats, nothing, [&] { return aideStep("--check"); });

  const auto events = std::distance(fs::directory_iterator(scratch + "/events"), fs::directory_iterator());
  std::printf("changed %d files; events written: %ld\n", changed, static_cast<long>(events));
  printRow("fim first run", result.fimFirst, spec.files);
  printRow("fim unchanged run", result.fimUnchanged, spec.files);
  printRow("fim run after 1% changed", result.fimChanged, spec.files);
  std::printf("%-26s %8.2f x memory\n", "fim first / unchanged run",
              static_cast<double>(result.fimFirst.peakKiB) / result.fimUnchanged.peakKiB);
  if (aide) {
    printRow("aide --init", result.aideInit, spec.files);
    printRow("aide --check", result.aideCheck, spec.files, true);
    printRow("aide --check after change", result.aideChanged, spec.files, true);
    std::printf("fim / aide\n");
    printRatio("first run / --init", result.fimFirst, result.aideInit);
    printRatio("unchanged / --check", result.fimUnchanged, result.aideCheck);
    printRatio("changed / --check", result.fimChanged, result.aideChanged);
  }
  fs::remove_all(scratch);
  return result;
}

void printGrowth(const char* name, const Measure& smaller, const Measure& larger, int smallerFiles, int largerFiles) {
  const double perFile = (larger.seconds / largerFiles) / (smaller.seconds / smallerFiles);
  const double kiBPerFile = static_cast<double>(larger.peakKiB - smaller.peakKiB) / (largerFiles - smallerFiles);
  std::printf("%-26s %8.2f x time per file %8.2f KiB more memory per file\n", name, perFile, kiBPerFile);
}

int intSetting(const char* name, int fallback) { return std::getenv(name) ? std::atoi(std::getenv(name)) : fallback; }

}  // namespace

int main() {
  const int files = intSetting("FIM_BENCH_FILES", 20000);
  const int smallFiles = intSetting("FIM_BENCH_SMALL_FILES", 200000);
  const int repeats = std::max(1, intSetting("FIM_BENCH_REPEATS", 3));
  const bool aide = aideInstalled();
  if (!aide) std::printf("aide is not installed: no comparison (Debian package aide)\n");

  bool succeeded = benchTree({"mixed tree", files, 64, 1 << 20}, aide, repeats).succeeded();
  if (smallFiles > 0) {
    const int fewer = std::max(1, smallFiles / 10);
    const TreeResult small = benchTree({"small files", fewer, 1024, 8192}, aide, repeats);
    const TreeResult many = benchTree({"small files", smallFiles, 1024, 8192}, aide, repeats);
    std::printf("\nfrom %d to %d small files\n", fewer, smallFiles);
    printGrowth("fim first run", small.fimFirst, many.fimFirst, fewer, smallFiles);
    printGrowth("fim unchanged run", small.fimUnchanged, many.fimUnchanged, fewer, smallFiles);
    printGrowth("fim run after 1% changed", small.fimChanged, many.fimChanged, fewer, smallFiles);
    if (aide) {
      printGrowth("aide --init", small.aideInit, many.aideInit, fewer, smallFiles);
      printGrowth("aide --check", small.aideCheck, many.aideCheck, fewer, smallFiles);
    }
    succeeded = succeeded && small.succeeded() && many.succeeded();
  }
  return succeeded ? 0 : 1;
}
