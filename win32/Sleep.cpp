/*
 * Passes the millisecond count on to the environment object's sleep.
 */
#include "win32/Sleep.h"

#include "base/HostEnvironment.h"

void Sleep(DWORD milliseconds) { base::environment().sleep(milliseconds); }
