#pragma once
// What the benchmarks share: a scratch directory, the best time of a few rounds, and the
// growth of resident memory.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace fimbench {

// A new directory under TMPDIR (or /tmp); the caller removes it.
inline std::string makeScratchDirectory() {
  std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/fimbench.XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory from " + pattern);
  return pattern;
}

// The shortest of several rounds: the one least disturbed by the rest of the machine.
inline double bestSeconds(int rounds, const std::function<void()>& work) {
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Resident memory from /proc/self/status, in MiB: "VmRSS" now, "VmHWM" its peak.
inline double residentMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0.0;
}

// Measures how far resident memory rises above where it stands now. Memory that an earlier
// benchmark freed is handed back first, so that reusing it does not hide a rise.
class PeakGrowth {
 public:
  PeakGrowth() {
    ::malloc_trim(0);
    m_base = residentMiB("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
  }
  double mib() const { return residentMiB("VmHWM") - m_base; }

 private:
  double m_base;
};

}  // namespace fimbench
