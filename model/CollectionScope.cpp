#include "model/CollectionScope.h"

#include "base/HostEnvironment.h"
#include "win32/DriveTable.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace FileIntegrity {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
// A change this close before a collection may share its change time with a later one.
constexpr std::int64_t kGranularitySeconds = 2;

thread_local CollectionScope* t_current = nullptr;

std::int64_t nanoseconds(const struct statx_timestamp& time) {
  return time.tv_sec * kNanosecondsPerSecond + time.tv_nsec;
}

bool readIdentity(const std::string& hostPath, int flags, CollectionScope::Identity& identity, bool& isLink) {
  struct statx status;
  if (::statx(AT_FDCWD, hostPath.c_str(), flags, STATX_BASIC_STATS, &status) != 0) return false;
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

}  // namespace

bool CollectionScope::Identity::operator==(const Identity& other) const {
  return m_device == other.m_device && m_inode == other.m_inode && m_size == other.m_size &&
         m_modifiedNanoseconds == other.m_modifiedNanoseconds && m_changedNanoseconds == other.m_changedNanoseconds;
}

CollectionScope::CollectionScope() : m_outer(t_current) { t_current = this; }

CollectionScope::~CollectionScope() { t_current = m_outer; }

CollectionScope* CollectionScope::current() { return t_current; }

const KeptCollection* CollectionScope::find(const std::wstring& fullPath, bool readsContent, Ticket& ticket) {
  ticket = Ticket();
  if (!win32::toHostPath(fullPath, ticket.m_hostPath)) return nullptr;
  const std::int64_t began = nowInNanoseconds();
  bool isLink = false;
  if (!readIdentity(ticket.m_hostPath, AT_SYMLINK_NOFOLLOW, ticket.m_name, isLink)) return nullptr;
  ticket.m_target = ticket.m_name;
  if (isLink && !readIdentity(ticket.m_hostPath, 0, ticket.m_target, isLink)) return nullptr;
  const std::int64_t latestChange = std::max(ticket.m_name.m_changedNanoseconds, ticket.m_target.m_changedNanoseconds);
  ticket.m_keepable = latestChange < began - kGranularitySeconds * kNanosecondsPerSecond;

  const auto found = m_entries.find(ticket.m_hostPath);
  if (found == m_entries.end()) return nullptr;
  const Entry& entry = found->second;
  if (!(entry.m_name == ticket.m_name) || !(entry.m_target == ticket.m_target)) {
    m_entries.erase(found);  // the file changed: what was kept of it can never stand for it again
    return nullptr;
  }
  return readsContent && !entry.m_kept.m_contentRead ? nullptr : &entry.m_kept;
}

void CollectionScope::keep(Ticket& ticket, KeptCollection&& kept) {
  if (!ticket.m_keepable) return;
  Entry& entry = m_entries[std::move(ticket.m_hostPath)];
  entry.m_name = ticket.m_name;
  entry.m_target = ticket.m_target;
  entry.m_kept = std::move(kept);
}

const std::wstring* CollectionScope::intern(const std::wstring& name) { return &*m_names.insert(name).first; }

void CollectionScope::forgetCollections() {
  std::unordered_map<std::string, Entry>().swap(m_entries);
  m_names.clear();
}

}  // namespace FileIntegrity
