/*
 * Converts security identifiers between a value, the binary layout and the S-1 text. The named
 * factories build the Unix, Everyone and mode forms, and unixAccount recognises the Unix ones
 * again. fromBinary and binary mirror each other, so a change to the layout in one must be made in
 * the other.
 */
#include "win32/Sid.h"

#include <cstring>
#include <stdexcept>

namespace win32 {
namespace {

constexpr BYTE kRevision = 1;
constexpr std::uint64_t kWorldAuthority = 1;
constexpr std::uint64_t kNtAuthority = 5;
constexpr DWORD kNfsSubAuthority = 88;
constexpr DWORD kNfsModeKind = 3;
constexpr std::uint32_t kModeBits = 07777;
constexpr std::uint64_t kUnixAuthority = 22;
constexpr DWORD kUnixUserKind = 1;
constexpr DWORD kUnixGroupKind = 2;
constexpr size_t kAuthorityBytes = 6;

}  // namespace

Sid::Sid(std::uint64_t authority, std::vector<DWORD> subAuthorities)
    : m_authority(authority), m_subAuthorities(std::move(subAuthorities)) {}

// No length is passed, so the caller must supply a block holding 8 bytes plus 4 for each
// sub-authority counted in its second byte.
Sid Sid::fromBinary(PSID binary) {
  if (binary == nullptr) throw std::invalid_argument("no security identifier");
  const BYTE* bytes = static_cast<const BYTE*>(binary);
  if (bytes[0] != kRevision) throw std::invalid_argument("unknown security identifier revision");
  std::uint64_t authority = 0;
  for (size_t i = 0; i < kAuthorityBytes; ++i) authority = (authority << 8) | bytes[2 + i];
  std::vector<DWORD> subAuthorities(bytes[1]);
  for (size_t i = 0; i < subAuthorities.size(); ++i) {
    // Copying bytes avoids any demand on the alignment of the caller's block.
    std::memcpy(&subAuthorities[i], bytes + 2 + kAuthorityBytes + i * sizeof(DWORD), sizeof(DWORD));
  }
  return Sid(authority, subAuthorities);
}

Sid Sid::unixUser(std::uint32_t uid) { return Sid(kUnixAuthority, {kUnixUserKind, uid}); }
Sid Sid::unixGroup(std::uint32_t gid) { return Sid(kUnixAuthority, {kUnixGroupKind, gid}); }
Sid Sid::everyone() { return Sid(kWorldAuthority, {0}); }
// The mask drops the file type bits: 0100644 becomes 0644, which is 420 in decimal, giving
// S-1-5-88-3-420.
Sid Sid::unixMode(std::uint32_t mode) { return Sid(kNtAuthority, {kNfsSubAuthority, kNfsModeKind, mode & kModeBits}); }

// The kind separates users from groups: S-1-22-1-1000 yields 1000 as a user and false as a group.
// The id is written only on success.
bool Sid::unixAccount(DWORD kind, std::uint32_t& id) const {
  if (m_authority != kUnixAuthority || m_subAuthorities.size() != 2 || m_subAuthorities[0] != kind) return false;
  id = m_subAuthorities[1];
  return true;
}

bool Sid::unixUserId(std::uint32_t& uid) const { return unixAccount(kUnixUserKind, uid); }
bool Sid::unixGroupId(std::uint32_t& gid) const { return unixAccount(kUnixGroupKind, gid); }
bool Sid::isEveryone() const { return *this == everyone(); }

std::vector<BYTE> Sid::binary() const {
  std::vector<BYTE> bytes(2 + kAuthorityBytes + m_subAuthorities.size() * sizeof(DWORD));
  bytes[0] = kRevision;
  bytes[1] = static_cast<BYTE>(m_subAuthorities.size());
  for (size_t i = 0; i < kAuthorityBytes; ++i) {
    // Shifts run from 40 down to 0, so authority 22 is stored as five zero bytes and then 0x16.
    bytes[2 + i] = static_cast<BYTE>(m_authority >> (8 * (kAuthorityBytes - 1 - i)));
  }
  for (size_t i = 0; i < m_subAuthorities.size(); ++i) {
    std::memcpy(bytes.data() + 2 + kAuthorityBytes + i * sizeof(DWORD), &m_subAuthorities[i], sizeof(DWORD));
  }
  return bytes;
}

std::wstring Sid::text() const {
  std::wstring result = L"S-1-" + std::to_wstring(m_authority);
  for (DWORD subAuthority : m_subAuthorities) result += L"-" + std::to_wstring(subAuthority);
  return result;
}

bool Sid::operator==(const Sid& other) const {
  return m_authority == other.m_authority && m_subAuthorities == other.m_subAuthorities;
}

}  // namespace win32
