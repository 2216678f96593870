#pragma once
// Raw export of encrypted files. A file counts as encrypted when its attribute word has
// FILE_ATTRIBUTE_ENCRYPTED (0x4000, set through user.DOSATTRIB). Its raw stream is
// win32::kEncryptedRawHeader followed by the file's bytes, so that its digest differs
// from that of the plain content, as it does on Windows.
#include "win32/WinTypes.h"

#include <string_view>

// Called with each block of the raw stream; a result other than ERROR_SUCCESS ends the read.
typedef DWORD (*PFE_EXPORT_FUNC)(PBYTE data, PVOID callbackContext, ULONG length);

// Opens the file for raw export (flags 0; import is not answered here). Returns a Windows
// error code; on success context holds what the two functions below take.
DWORD OpenEncryptedFileRawW(LPCWSTR fileName, ULONG flags, PVOID* context);
// Streams the header, then the file's bytes in blocks, to the callback. Returns
// ERROR_SUCCESS, the callback's first other result, or ERROR_READ_FAULT.
DWORD ReadEncryptedFileRaw(PFE_EXPORT_FUNC exportCallback, PVOID callbackContext, PVOID context);
void CloseEncryptedFileRaw(PVOID context);

namespace win32 {
inline constexpr std::string_view kEncryptedRawHeader{"FIM-RAW-EXPORT/1\n"};
}
