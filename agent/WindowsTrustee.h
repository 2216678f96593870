#pragma once
// A trustee of a file, named by its SID: the file's owner, its owning group, a named user
// or group of its POSIX access list, or Everyone for all others.
#include "win32/Sid.h"
#include "win32/WinTypes.h"

#include <string>
#include <vector>

namespace OVAL {

class WindowsTrustee {
 public:
  explicit WindowsTrustee(PSID sid);

  // Replaces trustees with those of the file: owner, owning group, the named users and
  // groups of the access list in its order, then Everyone. Raises std::runtime_error when
  // the file or its access list cannot be read.
  static void trusteesFromFile(const std::wstring& path, std::vector<WindowsTrustee>& trustees);

  // The union of read 0x120089, write 0x120116 and execute 0x1200A0 for the permission
  // bits this trustee's own entry holds (the access list's mask applied to named entries
  // and the owning group); 0 when it has no entry. Raises as trusteesFromFile.
  DWORD effectiveRightsForFile(const std::wstring& path) const;

  // Groups and Everyone.
  bool isGroup() const;
  // The account name; false, leaving name as it was, when the SID names no account.
  bool formattedName(std::wstring& name) const;
  std::wstring formattedNameOrSid() const;
  std::wstring sidString() const;

 private:
  explicit WindowsTrustee(const win32::Sid& sid);

  win32::Sid m_sid;
};

}  // namespace OVAL
