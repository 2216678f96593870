#pragma once
// The host environment's test double. Made, it is installed over the environment in force;
// every service it is not told about answers as that one does, so doubles nest, each ending
// before the one made before it. It can fail what the host can fail: the local clock, a
// content read, an outbox write. Its services may be called from several threads; telling
// it something may not race with their use.
#include "agent/CLog.h"
#include "base/HostEnvironment.h"
#include "base/Registry.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <sys/types.h>

#include <cerrno>
#include <cwctype>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fimtest {

struct LogLine {
  AgentCommon::Logger::loggingCategory category;
  AgentCommon::CLog::logtype type;
  std::wstring text;
};

class TestEnvironment : public base::HostEnvironment {
 public:
  TestEnvironment() : m_outer(base::environment()) { m_replaced = base::installEnvironment(this); }
  ~TestEnvironment() override { base::installEnvironment(m_replaced); }
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  // Clock: fixed readings; a local reading that fails as the C runtime's conversion would.
  void setClock(const boost::posix_time::ptime& universal, const boost::posix_time::ptime& local) {
    m_universal = universal;
    m_local = local;
    m_localFails = false;
  }
  void setClockWithFailingLocalTime(const boost::posix_time::ptime& universal) {
    m_universal = universal;
    m_localFails = true;
  }

  // Sleep: each wait goes to the function instead of sleeping.
  void setSleep(std::function<void(std::uint32_t)> sleeper) { m_sleeper = std::move(sleeper); }

  // Drive table: the whole table, or one more letter on the table in force.
  void setDrives(const base::DriveMap& table) {
    base::DriveMap normalized;
    for (const auto& entry : table) {
      normalized[static_cast<wchar_t>(std::towupper(entry.first))] = base::withoutTrailingSlashes(entry.second);
    }
    m_drives = normalized;
  }
  void mapDrive(wchar_t letter, const std::string& hostDirectory) {
    base::DriveMap table = drives();
    table[letter] = hostDirectory;
    setDrives(table);
  }

  // Registry: the values of this file, read again when it changed, as the host's is; false,
  // with the reason, when it cannot be read now.
  bool setRegistryFile(const std::string& hostPath, std::string& error) {
    m_registryFile = std::make_unique<base::RegistryFile>(hostPath);
    error = m_registryFile->read().problem;
    return error.empty();
  }

  // Outbox: another directory; every later write of an event file fails with this errno.
  void setOutboxDirectory(const std::string& hostDirectory) { m_outbox = hostDirectory; }
  void failOutboxWrites(int error) { m_outboxWriteError = error; }

  // Policy directory: another directory.
  void setPolicyDirectory(const std::string& hostDirectory) { m_policyDirectory = hostDirectory; }

  // Run lock: another wait.
  void setLockWait(std::uint32_t seconds) { m_lockWaitSeconds = seconds; }

  // Log: lines of this level and above are kept, in order, instead of going on.
  void captureLog(base::LogLevel threshold) {
    m_sink = &m_capture;
    m_threshold = threshold;
  }
  // Or they go to this sink, which the caller keeps alive.
  void setLogSink(base::LogSink& sink, base::LogLevel threshold) {
    m_sink = &sink;
    m_threshold = threshold;
  }
  void setLogThreshold(base::LogLevel threshold) { m_threshold = threshold; }
  const std::vector<LogLine>& capturedLines() const { return m_capture.m_lines; }
  void clearCapturedLines() {
    std::lock_guard<std::mutex> lock(m_capture.m_mutex);
    m_capture.m_lines.clear();
  }

  // Account names: a name for an id, or none (as for an id without an account).
  void setUserName(uid_t uid, std::optional<std::string> name) { m_userNames[uid] = std::move(name); }
  void setGroupName(gid_t gid, std::optional<std::string> name) { m_groupNames[gid] = std::move(name); }

  // Content: a function that runs just before each open, with the host path (to swap the
  // file for something else); reads of what is opened under this host path fail with errno.
  void setBeforeOpen(std::function<void(const std::string& hostPath)> hook) { m_beforeOpen = std::move(hook); }
  void failReads(const std::string& hostPath, int error) { m_readErrors[hostPath] = error; }

  // Finder requests: each goes to the function.
  void setFinderRequestObserver(std::function<void(const std::string&, const std::wstring&)> observer) {
    m_finderObserver = std::move(observer);
  }

