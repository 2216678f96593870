/*
 * Turns host settings into the services of a running process: clock, drives, registry, log, outbox
 * and account names. The constructor reads each setting in turn; a malformed one goes through
 * reportProblem, which both records it and prints it, and a fallback takes its place. Problems go
 * straight to standard error because the log sink is made only after most settings are read.
 * Afterwards only the registry is looked at again, through RegistryFile.
 */
#include "base/PosixEnvironment.h"

#include "base/HostText.h"
#include "base/SettingsFiles.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace base {
namespace {

const char kDefaultOutbox[] = "events";

// One line per entry; a single fprintf per line keeps lines whole, as the stream's lock
// holds for the call.
class StreamLogSink : public LogSink {
 public:
  StreamLogSink(std::FILE* stream, bool owned) : m_stream(stream), m_owned(owned) {}
  ~StreamLogSink() override {
    // Standard error is passed in as not owned, because closing it here would take it from the
    // rest of the process.
    if (m_owned) std::fclose(m_stream);
  }
  void write(const LogLine& line) override {
    const std::string stamp =
        boost::posix_time::to_iso_extended_string(boost::posix_time::microsec_clock::universal_time());
    std::fprintf(m_stream, "%s %s %s: %s\n", stamp.c_str(), line.categoryName, line.typeName,
                 toHostBytes(line.text).c_str());
    // Flushing after each line means a line already written is not lost in the buffer if the
    // process dies.
    std::fflush(m_stream);
  }

 private:
  std::FILE* m_stream;
  bool m_owned;
};

// The name field of an account database entry, read with a buffer that grows while the
// reentrant lookup reports ERANGE.
template <typename Entry, typename Id>
bool accountName(int (*lookUp)(Id, Entry*, char*, size_t, Entry**), Id id, char* Entry::*nameField,
                 std::string& name) {
  std::vector<char> buffer(1024);
  for (;;) {
    Entry entry;
    Entry* found = nullptr;
    const int error = lookUp(id, &entry, buffer.data(), buffer.size(), &found);
    // The buffer doubles from 1024 bytes to at most 1 MiB; an ERANGE at that size counts as a
    // failed lookup.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // The lookup reports an unknown id as success with a null result, so both must be tested.
    if (error != 0 || found == nullptr) return false;
    // The field points into buffer, so the text has to be copied before the buffer goes.
    name = found->*nameField;
    return true;
  }
}

}  // namespace

PosixEnvironment::PosixEnvironment(const HostSettings& settings) {
  readRegistry(settings.registryFile);
  readDrives(settings.drives);
  readLogLevel(settings.logLevel);
  readLockWait(settings.lockWait);
  openLogFile(settings.logFile);
  // An empty text counts as unset here, as it does for the policy directory, the registry file and
  // the log file.
  m_outbox = settings.outbox && !settings.outbox->empty() ? *settings.outbox : kDefaultOutbox;
  m_policyDirectory =
      settings.policyDirectory && !settings.policyDirectory->empty() ? *settings.policyDirectory : ".";
}

PosixEnvironment::~PosixEnvironment() = default;

void PosixEnvironment::reportProblem(const std::string& variable, const std::string& text) {
  const std::string line = variable + ": " + text;
  m_problems.push_back(line);
  std::fprintf(stderr, "fim: %s\n", line.c_str());
}

void PosixEnvironment::readDrives(const std::optional<std::string>& text) {
  if (!text) {
    // Only an unset text gives the default table; a set but empty one parses to no drives and
    // reports nothing.
    m_drives = DriveMap{{L'C', "/"}};
    return;
  }
  std::string error;
  if (!parseDrives(*text, m_drives, error)) {
    reportProblem("FIM_DRIVES", error + "; no drive is mapped");
    m_drives.clear();
  }
}

void PosixEnvironment::readRegistry(const std::optional<std::string>& file) {
  if (!file || file->empty()) return;
  m_registryFile = std::make_unique<RegistryFile>(*file);
  // Reading now lets a bad file be reported at the start. The values are not kept here, as
  // registry() asks m_registryFile again on each call.
  const RegistryReading reading = m_registryFile->read();
  if (!reading.problem.empty()) reportProblem("FIM_REGISTRY", reading.problem + "; every value takes its default");
}

RegistryReading PosixEnvironment::registry() {
  // Without a registry file all callers share one empty registry, so values is never null.
  static const std::shared_ptr<const Registry> noValues = std::make_shared<const Registry>();
  return m_registryFile ? m_registryFile->read() : RegistryReading{noValues, ""};
}

void PosixEnvironment::readLogLevel(const std::optional<std::string>& level) {
  // On failure parseLogLevel leaves m_logThreshold alone, so it still holds its initial INFO;
  // readLockWait relies on the same rule.
  if (level && !parseLogLevel(*level, m_logThreshold)) {
    reportProblem("FIM_LOG_LEVEL",
                  "unknown level '" + *level + "' (expected error, warning, info or debug); using info");
  }
}

void PosixEnvironment::readLockWait(const std::optional<std::string>& seconds) {
  if (seconds && !parseLockWait(*seconds, m_lockWaitSeconds)) {
    reportProblem("FIM_LOCK_WAIT", "not a number of seconds from 0 to 86400: '" + *seconds + "'; using " +
                                       std::to_string(kDefaultLockWaitSeconds));
  }
}

void PosixEnvironment::openLogFile(const std::optional<std::string>& file) {
  if (file && !file->empty()) {
    std::string reason;
    const int descriptor = openLogFileForAppending(*file, reason);
    if (descriptor >= 0) {
      // A successful fdopen hands the descriptor to the stream, whose sink closes it. After a
      // failure it is still ours, and errno must be read before close can change it.
      if (std::FILE* stream = ::fdopen(descriptor, "a")) {
        m_logSink = std::make_unique<StreamLogSink>(stream, true);
        return;
      }
      reason = std::strerror(errno);
      ::close(descriptor);
    }
    reportProblem("FIM_LOG_FILE", "cannot open '" + *file + "' for appending: " + reason + "; logging to standard error");
  }
  m_logSink = std::make_unique<StreamLogSink>(stderr, false);
}

boost::posix_time::ptime PosixEnvironment::universalTime() {
  return boost::posix_time::second_clock::universal_time();
}

boost::posix_time::ptime PosixEnvironment::localTime() { return boost::posix_time::second_clock::local_time(); }

void PosixEnvironment::sleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int PosixEnvironment::writeOutboxFile(int descriptor, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    // A write may take only part of the bytes, so the loop goes on from done. An interrupted write
    // is repeated; another error returns its errno, with the earlier bytes already in the file.
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    done += static_cast<size_t>(written);
  }
  return 0;
}

bool PosixEnvironment::userName(uid_t uid, std::string& name) {
  return accountName(getpwuid_r, uid, &passwd::pw_name, name);
}

bool PosixEnvironment::groupName(gid_t gid, std::string& name) {
  return accountName(getgrgid_r, gid, &group::gr_name, name);
}

int PosixEnvironment::openForReading(const std::string& hostPath) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
  return ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

ssize_t PosixEnvironment::read(int descriptor, void* buffer, size_t size) { return ::read(descriptor, buffer, size); }

PosixEnvironment& processEnvironment() {
  // The static is a pointer, so no destructor runs at exit; its initialisation happens once even
  // when several threads call first.
  static PosixEnvironment* const instance = new PosixEnvironment(HostSettings::fromProcessEnvironment());
  return *instance;
}

}  // namespace base
