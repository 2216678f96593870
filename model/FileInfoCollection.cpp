#include "model/FileInfoCollection.h"

#include "FileIntegrityMonitor.h"
#include "model/CollectionScope.h"

#include "agent/Base64Util.h"
#include "agent/CLog.h"
#include "agent/KstTextFileReader.h"
#include "agent/Path.h"
#include "agent/WindowsTrustee.h"
#include "agent/ZipUtil.h"
#include "base/ContentFile.h"
#include "base/HostText.h"
#include "win32/DriveTable.h"
#include "win32/EncryptedFile.h"
#include "win32/FileApi.h"
#include "win32/Security.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>

namespace FileIntegrity {
namespace {

using AgentCommon::CLog;

constexpr std::int32_t kSha1Tag = 0;
constexpr std::int32_t kMd5Tag = 1;

// Every line of a collection starts here. A collection that wrote one is not kept for
// reuse: a collection made afresh would write it again.
thread_local std::uint64_t t_linesStarted = 0;

CLog& fimLog() {
  ++t_linesStarted;
  return *CLog::Instance(AgentCommon::Logger::LOGCAT_FIM);
}

void logReadFailure(const CryptoPP::HashTransformation& hash, const std::wstring& path) {
  fimLog() << hash.AlgorithmName() << " Hash failed to read file: " << path << CLog::LOGTYPE_ERROR;
}

void logOpenFailure(const CryptoPP::HashTransformation& hash, const std::wstring& path) {
  fimLog() << hash.AlgorithmName() << " Hash failed to open file: " << path << CLog::LOGTYPE_ERROR;
}

bool digestRawStream(const std::wstring& path, CryptoPP::HashTransformation& hash) {
  fimLog() << L"File " << path << L"is encrypted" << CLog::LOGTYPE_DEBUG;
  PVOID rawContext = nullptr;
  const DWORD opened = OpenEncryptedFileRawW(path.c_str(), 0, &rawContext);
  if (opened != ERROR_SUCCESS) {
    fimLog() << L"Open failed with error " << opened << CLog::LOGTYPE_ERROR;
    return false;
  }
  EncryptedReadContext context{hash.AlgorithmName() == "MD5" ? kMd5Tag : kSha1Tag, &hash};
  const DWORD read = ReadEncryptedFileRaw(encryptedReadCallback, &context, rawContext);
  CloseEncryptedFileRaw(rawContext);
  // A stream cut short must not pass for the file's digest.
  if (read != ERROR_SUCCESS) {
    logReadFailure(hash, path);
    return false;
  }
  return true;
}

// The hashes that one read of a file feeds, in the order their failure lines are written.
using Hashes = std::initializer_list<CryptoPP::HashTransformation*>;

bool logOpenFailures(const Hashes& hashes, const std::wstring& path) {
  for (const CryptoPP::HashTransformation* hash : hashes) logOpenFailure(*hash, path);
  return false;
}

bool digestContent(const std::wstring& path, const Hashes& hashes) {
  // On Windows the stream opens the wide path itself; here the one content reader opens the
  // host path, and only a file that holds content.
  std::string hostPath;
  if (!win32::toHostPath(path, hostPath)) return logOpenFailures(hashes, path);
  base::ContentFile file(hostPath);
  if (!file.isOpen()) return logOpenFailures(hashes, path);
  const auto end = file.read([&hashes](const char* data, size_t size) {
    for (CryptoPP::HashTransformation* hash : hashes) hash->Update(reinterpret_cast<const CryptoPP::byte*>(data), size);
    return true;
  });
  // A read that failed before the end of the file: what was read is not the file's digest.
  if (end != base::ContentFile::ReadEnd::END_OF_FILE) {
    for (const CryptoPP::HashTransformation* hash : hashes) logReadFailure(*hash, path);
    return false;
  }
  return true;
}

bool isEncrypted(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_ENCRYPTED) != 0;
}

void finish(CryptoPP::HashTransformation& hash, std::vector<char>& digest) {
  hash.TruncatedFinal(reinterpret_cast<CryptoPP::byte*>(digest.data()), hash.DigestSize());
}

unsigned long long fileSize(const std::wstring& path) {
  struct _stat64 status;
  return _wstat64(path.c_str(), &status) < 0 ? 0 : static_cast<unsigned long long>(status.st_size);
}

// Boost offers from_ftime only where the platform defines FILETIME; this keeps whole
// microseconds as it does.
boost::posix_time::ptime fromFileTime(const FILETIME& time) {
  const std::uint64_t units = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  const std::uint64_t seconds = units / 10000000;
  const boost::gregorian::date day =
      boost::gregorian::date(1601, 1, 1) + boost::gregorian::days(static_cast<long>(seconds / 86400));
  const boost::posix_time::time_duration withinDay =
      boost::posix_time::seconds(static_cast<long>(seconds % 86400)) +
      boost::posix_time::microseconds(static_cast<long>(units % 10000000 / 10));
  return boost::posix_time::ptime(day, withinDay);
}

// The account name of a SID, or its text with a line saying so.
void nameOf(PSID sid, std::wstring& name, const wchar_t* failureText) {
  const OVAL::WindowsTrustee trustee(sid);
  if (!trustee.formattedName(name)) {
    name = trustee.formattedNameOrSid();
    fimLog() << failureText << name << CLog::LOGTYPE_ERROR;
  }
}

void collectOwnerAndGroup(const std::wstring& path, std::wstring& owner, std::wstring& group) {
  try {
    PSID ownerSid = nullptr;
    PSID groupSid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result =
        GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                              &ownerSid, &groupSid, nullptr, nullptr, &descriptor);
    if (result != ERROR_SUCCESS) {
      fimLog() << L"GetNamedSecurityInfo error = " << result << CLog::LOGTYPE_ERROR;
      return;
    }
    // Released also when naming raises.
    const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> release(descriptor, LocalFree);
    nameOf(ownerSid, owner, L"Failed to get name for sid (file owner) ");
    nameOf(groupSid, group, L"Failed to get name for sid (group) ");
  } catch (...) {
    // The names keep what was assigned so far.
  }
}