  boost::posix_time::ptime universalTime() override { return m_universal ? *m_universal : m_outer.universalTime(); }
  boost::posix_time::ptime localTime() override {
    if (m_localFails) throw std::runtime_error("could not convert calendar time to local time");
    return m_local ? *m_local : m_outer.localTime();
  }
  void sleep(std::uint32_t milliseconds) override { m_sleeper ? m_sleeper(milliseconds) : m_outer.sleep(milliseconds); }
  const base::DriveMap& drives() override { return m_drives ? *m_drives : m_outer.drives(); }
  base::RegistryReading registry() override { return m_registryFile ? m_registryFile->read() : m_outer.registry(); }
  std::string outboxDirectory() override { return m_outbox ? *m_outbox : m_outer.outboxDirectory(); }
  int writeOutboxFile(int descriptor, const std::string& bytes) override {
    return m_outboxWriteError ? *m_outboxWriteError : m_outer.writeOutboxFile(descriptor, bytes);
  }
  std::string policyDirectory() override {
    return m_policyDirectory ? *m_policyDirectory : m_outer.policyDirectory();
  }
  std::uint32_t lockWaitSeconds() override {
    return m_lockWaitSeconds ? *m_lockWaitSeconds : m_outer.lockWaitSeconds();
  }
  base::LogSink& logSink() override { return m_sink ? *m_sink : m_outer.logSink(); }
  base::LogLevel logThreshold() override { return m_threshold ? *m_threshold : m_outer.logThreshold(); }
  bool userName(uid_t uid, std::string& name) override { return accountName(m_userNames, uid, name, &HostEnvironment::userName); }
  bool groupName(gid_t gid, std::string& name) override {
    return accountName(m_groupNames, gid, name, &HostEnvironment::groupName);
  }
  int openForReading(const std::string& hostPath) override {
    if (m_beforeOpen) m_beforeOpen(hostPath);
    const int descriptor = m_outer.openForReading(hostPath);
    if (descriptor < 0) return descriptor;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failingDescriptors.erase(descriptor);  // a number that an earlier, closed file had
    const auto failing = m_readErrors.find(hostPath);
    if (failing != m_readErrors.end()) m_failingDescriptors[descriptor] = failing->second;
    return descriptor;
  }
  ssize_t read(int descriptor, void* buffer, size_t size) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const auto failing = m_failingDescriptors.find(descriptor);
      if (failing != m_failingDescriptors.end()) {
        errno = failing->second;
        return -1;
      }
    }
    return m_outer.read(descriptor, buffer, size);
  }
  void fileFinderRequest(const std::string& operation, const std::wstring& path) override {
    m_finderObserver ? m_finderObserver(operation, path) : m_outer.fileFinderRequest(operation, path);
  }

 private:
  struct CapturingSink : base::LogSink {
    void write(const base::LogLine& line) override {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.push_back(LogLine{static_cast<AgentCommon::Logger::loggingCategory>(line.category),
                                static_cast<AgentCommon::CLog::logtype>(line.type), line.text});
    }
    std::mutex m_mutex;
    std::vector<LogLine> m_lines;
  };

  template <typename Id>
  bool accountName(const std::map<Id, std::optional<std::string>>& names, Id id, std::string& name,
                   bool (HostEnvironment::*outer)(Id, std::string&)) {
    const auto found = names.find(id);
    if (found == names.end()) return (m_outer.*outer)(id, name);
    if (found->second) name = *found->second;
    return found->second.has_value();
  }

  base::HostEnvironment& m_outer;
  base::HostEnvironment* m_replaced = nullptr;
  std::optional<boost::posix_time::ptime> m_universal;
  std::optional<boost::posix_time::ptime> m_local;
  bool m_localFails = false;
  std::function<void(std::uint32_t)> m_sleeper;
  std::optional<base::DriveMap> m_drives;
  std::unique_ptr<base::RegistryFile> m_registryFile;
  std::optional<std::string> m_outbox;
  std::optional<int> m_outboxWriteError;
  std::optional<std::string> m_policyDirectory;
  std::optional<std::uint32_t> m_lockWaitSeconds;
  base::LogSink* m_sink = nullptr;
  std::optional<base::LogLevel> m_threshold;
  CapturingSink m_capture;
  std::map<uid_t, std::optional<std::string>> m_userNames;
  std::map<gid_t, std::optional<std::string>> m_groupNames;
  std::function<void(const std::string&)> m_beforeOpen;
  std::map<std::string, int> m_readErrors;
  std::mutex m_mutex;
  std::map<int, int> m_failingDescriptors;  // descriptor to errno
  std::function<void(const std::string&, const std::wstring&)> m_finderObserver;
};

}  // namespace fimtest
