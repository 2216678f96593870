#pragma once
// A tree on drive Q:, the only drive mapped, and a record of the file finder's requests.
#include "FileCollectionSupport.h"
#include "agent/FileFinder.h"

#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <functional>
#include <thread>
#include <utility>

namespace fimtest {

class FinderTree : public MappedDirectory {
 public:
  FinderTree() : m_onlyThisDrive({{L'Q', host("")}}) {}
  void link(const std::string& target, const std::string& name) const { ::symlink(target.c_str(), host(name).c_str()); }
  void fifo(const std::string& name) const { ::mkfifo(host(name).c_str(), 0644); }
  // A Unix socket left behind as a file: false when the path is too long for one.
  bool socket(const std::string& name) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = host(name);
    if (path.size() >= sizeof(address.sun_path)) return false;
    path.copy(address.sun_path, path.size());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(descriptor);
    return bound;
  }

 private:
  ScopedDriveTable m_onlyThisDrive;
};

// Records each finder request (operation and path value) while it lives.
class ScopedFinderRequests {
 public:
  using Request = std::pair<std::string, std::wstring>;
  ScopedFinderRequests() {
    m_environment.setFinderRequestObserver(
        [this](const std::string& operation, const std::wstring& path) { m_requests.emplace_back(operation, path); });
  }
  const std::vector<Request>& all() const { return m_requests; }
  size_t count(const std::string& operation) const {
    return std::count_if(m_requests.begin(), m_requests.end(), [&](const Request& r) { return r.first == operation; });
  }
  void clear() { m_requests.clear(); }

 private:
  std::vector<Request> m_requests;
  TestEnvironment m_environment;
};

// Runs work on a thread that has given up the capabilities that let root read any
// directory (capabilities belong to a thread). False when they cannot be dropped.
inline bool runWithoutReadOverride(const std::function<void()>& work) {
  bool dropped = false;
  std::thread worker([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2];
    if (::syscall(SYS_capget, &header, data) != 0) return;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &header, data) != 0) return;
    dropped = true;
    work();
  });
  worker.join();
  return dropped;
}

}  // namespace fimtest
