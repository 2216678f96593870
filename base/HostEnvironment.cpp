#include "base/HostEnvironment.h"

#include "base/PosixEnvironment.h"

#include <atomic>

namespace base {
namespace {

std::atomic<HostEnvironment*> installed{nullptr};

}  // namespace

HostEnvironment& environment() {
  HostEnvironment* current = installed.load(std::memory_order_acquire);
  return current ? *current : processEnvironment();
}

HostEnvironment* installEnvironment(HostEnvironment* replacement) {
  return installed.exchange(replacement, std::memory_order_acq_rel);
}

}  // namespace base
