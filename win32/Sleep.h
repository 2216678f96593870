#pragma once
#include "win32/WinTypes.h"

#include <functional>

void Sleep(DWORD milliseconds);

namespace win32 {
// Replaces what Sleep does (tests record the waits instead); null restores real sleeping.
void setSleepFunction(std::function<void(DWORD)> sleeper);
}
