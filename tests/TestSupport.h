#pragma once
// Shared fixtures: a capturing logger, a temporary directory, a drive mapped onto it and a
// set clock, each a test double of the host environment for its lifetime.
#include "TestEnvironment.h"
#include "win32/Clock.h"
#include "win32/DriveTable.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fimtest {

// Captures every line, debug lines included, while it lives.
class ScopedLogCapture {
 public:
  ScopedLogCapture() { m_environment.captureLog(base::LogLevel::DEBUG); }
  const std::vector<LogLine>& lines() const { return m_environment.capturedLines(); }
  // The texts of the lines of one type, in order.
  std::vector<std::wstring> texts(AgentCommon::CLog::logtype type) const {
    std::vector<std::wstring> result;
    for (const auto& line : lines()) {
      if (line.type == type) result.push_back(line.text);
    }
    return result;
  }
  std::vector<std::wstring> texts() const {
    std::vector<std::wstring> result;
    for (const auto& line : lines()) result.push_back(line.text);
    return result;
  }
  void clear() { m_environment.clearCapturedLines(); }
  // Lines below this level are hidden from then on, as the host's threshold hides them.
  void setThreshold(base::LogLevel threshold) { m_environment.setLogThreshold(threshold); }

 private:
  TestEnvironment m_environment;
};

// A fresh directory under the system's temporary directory, removed with its content.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    pattern += "/fimtest.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_path = ::mkdtemp(buffer.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Maps a drive letter onto a host directory while it lives.
class ScopedDrive {
 public:
  ScopedDrive(wchar_t letter, const std::string& hostDirectory) { m_environment.mapDrive(letter, hostDirectory); }

 private:
  TestEnvironment m_environment;
};

// Maps exactly these drives while it lives, C: too only when given; the earlier table comes back.
class ScopedDriveTable {
 public:
  explicit ScopedDriveTable(const base::DriveMap& table) { m_environment.setDrives(table); }

 private:
  TestEnvironment m_environment;
};

// The registry is a file in the directory holding this text while it lives.
class ScopedRegistry {
 public:
  ScopedRegistry(const std::string& fileDirectory, const std::string& text) {
    const std::string file = fileDirectory + "/registry.ini";
    std::ofstream(file, std::ios::binary) << text;
    std::string error;
    if (!m_environment.setRegistryFile(file, error)) throw std::runtime_error(error);
  }

 private:
  TestEnvironment m_environment;
};

// Sets the clock while it lives: fixed readings, or a local reading that fails as the C
// runtime's conversion would.
class ScopedClock {
 public:
  ScopedClock(const boost::posix_time::ptime& universal, const boost::posix_time::ptime& local) {
    m_environment.setClock(universal, local);
  }
  // The local reading raises "could not convert calendar time to local time".
  static ScopedClock failingLocal(const boost::posix_time::ptime& universal) { return ScopedClock(universal); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  explicit ScopedClock(const boost::posix_time::ptime& universal) {
    m_environment.setClockWithFailingLocalTime(universal);
  }

  TestEnvironment m_environment;
};

// Sets the process's time zone (TZ) while it lives; the earlier setting comes back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) {
    const char* saved = std::getenv("TZ");
    m_hadZone = saved != nullptr;
    if (saved) m_saved = saved;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (m_hadZone) {
      ::setenv("TZ", m_saved.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool m_hadZone;
  std::string m_saved;
};

}  // namespace fimtest
