#pragma once
// The one reader of file content: every digest, raw export and text copy reads through it.
// Windows has no pipes or devices among files, so only a regular file or a directory holds
// content here; anything else could wait for a writer or read without end. The open never
// blocks, and what decides is the opened descriptor, so a name swapped for a pipe between a
// check and the open cannot hang the caller.
#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

namespace base {

class ContentFile {
 public:
  // Opens the host file, following links. isOpen() is false on failure, with error() the
  // errno (EACCES for a pipe, device or socket).
  explicit ContentFile(const std::string& hostPath);
  ~ContentFile();
  ContentFile(const ContentFile&) = delete;
  ContentFile& operator=(const ContentFile&) = delete;

  bool isOpen() const { return m_descriptor >= 0; }
  int error() const { return m_error; }

  enum class ReadEnd { END_OF_FILE, READ_FAILED, STOPPED };
  // Hands the content to consume block by block, from where the last call stopped, until the
  // end of the file, a failed read (its errno in error()) or consume returning false.
  ReadEnd read(const std::function<bool(const char* data, size_t size)>& consume);

 private:
  int m_descriptor = -1;
  int m_error = 0;
  size_t m_blockSize = 0;
};

}  // namespace base
