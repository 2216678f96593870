// The registry file: any bytes are read or refused with a reason, and a refused file leaves
// the registry as it was.
#include "FuzzInput.h"
#include "base/Registry.h"

namespace {

const base::Registry& earlier() {
  static const base::Registry registry = [] {
    base::Registry loaded;
    std::string error;
    const std::string text = "[Earlier]\nKept=yes\n";
    const std::string path = fimfuzz::inputFile(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "registry.ini");
    fimfuzz::require(loaded.load(path, error), "the earlier registry loads");
    return loaded;
  }();
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::Registry registry = earlier();
  std::string error;
  if (!registry.load(fimfuzz::inputFile(data, size, "registry.ini"), error)) {
    fimfuzz::require(!error.empty(), "a refused file gives its reason");
    fimfuzz::require(registry.value(L"earlier", L"KEPT", L"") == L"yes", "a refused file leaves the registry as it was");
  }
  return 0;
}
