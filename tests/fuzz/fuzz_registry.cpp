// The registry file's text: any bytes are read or refused with a reason, and the values
// read are keyed as the lookups expect (trimmed, lower case).
#include "FuzzInput.h"
#include "agent/RegistryText.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <sstream>

namespace {

bool isLookupKey(const std::wstring& text) {
  return text == boost::algorithm::to_lower_copy(boost::algorithm::trim_copy(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  AgentCommon::RegistryValues values;
  std::string error;
  if (!AgentCommon::parseRegistryText(in, "fuzz.ini", values, error)) {
    fimfuzz::require(!error.empty(), "a refused text gives its reason");
    return 0;
  }
  for (const auto& entry : values) {
    fimfuzz::require(isLookupKey(entry.first.first), "keys are trimmed and in lower case");
    fimfuzz::require(isLookupKey(entry.first.second), "value names are trimmed and in lower case");
    fimfuzz::require(entry.second == boost::algorithm::trim_copy(entry.second), "values are trimmed");
  }
  return 0;
}
