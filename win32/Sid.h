#pragma once
// Security identifiers. Unix accounts take the form Samba gives them: S-1-22-1-uid for a
// user and S-1-22-2-gid for a group; Everyone is S-1-1-0. A Unix mode travels as Windows'
// NFS services carry it in an access list: S-1-5-88-3-mode.
#include "win32/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

typedef void* PSID;

namespace win32 {

// A SID as a value. Its binary form, which a PSID points to: the revision 1, the count of
// sub-authorities, the 48-bit identifier authority most significant byte first, then each
// 32-bit sub-authority in host order.
class Sid {
 public:
  Sid(std::uint64_t authority, std::vector<DWORD> subAuthorities);
  // Reads the binary form; raises std::invalid_argument for a null pointer or a revision
  // other than 1.
  static Sid fromBinary(PSID binary);
  static Sid unixUser(std::uint32_t uid);
  static Sid unixGroup(std::uint32_t gid);
  static Sid everyone();
  // The mode's permission bits (07777) as the last sub-authority, in decimal in the text.
  static Sid unixMode(std::uint32_t mode);

  // The account id of a Unix user or group SID; false for any other SID.
  bool unixUserId(std::uint32_t& uid) const;
  bool unixGroupId(std::uint32_t& gid) const;
  bool isEveryone() const;

  std::vector<BYTE> binary() const;
  // S-1-22-1-1000.
  std::wstring text() const;
  bool operator==(const Sid& other) const;

 private:
  bool unixAccount(DWORD kind, std::uint32_t& id) const;

  std::uint64_t m_authority;
  std::vector<DWORD> m_subAuthorities;
};

}  // namespace win32
