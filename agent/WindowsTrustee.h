#pragma once
// A trustee of a file, named by its SID: the file's owner, its owning group, a named user
// or group of its POSIX access list, Everyone for all others, or the file's mode when it has
// a setuid, setgid or sticky bit, which no access mask can say.
#include "win32/Sid.h"
#include "win32/WinTypes.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace OVAL {

// While one lives, the trustees named on its thread look each account up once: a run holds
// one, so a file costs no account lookup of its own, and an account renamed meanwhile shows
// from the next run on. The innermost one of a thread is in force.
class AccountNameCache {
 public:
  AccountNameCache();
  ~AccountNameCache();
  AccountNameCache(const AccountNameCache&) = delete;
  AccountNameCache& operator=(const AccountNameCache&) = delete;

  // The one in force on this thread, or null.
  static AccountNameCache* current();

  bool userName(uid_t uid, std::wstring& name);
  bool groupName(gid_t gid, std::wstring& name);

 private:
  AccountNameCache* m_outer;
  // No value: no account has the id.
  std::map<uid_t, std::optional<std::wstring>> m_users;
  std::map<gid_t, std::optional<std::wstring>> m_groups;
};

struct FileAccess;

class WindowsTrustee {
 public:
  explicit WindowsTrustee(PSID sid);

  // Replaces trustees with those of the file: owner, owning group, the named users and
  // groups of the access list in its order, then Everyone, then, only for a file with a
  // setuid, setgid or sticky bit, its mode (S-1-5-88-3-mode, no rights, not a group).
  // Raises std::runtime_error when the file or its access list cannot be read.
  static void trusteesFromFile(const std::wstring& path, std::vector<WindowsTrustee>& trustees);

  // The union of read 0x120089, write 0x120116 and execute 0x1200A0 for the permission
  // bits this trustee's own entry holds (the access list's mask applied to named entries
  // and the owning group); 0 when it has no entry. Raises as trusteesFromFile. A trustee
  // listed from the same path answers from the access list it was listed from, so that the
  // rights of one listing agree with it and the file is not read again for each trustee.
  DWORD effectiveRightsForFile(const std::wstring& path) const;

  // Groups and Everyone.
  bool isGroup() const;
  // The account name; false, leaving name as it was, when the SID names no account.
  bool formattedName(std::wstring& name) const;
  std::wstring formattedNameOrSid() const;
  std::wstring sidString() const;

 private:
  WindowsTrustee(const win32::Sid& sid, const std::shared_ptr<const FileAccess>& listedFrom);

  win32::Sid m_sid;
  // What trusteesFromFile read; null for a trustee made from a SID.
  std::shared_ptr<const FileAccess> m_listedFrom;
};

}  // namespace OVAL
