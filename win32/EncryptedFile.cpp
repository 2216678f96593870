#include "win32/EncryptedFile.h"

#include "win32/DriveTable.h"
#include "win32/FileApi.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlockSize = 64 * 1024;

struct RawExport {
  int m_descriptor;
};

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
  const int descriptor = win32::openContentForReading(hostPath);
  if (descriptor < 0) return failed(win32::errorFromErrno(errno));
  try {
    *context = new RawExport{descriptor};
  } catch (...) {
    ::close(descriptor);
    throw;
  }
  return ERROR_SUCCESS;
}

DWORD ReadEncryptedFileRaw(PFE_EXPORT_FUNC exportCallback, PVOID callbackContext, PVOID context) {
  if (exportCallback == nullptr || context == nullptr) return failed(ERROR_INVALID_PARAMETER);
  const int descriptor = static_cast<RawExport*>(context)->m_descriptor;
  std::vector<BYTE> block(kBlockSize);
  const std::string_view& header = win32::kEncryptedRawHeader;
  std::copy(header.begin(), header.end(), block.begin());
  DWORD result = exportCallback(block.data(), callbackContext, static_cast<ULONG>(header.size()));
  while (result == ERROR_SUCCESS) {
    const ssize_t count = ::read(descriptor, block.data(), block.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return failed(ERROR_READ_FAULT);
    if (count == 0) return ERROR_SUCCESS;
    result = exportCallback(block.data(), callbackContext, static_cast<ULONG>(count));
  }
  return failed(result);
}

void CloseEncryptedFileRaw(PVOID context) {
  if (context == nullptr) return;
  auto* rawExport = static_cast<RawExport*>(context);
  ::close(rawExport->m_descriptor);
  delete rawExport;
}