void collectTimes(const std::wstring& path, boost::posix_time::ptime& createTime,
                  boost::posix_time::ptime& modifiedTime) {
  try {
    createTime = boost::posix_time::not_a_date_time;
    modifiedTime = boost::posix_time::not_a_date_time;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      fimLog() << L"Call to GetFileAttributesEx failed with error code " << GetLastError() << CLog::LOGTYPE_ERROR;
      return;
    }
    createTime = fromFileTime(data.ftCreationTime);
    modifiedTime = fromFileTime(data.ftLastWriteTime);
  } catch (...) {
    // The times keep what was assigned so far.
  }
}

// Nothing to read at the path any more, as opposed to a file there that cannot be read.
bool isGone(const std::wstring& path) {
  struct _stat64 status;
  return _wstat64(path.c_str(), &status) < 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool readsContent(PathDefinition::FimCollectionMode mode) { return mode != PathDefinition::COLLECTION_METADATA_ONLY; }

// What a clean collection gives, and all that a kept state can hold.
bool hasKeptSizes(const FileInfo& info) {
  return info.getMD5Hash().size() == CryptoPP::Weak1::MD5::DIGESTSIZE &&
         info.getSHA1Hash().size() == CryptoPP::SHA1::DIGESTSIZE &&
         info.getPermissionHash().size() == CryptoPP::SHA1::DIGESTSIZE;
}

}  // namespace

template <class Hash>
void hashFile(const std::wstring& path, std::vector<char>& digest) {
  zeroHash(digest, Hash::DIGESTSIZE);
  Hash hash;
  const bool digested =
      isEncrypted(GetFileAttributesW(path.c_str())) ? digestRawStream(path, hash) : digestContent(path, {&hash});
  if (digested) finish(hash, digest);
}

template void hashFile<CryptoPP::SHA1>(const std::wstring& path, std::vector<char>& digest);
template void hashFile<CryptoPP::Weak1::MD5>(const std::wstring& path, std::vector<char>& digest);

void hashContent(const std::wstring& path, DWORD attributes, std::vector<char>& sha1Digest,
                 std::vector<char>& md5Digest) {
  zeroHash(sha1Digest, CryptoPP::SHA1::DIGESTSIZE);
  zeroHash(md5Digest, CryptoPP::Weak1::MD5::DIGESTSIZE);
  CryptoPP::SHA1 sha1;
  CryptoPP::Weak1::MD5 md5;
  if (isEncrypted(attributes)) {
    // The raw export's callback context carries one digest: one export per digest.
    if (digestRawStream(path, sha1)) finish(sha1, sha1Digest);
    if (digestRawStream(path, md5)) finish(md5, md5Digest);
  } else if (digestContent(path, {&sha1, &md5})) {
    finish(sha1, sha1Digest);
    finish(md5, md5Digest);
  }
}

DWORD encryptedReadCallback(PBYTE data, PVOID context, ULONG length) {
  const auto* read = static_cast<const EncryptedReadContext*>(context);
  if (read->m_hashType == kSha1Tag || read->m_hashType == kMd5Tag) read->m_hash->Update(data, length);
  return ERROR_SUCCESS;
}

void zeroHash(std::vector<char>& digest, int size) {
  digest.clear();
  digest.insert(digest.end(), static_cast<size_t>(size), 0);
}

