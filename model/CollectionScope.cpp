/*
 * Lets a run use a file's stored row in place of reading the file again when nothing about the
 * file has changed. A ticket records the host identity just before a collection, and keep stores a
 * keyed digest of that identity and the collected state under a hash of the path. Later, standsFor
 * takes a new ticket, computes the same digest from the row and compares the two. Scopes nest
 * through a per-thread pointer, so they must end in reverse order on the thread that made them.
 * Each kept entry points into the scope's set of permission lists and is valid no longer than that
 * set's contents.
 */
#include "model/CollectionScope.h"

#include "base/HostEnvironment.h"
#include "win32/DriveTable.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cryptopp/siphash.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <tuple>

namespace FileIntegrity {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
// A change this close before a collection may share its change time with a later one.
constexpr std::int64_t kGranularitySeconds = 2;

thread_local CollectionScope* t_current = nullptr;

// One signed 64-bit count makes times comparable with a plain less-than; it reaches to the year
// 2262.
std::int64_t nanoseconds(const struct statx_timestamp& time) {
  return time.tv_sec * kNanosecondsPerSecond + time.tv_nsec;
}

// With AT_SYMLINK_NOFOLLOW the status is that of the name itself, with flags of 0 that of a link's
// target. On failure identity and isLink keep their old values.
bool readIdentity(const std::string& hostPath, int flags, CollectionScope::Identity& identity, bool& isLink) {
  struct statx status;
  if (::statx(AT_FDCWD, hostPath.c_str(), flags, STATX_BASIC_STATS, &status) != 0) return false;
  // The major number fills the upper 32 bits and the minor the lower, so device 8:1 becomes
  // 0x800000001. The cast must come before the shift, because the major number is itself just 32
  // bits wide.
  identity.m_device = (static_cast<std::uint64_t>(status.stx_dev_major) << 32) | status.stx_dev_minor;
  identity.m_inode = status.stx_ino;
  identity.m_size = status.stx_size;
  identity.m_modifiedNanoseconds = nanoseconds(status.stx_mtime);
  identity.m_changedNanoseconds = nanoseconds(status.stx_ctime);
  isLink = S_ISLNK(status.stx_mode);
  return true;
}

// The host clock in whole seconds: a reading taken before the status can only be early.
std::int64_t nowInNanoseconds() {
  static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
  return (base::environment().universalTime() - epoch).total_seconds() * kNanosecondsPerSecond;
}

// The file's status now; false when it has none.
bool identify(const std::wstring& fullPath, CollectionScope::Ticket& ticket) {
  // Starting from an empty ticket leaves m_keepable false on every early return, which is why
  // ticketFor can ignore the result: keep drops such a ticket.
  ticket = CollectionScope::Ticket();
  std::string hostPath;
  if (!win32::toHostPath(fullPath, hostPath)) return false;
  const std::int64_t began = nowInNanoseconds();
  bool isLink = false;
  if (!readIdentity(hostPath, AT_SYMLINK_NOFOLLOW, ticket.m_name, isLink)) return false;
  // A file that is no link has the same identity twice; a link whose target has no status fails on
  // the next line.
  ticket.m_target = ticket.m_name;
  if (isLink && !readIdentity(hostPath, 0, ticket.m_target, isLink)) return false;
  const std::int64_t latestChange = std::max(ticket.m_name.m_changedNanoseconds, ticket.m_target.m_changedNanoseconds);
  // With a collection begun at second 100, a last change at 97.5 is keepable, while one at exactly
  // 98 is not.
  ticket.m_keepable = latestChange < began - kGranularitySeconds * kNanosecondsPerSecond;
  return true;
}

// The digest's input: fixed-size fields, then each text with its length.
template <class Value>
void appendValue(std::string& bytes, const Value& value) {
  // Copies the value's memory in host byte order, which is enough for digests that stay within the
  // process. Pass scalars, not structs, whose padding bytes would make equal values differ.
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length in front keeps neighbouring texts apart: "ab" then "c" gives other bytes than "a"
// then "bc".
void appendText(std::string& bytes, const std::wstring& text) {
  appendValue(bytes, static_cast<std::uint64_t>(text.size()));
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

void appendDigest(std::string& bytes, const std::vector<char>& digest) {
  appendValue(bytes, static_cast<std::uint64_t>(digest.size()));
  bytes.append(digest.data(), digest.size());
}

void appendTime(std::string& bytes, const boost::posix_time::ptime& time) {
  appendValue(bytes, static_cast<std::int64_t>(time.date().day_number()));
  appendValue(bytes, static_cast<std::int64_t>(time.time_of_day().ticks()));
}

void appendIdentity(std::string& bytes, const CollectionScope::Identity& identity) {
  appendValue(bytes, identity.m_device);
  appendValue(bytes, identity.m_inode);
  appendValue(bytes, identity.m_size);
  appendValue(bytes, identity.m_modifiedNanoseconds);
  appendValue(bytes, identity.m_changedNanoseconds);
}

}  // namespace

// m_outer takes the enclosing scope before the body replaces t_current; the destructor puts it
// back in force.
CollectionScope::CollectionScope() : m_outer(t_current) {
  t_current = this;
  // A failed or short read leaves m_keyed false; keep then stores nothing and take finds nothing,
  // so files are simply collected again.
  m_keyed = ::getrandom(m_key.data(), m_key.size(), 0) == static_cast<ssize_t>(m_key.size());
}

CollectionScope::~CollectionScope() { t_current = m_outer; }

CollectionScope* CollectionScope::current() { return t_current; }

CollectionScope::Ticket CollectionScope::ticketFor(const std::wstring& fullPath) {
  Ticket ticket;
  identify(fullPath, ticket);
  return ticket;
}

// Lists with the same entries in another order count as different and are held separately.
bool CollectionScope::EntriesLess::operator()(const PermissionEntries& left, const PermissionEntries& right) const {
  return std::lexicographical_compare(
      left.begin(), left.end(), right.begin(), right.end(),
      [](const FileInfo::FIM_PERMISSION_INFO& a, const FileInfo::FIM_PERMISSION_INFO& b) {
        return std::tie(a.m_trusteeName, a.m_rights, a.m_isGroup) < std::tie(b.m_trusteeName, b.m_rights, b.m_isGroup);
      });
}

// SipHash-2-4 with its 64-bit output, which exactly fills digest; the 16 bytes of m_key are the
// key size it needs.
std::uint64_t CollectionScope::keyedDigest(const std::string& bytes) const {
  std::uint64_t digest = 0;
  CryptoPP::SipHash<2, 4, false>(m_key.data(), static_cast<unsigned int>(m_key.size()))
      .CalculateDigest(reinterpret_cast<CryptoPP::byte*>(&digest), reinterpret_cast<const CryptoPP::byte*>(bytes.data()),
                       bytes.size());
  return digest;
}

// The path is hashed as spelled, so another letter case is another key. Should two paths share a
// key, the later replaces the earlier, and the path inside the state digest keeps one from
// standing for the other.
std::uint64_t CollectionScope::pathKey(const std::wstring& fullPath) const {
  std::string bytes;
  appendText(bytes, fullPath);
  return keyedDigest(bytes);
}

// The mode is passed separately because standsFor asks about the mode wanted now, not the one in
// the row. Status and last-sent digest are left out, so a change in them does not spoil a match.
std::uint64_t CollectionScope::stateDigest(const Ticket& ticket, PathDefinition::FimCollectionMode mode,
                                           const FileInfo& state) const {
  std::string bytes;
  bytes.reserve(256);
  appendIdentity(bytes, ticket.m_name);
  appendIdentity(bytes, ticket.m_target);
  appendValue(bytes, static_cast<std::int32_t>(mode));
  appendDigest(bytes, state.getMD5Hash());
  appendDigest(bytes, state.getSHA1Hash());
  appendDigest(bytes, state.getPermissionHash());
  appendTime(bytes, state.getCreateTime());
  appendTime(bytes, state.getModifiedTime());
  appendValue(bytes, state.getFilesize());
  appendValue(bytes, state.getAttributes());
  appendText(bytes, state.getOwner());
  appendText(bytes, state.getGroup());
  appendText(bytes, state.getFullPathToFile());
  return keyedDigest(bytes);
}

void CollectionScope::keep(const Ticket& ticket, const FileInfo& state) {
  if (!ticket.m_keepable || !m_keyed) return;
  // An equal list already in the set is reused. Set elements do not move on later inserts, so the
  // stored pointer stays good until the set is cleared.
  const KeptCollection kept{stateDigest(ticket, state.getCollectionMode(), state),
                            &*m_permissionLists.insert(state.getPermissions()).first};
  m_kept[pathKey(state.getFullPathToFile())] = kept;
}

bool CollectionScope::take(const std::wstring& fullPath, KeptCollection& kept) {
  if (m_kept.empty()) return false;
  const auto found = m_kept.find(pathKey(fullPath));
  if (found == m_kept.end()) return false;
  kept = found->second;
  m_kept.erase(found);
  // A scan takes all of them before it reads the rows.
  if (m_kept.empty()) std::unordered_map<std::uint64_t, KeptCollection>().swap(m_kept);
  return true;
}

void CollectionScope::keepAgain(const std::wstring& fullPath, const KeptCollection& kept) {
  m_kept[pathKey(fullPath)] = kept;
}

// m_keepable is not tested here, since keep already did so for the older ticket. A file changed
// since then has another identity, and so another digest.
bool CollectionScope::standsFor(const KeptCollection& kept, const FileInfo& row,
                                PathDefinition::FimCollectionMode mode) const {
  Ticket ticket;
  return identify(row.getFullPathToFile(), ticket) && stateDigest(ticket, mode, row) == kept.m_digest;
}

// The first test comes before take, so a state that does not qualify leaves the kept entry in
// place.
bool CollectionScope::fillFromRow(FileInfo& fresh, const FileInfo& row) {
  if (fresh.initialized() || fresh.getFullPathToFile() != row.getFullPathToFile()) return false;
  KeptCollection kept;
  if (!take(row.getFullPathToFile(), kept) || !standsFor(kept, row, fresh.getCollectionMode())) return false;
  fresh.takeStored(row, *kept.m_permissions);
  return true;
}

// Entries and lists go together because the entries point into the lists. A KeptCollection still
// held from take must not be used after this.
void CollectionScope::forgetCollections() {
  std::unordered_map<std::uint64_t, KeptCollection>().swap(m_kept);
  m_permissionLists.clear();
}

}  // namespace FileIntegrity
