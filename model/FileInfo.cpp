/*
 * Holds the state of one file and defines when two states are the same and when a rule covers a
 * file. A state starts either as a bare path and mode still to be collected, or complete, from
 * binary values or from texts that the helpers here parse. Equality looks at content and, where
 * both sides have a permission digest, at metadata too, while order goes by path alone. Markers
 * use the same type to carry events of a run that concern no particular file.
 */
#include "FileInfo.h"

#include "agent/Path.h"
#include "agent/RegExUtil.h"
#include "win32/Clock.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/date_time/posix_time/time_parsers.hpp>
#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <boost/program_options/detail/convert.hpp>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

#include <algorithm>
#include <map>
#include <string_view>

namespace FileIntegrity {
namespace {

constexpr size_t kMd5Size = 16;
// Also the size of the permission and last-sent digests.
constexpr size_t kSha1Size = 20;

// Full-size digest of zero bytes, filled from the hexadecimal digits of the text;
// other characters are skipped and digits beyond the digest's size dropped.
std::vector<char> digestFromText(const std::wstring& text, size_t size) {
  // For size 16, the text "0AFF" gives the bytes 0x0A and 0xFF followed by 14 zeros. An empty text
  // gives 16 zeros, not an empty digest, and the comparison of states treats those two
  // differently.
  std::vector<char> digest(size, 0);
  const std::string narrow = boost::to_utf8(text);
  // The true makes the source push the whole text through within its constructor, so digest is
  // complete on the next line. The source owns the decoder, which owns the sink; neither may be
  // deleted here.
  CryptoPP::StringSource source(
      narrow, true,
      new CryptoPP::HexDecoder(new CryptoPP::ArraySink(reinterpret_cast<CryptoPP::byte*>(digest.data()), size)));
  return digest;
}

// Boost reads the numbers of a time with a conversion whose own overflow check overflows
// (undefined behaviour) on a long number holding a character below '0'. Only the separators
// of its part may be such a character in a time that Boost accepts.
bool canHoldTimeNumbers(const std::string& part, std::string_view separators) {
  // Letters pass, since they lie above '0'. The cast matters where char is signed: a byte such as
  // 0xC3 would otherwise be negative. An empty part passes as well.
  return std::all_of(part.begin(), part.end(), [separators](char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= '0' && byte < 0x80) || separators.find(c) != std::string_view::npos;
  });
}

// The parser adds the time of day to the date unchecked, so "9999-12-31T25:00:00" would give
// a time past the calendar that no document can render: refused as a year out of range.
boost::posix_time::ptime timeFromText(const std::wstring& text) {
  using boost::gregorian::date;
  using boost::posix_time::ptime;
  const std::string narrow = boost::to_utf8(text);
  // "2024-05-06T07:08:09" splits into "2024-05-06" and "07:08:09". Without a 'T' the position is
  // npos, so the substr below takes the whole text as the date and the time check is skipped.
  const size_t separator = narrow.find('T');
  if (!canHoldTimeNumbers(narrow.substr(0, separator), ",-./ ") ||
      (separator != std::string::npos && !canHoldTimeNumbers(narrow.substr(separator + 1), "-:,."))) {
    throw boost::bad_lexical_cast();  // what Boost raises for a number it cannot read
  }
  const ptime time = boost::date_time::parse_delimited_time<ptime>(narrow, 'T');
  static const ptime first(date(1400, 1, 1));
  // The last microsecond of the year 9999, 23:59:59.999999 on 31 December.
  static const ptime last(date(9999, 12, 31), boost::posix_time::hours(24) - boost::posix_time::microsec(1));
  // The range is tested on the sum of date and time of day: "9999-12-30T25:00:00" becomes 01:00 on
  // the 31st and passes, while the same time a day later is refused. Special values have no place
  // in the range and skip the test.
  if (!time.is_special() && (time < first || time > last)) throw boost::gregorian::bad_year();
  return time;
}

// Compiled once per pattern and thread: a run matches every file against the same few rules.
bool matchesPattern(const std::wstring& text, const std::wstring& pattern) {
  // Bounds the cache of each thread. When a 257th pattern arrives, all are dropped and those still
  // in use are compiled again on demand. Being thread-local, the map needs no lock.
  constexpr size_t kMostPatterns = 256;
  thread_local std::map<std::wstring, boost::wregex> compiled;
  auto found = compiled.find(pattern);
  if (found == compiled.end()) {
    if (compiled.size() >= kMostPatterns) compiled.clear();
    found = compiled.emplace(pattern, Orvane::RegExUtil::createRegex(pattern, boost::regbase::icase)).first;
  }
  return Orvane::RegExUtil::regex_search(text, found->second);
}

}  // namespace

