#pragma once
#include "win32/WinTypes.h"

// Waits through the host environment, so that tests can record the waits instead.
void Sleep(DWORD milliseconds);
