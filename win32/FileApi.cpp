/*
 * Answers attribute, time and size queries by turning a Windows path into a host path and asking
 * the host file system. Both attribute calls go through hostStatus, which sets the last error on
 * failure, and then attributeWord, which prefers a stored word to bits worked out from mode and
 * name. _wstat64 takes its own route: it follows links and reports through errno, so for a link it
 * describes another file than the attribute calls do.
 */
#include "win32/FileApi.h"

#include "win32/DriveTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace {

constexpr char kDosAttributeName[] = "user.DOSATTRIB";
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

// The host file's status, not following a final symbolic link. False with the last error set.
bool hostStatus(LPCWSTR fileName, std::string& hostPath, struct statx& status) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!win32::toHostPath(fileName, hostPath)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (statx(AT_FDCWD, hostPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
    SetLastError(win32::errorFromErrno(errno));
    return false;
  }
  return true;
}

// The word of a text that begins 0x and one to eight hexadecimal digits; what follows the
// digits (Samba ends the text with a NUL and a binary record) does not count.
bool parseAttributeText(const std::string& text, DWORD& attributes) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  size_t end = 2;
  while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
  const size_t digits = end - 2;
  if (digits == 0 || digits > 8) return false;
  // With at most eight digits the value fits in 32 bits and stoul cannot throw. For 0x21 the two
  // digits give 33, read-only plus archive.
  attributes = static_cast<DWORD>(std::stoul(text.substr(2, digits), nullptr, 16));
  return true;
}

// A missing attribute, a failed read and malformed text all give false without touching the last
// error, because the caller then derives the word instead.
bool storedAttributes(const std::string& hostPath, DWORD& attributes) {
  std::string value(256, '\0');
  ssize_t length = lgetxattr(hostPath.c_str(), kDosAttributeName, &value[0], value.size());
  // ERANGE means the value is longer than the buffer; a call with size 0 returns its length, and
  // the read is repeated with that much room.
  if (length < 0 && errno == ERANGE) {
    length = lgetxattr(hostPath.c_str(), kDosAttributeName, nullptr, 0);
    if (length > 0) {
      value.resize(static_cast<size_t>(length));
      length = lgetxattr(hostPath.c_str(), kDosAttributeName, &value[0], value.size());
    }
  }
  if (length < 0) return false;
  value.resize(static_cast<size_t>(length));
  return parseAttributeText(value, attributes);
}

DWORD derivedAttributes(const std::string& hostPath, mode_t mode) {
  DWORD attributes = 0;
  if (S_ISDIR(mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (S_ISREG(mode)) {
    attributes |= FILE_ATTRIBUTE_ARCHIVE;
  } else if (S_ISLNK(mode)) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  }
  // A link's own mode bits say nothing about who may write its target.
  if (!S_ISLNK(mode) && (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole string is the name.
  // After a trailing slash the name is empty and not hidden.
  const size_t nameStart = hostPath.rfind('/') + 1;
  if (nameStart < hostPath.size() && hostPath[nameStart] == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
  // NORMAL is only ever returned alone, as for a writable FIFO. A regular .profile with mode 0444
  // gives 0x20 + 0x1 + 0x2 = 0x23.
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// A stored word replaces the derived one entirely; the two are never merged.
DWORD attributeWord(const std::string& hostPath, const struct statx& status) {
  DWORD attributes;
  if (storedAttributes(hostPath, attributes)) return attributes;
  return derivedAttributes(hostPath, status.stx_mode);
}

// Times before 1601 cannot be written as file times and become its start.
FILETIME fileTime(const struct statx_timestamp& time) {
  // The Unix epoch, 0 seconds, becomes 116444736000000000 units.
  const std::int64_t units = (time.tv_sec + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond + time.tv_nsec / 100;
  const std::uint64_t value = units < 0 ? 0 : static_cast<std::uint64_t>(units);
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR fileName) {
  std::string hostPath;
  struct statx status;
  if (!hostStatus(fileName, hostPath, status)) return INVALID_FILE_ATTRIBUTES;
  return attributeWord(hostPath, status);
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (level != GetFileExInfoStandard || information == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string hostPath;
  struct statx status;
  if (!hostStatus(fileName, hostPath, status)) return FALSE;

  auto& data = *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
  data.dwFileAttributes = attributeWord(hostPath, status);
  // hostStatus only requests the birth time; this bit tells whether the file system supplied it.
  const bool hasBirthTime = (status.stx_mask & STATX_BTIME) != 0;
  data.ftCreationTime = fileTime(hasBirthTime ? status.stx_btime : status.stx_mtime);
  data.ftLastAccessTime = fileTime(status.stx_atime);
  data.ftLastWriteTime = fileTime(status.stx_mtime);
  // Directories report size 0. A file of 5368709120 bytes splits into high 1 and low 0x40000000.
  const std::uint64_t size = S_ISDIR(status.stx_mode) ? 0 : status.stx_size;
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
  return TRUE;
}

int _wstat64(const wchar_t* path, struct _stat64* buffer) {
  std::string hostPath;
  if (path == nullptr || buffer == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (!win32::toHostPath(path, hostPath)) {
    errno = ENOENT;
    return -1;
  }
  struct stat status;
  if (::stat(hostPath.c_str(), &status) != 0) return -1;
  // The type and permission bits fit in 16 bits, so 0100644 survives the cast as 0x81A4.
  buffer->st_mode = static_cast<unsigned short>(status.st_mode);
  buffer->st_size = status.st_size;
  return 0;
}
