#pragma once
// A directory stream over an open descriptor, which it owns: closed on every way out, the
// descriptor too when no stream could be made of it.
#include <dirent.h>
#include <unistd.h>

namespace AgentCommon {

class OpenDirectory {
 public:
  explicit OpenDirectory(int descriptor) : m_stream(descriptor < 0 ? nullptr : ::fdopendir(descriptor)) {
    if (descriptor >= 0 && !m_stream) ::close(descriptor);
  }
  ~OpenDirectory() {
    if (m_stream) ::closedir(m_stream);
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  // Null when the directory could not be opened.
  DIR* stream() const { return m_stream; }

 private:
  DIR* m_stream;
};

}  // namespace AgentCommon
