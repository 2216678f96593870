/*
 * Looks up a file's owner and group with stat and hands them back as binary SIDs in one malloc
 * block. Errors are returned directly and the last error is left alone. LocalFree must release the
 * block through the descriptor pointer, since the group pointer lies inside it.
 */
#include "win32/Security.h"

#include "win32/DriveTable.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr SECURITY_INFORMATION kAnswered = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;

}  // namespace

DWORD GetNamedSecurityInfoW(LPCWSTR objectName, SE_OBJECT_TYPE objectType, SECURITY_INFORMATION securityInfo,
                            PSID* owner, PSID* group, PACL*, PACL*, PSECURITY_DESCRIPTOR* descriptor) {
  if (objectName == nullptr || objectType != SE_FILE_OBJECT || descriptor == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  // Any bit beyond owner and group refuses the whole request: 0x5 leaves 0x4 after masking.
  if ((securityInfo & ~kAnswered) != 0) return ERROR_NOT_SUPPORTED;
  std::string hostPath;
  if (!win32::toHostPath(objectName, hostPath)) return ERROR_FILE_NOT_FOUND;
  struct stat status;
  if (::stat(hostPath.c_str(), &status) != 0) return win32::errorFromErrno(errno);

  // One block holds the owner's SID and then the group's, as a descriptor holds them.
  const std::vector<BYTE> ownerSid = win32::Sid::unixUser(status.st_uid).binary();
  // Each SID here has two sub-authorities and takes 8 + 2 * 4 = 16 bytes, so the group starts at
  // offset 16.
  const std::vector<BYTE> groupSid = win32::Sid::unixGroup(status.st_gid).binary();
  BYTE* block = static_cast<BYTE*>(std::malloc(ownerSid.size() + groupSid.size()));
  if (block == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  std::memcpy(block, ownerSid.data(), ownerSid.size());
  std::memcpy(block + ownerSid.size(), groupSid.data(), groupSid.size());

  // Outputs that were not requested keep their old values.
  if (owner != nullptr && (securityInfo & OWNER_SECURITY_INFORMATION)) *owner = block;
  if (group != nullptr && (securityInfo & GROUP_SECURITY_INFORMATION)) *group = block + ownerSid.size();
  *descriptor = block;
  return ERROR_SUCCESS;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
