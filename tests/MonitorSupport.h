#pragma once
// Fixtures for tests of the scan engine: a monitor whose protected members a test can reach,
// made over a store in a fresh install directory.
#include "FileIntegrityMonitor.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace fimtest {

inline FileIntegrity::PathDefinition rule(const std::wstring& path, const std::wstring& filename) {
  FileIntegrity::PathDefinition result;
  result.setPath(path);
  result.setFilename(filename);
  return result;
}

class ExposedMonitor : public FileIntegrity::FileIntegrityMonitor {
 public:
  using FileIntegrityMonitor::FileIntegrityMonitor;

  using FileIntegrityMonitor::acknowledgeFileResets;
  using FileIntegrityMonitor::addFilesToDatabase;
  using FileIntegrityMonitor::fileBaselineReset;
  using FileIntegrityMonitor::frequencyInSeconds;
  using FileIntegrityMonitor::getMaxMode;
  using FileIntegrityMonitor::initializeFiles;
  using FileIntegrityMonitor::sendBaselineResetEvent;
  using FileIntegrityMonitor::sendScanCompletedEvent;
  using FileIntegrityMonitor::shouldRunCheck;
  using FileIntegrityMonitor::systemBaselineReset;

  using FileIntegrityMonitor::m_baselineGuid;
  using FileIntegrityMonitor::m_database;
  using FileIntegrityMonitor::m_excludes;
  using FileIntegrityMonitor::m_fileResets;
  using FileIntegrityMonitor::m_frequency;
  using FileIntegrityMonitor::m_includes;
  using FileIntegrityMonitor::m_result;
  using FileIntegrityMonitor::m_sendScanCompleteEvent;
  using FileIntegrityMonitor::m_systemBaselineWasReset;
};

// The registry names a fresh install directory, so that the monitor made afterwards keeps its
// fim.db there.
class InstallDirectory {
 public:
  InstallDirectory() : m_registry(m_dir.path(), installPathLine(m_dir.path())) {}
  std::string databaseFile() const { return m_dir.path() + "/fim.db"; }

 private:
  TempDir m_dir;
  ScopedPluginRegistry m_registry;
};

// A monitor whose store is open with its tables, the log captured from then on.
class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() {
    EXPECT_TRUE(m_monitor.m_database->open());
    m_monitor.m_database->createTables();
    m_log.clear();
  }
  std::string databaseFile() const { return m_install.databaseFile(); }

  InstallDirectory m_install;
  ScopedLogCapture m_log;
  ExposedMonitor m_monitor;
};

}  // namespace fimtest
