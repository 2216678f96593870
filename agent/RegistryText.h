#pragma once
// The text form of the registry file, apart from the file itself (see TLConfig.h).
#include <istream>
#include <map>
#include <string>
#include <utility>

namespace AgentCommon {

// (key, value name), both in lower case, to the value's text.
using RegistryValues = std::map<std::pair<std::wstring, std::wstring>, std::wstring>;

// Adds the values of the text to values. False, with the reason in error (naming origin
// and the line), on a line that is neither a section, a value, a comment nor blank.
bool parseRegistryText(std::istream& in, const std::string& origin, RegistryValues& values, std::string& error);

}  // namespace AgentCommon
