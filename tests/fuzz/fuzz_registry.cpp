// The registry file: any bytes are read or refused with a reason, and a refused file leaves
// the registry as it was.
#include "FuzzInput.h"
#include "TestSupport.h"
#include "base/Registry.h"

#include <fstream>

namespace {

// Writes the text to the one file of this run and gives its path.
std::string registryFile(const uint8_t* data, size_t size) {
  static const fimtest::TempDir directory;
  const std::string path = directory.path() + "/registry.ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  return path;
}

const base::Registry& earlier() {
  static const base::Registry registry = [] {
    base::Registry loaded;
    std::string error;
    const std::string text = "[Earlier]\nKept=yes\n";
    fimfuzz::require(loaded.load(registryFile(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error),
                     "the earlier registry loads");
    return loaded;
  }();
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::Registry registry = earlier();
  std::string error;
  if (!registry.load(registryFile(data, size), error)) {
    fimfuzz::require(!error.empty(), "a refused file gives its reason");
    fimfuzz::require(registry.value(L"earlier", L"KEPT", L"") == L"yes", "a refused file leaves the registry as it was");
  }
  return 0;
}
