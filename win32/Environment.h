#pragma once
#include "win32/WinTypes.h"

// Expands %NAME% references from the process environment; undefined ones stay as
// written. Returns the characters needed including the terminating NUL; the expansion is
// written only when it fits in size characters. 0 on failure, with the last error set.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
