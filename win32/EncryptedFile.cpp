/*
 * Implements raw export as open, read, close over a heap-allocated content file that the caller
 * holds as an opaque context. Reading sends a fixed header through the callback, then the file's
 * blocks. Each failure is both returned and stored as the last error.
 */
#include "win32/EncryptedFile.h"

#include "base/ContentFile.h"
#include "win32/DriveTable.h"

#include <memory>
#include <string>

namespace {

DWORD failed(DWORD error) {
  SetLastError(error);
  return error;
}

}  // namespace

DWORD OpenEncryptedFileRawW(LPCWSTR fileName, ULONG flags, PVOID* context) {
  if (fileName == nullptr || context == nullptr) return failed(ERROR_INVALID_PARAMETER);
  if (flags != 0) return failed(ERROR_NOT_SUPPORTED);
  std::string hostPath;
  if (!win32::toHostPath(fileName, hostPath)) return failed(ERROR_FILE_NOT_FOUND);
  // Until release the pointer owns the file, so a failed open frees it and leaves the caller's
  // context untouched.
  auto file = std::make_unique<base::ContentFile>(hostPath);
  if (!file->isOpen()) return failed(win32::errorFromErrno(file->error()));
  *context = file.release();
  return ERROR_SUCCESS;
}

DWORD ReadEncryptedFileRaw(PFE_EXPORT_FUNC exportCallback, PVOID callbackContext, PVOID context) {
  if (exportCallback == nullptr || context == nullptr) return failed(ERROR_INVALID_PARAMETER);
  // A writable copy, because the callback takes a non-const pointer.
  std::string header(win32::kEncryptedRawHeader);
  DWORD result = exportCallback(reinterpret_cast<PBYTE>(&header[0]), callbackContext, static_cast<ULONG>(header.size()));
  if (result != ERROR_SUCCESS) return failed(result);
  // The callback takes writable bytes, as on Windows; the reader's block is handed on as it is.
  const auto end = static_cast<base::ContentFile*>(context)->read([&](const char* data, size_t size) {
    result = exportCallback(reinterpret_cast<PBYTE>(const_cast<char*>(data)), callbackContext,
                            static_cast<ULONG>(size));
    // False stops the reader; result keeps the callback's code for the return after the switch.
    return result == ERROR_SUCCESS;
  });
  switch (end) {
    case base::ContentFile::ReadEnd::END_OF_FILE: return ERROR_SUCCESS;
    case base::ContentFile::ReadEnd::READ_FAILED: return failed(ERROR_READ_FAULT);
    case base::ContentFile::ReadEnd::STOPPED: break;
  }
  return failed(result);
}

// Takes ownership back, so a context must not be used or closed again afterwards.
void CloseEncryptedFileRaw(PVOID context) { delete static_cast<base::ContentFile*>(context); }
