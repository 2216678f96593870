#pragma once
// What the collections of one run share. While a scope lives on a thread, every clean
// collection there (one that wrote no line) leaves in it, under the file's path, a keyed digest
// of the file's host identity then (device and inode, size, modification and change times, of
// the name and of a link's target) and of every field a record of the state shows, and its
// permission entries, which no baseline row holds. Against the file's row, that is enough to
// know, without reading the file, that a collection now would give the row's state and these
// entries: the file's identity is as it was, its change time lay more than 2 seconds before
// that collection began (so that a later change cannot share the change time within the file
// system's granularity), and the row holds what that collection found.
//
// The digest is keyed with random bytes of the scope's own, so that nobody can make a changed
// file's digest match; without random bytes nothing is kept. Account names are looked up once
// per account while it lives (OVAL::AccountNameCache). A run holds one; the innermost one of a
// thread is in force.
#include "FileInfo.h"
#include "PathDefinition.h"
#include "agent/WindowsTrustee.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace FileIntegrity {

using PermissionEntries = std::vector<FileInfo::FIM_PERMISSION_INFO>;

// What stays of a clean collection: the permission entries point into the scope's own set.
struct KeptCollection {
  std::uint64_t m_digest = 0;
  const PermissionEntries* m_permissions = nullptr;
};

class CollectionScope {
 public:
  CollectionScope();
  ~CollectionScope();
  CollectionScope(const CollectionScope&) = delete;
  CollectionScope& operator=(const CollectionScope&) = delete;

  // The one in force on this thread, or null.
  static CollectionScope* current();

  // The host file's status: of the name itself and, for a link, of its target.
  struct Identity {
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::uint64_t m_size = 0;
    std::int64_t m_modifiedNanoseconds = 0;
    std::int64_t m_changedNanoseconds = 0;
  };
  // Taken just before a collection of the file, to keep it under.
  struct Ticket {
    Identity m_name;
    Identity m_target;
    bool m_keepable = false;
  };
  static Ticket ticketFor(const std::wstring& fullPath);

  // What a clean collection found, kept under its ticket.
  void keep(const Ticket& ticket, const FileInfo& state);
  // The collection kept of the file, which leaves the scope; false when there is none.
  bool take(const std::wstring& fullPath, KeptCollection& kept);
  // Puts back what take gave, for a later collection of the run.
  void keepAgain(const std::wstring& fullPath, const KeptCollection& kept);
  // Whether a collection of the row's file in the mode now would give what the row holds.
  // False when in doubt.
  bool standsFor(const KeptCollection& kept, const FileInfo& row, PathDefinition::FimCollectionMode mode) const;
  // Gives a state not yet collected, of the row's file, what a collection now would give when
  // a collection kept of the file stands for the row: the row's fields and the kept permission
  // entries. What was kept of the file leaves the scope either way; false, leaving the state as
  // it was, when nothing stood for the row.
  bool fillFromRow(FileInfo& fresh, const FileInfo& row);
  // Drops everything kept, once no collection of the run can use it any more; the account
  // names stay looked up.
  void forgetCollections();

 private:
  struct EntriesLess {
    bool operator()(const PermissionEntries& left, const PermissionEntries& right) const;
  };

  std::uint64_t keyedDigest(const std::string& bytes) const;
  std::uint64_t pathKey(const std::wstring& fullPath) const;
  std::uint64_t stateDigest(const Ticket& ticket, PathDefinition::FimCollectionMode mode, const FileInfo& state) const;

  OVAL::AccountNameCache m_accountNames;
  CollectionScope* m_outer;
  bool m_keyed = false;
  std::array<unsigned char, 16> m_key{};
  // Files of one directory mostly share their entries: each list is held once.
  std::set<PermissionEntries, EntriesLess> m_permissionLists;
  std::unordered_map<std::uint64_t, KeptCollection> m_kept;  // by the keyed digest of the full path
};

}  // namespace FileIntegrity
