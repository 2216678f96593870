#pragma once
// The files and directories that host settings name are chosen by whoever sets the
// process's environment and may lie where other users can write. Each is opened without
// blocking and only when it is what it should be, and what decides is the opened
// descriptor, so that a name swapped between a check and the open changes nothing. A
// refusal gives its reason as a text such as "it is a symbolic link".
#include <cstddef>
#include <string>

namespace base {

// Closes a descriptor when it goes; -1 holds none.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_descriptor; }
  // Gives the descriptor up without closing it.
  int release();

 private:
  int m_descriptor;
};

// The whole content of a regular file (links followed) of at most maxSize bytes. False, with
// the reason, for anything else: a pipe, a device or a directory (never opened for reading
// until the opened descriptor is a regular file), a larger file, a failed read.
bool readSettingsFile(const std::string& hostPath, size_t maxSize, std::string& content, std::string& reason);

// A descriptor of a log file open for appending, created when missing; -1 with the reason.
// Refused: a symbolic link as the last element, anything but a regular file, a file of
// another user or one with a second name (a hard link), and a file whose directory belongs
// to another user than this process's or root, or is writable by others without the sticky bit.
int openLogFileForAppending(const std::string& hostPath, std::string& reason);

// A descriptor of the outbox directory; -1 with the reason. Refused: a symbolic link as the
// last element, anything but a directory, a directory of another user than this process's
// or one writable by others.
int openOutboxDirectory(const std::string& hostPath, std::string& reason);

}  // namespace base
