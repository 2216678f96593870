#include "agent/DirectoryWalk.h"

#include "agent/CLog.h"
#include "agent/FileFinder.h"
#include "agent/OpenDirectory.h"
#include "agent/RegExUtil.h"
#include "base/HostEnvironment.h"
#include "win32/DriveTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace OVAL {

struct DirectoryWalk::Entry {
  std::string name;
  bool isDirectory = false;
  bool isLink = false;
  dev_t device = 0;
  ino_t inode = 0;
};

namespace {

void warnSkipped(const std::wstring& directory, const std::string& reason) {
  *AgentCommon::CLog::Instance(AgentCommon::Logger::LOGCAT_FIM)
      << L"Cannot list directory " << directory << L": " << reason << AgentCommon::CLog::LOGTYPE_WARNING;
}

// Told to the scope in force, or else warned of.
void couldNotList(const std::wstring& directory, const std::string& reason) {
  if (UnlistedDirectories* unlisted = UnlistedDirectories::current()) {
    unlisted->add(directory, reason);
  } else {
    warnSkipped(directory, reason);
  }
}

bool realPath(const std::string& host, std::string& real) {
  char buffer[PATH_MAX];
  if (!::realpath(host.c_str(), buffer)) return false;
  real = buffer;
  return true;
}

std::string child(const std::string& host, const std::string& name) {
  return host == "/" ? "/" + name : host + "/" + name;
}

}  // namespace

DirectoryWalk::DirectoryWalk(const FinderRequest& request) : m_request(request) {
  if (request.pathIsPattern) {
    m_pathPattern = Orvane::RegExUtil::createRegex(request.path, boost::regbase::icase);
  }
  if (request.listFiles && request.filenameIsPattern) {
    m_filenamePattern = Orvane::RegExUtil::createRegex(request.filename, boost::regbase::icase);
  }
}

std::vector<std::wstring> DirectoryWalk::run() {
  if (!m_request.pathIsPattern) {
    walkFrom(m_request.path);
    return m_found;
  }
  // Only an anchored pattern ties its matches to its leading directories.
  std::wstring start;
  if (m_request.path.compare(0, 1, L"^") == 0) {
    start = Orvane::RegExUtil::removeEscapedChars(Orvane::RegExUtil::getConstantPart(m_request.path, L"\\"));
  }
  if (!start.empty()) {
    walkFrom(start);
  } else {
    for (const auto& drive : base::environment().drives()) walkFrom(std::wstring{drive.first, L':', L'\\'});
  }
  return m_found;
}

void DirectoryWalk::walkFrom(const std::wstring& directory) {
  std::wstring text;
  std::string host;
  if (!win32::toCanonicalWindowsPath(directory, text) || !win32::toHostPath(text, host)) return;
  if (text.back() != L'\\') text += L'\\';
  if (!realPath(base::environment().drives().at(text[0]), m_driveDirectory)) return;

  struct stat status;
  if (::stat(host.c_str(), &status) != 0) {
    // A directory that is there but cannot be reached is one not listed.
    if (errno != ENOENT && errno != ENOTDIR) couldNotList(text, std::strerror(errno));
    return;
  }
  if (!S_ISDIR(status.st_mode)) return;  // no such directory
  if (!insideDrive(host)) {
    warnSkipped(text, "it leads outside the directory of drive " + std::string(1, static_cast<char>(text[0])) + ":");
    return;
  }
  m_descent.assign(1, {status.st_dev, status.st_ino});
  visit(host, text, m_request.pathIsPattern ? -1 : 0, true);
}

