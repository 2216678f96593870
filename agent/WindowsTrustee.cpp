#include "agent/WindowsTrustee.h"

#include "base/HostEnvironment.h"
#include "base/HostText.h"
#include "win32/DriveTable.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace OVAL {

// The access list of a file, as permission bits (read 4, write 2, execute 1).
struct FileAccess {
  std::wstring m_path;
  uid_t m_owner = 0;
  gid_t m_group = 0;
  mode_t m_mode = 0;
  unsigned m_ownerBits = 0;
  unsigned m_groupBits = 0;
  unsigned m_otherBits = 0;
  unsigned m_mask = 07;
  std::vector<std::pair<uid_t, unsigned>> m_users;
  std::vector<std::pair<gid_t, unsigned>> m_groups;
};

namespace {

constexpr DWORD kReadRights = 0x120089;
constexpr DWORD kWriteRights = 0x120116;
constexpr DWORD kExecuteRights = 0x1200A0;

[[noreturn]] void throwUnreadable(const std::wstring& path, int error) {
  throw std::runtime_error("cannot read the access list of " + base::toHostBytes(path) + ": " +
                           std::strerror(error));
}

[[noreturn]] void throwMalformedEntry() { throw std::runtime_error("malformed access list entry"); }

unsigned permissionBits(acl_entry_t entry) {
  acl_permset_t permissions;
  if (acl_get_permset(entry, &permissions) != 0) throwMalformedEntry();
  return (acl_get_perm(permissions, ACL_READ) == 1 ? 4u : 0u) | (acl_get_perm(permissions, ACL_WRITE) == 1 ? 2u : 0u) |
         (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 1u : 0u);
}

template <typename Id>
Id qualifier(acl_entry_t entry) {
  void* value = acl_get_qualifier(entry);
  if (value == nullptr) throwMalformedEntry();
  const Id id = *static_cast<Id*>(value);
  acl_free(value);
  return id;
}

void addEntry(acl_entry_t entry, FileAccess& access) {
  acl_tag_t tag;
  if (acl_get_tag_type(entry, &tag) != 0) throwMalformedEntry();
  const unsigned bits = permissionBits(entry);
  switch (tag) {
    case ACL_USER_OBJ: access.m_ownerBits = bits; break;
    case ACL_GROUP_OBJ: access.m_groupBits = bits; break;
    case ACL_OTHER: access.m_otherBits = bits; break;
    case ACL_MASK: access.m_mask = bits; break;
    case ACL_USER: access.m_users.emplace_back(qualifier<uid_t>(entry), bits); break;
    case ACL_GROUP: access.m_groups.emplace_back(qualifier<gid_t>(entry), bits); break;
    default: break;
  }
}

FileAccess readFileAccess(const std::wstring& path) {
  std::string hostPath;
  if (!win32::toHostPath(path, hostPath)) throwUnreadable(path, ENOENT);
  struct stat status;
  if (::stat(hostPath.c_str(), &status) != 0) throwUnreadable(path, errno);

  std::unique_ptr<std::remove_pointer_t<acl_t>, int (*)(void*)> acl(acl_get_file(hostPath.c_str(), ACL_TYPE_ACCESS),
                                                                    acl_free);
  // A file system without access lists answers with the mode bits alone.
  if (!acl && errno == ENOTSUP) acl.reset(acl_from_mode(status.st_mode));
  if (!acl) throwUnreadable(path, errno);

  FileAccess access;
  access.m_path = path;
  access.m_owner = status.st_uid;
  access.m_group = status.st_gid;
  access.m_mode = status.st_mode;
  acl_entry_t entry;
  for (int found = acl_get_entry(acl.get(), ACL_FIRST_ENTRY, &entry); found == 1;
       found = acl_get_entry(acl.get(), ACL_NEXT_ENTRY, &entry)) {
    addEntry(entry, access);
  }
  return access;
}

unsigned userBits(const FileAccess& access, uid_t uid) {
  // The owner's entry wins over a named entry for the same account, as in the access check.
  if (uid == access.m_owner) return access.m_ownerBits;
  for (const auto& user : access.m_users) {
    if (user.first == uid) return user.second & access.m_mask;
  }
  return 0;
}

unsigned groupBits(const FileAccess& access, gid_t gid) {
  unsigned bits = gid == access.m_group ? access.m_groupBits : 0;
  for (const auto& group : access.m_groups) {
    if (group.first == gid) bits |= group.second;
  }
  return bits & access.m_mask;
}

DWORD rightsOf(unsigned bits) {
  return ((bits & 4) ? kReadRights : 0) | ((bits & 2) ? kWriteRights : 0) | ((bits & 1) ? kExecuteRights : 0);
}

thread_local AccountNameCache* t_accountNames = nullptr;

bool lookUpUser(uid_t uid, std::wstring& name) {
  std::string hostName;
  if (!base::environment().userName(uid, hostName)) return false;
  name = base::fromHostBytes(hostName);
  return true;
}

bool lookUpGroup(gid_t gid, std::wstring& name) {
  std::string hostName;
  if (!base::environment().groupName(gid, hostName)) return false;
  name = base::fromHostBytes(hostName);
  return true;
}

template <typename Id>
bool cachedName(std::map<Id, std::optional<std::wstring>>& names, Id id, bool (*lookUp)(Id, std::wstring&),
                std::wstring& name) {
  auto found = names.find(id);
  if (found == names.end()) {
    std::wstring looked;
    found = names.emplace(id, lookUp(id, looked) ? std::optional<std::wstring>(looked) : std::nullopt).first;
  }
  if (found->second) name = *found->second;
  return found->second.has_value();
}

}  // namespace

