#pragma once
// The agent's registry key of this plug-in: the store reads "Install Path" from it and the
// event sender "Version".
namespace FileIntegrity {
constexpr const wchar_t* PLUGIN_REGISTRY_KEY =
    L"Software\\Wow6432Node\\Brannock\\Varolen\\Application Plugins\\TALLIS6000";
}
