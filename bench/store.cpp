// A baseline of 100 000 files: added in one transaction, then read back whole, with the
// logger at its default threshold (info), so that every trace line is made and dropped.
#include "BenchSupport.h"
#include "FileIntegrityDatabase.h"
#include "TestEnvironment.h"
#include "base/HostText.h"
#include "model/PluginRegistryKey.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using FileIntegrity::FileInfo;
using FileIntegrity::FileIntegrityDatabase;
using FileIntegrity::PathDefinition;

namespace {

// Also the divisor of the time_per_row counters, so both benchmarks must handle exactly this many
// rows in an iteration.
const int kRows = 100000;

// A scratch install directory named by the registry for the whole run, and the logger at
// its default threshold.
class ScratchInstall {
 public:
  ScratchInstall() {
    m_dir = fimbench::makeScratchDirectory();
    const std::string registry = m_dir + "/registry.ini";
    // The temporary stream closes at the end of the statement, so the registry file is complete on
    // disk when setRegistryFile is given its path.
    std::ofstream(registry) << "[" << base::toHostBytes(FileIntegrity::PLUGIN_REGISTRY_KEY) << "]\n"
                            << "Install Path=" << m_dir << "\n";
    std::string error;
    if (!m_environment.setRegistryFile(registry, error)) throw std::runtime_error(error);
    m_environment.setLogThreshold(base::LogLevel::INFO);
  }
  ~ScratchInstall() {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

 private:
  fimtest::TestEnvironment m_environment;
  std::string m_dir;
};

std::vector<boost::shared_ptr<FileInfo>> sampleFiles() {
  // The digests have their real lengths, 16 bytes for MD5 and 20 for SHA-1, but the same value in
  // each row. Rows differ in path, second timestamp and size.
  const std::vector<char> md5(16, '\x5a'), sha1(20, '\x3c'), permissions(20, '\x11');
  const boost::posix_time::ptime created(boost::gregorian::date(2020, 1, 2), boost::posix_time::hours(3));
  std::vector<boost::shared_ptr<FileInfo>> files;
  files.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    // A hundred files share a directory: row 250 becomes dir2\file250.cfg, with a size of 4346 and
    // a second timestamp 250 s after created.
    const std::wstring path =
        L"C:\\ProgramData\\Application\\dir" + std::to_wstring(i / 100) + L"\\file" + std::to_wstring(i) + L".cfg";
    files.emplace_back(new FileInfo(path, md5, sha1, L"S-1-22-1-0", L"S-1-22-2-0", created,
                                    created + boost::posix_time::seconds(i), 4096 + i, 0x20,
                                    PathDefinition::COLLECTION_VERSION_TRACKED, permissions, {}));
  }
  return files;
}

// Made by main, so that it closes before the logger goes away.
FileIntegrityDatabase* g_store = nullptr;

// Beginning and committing the transaction are part of what BM_AddFilesInOneTransaction times, so
// the cost of the commit is spread over the rows.
void addAll(FileIntegrityDatabase& store, const std::vector<boost::shared_ptr<FileInfo>>& files) {
  store.beginTransaction();
  for (const auto& file : files) store.addFile(file);
  store.commitTransaction();
}

void BM_AddFilesInOneTransaction(benchmark::State& state) {
  FileIntegrityDatabase& store = *g_store;
  const std::vector<boost::shared_ptr<FileInfo>> files = sampleFiles();
  // Taken after the sample rows are built, so that their memory belongs to the base and the growth
  // shows what adding them costs.
  const fimbench::PeakGrowth memory;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration adds the same paths, so the rows of the previous one have to go first; the
    // clearing is kept out of the time.
    store.clearBaseline(L"bench");
    state.ResumeTiming();
    addAll(store, files);
  }
  // The flags turn the row count into seconds per row: 5 iterations in 2 s are 250 000 rows a
  // second, which inverts to 4 microseconds.
  state.counters["time_per_row"] =
      benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_growth_MiB"] = memory.mib();
}
BENCHMARK(BM_AddFilesInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GetFilesFromDb(benchmark::State& state) {
  FileIntegrityDatabase& store = *g_store;
  // Fills the store itself, so the result does not depend on whether the other benchmark ran
  // before or was filtered out.
  store.clearBaseline(L"bench");
  // The sample rows are a temporary, freed at the end of this statement. PeakGrowth below then
  // hands that memory back before it takes its base.
  addAll(store, sampleFiles());
  std::map<std::wstring, boost::shared_ptr<FileInfo>> files;
  const fimbench::PeakGrowth memory;
  for (auto _ : state) {
    state.PauseTiming();
    // Destroying the previous 100 000 entries happens while the clock is stopped, so the time
    // covers reading into an empty map.
    files.clear();
    state.ResumeTiming();
    store.getFilesFromDb(files);
    benchmark::DoNotOptimize(files.size());
  }
  state.counters["time_per_row"] =
      benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_growth_MiB"] = memory.mib();
}
BENCHMARK(BM_GetFilesFromDb)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Declared before the store and so destroyed after it: the directory is removed once the store
  // is gone, also on the early return when opening fails.
  ScratchInstall install;
  FileIntegrityDatabase store;
  if (!store.open()) return 1;
  store.createTables();
  // The benchmarks dereference this pointer without a check, so it must be set before they run.
  g_store = &store;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
