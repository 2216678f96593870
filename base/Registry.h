#pragma once
// The registry of this host: an INI-style file in UTF-8 (a byte-order mark may begin it),
// one [key] section per registry key, then name=value lines; lines that begin with ';' or
// '#' are comments. Keys and value names compare case-insensitively, as in the registry.
#include <sys/types.h>

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace base {

class Registry {
 public:
  // The largest registry file read; a larger one is refused.
  static constexpr size_t kMaxFileSize = 1024 * 1024;

  // False, with the reason in error, when the file cannot be read or parsed; the registry
  // is then left as it was. Only a regular file is read, and never more than kMaxFileSize.
  bool load(const std::string& hostPath, std::string& error);

  // The same for the file's content; sourceName names it in the reason.
  bool parse(const std::string& text, const std::string& sourceName, std::string& error);

  // The value's text, or defaultValue when the key or the value is absent.
  std::wstring value(const std::wstring& key, const std::wstring& valueName, const std::wstring& defaultValue) const;

 private:
  std::map<std::pair<std::wstring, std::wstring>, std::wstring> m_values;
};

// The values of a registry, and why the last attempt to read them again failed: empty unless
// that attempt was this one, so that a failure is told once.
struct RegistryReading {
  std::shared_ptr<const Registry> values;
  std::string problem;
};

// A registry file that is read again whenever the file itself changed (another file under
// the name, another size or modification time), so that a rewritten value applies from the
// next read on. A read that fails keeps the values of the last good one. Safe to use from
// several threads.
class RegistryFile {
 public:
  explicit RegistryFile(std::string hostPath);

  // The values as the file holds them now, or as the last good read left them.
  RegistryReading read();

 private:
  struct Signature {
    int error = 0;  // of the look at the file; the rest is meaningful when it is 0
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Signature& other) const;
  };
  Signature look() const;

  const std::string m_hostPath;
  std::mutex m_mutex;
  bool m_lookedAt = false;
  Signature m_signature;
  std::shared_ptr<const Registry> m_values;
};

}  // namespace base
