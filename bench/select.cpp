// Selects the files of a generated tree (20 000 files in 1 000 directories) through one
// recursive include, without and with one exclude rule, and compares the rate with
// `find DIR -type f` over the same tree. Each figure is the best of a few rounds.
#include "BenchSupport.h"
#include "FileIntegrityMonitor.h"
#include "TestEnvironment.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;

constexpr int kTopDirectories = 10;
constexpr int kSubDirectoriesEach = 99;  // with the top ones, 1 000 directories
constexpr int kFilesPerDirectory = 20;
constexpr int kRounds = 5;

// Sets files to the number created. That count is both the divisor of the rates and the number
// each selection is expected to return.
std::string generateTree(size_t& files) {
  const std::string root = fimbench::makeScratchDirectory();
  std::vector<std::string> directories;
  for (int t = 0; t < kTopDirectories; ++t) {
    const std::string top = root + "/top" + std::to_string(t);
    // A top directory goes into the list before its subdirectories because mkdir does not create
    // missing parents.
    directories.push_back(top);
    for (int s = 0; s < kSubDirectoriesEach; ++s) directories.push_back(top + "/sub" + std::to_string(s));
  }
  files = 0;
  for (const std::string& directory : directories) {
    ::mkdir(directory.c_str(), 0755);
    // The unnamed stream creates an empty file and closes it at once. Selection and find are
    // compared on walking and matching names, so no content is written.
    for (int f = 0; f < kFilesPerDirectory; ++f, ++files) std::ofstream(directory + "/file" + std::to_string(f) + ".txt");
  }
  return root;
}

class Selection : public FileIntegrity::FileIntegrityMonitor {
 public:
  Selection(const std::vector<PathDefinition>& includes, const std::vector<PathDefinition>& excludes)
      : FileIntegrityMonitor(includes, excludes) {}
  // Runs the selection step alone. The set is local, so filling and destroying it are both part of
  // the measured time, and no round starts with the results of the one before.
  size_t select() {
    std::set<FileInfo> files;
    getMonitoredFiles(files);
    return files.size();
  }
};

PathDefinition rule(const std::wstring& path, const std::wstring& filename) {
  PathDefinition definition;
  definition.setPath(path);
  definition.setFilename(filename);
  // Recursion is needed because the root holds no files itself: they lie one level down, as in
  // top0, or two, as in top0/sub0.
  definition.m_recurse = true;
  return definition;
}

// Hands the time back so that a caller can print a row and keep the figure for the ratios in one
// expression.
double report(const char* what, size_t files, double seconds) {
  std::printf("%-44s %8.4f s %12.0f files/s\n", what, seconds, files / seconds);
  return seconds;
}

double timeSelection(const char* what, Selection& selection, size_t files) {
  size_t selected = 0;
  const double seconds = fimbench::bestSeconds(kRounds, [&] { selected = selection.select(); });
  // The count checked is that of the last round. A mismatch is only reported; the rate below still
  // uses the expected number of files.
  if (selected != files) std::fprintf(stderr, "%s selected %zu files, not %zu\n", what, selected, files);
  return report(what, files, seconds);
}

}  // namespace

int main() {
  size_t files = 0;
  const std::string root = generateTree(files);
  fimtest::TestEnvironment environment;
  // The rules name drive B, so it has to be mapped to the tree before the first selection runs.
  environment.setDrives({{L'B', root}});
  std::printf("%zu files in %d directories\n", files, kTopDirectories * (1 + kSubDirectoriesEach));

  const std::string command = "find " + root + " -type f > /dev/null";
  const double find = report("find DIR -type f", files, fimbench::bestSeconds(kRounds, [&] {
                               if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
                             }));
  Selection plain({rule(L"B:\\", L"*")}, {});
  const double without = timeSelection("getMonitoredFiles, no exclude", plain, files);
  // The generated files all end in .txt, so the exclude matches none of them. Both selections
  // should therefore return the same count, and the difference in time is the cost of having the
  // rule.
  Selection excluding({rule(L"B:\\", L"*")}, {rule(L"B:\\", L"*.tmp")});
  const double with = timeSelection("getMonitoredFiles, one exclude (*.tmp)", excluding, files);
  // Above 1 means slower than find: 0.050 s against 0.020 s prints 2.5x.
  std::printf("time relative to find: %.1fx without exclude, %.1fx with one exclude\n", without / find, with / find);

  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
