#pragma once

namespace FileIntegrity {

// The version of this module, as its host program reports it.
constexpr char kModuleVersion[] = "1.0.0";

}  // namespace FileIntegrity
