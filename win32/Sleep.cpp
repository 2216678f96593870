#include "win32/Sleep.h"

#include <chrono>
#include <thread>

namespace {

void realSleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::function<void(DWORD)>& sleeper() {
  static std::function<void(DWORD)> instance = realSleep;
  return instance;
}

}  // namespace

void Sleep(DWORD milliseconds) { sleeper()(milliseconds); }

namespace win32 {
void setSleepFunction(std::function<void(DWORD)> replacement) {
  sleeper() = replacement ? std::move(replacement) : realSleep;
}
}  // namespace win32
