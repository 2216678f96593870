#pragma once
// The host environment of a POSIX system, configured from host settings. Every setting is
// read when the environment is made. A malformed one is reported on standard error as
// "fim: VARIABLE: text" and recorded, so that a host program can refuse to run, and its
// service falls back: no drive mapped, an empty registry, level info, standard error. The
// registry file alone is read again whenever it changed.
#include "base/HostEnvironment.h"
#include "base/Registry.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace base {

class PosixEnvironment : public HostEnvironment {
 public:
  explicit PosixEnvironment(const HostSettings& settings);
  ~PosixEnvironment() override;
  PosixEnvironment(const PosixEnvironment&) = delete;
  PosixEnvironment& operator=(const PosixEnvironment&) = delete;

  // Every problem reported, in order, each as "VARIABLE: text".
  const std::vector<std::string>& problems() const { return m_problems; }

  boost::posix_time::ptime universalTime() override;
  boost::posix_time::ptime localTime() override;
  void sleep(std::uint32_t milliseconds) override;
  const DriveMap& drives() override { return m_drives; }
  RegistryReading registry() override;
  std::string outboxDirectory() override { return m_outbox; }
  int writeOutboxFile(int descriptor, const std::string& bytes) override;
  std::string policyDirectory() override { return m_policyDirectory; }
  std::uint32_t lockWaitSeconds() override { return m_lockWaitSeconds; }
  LogSink& logSink() override { return *m_logSink; }
  LogLevel logThreshold() override { return m_logThreshold; }
  bool userName(uid_t uid, std::string& name) override;
  bool groupName(gid_t gid, std::string& name) override;
  int openForReading(const std::string& hostPath) override;
  ssize_t read(int descriptor, void* buffer, size_t size) override;
  void fileFinderRequest(const std::string&, const std::wstring&) override {}

 private:
  void reportProblem(const std::string& variable, const std::string& text);
  void readDrives(const std::optional<std::string>& text);
  void readRegistry(const std::optional<std::string>& file);
  void readLogLevel(const std::optional<std::string>& level);
  void readLockWait(const std::optional<std::string>& seconds);
  void openLogFile(const std::optional<std::string>& file);

  std::vector<std::string> m_problems;
  DriveMap m_drives;
  std::unique_ptr<RegistryFile> m_registryFile;  // none without a registry file
  std::string m_outbox;
  std::string m_policyDirectory;
  std::uint32_t m_lockWaitSeconds = kDefaultLockWaitSeconds;
  LogLevel m_logThreshold = LogLevel::INFO;
  std::unique_ptr<LogSink> m_logSink;
};

// The process's own: made from the process environment at first use, never destroyed, so
// that a line written while the program ends still has somewhere to go.
PosixEnvironment& processEnvironment();

}  // namespace base
