#pragma once
// What the collections of one run share. While a scope lives on a thread, FileInfo::initialize
// there takes a file's state from an earlier collection in the same scope instead of reading
// the file again, when the file cannot have changed since: its host identity (device and
// inode), size, modification and change times are as they were, and its change time lay
// more than 2 seconds before that collection began, so that a later change cannot share the
// change time within the file system's granularity. Account names are looked up once per
// account while it lives (OVAL::AccountNameCache). A run holds one; the innermost one of a
// thread is in force.
#include "agent/WindowsTrustee.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace FileIntegrity {

// A file's collected state, held compactly: the names point into the scope's own set.
struct KeptCollection {
  struct Permission {
    const std::wstring* m_trusteeName;
    unsigned int m_rights;
    bool m_isGroup;
  };

  bool m_contentRead = false;
  std::array<char, 16> m_md5Hash{};
  std::array<char, 20> m_sha1Hash{};
  std::array<char, 20> m_permissionHash{};
  std::vector<Permission> m_permissions;
  const std::wstring* m_owner = nullptr;
  const std::wstring* m_group = nullptr;
  boost::posix_time::ptime m_createTime;
  boost::posix_time::ptime m_modifiedTime;
  unsigned long long m_filesize = 0;
  unsigned int m_attributes = 0;
};

class CollectionScope {
 public:
  CollectionScope();
  ~CollectionScope();
  CollectionScope(const CollectionScope&) = delete;
  CollectionScope& operator=(const CollectionScope&) = delete;

  // The one in force on this thread, or null.
  static CollectionScope* current();

  // The host file's status where reuse looks: of the name itself and, for a link, of its target.
  struct Identity {
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::uint64_t m_size = 0;
    std::int64_t m_modifiedNanoseconds = 0;
    std::int64_t m_changedNanoseconds = 0;
    bool operator==(const Identity& other) const;
  };
  // What a collection about to begin may be kept under.
  struct Ticket {
    std::string m_hostPath;
    Identity m_name;
    Identity m_target;
    bool m_keepable = false;
  };

  // Taken just before a collection of the file: the state kept of an earlier one that may
  // stand for it (one that read the content, when this one reads it), or null, with the
  // ticket under which the new collection may be kept.
  const KeptCollection* find(const std::wstring& fullPath, bool readsContent, Ticket& ticket);
  void keep(Ticket& ticket, KeptCollection&& kept);
  // The scope's own copy of a name, for a kept state to point to.
  const std::wstring* intern(const std::wstring& name);
  // Drops every kept state, once no collection of the run can use one any more; the
  // account names stay looked up.
  void forgetCollections();

 private:
  struct Entry {
    Identity m_name;
    Identity m_target;
    KeptCollection m_kept;
  };

  OVAL::AccountNameCache m_accountNames;
  CollectionScope* m_outer;
  std::set<std::wstring> m_names;
  std::unordered_map<std::string, Entry> m_entries;  // by host path
};

}  // namespace FileIntegrity