// level: how far below the nearest matching directory this one lies, -1 when none
// reaches it. A pattern may match anywhere below the start, so the whole tree is searched.
void DirectoryWalk::visit(const std::string& host, const std::wstring& text, int level, bool isLink) {
  if (m_request.pathIsPattern && Orvane::RegExUtil::regex_search(text, m_pathPattern)) level = 0;
  const bool selected = level >= 0;
  const bool deeper = selected && m_request.recurseDown && (m_request.maxDepth < 0 || level < m_request.maxDepth);
  const int childLevel = deeper ? level + 1 : -1;
  if (selected && !m_request.listFiles) m_found.push_back(text);
  if (!(selected && m_request.listFiles) && childLevel < 0 && !m_request.pathIsPattern) return;

  std::vector<Entry> entries;
  if (!readEntries(host, text, isLink, entries)) return;
  if (selected && m_request.listFiles) {
    for (const Entry& entry : entries) {
      const std::wstring name = win32::toWindowsName(entry.name);
      if (!entry.isDirectory && filenameMatches(name)) m_found.push_back(text + name);
    }
  }
  if (childLevel < 0 && !m_request.pathIsPattern) return;
  for (const Entry& entry : entries) {
    if (!entry.isDirectory || onDescent(entry.device, entry.inode)) continue;
    m_descent.emplace_back(entry.device, entry.inode);
    visit(child(host, entry.name), text + win32::toWindowsName(entry.name) + L'\\', childLevel, entry.isLink);
    m_descent.pop_back();
  }
}

// The entries worth keeping (sub-directories, regular files, and the links the request
// follows), sorted by name. False, with a warning, when the directory cannot be listed.
bool DirectoryWalk::readEntries(const std::string& host, const std::wstring& text, bool isLink,
                                std::vector<Entry>& entries) {
  // O_DIRECTORY refuses anything else before it is opened; O_NOFOLLOW keeps a real
  // directory from being swapped for a link.
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (isLink ? 0 : O_NOFOLLOW);
  AgentCommon::OpenDirectory directory(::open(host.c_str(), flags));
  if (!directory.stream()) {
    if (errno != ENOENT) couldNotList(text, std::strerror(errno));
    return false;
  }
  const int descriptor = ::dirfd(directory.stream());
  errno = 0;
  while (const dirent* found = ::readdir(directory.stream())) {
    Entry entry;
    entry.name = found->d_name;
    if (entry.name == "." || entry.name == "..") continue;
    if (found->d_type == DT_REG) {
      entries.push_back(entry);
    } else if ((found->d_type == DT_DIR || found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) &&
               classify(descriptor, child(host, entry.name), entry)) {
      entries.push_back(entry);
    }
    errno = 0;
  }
  if (errno != 0) {
    couldNotList(text, std::strerror(errno));
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}

// Decides from the entry's status whether it is kept: a real directory, a regular file, or
// a link to either that the request follows and whose target lies on the drive.
bool DirectoryWalk::classify(int directoryDescriptor, const std::string& host, Entry& entry) const {
  struct stat status;
  if (::fstatat(directoryDescriptor, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(status.st_mode)) {
    entry.isLink = true;
    if (!m_request.followDirectoryLinks && !m_request.listFileLinks) return false;
    if (::fstatat(directoryDescriptor, entry.name.c_str(), &status, 0) != 0) return false;  // dangling
    const bool followed = S_ISDIR(status.st_mode) ? m_request.followDirectoryLinks
                                                  : S_ISREG(status.st_mode) && m_request.listFileLinks;
    if (!followed || !insideDrive(host)) return false;
  }
  entry.isDirectory = S_ISDIR(status.st_mode);
  entry.device = status.st_dev;
  entry.inode = status.st_ino;
  return entry.isDirectory || S_ISREG(status.st_mode);
}

bool DirectoryWalk::insideDrive(const std::string& host) const {
  if (m_driveDirectory == "/") return true;
  std::string real;
  if (!realPath(host, real)) return false;
  return real.compare(0, m_driveDirectory.size(), m_driveDirectory) == 0 &&
         (real.size() == m_driveDirectory.size() || real[m_driveDirectory.size()] == '/');
}

bool DirectoryWalk::onDescent(dev_t device, ino_t inode) const {
  return std::find(m_descent.begin(), m_descent.end(), std::make_pair(device, inode)) != m_descent.end();
}

bool DirectoryWalk::filenameMatches(const std::wstring& name) const {
  if (m_request.filenameIsPattern) return Orvane::RegExUtil::regex_search(name, m_filenamePattern);
  return name == m_request.filename;
}

}  // namespace OVAL
