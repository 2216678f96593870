#pragma once
// The drive table: which host directory each Windows drive letter stands for. Every
// layer function that touches the file system translates through it. A path on no mapped
// drive has no host form and behaves like a missing file.
// The table itself is the host environment's (base::HostEnvironment::drives).
#include <string>

namespace win32 {

// C:\data\a.txt (or C:/data/a.txt) to its host path. "." and ".." are resolved within the
// drive, so no path leaves its drive's directory. False when no mapped drive holds it.
bool toHostPath(const std::wstring& windowsPath, std::string& hostPath);

// The same path in the form the layer gives back: the drive letter in upper case, one
// backslash between elements, "." and ".." resolved (T:\data for t:/data/./). False when no
// mapped drive holds it.
bool toCanonicalWindowsPath(const std::wstring& windowsPath, std::wstring& canonical);

// One host file name as an element of a Windows path: UTF-8, other bytes U+DC00 + byte,
// and a backslash, which Windows would read as a separator, U+DC5C.
std::wstring toWindowsName(const std::string& hostName);

// An absolute host path to its Windows text on the drive whose directory holds it most
// closely. False when no drive holds it.
bool toWindowsPath(const std::string& hostPath, std::wstring& windowsPath);

}  // namespace win32
