#pragma once
// The walk that answers one file finder request.
#include <boost/regex.hpp>

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace OVAL {

// A checked request: what to compare, what to list and how far to descend.
struct FinderRequest {
  std::wstring path;
  bool pathIsPattern = false;
  bool listFiles = false;
  std::wstring filename;
  bool filenameIsPattern = false;
  bool recurseDown = false;
  int maxDepth = -1;  // levels below a matching directory; -1 for no limit
  bool followDirectoryLinks = false;
  bool listFileLinks = false;
};

class DirectoryWalk {
 public:
  explicit DirectoryWalk(const FinderRequest& request);
  std::vector<std::wstring> run();

 private:
  struct Entry;

  void walkFrom(const std::wstring& directory);
  void visit(const std::string& host, const std::wstring& text, int level, bool isLink);
  bool readEntries(const std::string& host, const std::wstring& text, bool isLink, std::vector<Entry>& entries);
  bool classify(int directoryDescriptor, const std::string& host, Entry& entry) const;
  bool insideDrive(const std::string& host) const;
  bool onDescent(dev_t device, ino_t inode) const;
  bool filenameMatches(const std::wstring& name) const;

  const FinderRequest& m_request;
  boost::wregex m_pathPattern;
  boost::wregex m_filenamePattern;
  std::string m_driveDirectory;  // real host directory of the drive being walked
  std::vector<std::pair<dev_t, ino_t>> m_descent;
  std::vector<std::wstring> m_found;
};

}  // namespace OVAL