void collectPermissions(std::vector<FileInfo::FIM_PERMISSION_INFO>& entries, std::vector<char>& digest,
                        const std::wstring& path) {
  entries.clear();
  std::wstring text;
  try {
    std::vector<OVAL::WindowsTrustee> trustees;
    OVAL::WindowsTrustee::trusteesFromFile(path, trustees);
    entries.reserve(trustees.size());  // a baselining holds every file's entries at once
    for (const OVAL::WindowsTrustee& trustee : trustees) {
      FileInfo::FIM_PERMISSION_INFO entry;
      entry.m_rights = trustee.effectiveRightsForFile(path);
      entry.m_isGroup = trustee.isGroup();
      entry.m_trusteeName = trustee.formattedNameOrSid();
      entries.push_back(entry);
      text += trustee.sidString() + L"||" + std::to_wstring(entry.m_rights) + L"||" + (entry.m_isGroup ? L"1" : L"0") +
              L"||";
    }
    const std::string bytes = base::toUtf16LE(text);
    std::vector<char> permissionDigest(CryptoPP::SHA1::DIGESTSIZE);
    CryptoPP::SHA1().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(permissionDigest.data()),
                                     reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    digest.swap(permissionDigest);
  } catch (const std::exception& e) {
    fimLog() << L"Failed to get permissions for file: " << e.what() << CLog::LOGTYPE_ERROR;
  }
}

void FileInfo::initialize() {
  if (m_initialized) return;
  CollectionScope* const scope = CollectionScope::current();
  const CollectionScope::Ticket ticket = scope ? CollectionScope::ticketFor(m_fullPath) : CollectionScope::Ticket();
  const bool clean = collect();
  m_initialized = true;
  if (scope && clean && hasKeptSizes(*this)) scope->keep(ticket, *this);
}

bool FileInfo::collect() {
  const std::uint64_t linesBefore = t_linesStarted;
  // One query of the attributes serves the encryption check and the attribute word.
  const DWORD attributes = GetFileAttributesW(m_fullPath.c_str());
  if (readsContent(m_collectionMode)) {
    hashContent(m_fullPath, attributes, m_sha1Hash, m_md5Hash);
  } else {
    zeroHash(m_md5Hash, CryptoPP::Weak1::MD5::DIGESTSIZE);
    zeroHash(m_sha1Hash, CryptoPP::SHA1::DIGESTSIZE);
  }
  populateFileInfo(attributes);
  // Only a step that failed, and so wrote a line, can have met a file gone since its listing.
  const bool clean = t_linesStarted == linesBefore;
  m_found = clean || !isGone(m_fullPath);
  return clean;
}

void FileInfo::takeStored(const FileInfo& row, const std::vector<FIM_PERMISSION_INFO>& permissions) {
  m_md5Hash = row.m_md5Hash;
  m_sha1Hash = row.m_sha1Hash;
  m_permissionHash = row.m_permissionHash;
  m_permissions = permissions;
  m_owner = row.m_owner;
  m_group = row.m_group;
  m_createTime = row.m_createTime;
  m_modifiedTime = row.m_modifiedTime;
  m_filesize = row.m_filesize;
  m_attributes = row.m_attributes;
  m_initialized = true;
  m_found = true;
}

void FileInfo::populateFileInfo() { populateFileInfo(GetFileAttributesW(m_fullPath.c_str())); }

void FileInfo::populateFileInfo(unsigned int attributes) {
  m_filesize = fileSize(m_fullPath);
  m_attributes = attributes;
  collectPermissions(m_permissions, m_permissionHash, m_fullPath);
  m_group.clear();
  collectOwnerAndGroup(m_fullPath, m_owner, m_group);
  collectTimes(m_fullPath, m_createTime, m_modifiedTime);
}

FileInfo::TextConversionResult FileInfo::getFileContents(std::wstring& text) const {
  TextConversionResult result = CONVERSION_FAILED;
  if (!AgentCommon::filesystem::exists(AgentCommon::path(m_fullPath))) return result;
  AgentCommon::KstTextFileReader reader;
  try {
    std::string bytes;
    // The caller checked the size at collection; the file may have grown since.
    const auto read = reader.ReadWholeFile(m_fullPath, bytes, FileIntegrityMonitor::maxFileSize());
    if (read == AgentCommon::KstTextFileReader::READ_TOO_LARGE) return CONVERSION_TOO_LARGE;
    if (read != AgentCommon::KstTextFileReader::READ_OK) {
      fimLog() << L"Failed to open or convert file " << m_fullPath << L" -- Unable to get contents"
               << CLog::LOGTYPE_WARNING;
      return result;
    }
    if (!bytes.empty()) {
      // The compressor counts in 32 bits; a longer text would be cut short without a word.
      if (bytes.size() > std::numeric_limits<unsigned int>::max()) {
        throw std::length_error("the text is larger than 4 GiB");
      }
      std::vector<unsigned char> compressed;
      AgentCommon::ZipUtil::Compress(bytes.data(), static_cast<unsigned int>(bytes.size()), compressed);
      AgentCommon::Base64Util::Encode(compressed, text);
    }
    result = CONVERSION_OK;
  } catch (const std::exception& e) {
    fimLog() << L"Failed to convert the file " << m_fullPath << L" to text: " << e.what() << CLog::LOGTYPE_ERROR;
  } catch (...) {
    fimLog() << L"Failed to convert the file " << m_fullPath << L" to text" << CLog::LOGTYPE_ERROR;
  }
  return result;
}

}  // namespace FileIntegrity
