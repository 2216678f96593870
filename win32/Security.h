#pragma once
// The owner and primary group of a file from its security descriptor, through the drive
// table. Owners and groups are Unix accounts, named by SIDs of the form win32::Sid gives.
#include "win32/Sid.h"
#include "win32/WinTypes.h"

typedef void* PSECURITY_DESCRIPTOR;
typedef void* HLOCAL;
typedef DWORD SECURITY_INFORMATION;
struct ACL;
typedef ACL* PACL;

enum SE_OBJECT_TYPE { SE_UNKNOWN_OBJECT_TYPE = 0, SE_FILE_OBJECT = 1 };

constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x1;
constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x2;

// Answers the owner and the group of a file (following symbolic links); the access lists
// are not answered here (trustees come from OVAL::WindowsTrustee). The SIDs point into
// the descriptor, which the caller releases with LocalFree. Returns a Windows error code.
DWORD GetNamedSecurityInfoW(LPCWSTR objectName, SE_OBJECT_TYPE objectType, SECURITY_INFORMATION securityInfo,
                            PSID* owner, PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);

// Releases memory this layer handed out; returns null.
HLOCAL LocalFree(HLOCAL memory);