// Digests stay empty and the times unset until the file is collected. m_initialized false marks
// this, and CollectionScope::fillFromRow accepts a state only while it is so.
FileInfo::FileInfo(const std::wstring& fullPath, PathDefinition::FimCollectionMode mode)
    : m_fullPath(fullPath),
      m_filesize(0),
      m_status(STATUS_UNCHANGED),
      m_initialized(false),
      m_attributes(0),
      m_collectionMode(mode) {}

// Takes the digests as they come, without checking their sizes. An empty permission digest is
// allowed and limits later comparisons to path and content.
FileInfo::FileInfo(const std::wstring& fullPath, const std::vector<char>& md5, const std::vector<char>& sha1,
                   const std::wstring& owner, const std::wstring& group,
                   const boost::posix_time::ptime& createTime, const boost::posix_time::ptime& modifiedTime,
                   unsigned long long size, unsigned int attributes, PathDefinition::FimCollectionMode mode,
                   const std::vector<char>& permissionHash, const std::vector<char>& lastSentHash)
    : m_fullPath(fullPath),
      m_md5Hash(md5),
      m_sha1Hash(sha1),
      m_permissionHash(permissionHash),
      m_lastSentHash(lastSentHash),
      m_group(group),
      m_owner(owner),
      m_createTime(createTime),
      m_modifiedTime(modifiedTime),
      m_filesize(size),
      m_status(STATUS_UNCHANGED),
      m_initialized(true),
      m_attributes(attributes),
      m_collectionMode(mode) {}

// Throws when a time text cannot be read or lies outside the accepted years, so no half-built
// state results. The digests always get their full size, so a state made here has a permission
// digest even when its text is empty.
FileInfo::FileInfo(const std::wstring& fullPath, const std::wstring& md5Text, const std::wstring& sha1Text,
                   const std::wstring& owner, const std::wstring& group, const std::wstring& createTimeText,
                   const std::wstring& modifiedTimeText, unsigned long long size, const std::wstring& statusText,
                   unsigned int attributes, PathDefinition::FimCollectionMode mode,
                   const std::wstring& permissionHashText, const std::wstring& lastSentHashText)
    : m_fullPath(fullPath),
      m_md5Hash(digestFromText(md5Text, kMd5Size)),
      m_sha1Hash(digestFromText(sha1Text, kSha1Size)),
      m_permissionHash(digestFromText(permissionHashText, kSha1Size)),
      m_lastSentHash(digestFromText(lastSentHashText, kSha1Size)),
      m_group(group),
      m_owner(owner),
      m_createTime(timeFromText(createTimeText)),
      m_modifiedTime(timeFromText(modifiedTimeText)),
      m_filesize(size),
      m_status(toFileInfoEnum(statusText)),
      m_initialized(true),
      m_attributes(attributes),
      m_collectionMode(mode) {}

FileInfo::FileInfo(const FileInfo& other) = default;

std::wstring FileInfo::getFullPathToFile() const { return m_fullPath; }
// The digests, permissions and times are returned by reference, valid while this object lives;
// copy them if they must outlast it or a later change to it.
const std::vector<char>& FileInfo::getMD5Hash() const { return m_md5Hash; }
const std::vector<char>& FileInfo::getSHA1Hash() const { return m_sha1Hash; }
const std::vector<char>& FileInfo::getPermissionHash() const { return m_permissionHash; }
const std::vector<char>& FileInfo::getLastSentHash() const { return m_lastSentHash; }
std::wstring FileInfo::getMD5HashStr() const { return hashToString(m_md5Hash, kMd5Size); }
std::wstring FileInfo::getSHA1HashStr() const { return hashToString(m_sha1Hash, kSha1Size); }
std::wstring FileInfo::getPermissionHashStr() const { return hashToString(m_permissionHash, kSha1Size); }
std::wstring FileInfo::getLastSentHashStr() const { return hashToString(m_lastSentHash, kSha1Size); }
const std::vector<FileInfo::FIM_PERMISSION_INFO>& FileInfo::getPermissions() const { return m_permissions; }
std::wstring FileInfo::getOwner() const { return m_owner; }
std::wstring FileInfo::getGroup() const { return m_group; }
const boost::posix_time::ptime& FileInfo::getCreateTime() const { return m_createTime; }
const boost::posix_time::ptime& FileInfo::getModifiedTime() const { return m_modifiedTime; }
unsigned long long FileInfo::getFilesize() const { return m_filesize; }
FileInfo::FileInfoEnum FileInfo::getStatus() const { return m_status; }
void FileInfo::setStatus(FileInfoEnum status) { m_status = status; }
unsigned int FileInfo::getAttributes() const { return m_attributes; }
PathDefinition::FimCollectionMode FileInfo::getCollectionMode() const { return m_collectionMode; }
void FileInfo::setCollectionMode(PathDefinition::FimCollectionMode mode) { m_collectionMode = mode; }
bool FileInfo::initialized() const { return m_initialized; }
bool FileInfo::found() const { return m_found; }
int FileInfo::getModeWeight() const { return PathDefinition::getModeWeight(m_collectionMode); }