AccountNameCache::AccountNameCache() : m_outer(t_accountNames) { t_accountNames = this; }

AccountNameCache::~AccountNameCache() { t_accountNames = m_outer; }

AccountNameCache* AccountNameCache::current() { return t_accountNames; }

bool AccountNameCache::userName(uid_t uid, std::wstring& name) { return cachedName(m_users, uid, lookUpUser, name); }

bool AccountNameCache::groupName(gid_t gid, std::wstring& name) {
  return cachedName(m_groups, gid, lookUpGroup, name);
}

WindowsTrustee::WindowsTrustee(PSID sid) : m_sid(win32::Sid::fromBinary(sid)) {}

WindowsTrustee::WindowsTrustee(const win32::Sid& sid, const std::shared_ptr<const FileAccess>& listedFrom)
    : m_sid(sid), m_listedFrom(listedFrom) {}

void WindowsTrustee::trusteesFromFile(const std::wstring& path, std::vector<WindowsTrustee>& trustees) {
  const auto access = std::make_shared<const FileAccess>(readFileAccess(path));
  std::vector<WindowsTrustee> result;
  result.push_back(WindowsTrustee(win32::Sid::unixUser(access->m_owner), access));
  result.push_back(WindowsTrustee(win32::Sid::unixGroup(access->m_group), access));
  for (const auto& user : access->m_users) {
    if (user.first != access->m_owner) result.push_back(WindowsTrustee(win32::Sid::unixUser(user.first), access));
  }
  for (const auto& group : access->m_groups) {
    if (group.first != access->m_group) result.push_back(WindowsTrustee(win32::Sid::unixGroup(group.first), access));
  }
  result.push_back(WindowsTrustee(win32::Sid::everyone(), access));
  // Only such a file has it, so that every other file keeps the trustees it always had.
  if ((access->m_mode & (S_ISUID | S_ISGID | S_ISVTX)) != 0) {
    result.push_back(WindowsTrustee(win32::Sid::unixMode(access->m_mode), access));
  }
  trustees.swap(result);
}

DWORD WindowsTrustee::effectiveRightsForFile(const std::wstring& path) const {
  const std::shared_ptr<const FileAccess> access = m_listedFrom && m_listedFrom->m_path == path
                                                       ? m_listedFrom
                                                       : std::make_shared<const FileAccess>(readFileAccess(path));
  std::uint32_t id;
  if (m_sid.unixUserId(id)) return rightsOf(userBits(*access, id));
  if (m_sid.unixGroupId(id)) return rightsOf(groupBits(*access, id));
  if (m_sid.isEveryone()) return rightsOf(access->m_otherBits);
  return 0;
}

bool WindowsTrustee::isGroup() const {
  std::uint32_t id;
  return m_sid.unixGroupId(id) || m_sid.isEveryone();
}

bool WindowsTrustee::formattedName(std::wstring& name) const {
  std::uint32_t id;
  AccountNameCache* const cache = AccountNameCache::current();
  if (m_sid.unixUserId(id)) {
    const auto uid = static_cast<uid_t>(id);
    return cache ? cache->userName(uid, name) : lookUpUser(uid, name);
  }
  if (m_sid.unixGroupId(id)) {
    const auto gid = static_cast<gid_t>(id);
    return cache ? cache->groupName(gid, name) : lookUpGroup(gid, name);
  }
  if (m_sid.isEveryone()) {
    name = L"Everyone";
    return true;
  }
  return false;
}

std::wstring WindowsTrustee::formattedNameOrSid() const {
  std::wstring name;
  return formattedName(name) ? name : sidString();
}

std::wstring WindowsTrustee::sidString() const { return m_sid.text(); }

}  // namespace OVAL
