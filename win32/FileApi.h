#pragma once
// File attribute and status queries, answered from the host file system through the
// drive table. A path on no mapped drive behaves like a missing file.
#include "win32/WinTypes.h"

#include <cstdint>

typedef void* LPVOID;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD FILE_ATTRIBUTE_ENCRYPTED = 0x4000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// 100-nanosecond units since 1601-01-01, UTC.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

// The attribute word: the leading hexadecimal text of the extended attribute
// user.DOSATTRIB (such as 0x21) when the file has one, else derived from the file's type,
// name and mode. A symbolic link is answered for itself, not its target.
// INVALID_FILE_ATTRIBUTES on failure, with the last error set.
DWORD GetFileAttributesW(LPCWSTR fileName);

// The attribute word, times and size. The creation time is the birth time where the file
// system keeps one, else the modification time. FALSE on failure, with the last error set.
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);

// The runtime library's file status, the part of it this host answers. The times are left
// out: the module reads them through GetFileAttributesExW, and the C library here defines
// their names as macros.
struct _stat64 {
  unsigned short st_mode;
  std::int64_t st_size;
};

// Follows symbolic links. 0 on success; -1 with errno set on failure.
int _wstat64(const wchar_t* path, struct _stat64* buffer);