// The result ends in a backslash, like the directory patterns that PathDefinition keeps, so that
// the two can be matched. The test avoids doubling one that is already there.
std::wstring FileInfo::getPath() const {
  std::wstring directory = AgentCommon::path(m_fullPath).branch_path().native_directory_string();
  if (!boost::algorithm::ends_with(directory, L"\\")) directory += L'\\';
  return directory;
}

std::wstring FileInfo::getFilename() const { return AgentCommon::path(m_fullPath).leaf(); }

// Writes at most length bytes as upper-case digits, two per byte, so a 20-byte digest gives 40
// characters. A shorter digest gives a shorter text without padding, and an empty one an empty
// text.
std::wstring FileInfo::hashToString(const std::vector<char>& digest, size_t length) const {
  if (digest.empty()) return std::wstring();
  static const wchar_t digits[] = L"0123456789ABCDEF";
  const size_t count = std::min(length, digest.size());
  std::wstring text;
  text.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    // As a signed char, a byte like 0xA7 would be negative and index outside digits; unsigned, it
    // gives 10 and 7, hence "A7".
    const unsigned char byte = static_cast<unsigned char>(digest[i]);
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

// The match is exact, including case, and "NEW" is a second spelling of "ADDED". Any other text
// counts as unchanged, and the two marker statuses have no text here.
FileInfo::FileInfoEnum FileInfo::toFileInfoEnum(const std::wstring& text) {
  if (text == L"ADDED" || text == L"NEW") return STATUS_ADDED;
  if (text == L"MODIFIED") return STATUS_MODIFIED;
  if (text == L"DELETED") return STATUS_DELETED;
  return STATUS_UNCHANGED;
}

// The digests are zero-filled to full size so that they render as 32 or 40 zeros instead of an
// empty text. The marker stays uninitialized, with size 0. All markers share one path, so a set
// ordered by operator< can hold just one of them.
FileInfo FileInfo::createMarker(FileInfoEnum status) {
  FileInfo marker(L"N/A", PathDefinition::COLLECTION_METADATA_ONLY);
  marker.m_modifiedTime = win32::currentUniversalTime();
  marker.m_createTime = win32::currentUniversalTime();
  marker.m_md5Hash.assign(kMd5Size, 0);
  marker.m_sha1Hash.assign(kSha1Size, 0);
  marker.m_permissionHash.assign(kSha1Size, 0);
  marker.m_status = status;
  return marker;
}

FileInfo FileInfo::createBaselineReset() { return createMarker(STATUS_BASELINE_RESET); }

FileInfo FileInfo::createScanCompleted() { return createMarker(STATUS_SCAN_COMPLETED); }

// Owner, group, size, mode and status take no part, so states that differ in nothing else are
// equal. The relation is not transitive: a state without a permission digest can equal two others
// that differ from each other in metadata.
bool FileInfo::operator==(const FileInfo& other) const {
  if (m_fullPath != other.m_fullPath || m_md5Hash != other.m_md5Hash || m_sha1Hash != other.m_sha1Hash) {
    return false;
  }
  // A state whose permissions were never read compares by content alone.
  if (m_permissionHash.empty() || other.m_permissionHash.empty()) return true;
  // With both digests present, metadata counts too: a file with the same content but a new
  // modification time is a different state.
  return m_permissionHash == other.m_permissionHash && m_attributes == other.m_attributes &&
         m_modifiedTime == other.m_modifiedTime && m_createTime == other.m_createTime;
}

bool FileInfo::operator!=(const FileInfo& other) const { return !(*this == other); }

// Sets of states therefore hold one per path: inserting a second state of a path keeps the first,
// even where operator== calls them different. The comparison is by character code, so letter case
// matters.
bool FileInfo::operator<(const FileInfo& other) const { return m_fullPath.compare(other.m_fullPath) < 0; }

// A rule covers a file when both its directory pattern and its name pattern match; the name is not
// tried when the directory fails.
bool FileInfo::operator==(const PathDefinition& rule) const {
  std::wstring directoryPattern = rule.getPathGlob();
  // Cuts every trailing '$', so the directory pattern is no longer tied to the end of the
  // directory text.
  boost::algorithm::trim_right_if(directoryPattern, boost::algorithm::is_any_of(L"$"));
  return matchesPattern(getPath(), directoryPattern) && matchesPattern(getFilename(), rule.getFilenameGlob());
}

}  // namespace FileIntegrity
