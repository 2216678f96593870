#pragma once
// The steps that fill a FileInfo from the file system, apart from its own members.
#include "FileInfo.h"
#include "win32/WinTypes.h"

#ifndef CRYPTOPP_ENABLE_NAMESPACE_WEAK
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#endif
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

#include <cstdint>
#include <string>
#include <vector>

namespace FileIntegrity {

// What the raw-read callback digests into: the tag is 1 for MD5 and 0 otherwise.
struct EncryptedReadContext {
  std::int32_t m_hashType;
  CryptoPP::HashTransformation* m_hash;
};

// The content digest of one algorithm (CryptoPP::SHA1 or CryptoPP::Weak1::MD5); the raw
// stream's digest for an encrypted file. Zero bytes of full size when the file cannot be
// opened or read to its end.
template <class Hash>
void hashFile(const std::wstring& path, std::vector<char>& digest);

extern template void hashFile<CryptoPP::SHA1>(const std::wstring& path, std::vector<char>& digest);
extern template void hashFile<CryptoPP::Weak1::MD5>(const std::wstring& path, std::vector<char>& digest);

// Both content digests from one read of the file, with the digests, lines and failures of
// hashFile for SHA-1 and then for MD5; the attributes are the file's, as GetFileAttributesW
// gave them.
void hashContent(const std::wstring& path, DWORD attributes, std::vector<char>& sha1Digest,
                 std::vector<char>& md5Digest);

// Feeds each block of the raw stream to the context's digest; never ends the read.
DWORD encryptedReadCallback(PBYTE data, PVOID context, ULONG length);

void zeroHash(std::vector<char>& digest, int size);

// One entry per trustee, and the SHA-1 of the permission text (per trustee: SID text, "||",
// rights in decimal, "||", 1 for a group or 0, "||") in UTF-16LE bytes.
void collectPermissions(std::vector<FileInfo::FIM_PERMISSION_INFO>& entries, std::vector<char>& digest,
                        const std::wstring& path);

}  // namespace FileIntegrity
