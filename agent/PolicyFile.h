#pragma once
// Reads one policy file of the agent's policy store:
//   <policyDatabase>
//     <policyObject scope="..." name="...">
//       <settingObject key="..." kind="...">
//         <setting section="..." name="..." value="..."/>
// Every attribute but value is required; value absent means the empty text. A document
// type declaration is refused, and nothing outside the file (DTD, entity, schema) is
// ever loaded.
#include "agent/PolicyObject.h"

#include <cstdint>
#include <string>

namespace AgentCommon {
namespace PolicyFile {

// A larger file is refused before it is parsed.
constexpr std::uintmax_t kMaximumBytes = 64u * 1024 * 1024;

// False when the file is missing, unreadable, too large or malformed; error then names
// the file, where in it and why, and objects is left as it was.
bool read(const std::string& hostPath, PolicyObjectsByName& objects, std::string& error);

}  // namespace PolicyFile
}  // namespace AgentCommon
