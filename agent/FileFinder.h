#pragma once
// The evaluation engine's file finder over the drive table. It lists regular files and
// directories; it never opens anything but a directory, never loops on a link cycle and
// never leaves a drive's directory. Results are full Windows paths in name order (host
// byte order), a directory's own entries before those of its sub-directories; directory
// texts end with a backslash.
//
// Entities: "path" names one directory (equality) or is a regular expression searched,
// without regard to case, in directory texts such as T:\data\ (pattern match); a pattern
// is walked below its constant leading directories, or below every root when it has none.
// "filename" is compared with a file's name in the same two ways.
//
// Behaviours: "recurse_direction" "none" (the default) or "down"; "max_depth" the levels
// below a matching directory, "-1" (the default) for no limit; "recurse" "directories"
// (the default, real directories only) or "both" (also links to directories);
// "fileSymlinks" "true" also lists links to regular files ("false" the default). Anything
// else raises std::invalid_argument naming it. A directory that cannot be listed is skipped
// with one warning line, or told to the UnlistedDirectories in force.
#include "agent/Behavior.h"
#include "agent/EntityObject.h"
#include "agent/Path.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace OVAL {

using BehaviorMap = std::map<std::wstring, boost::shared_ptr<Behavior>>;

// While one lives, the finders of its thread tell it each directory they could not list,
// instead of writing the warning line: a scan holds one, so that the files it baselined below
// such a directory count as unchecked rather than deleted. The innermost one of a thread is
// in force.
class UnlistedDirectories {
 public:
  UnlistedDirectories();
  ~UnlistedDirectories();
  UnlistedDirectories(const UnlistedDirectories&) = delete;
  UnlistedDirectories& operator=(const UnlistedDirectories&) = delete;

  // The one in force on this thread, or null.
  static UnlistedDirectories* current();

  // A directory text (ending with a backslash) and why it could not be listed; a directory
  // told of again keeps its first reason.
  void add(const std::wstring& directory, const std::string& reason);
  const std::map<std::wstring, std::string>& directories() const;

 private:
  UnlistedDirectories* m_outer;
  std::map<std::wstring, std::string> m_directories;
};

class FileFinder {
 public:
  FileFinder();
  ~FileFinder();

  // Every file whose directory satisfies path and whose name satisfies filename.
  std::vector<std::wstring> getFiles(boost::shared_ptr<EntityObject> path,
                                     boost::shared_ptr<EntityObject> filename,
                                     const BehaviorMap& behaviors);
  // Every directory that satisfies path, each followed by those the behaviours reach below it.
  std::vector<std::wstring> getPaths(boost::shared_ptr<EntityObject> path, const BehaviorMap& behaviors);
  // The roots of the mapped drives (T:\), in drive-letter order.
  std::vector<AgentCommon::path> getRoots();
};

}  // namespace OVAL
