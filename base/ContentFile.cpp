#include "base/ContentFile.h"

#include "base/HostEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

namespace base {
namespace {

constexpr size_t kBlockSize = 64 * 1024;

// 0 for a status that holds content, else the errno to report.
int contentError(const struct stat& status) {
  return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) ? 0 : EACCES;
}

}  // namespace

ContentFile::ContentFile(const std::string& hostPath) {
  // A device is not even opened, as an open may have effects on one (a tape rewinds); the
  // check that counts is the one on the descriptor below.
  struct stat status;
  if (::stat(hostPath.c_str(), &status) != 0) {
    m_error = errno;
    return;
  }
  if ((m_error = contentError(status)) != 0) return;
  const int descriptor = environment().openForReading(hostPath);
  if (descriptor < 0) {
    m_error = errno;
    return;
  }
  if (::fstat(descriptor, &status) != 0) {
    m_error = errno;
  } else {
    m_error = contentError(status);
  }
  if (m_error != 0) {
    ::close(descriptor);
    return;
  }
  m_descriptor = descriptor;
}

ContentFile::~ContentFile() {
  if (m_descriptor >= 0) ::close(m_descriptor);
}

ContentFile::ReadEnd ContentFile::read(const std::function<bool(const char* data, size_t size)>& consume) {
  char block[kBlockSize];
  for (;;) {
    const ssize_t count = environment().read(m_descriptor, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      m_error = errno;
      return ReadEnd::READ_FAILED;
    }
    if (count == 0) return ReadEnd::END_OF_FILE;
    if (!consume(block, static_cast<size_t>(count))) return ReadEnd::STOPPED;
  }
}

}  // namespace base
