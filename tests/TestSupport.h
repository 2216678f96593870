#pragma once
// Shared fixtures: a capturing logger, a temporary directory, and a drive mapped onto it.
#include "agent/CLog.h"
#include "agent/LogSink.h"
#include "agent/TLConfig.h"
#include "win32/Clock.h"
#include "win32/DriveTable.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fimtest {

// Captures every line, debug lines included, while it lives.
class ScopedLogCapture {
 public:
  ScopedLogCapture() : m_sink(std::make_shared<AgentCommon::CapturingLogSink>()) {
    m_threshold = AgentCommon::CLog::threshold();
    AgentCommon::CLog::setSink(m_sink);
    AgentCommon::CLog::setThreshold(AgentCommon::CLog::LOGTYPE_DEBUG);
  }
  ~ScopedLogCapture() {
    AgentCommon::CLog::setSink(nullptr);
    AgentCommon::CLog::setThreshold(m_threshold);
  }
  const std::vector<AgentCommon::CapturingLogSink::Line>& lines() const { return m_sink->lines(); }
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
  void clear() { m_sink->clear(); }

 private:
  std::shared_ptr<AgentCommon::CapturingLogSink> m_sink;
  AgentCommon::CLog::logtype m_threshold;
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

// Maps a drive letter onto a host directory while it lives; the earlier table comes back.
class ScopedDrive {
 public:
  ScopedDrive(wchar_t letter, const std::string& hostDirectory) : m_saved(win32::drives()) {
    win32::DriveMap table = m_saved;
    table[letter] = hostDirectory;
    win32::setDrives(table);
  }
  ~ScopedDrive() { win32::setDrives(m_saved); }

 private:
  win32::DriveMap m_saved;
};

// The registry is a file in the directory holding this text while it lives; then no file.
class ScopedRegistry {
 public:
  ScopedRegistry(const std::string& fileDirectory, const std::string& text) {
    const std::string file = fileDirectory + "/registry.ini";
    std::ofstream(file, std::ios::binary) << text;
    std::string error;
    if (!AgentCommon::TLConfig::setRegistryFile(file, error)) throw std::runtime_error(error);
  }
  ~ScopedRegistry() {
    std::string ignored;
    AgentCommon::TLConfig::setRegistryFile("", ignored);
  }
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;
};

// Sets the clock while it lives: fixed readings, or a local reading that fails as the C
// runtime's conversion would.
class ScopedClock {
 public:
  ScopedClock(const boost::posix_time::ptime& universal, const boost::posix_time::ptime& local) {
    win32::setClock({[universal] { return universal; }, [local] { return local; }});
  }
  // The local reading raises "could not convert calendar time to local time".
  static ScopedClock failingLocal(const boost::posix_time::ptime& universal) {
    return ScopedClock(universal);
  }
  ~ScopedClock() { win32::setClock({}); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  explicit ScopedClock(const boost::posix_time::ptime& universal) {
    win32::setClock({[universal] { return universal; },
                     []() -> boost::posix_time::ptime {
                       throw std::runtime_error("could not convert calendar time to local time");
                     }});
  }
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
