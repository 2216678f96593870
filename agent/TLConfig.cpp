#include "agent/TLConfig.h"

#include "agent/HostSettings.h"
#include "agent/HostText.h"
#include "agent/RegistryText.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <fstream>
#include <utility>

namespace AgentCommon {
namespace {

using Registry = RegistryValues;

std::wstring folded(const std::wstring& text) { return boost::algorithm::to_lower_copy(text); }

}  // namespace

bool parseRegistryText(std::istream& in, const std::string& origin, RegistryValues& registry, std::string& error) {
  std::wstring section;
  bool inSection = false;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::wstring line = boost::algorithm::trim_copy(fromHostBytes(raw));
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
    if (line.front() == L'[' && line.back() == L']') {
      section = folded(boost::algorithm::trim_copy(line.substr(1, line.size() - 2)));
      inSection = true;
      continue;
    }
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos || !inSection) {
      error = origin + " line " + std::to_string(number) +
              (inSection ? ": expected name=value" : ": a value before the first [key] section");
      return false;
    }
    const std::wstring name = folded(boost::algorithm::trim_copy(line.substr(0, equals)));
    registry[{section, name}] = boost::algorithm::trim_copy(line.substr(equals + 1));
  }
  return true;
}

namespace {

bool parseRegistry(const std::string& hostPath, Registry& registry, std::string& error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    error = "cannot read the registry file '" + hostPath + "'";
    return false;
  }
  return parseRegistryText(in, hostPath, registry, error);
}

Registry registryFromEnvironment() {
  Registry registry;
  std::string error;
  const char* file = HostSettings::environmentValue("FIM_REGISTRY");
  if (file && *file && !parseRegistry(file, registry, error)) {
    HostSettings::reportProblem("FIM_REGISTRY", error + "; every value takes its default");
    registry.clear();
  }
  return registry;
}

Registry& registry() {
  static Registry instance = registryFromEnvironment();
  return instance;
}

}  // namespace

std::wstring TLConfig::getProperty(const std::wstring& key, const std::wstring& valueName,
                                   const std::wstring& defaultValue) {
  const Registry& values = registry();
  const auto found = values.find({folded(key), folded(valueName)});
  return found == values.end() ? defaultValue : found->second;
}

bool TLConfig::setRegistryFile(const std::string& hostPath, std::string& error) {
  Registry parsed;
  const bool ok = hostPath.empty() || parseRegistry(hostPath, parsed, error);
  registry() = ok ? std::move(parsed) : Registry();
  return ok;
}

}  // namespace AgentCommon
