// The result document of a first run over many files: every file reported as a new file,
// then the document sent once. Measures the peak resident memory that reporting and sending
// add, in all and per record, with debug lines dropped as they are by default.
#include "BenchSupport.h"
#include "FIMResult.h"
#include "TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using FileIntegrity::FileInfo;
using FileIntegrity::FIMResult;
using FileIntegrity::PathDefinition;

namespace {

// Real files, so that records carry real permission entries; records cycle through them.
const int kDistinctFiles = 1000;
// One file in this many is version-tracked, so that its record carries a text copy.
const int kVersionTrackedEvery = 20;

class ScratchDirectory {
 public:
  ScratchDirectory() {
    m_path = fimbench::makeScratchDirectory();
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Distinct contents and modes, so that digests and permission entries differ as in a real tree.
std::vector<FileInfo> collectedFiles(const std::string& directory) {
  const mode_t modes[] = {0644, 0640, 0600, 0755, 0444};
  std::vector<FileInfo> files;
  for (int i = 0; i < kDistinctFiles; ++i) {
    const std::string name = "file" + std::to_string(i) + ".cfg";
    std::ofstream(directory + "/" + name) << "setting" << i << " = " << i * 7919 << "\n";
    ::chmod((directory + "/" + name).c_str(), modes[i % 5]);
    const PathDefinition::FimCollectionMode mode = i % kVersionTrackedEvery == 0
                                                       ? PathDefinition::COLLECTION_VERSION_TRACKED
                                                       : PathDefinition::COLLECTION_HASHED;
    files.emplace_back(L"B:\\ProgramData\\Application\\" + std::wstring(name.begin(), name.end()), mode);
    files.back().initialize();
    files.back().setStatus(FileInfo::STATUS_ADDED);
  }
  return files;
}

ScratchDirectory* g_outbox = nullptr;

void BM_ReportAndSendFirstRun(benchmark::State& state) {
  const ScratchDirectory tree;
  std::filesystem::create_directories(tree.path() + "/ProgramData/Application");
  fimtest::TestEnvironment drives;
  drives.setDrives({{L'B', tree.path()}});
  const std::vector<FileInfo> files = collectedFiles(tree.path() + "/ProgramData/Application");
  const long records = state.range(0);
  double reportedMiB = 0;
  const fimbench::PeakGrowth memory;
  for (auto _ : state) {
    FIMResult result;
    for (long i = 0; i < records; ++i) result.reportFileInfo(files[i % kDistinctFiles]);
    reportedMiB = memory.mib();
    result.sendResult();
  }
  const double peakMiB = memory.mib();
  state.counters["records"] = static_cast<double>(records);
  state.counters["peak_after_reporting_MiB"] = reportedMiB;
  state.counters["peak_MiB"] = peakMiB;
  state.counters["peak_per_record_KiB"] = peakMiB * 1024 / records;
  for (const auto& entry : std::filesystem::directory_iterator(g_outbox->path())) {
    state.counters["event_file_MiB"] = std::filesystem::file_size(entry) / 1048576.0;
    std::filesystem::remove(entry);
  }
}
BENCHMARK(BM_ReportAndSendFirstRun)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ScratchDirectory outbox;
  g_outbox = &outbox;
  fimtest::TestEnvironment environment;
  environment.setLogThreshold(base::LogLevel::INFO);
  environment.setOutboxDirectory(outbox.path());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
