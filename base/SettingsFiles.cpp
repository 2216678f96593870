/*
 * Opens the settings, log and outbox paths, refusing kinds of file or owners that do not fit, with
 * a reason for the user. Checks made on a name are repeated or made on the open descriptor,
 * because the name may point elsewhere by then. Descriptor closes on every early return, and
 * release hands the descriptor to the caller on success.
 */
#include "base/SettingsFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {
namespace {

constexpr size_t kBlockSize = 64 * 1024;

std::string errorText(int error) { return std::strerror(error); }

bool ownedByThisUser(const struct stat& status) { return status.st_uid == ::geteuid(); }

bool writableByOthers(const struct stat& status) { return (status.st_mode & S_IWOTH) != 0; }

// Where a log file's name lives decides who can swap or read the file: this process's user
// or root, and no one else unless the sticky bit keeps them to their own files (as in /tmp).
bool logDirectoryProblem(const struct stat& status, std::string& reason) {
  if (!ownedByThisUser(status) && status.st_uid != 0) {
    reason = "its directory belongs to another user";
  } else if (writableByOthers(status) && (status.st_mode & S_ISVTX) == 0) {
    reason = "its directory is writable by others";
  } else {
    return false;
  }
  return true;
}

bool logFileProblem(const struct stat& status, std::string& reason) {
  if (!S_ISREG(status.st_mode)) {
    reason = "it is not a regular file";
  } else if (!ownedByThisUser(status)) {
    reason = "it belongs to another user";
  } else if (status.st_nlink > 1) {
    // A second name would mean that log lines also land in a file known elsewhere under that name.
    reason = "it has more than one name (a hard link)";
  } else {
    return false;
  }
  return true;
}

}  // namespace

Descriptor::~Descriptor() {
  if (m_descriptor >= 0) ::close(m_descriptor);
}

int Descriptor::release() {
  const int descriptor = m_descriptor;
  // With -1 stored, the destructor leaves the descriptor open for its new owner.
  m_descriptor = -1;
  return descriptor;
}

bool readSettingsFile(const std::string& hostPath, size_t maxSize, std::string& content, std::string& reason) {
  // A device is not even opened, as an open may have effects on one (a tape rewinds).
  struct stat status;
  if (::stat(hostPath.c_str(), &status) != 0) {
    reason = errorText(errno);
    return false;
  }
  const std::string tooLarge = "it is larger than " + std::to_string(maxSize) + " bytes";
  if (!S_ISREG(status.st_mode)) {
    reason = "it is not a regular file";
    return false;
  }
  // O_NONBLOCK matters if a FIFO has taken the name since the stat: the open returns at once, and
  // the check on the descriptor then refuses it.
  Descriptor file(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
    reason = errorText(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    reason = "it is not a regular file";
    return false;
  }
  if (static_cast<unsigned long long>(status.st_size) > maxSize) {
    reason = tooLarge;
    return false;
  }
  // The file may grow while it is read: one byte past the limit is enough to know.
  std::string text;
  char block[kBlockSize];
  // Content of exactly maxSize bytes still gets one more read, which finds the end. Text can pass
  // the limit by at most one block before the loop stops.
  while (text.size() <= maxSize) {
    const ssize_t count = ::read(file.get(), block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      reason = errorText(errno);
      return false;
    }
    if (count == 0) break;
    text.append(block, static_cast<size_t>(count));
  }
  if (text.size() > maxSize) {
    reason = tooLarge;
    return false;
  }
  // The caller's content changes only here, after the whole file was read.
  content.swap(text);
  return true;
}

int openLogFileForAppending(const std::string& hostPath, std::string& reason) {
  const size_t slash = hostPath.find_last_of('/');
  // "fim.log" gives "." and "fim.log", "/fim.log" gives "/" and "fim.log"; "logs/" leaves an empty
  // name and is refused.
  const std::string directoryPath =
      slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    reason = "it names a directory";
    return -1;
  }
  // The lookup and the open below both go through this descriptor, so they act on the directory
  // that was checked even if its path is renamed. O_PATH needs no read permission on it.
  Descriptor directory(::open(directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat status;
  if (directory.get() < 0 || ::fstat(directory.get(), &status) != 0) {
    reason = errorText(errno);
    return -1;
  }
  if (logDirectoryProblem(status, reason)) return -1;
  // What is there already is looked at before the open, so that a device is never opened.
  if (::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) {
      reason = "it is a symbolic link";
      return -1;
    }
    if (logFileProblem(status, reason)) return -1;
  }
  // An absent file is created here, and other failures of the lookup above show up as this call's
  // error. O_NOFOLLOW makes a link put there in the meantime fail with ELOOP.
  Descriptor file(::openat(directory.get(), name.c_str(),
                           O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (file.get() < 0) {
    reason = errno == ELOOP ? "it is a symbolic link" : errorText(errno);
    return -1;
  }
  if (::fstat(file.get(), &status) != 0) {
    reason = errorText(errno);
    return -1;
  }
  // The file that was opened may not be the one looked at by name, so the same rules apply to the
  // descriptor.
  if (logFileProblem(status, reason)) return -1;
  ::fcntl(file.get(), F_SETFL, O_APPEND);
  // The F_SETFL call has dropped O_NONBLOCK, which was wanted for the open alone, and kept
  // O_APPEND, so each write goes to the end of the file.
  return file.release();
}

int openOutboxDirectory(const std::string& hostPath, std::string& reason) {
  Descriptor directory(::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  if (directory.get() < 0) {
    // The lstat below may overwrite errno, so it is saved first. The lookup is needed because the
    // error for a link under these flags need not be ELOOP.
    const int error = errno;
    if (::lstat(hostPath.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      reason = "it is a symbolic link";
    } else {
      reason = errorText(error);
    }
    return -1;
  }
  if (::fstat(directory.get(), &status) != 0) {
    reason = errorText(errno);
    return -1;
  }
  // Owner and mode come from the open descriptor, so they describe the very directory that is
  // returned.
  if (!ownedByThisUser(status)) {
    reason = "it belongs to another user";
    return -1;
  }
  if (writableByOthers(status)) {
    reason = "it is writable by others";
    return -1;
  }
  return directory.release();
}

}  // namespace base
