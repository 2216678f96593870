// The policy file: any bytes are read or refused with a reason, and a refused file leaves
// the objects read before it as they were.
#include "FuzzInput.h"
#include "agent/PolicyFile.h"

#include <boost/make_shared.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto earlier = boost::make_shared<AgentCommon::PolicyObject>();
  AgentCommon::PolicyObjectsByName objects{{{L"EARLIER", L"Kept"}, earlier}};
  std::string error;
  if (!AgentCommon::PolicyFile::read(fimfuzz::inputFile(data, size, "fim.xml"), objects, error)) {
    fimfuzz::require(!error.empty(), "a refused file gives its reason");
    fimfuzz::require(objects.size() == 1 && objects.begin()->second == earlier,
                     "a refused file leaves the objects as they were");
  }
  return 0;
}
