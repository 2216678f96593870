#pragma once
// Everything this layer takes from the host that a test must control, behind one interface:
// a program runs on base::PosixEnvironment, a test installs a double for its scope. The
// layer reaches it through environment(); the module's code never knows which one it is.
//
// Every service may be called from several threads at once, in every implementation that
// this project has; only installing an environment may not race with its use.
#include "base/HostSettings.h"
#include "base/LogSink.h"
#include "base/Registry.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace base {

class HostEnvironment {
 public:
  virtual ~HostEnvironment() = default;

  // Clock: the current time in whole seconds, in UTC and in local wall-clock time (the C
  // runtime's conversion, so TZ applies). The local reading raises std::runtime_error
  // "could not convert calendar time to local time" when the runtime cannot convert.
  virtual boost::posix_time::ptime universalTime() = 0;
  virtual boost::posix_time::ptime localTime() = 0;

  // Sleep: waits this long on the calling thread.
  virtual void sleep(std::uint32_t milliseconds) = 0;

  // Drive table: fixed while the environment is installed.
  virtual const DriveMap& drives() = 0;

  // Registry: its values as the registry file holds them now; the file is read again when
  // it changed. A read that fails keeps the values before it and gives its reason, once.
  virtual RegistryReading registry() = 0;

  // Outbox: the host directory events are written to, and the write of an event file's
  // bytes to a descriptor open in it: 0, or the errno of the failure.
  virtual std::string outboxDirectory() = 0;
  virtual int writeOutboxFile(int descriptor, const std::string& bytes) = 0;

  // Policy directory: the host directory of the agent's policy files.
  virtual std::string policyDirectory() = 0;

  // Run lock: how many seconds a run waits while another run holds its install directory.
  virtual std::uint32_t lockWaitSeconds() = 0;

  // Log sink: where built lines go, and the least severe level that reaches it.
  virtual LogSink& logSink() = 0;
  virtual LogLevel logThreshold() = 0;

  // Account names: the name of a user or group id in host bytes; false when no account
  // has the id.
  virtual bool userName(uid_t uid, std::string& name) = 0;
  virtual bool groupName(gid_t gid, std::string& name) = 0;

  // Content opening, for base::ContentFile alone: open(2) for reading without blocking
  // (read-only, close-on-exec, non-blocking, following links), giving a descriptor or -1
  // with errno set; and read(2) on such a descriptor.
  virtual int openForReading(const std::string& hostPath) = 0;
  virtual ssize_t read(int descriptor, void* buffer, size_t size) = 0;

  // Finder requests: the agent's file finder tells of each request ("getFiles", "getPaths"
  // or "getRoots") and the value of its path entity before answering it. A program lets
  // them pass; a test records them.
  virtual void fileFinderRequest(const std::string& operation, const std::wstring& path) = 0;
};

// The environment in force: the installed one, else the process's POSIX environment.
HostEnvironment& environment();

// Puts an environment in force (null: the process's POSIX environment again) and returns
// the one it replaces. The caller keeps it alive while it is installed.
HostEnvironment* installEnvironment(HostEnvironment* replacement);

}  // namespace base
