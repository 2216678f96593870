#include "store/DatabaseFile.h"

#include "base/HostEnvironment.h"
#include "base/HostText.h"
#include "base/SettingsFiles.h"
#include "win32/Sleep.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace FileIntegrity {
namespace {

const mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
const DWORD kLockPollMilliseconds = 100;

// The directory without links; as given when it cannot be resolved.
std::string resolvedDirectory(const std::string& hostDirectory) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(hostDirectory.c_str(), nullptr), &std::free);
  if (!resolved) return hostDirectory;
  const std::string directory = resolved.get();
  return directory == "/" ? directory : directory + "/";
}

// Empty when the file may be opened.
std::wstring refusalOf(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return L"it is a symbolic link";
  if (status.st_uid != ::geteuid()) {
    return L"it is owned by another user (uid " + std::to_wstring(status.st_uid) + L")";
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return L"it is writable by users other than its owner";
  return std::wstring();
}

std::wstring wide(const std::string& hostText) { return base::fromHostBytes(hostText); }

// Waits in steps while another process holds the lock: 0 once it is taken, EWOULDBLOCK when
// another still holds it after the wait, or the errno of a lock that failed otherwise.
int lockWithin(int descriptor, std::uint32_t waitSeconds) {
  for (std::uint64_t waited = 0;; waited += kLockPollMilliseconds) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    if (waited >= std::uint64_t(waitSeconds) * 1000) return EWOULDBLOCK;
    Sleep(kLockPollMilliseconds);
  }
}

}  // namespace

int lockDatabaseFile(const std::string& hostDirectory, const std::string& name, std::wstring& reason) {
  const std::string lockPath = resolvedDirectory(hostDirectory) + name + ".lock";
  // Read-only is enough for the lock, so that a read-only directory with a lock file still
  // works; a pipe planted under the name must not block the open.
  base::Descriptor descriptor(
      ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kOwnerOnly));
  if (descriptor.get() < 0) {
    reason = errno == ELOOP ? L"Refused its lock file " + wide(lockPath) + L": it is a symbolic link"
                            : L"Cannot make its lock file " + wide(lockPath) + L": " + wide(std::strerror(errno));
    return -1;
  }
  struct stat status;
  if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    reason = L"it is not a regular file";
  } else {
    reason = refusalOf(status);
  }
  if (!reason.empty()) {
    reason = L"Refused its lock file " + wide(lockPath) + L": " + reason;
    return -1;
  }
  const std::uint32_t waitSeconds = base::environment().lockWaitSeconds();
  const int error = lockWithin(descriptor.get(), waitSeconds);
  if (error != 0) {
    reason = error == EWOULDBLOCK ? L"Another enforcement holds its lock file " + wide(lockPath) +
                                        L"; gave up after waiting " + std::to_wstring(waitSeconds) +
                                        L" seconds, nothing was changed"
                                  : L"Cannot lock its lock file " + wide(lockPath) + L": " + wide(std::strerror(error));
    return -1;
  }
  return descriptor.release();
}

bool prepareDatabaseFile(const std::string& hostDirectory, const std::string& name, std::string& openPath,
                         std::wstring& refusal) {
  openPath = resolvedDirectory(hostDirectory) + name;
  // O_EXCL neither follows nor adopts whatever lies there already.
  const int created = ::open(openPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
  if (created >= 0) {
    ::fchmod(created, kOwnerOnly);  // the umask may have taken the owner's rights too
    ::close(created);
    return true;
  }
  struct stat status;
  if (errno != EEXIST || ::lstat(openPath.c_str(), &status) != 0) return true;
  refusal = refusalOf(status);
  return refusal.empty();
}

}  // namespace FileIntegrity
