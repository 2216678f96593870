// Collects every file of a generated tree (thousands of files, a byte to a MiB each) and
// compares the rate with sha1sum and md5sum over the same files. Caches are warmed first,
// and each figure is the best of a few rounds.
#include "BenchSupport.h"
#include "FileInfo.h"
#include "TestEnvironment.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;

// With kFilesPerDirectory this gives 40 * 100 = 4000 files. The logarithmic spread puts the mean
// size near 76 kB, so a tree takes about 300 MB of scratch space.
constexpr int kDirectories = 40;
constexpr int kFilesPerDirectory = 100;
constexpr double kLargestFile = 1024 * 1024;
constexpr int kRounds = 3;

struct Tree {
  std::string root;
  std::vector<std::string> names;  // relative to root
  // Sum of the file sizes, which report() divides by the time; it must grow with names, or the
  // MB/s figures stop matching the files/s ones.
  unsigned long long bytes = 0;
};

// Sizes spread evenly on a logarithmic scale from 1 byte to 1 MiB.
Tree generateTree() {
  Tree tree;
  tree.root = fimbench::makeScratchDirectory();
  // The seed is fixed so that runs with the same standard library get the same sizes and contents,
  // and their figures can be compared.
  std::mt19937_64 random(42);
  // The upper bound is ln(1048576), about 13.86. An exponent of 0 gives 1 byte and one of 6.93
  // gives about 1 KiB, so roughly half of the files are smaller than that. As the exponent is
  // never negative, no file is empty.
  std::uniform_real_distribution<double> exponent(0, std::log(kLargestFile));
  std::string content;
  for (int d = 0; d < kDirectories; ++d) {
    const std::string directory = "dir" + std::to_string(d);
    std::filesystem::create_directory(tree.root + "/" + directory);
    for (int f = 0; f < kFilesPerDirectory; ++f) {
      const size_t size = static_cast<size_t>(std::exp(exponent(random)));
      content.resize(size);
      for (char& c : content) c = static_cast<char>(random());
      const std::string name = directory + "/file" + std::to_string(f) + ".bin";
      // The temporary stream closes at the end of the statement, so the file is complete before
      // its name enters the tree.
      std::ofstream(tree.root + "/" + name, std::ios::binary).write(content.data(), content.size());
      tree.names.push_back(name);
      tree.bytes += size;
    }
  }
  return tree;
}

// Megabytes here are decimal: 300 000 000 bytes in 2 s print as 150.0 MB/s.
void report(const char* what, const Tree& tree, double seconds) {
  std::printf("%-34s %8.3f s %10.0f files/s %8.1f MB/s\n", what, seconds, tree.names.size() / seconds,
              tree.bytes / 1e6 / seconds);
}

void collectAll(const Tree& tree, PathDefinition::FimCollectionMode mode) {
  for (const std::string& name : tree.names) {
    // Widening byte by byte is enough because generateTree() makes ASCII names. Drive B must
    // already be mapped to tree.root, as main does before the first call.
    std::wstring path = L"B:\\" + std::wstring(name.begin(), name.end());
    FileInfo info(path, mode);
    info.initialize();
  }
}

// The time includes starting the shell and the programs it runs. A failing command is named on
// stderr but its time still counts, so check stderr before using a figure.
double timeCommand(const std::string& command) {
  return fimbench::bestSeconds(kRounds, [&] {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  });
}

}  // namespace

int main() {
  const Tree tree = generateTree();
  fimtest::TestEnvironment environment;
  environment.setDrives({{L'B', tree.root}});
  const std::string list = tree.root + "/files.list";
  {
    // The inner block closes the list, and so flushes it, before xargs reads it. Names end in a
    // zero byte, as xargs -0 expects.
    std::ofstream out(list, std::ios::binary);
    for (const std::string& name : tree.names) out << tree.root << '/' << name << '\0';
  }
  std::printf("%zu files, %.1f MB in all, largest %.0f bytes\n", tree.names.size(), tree.bytes / 1e6, kLargestFile);
  timeCommand("xargs -0 -a " + list + " cat > /dev/null");  // warm the page cache

  report("collect (hashed: SHA-1 + MD5)", tree,
         fimbench::bestSeconds(kRounds, [&] { collectAll(tree, PathDefinition::COLLECTION_HASHED); }));
  report("collect (metadata only)", tree,
         fimbench::bestSeconds(kRounds, [&] { collectAll(tree, PathDefinition::COLLECTION_METADATA_ONLY); }));
  const double sha1 = timeCommand("xargs -0 -a " + list + " sha1sum > /dev/null");
  const double md5 = timeCommand("xargs -0 -a " + list + " md5sum > /dev/null");
  report("sha1sum", tree, sha1);
  report("md5sum", tree, md5);
  // Hashed collection makes both digests, so its counterpart is the two commands together: 0.6 s
  // and 0.5 s are reported as 1.1 s.
  report("sha1sum + md5sum", tree, sha1 + md5);

  std::error_code ignored;
  std::filesystem::remove_all(tree.root, ignored);
  return 0;
}
