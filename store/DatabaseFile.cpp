#include "store/DatabaseFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace FileIntegrity {
namespace {

const mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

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

}  // namespace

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
