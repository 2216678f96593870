#include "base/ContentFile.h"

#include "base/HostEnvironment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace base {
namespace {

// Large enough that a read costs little beside the digests, small enough to bound memory
// whatever the file's size.
constexpr size_t kLargestBlock = 256 * 1024;
constexpr size_t kSmallestBlock = 4096;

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
  // A small file is read whole in one block of its size; a larger one streams through the
  // largest block, with the kernel told to read ahead.
  const size_t size = status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
  m_blockSize = std::clamp(size, kSmallestBlock, kLargestBlock);
  if (size > kLargestBlock) ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
}

ContentFile::~ContentFile() {
  if (m_descriptor >= 0) ::close(m_descriptor);
}

ContentFile::ReadEnd ContentFile::read(const std::function<bool(const char* data, size_t size)>& consume) {
  const std::unique_ptr<char[]> block(new char[m_blockSize]);
  for (;;) {
    const ssize_t count = environment().read(m_descriptor, block.get(), m_blockSize);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      m_error = errno;
      return ReadEnd::READ_FAILED;
    }
    if (count == 0) return ReadEnd::END_OF_FILE;
    if (!consume(block.get(), static_cast<size_t>(count))) return ReadEnd::STOPPED;
  }
}

}  // namespace base
