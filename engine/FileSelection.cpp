// Which files a scan looks at: what the includes select through the file finder, less what
// the excludes remove, each with the mode of its strongest include.
#include "FileIntegrityMonitor.h"

#include "agent/FileFinder.h"
#include "agent/RegExUtil.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/make_shared.hpp>

namespace FileIntegrity {
namespace {

using EntityPointer = boost::shared_ptr<OVAL::EntityObject>;

// Drops the first and last character, the pattern's anchors, before asking: "^a$" is tested as
// "a". The pattern must not be empty, because substr(1) of an empty string throws.
bool isConstant(const std::wstring& pattern) {
  return Orvane::RegExUtil::isConstant(pattern.substr(1, pattern.size() - 2));
}

// A rule without a drive, such as a host path, selects nothing here.
bool startsWithForwardSlash(const PathDefinition& rule) {
  return !rule.getPath().empty() && rule.getPath()[0] == L'/';
}

EntityPointer entity(const std::wstring& name, const std::wstring& value, OVAL::OVALEnum::OperationType operation) {
  return boost::make_shared<OVAL::EntityObject>(name, value, 6, operation, 0, false);
}

// Constant patterns are asked for by value, the others as patterns.
EntityPointer pathEntity(const PathDefinition& rule, OVAL::OVALEnum::OperationType patternMatch) {
  const std::wstring glob = rule.getPathGlob();
  // An equals comparison would take the glob's anchors and escapes literally, so a constant path
  // is sent as its expanded plain text.
  if (isConstant(glob)) return entity(L"path", rule.getExpandedPath(), OVAL::OVALEnum::OPERATION_EQUALS);
  return entity(L"path", glob, patternMatch);
}

EntityPointer filenameEntity(const PathDefinition& rule, OVAL::OVALEnum::OperationType patternMatch) {
  const std::wstring glob = rule.getFilenameGlob();
  if (isConstant(glob)) return entity(L"filename", rule.getFilename(), OVAL::OVALEnum::OPERATION_EQUALS);
  return entity(L"filename", glob, patternMatch);
}

// Keyed by name, so a later call with the same name replaces the earlier value. The order in which
// the helpers below are called therefore decides which "recurse" a request carries.
void setBehavior(OVAL::BehaviorMap& behaviors, const std::wstring& name, const std::wstring& value) {
  const boost::shared_ptr<OVAL::Behavior> behavior = boost::make_shared<OVAL::Behavior>(name, value);
  behaviors[behavior->getName()] = behavior;
}

void followLinks(OVAL::BehaviorMap& behaviors) {
  setBehavior(behaviors, L"fileSymlinks", L"true");
  setBehavior(behaviors, L"recurse", L"both");
}

// Limits a request to one level, so that the caller descends by itself and can test each directory
// against the excludes before entering it. Called after followLinks, it turns "recurse" back to
// "directories" and leaves "fileSymlinks" set.
void oneLevelDown(OVAL::BehaviorMap& behaviors) {
  setBehavior(behaviors, L"recurse_direction", L"down");
  setBehavior(behaviors, L"recurse", L"directories");
  setBehavior(behaviors, L"max_depth", L"1");
}

// A directory text as a finder request names it: with one trailing backslash.
std::wstring asDirectory(const std::wstring& text) {
  return boost::algorithm::ends_with(text, L"\\") ? text : text + L'\\';
}

}  // namespace

void FileIntegrityMonitor::getMonitoredFiles(std::set<FileInfo>& files, const std::vector<PathDefinition>& includes) {
  files.clear();
  for (const PathDefinition& include : includes) {
    std::vector<std::wstring> matches;
    getMatchingFiles(matches, include);
    for (const std::wstring& path : matches) {
      const FileInfo candidate(path, include.getCollectionMode());
      // The walks prune only whole directories, so excludes with a narrower file name take effect
      // here. The monitor's own excludes apply even when the caller passes a different list of
      // includes.
      if (isMatch(candidate, m_excludes)) continue;
      const auto present = files.find(candidate);
      if (present == files.end()) {
        files.insert(candidate);
        continue;
      }
      const int candidateWeight = PathDefinition::getModeWeight(candidate.getCollectionMode());
      // On equal weight the earlier include's entry stays. With weights 1 in the set and 2 in the
      // candidate, the entry is replaced.
      if (candidateWeight > PathDefinition::getModeWeight(present->getCollectionMode())) {
        // Set elements cannot be changed in place, and an insert beside an equivalent element
        // would do nothing, so the old entry has to go first.
        files.erase(present);
        files.insert(candidate);
      }
    }
  }
}

void FileIntegrityMonitor::getMonitoredFiles(std::set<FileInfo>& files) { getMonitoredFiles(files, m_includes); }

// Without excludes one finder request does all the work. Otherwise the tree is walked level by
// level, so that excluded directories are never entered: from the path itself when it is constant,
// else from the constant start of its pattern.
void FileIntegrityMonitor::getMatchingFiles(std::vector<std::wstring>& files, const PathDefinition& include) {
  if (startsWithForwardSlash(include)) return;
  if (m_excludes.empty()) {
    getMatchingFilesWithoutExclusion(files, include);
    return;
  }
  const std::wstring glob = include.getPathGlob();
  if (isConstant(glob)) {
    getAllMatchingFiles(files, include);
    return;
  }
  // Taken from the expanded pattern: expanding it again would expand what a variable held.
  const std::wstring start = Orvane::RegExUtil::removeEscapedChars(Orvane::RegExUtil::getConstantPart(glob, L"\\"));
  if (!start.empty()) {
    walkPattern(files, include, asDirectory(start), glob);
    return;
  }
  // The pattern has no constant start, so every root that the finder reports is walked.
  OVAL::FileFinder finder;
  for (AgentCommon::path root : finder.getRoots()) {
    std::vector<std::wstring> rootFiles;
    walkPattern(rootFiles, include, asDirectory(root.string()), glob);
    files.insert(files.end(), rootFiles.begin(), rootFiles.end());
  }
}

void FileIntegrityMonitor::getMatchingFilesWithoutExclusion(std::vector<std::wstring>& files,
                                                            const PathDefinition& rule) {
  if (startsWithForwardSlash(rule)) return;
  const EntityPointer path = pathEntity(rule, PATTERNMATCHOP);
  const EntityPointer filename = filenameEntity(rule, PATTERNMATCHOP);
  OVAL::BehaviorMap behaviors;
  if (rule.m_recurse) {
    setBehavior(behaviors, L"recurse_direction", L"down");
    setBehavior(behaviors, L"recurse", L"directories");
  }
  // Has to follow the recurse block: for a rule with both flags "recurse" ends as "both", while
  // the direction stays "down".
  if (rule.m_followSymlinks) followLinks(behaviors);
  OVAL::FileFinder finder;
  // Assigns, whereas the walking methods append to what the list already holds.
  files = finder.getFiles(path, filename, behaviors);
}

void FileIntegrityMonitor::getAllMatchingFiles(std::vector<std::wstring>& files, const PathDefinition& rule) {
  walkLevels(files, rule, rule.getExpandedPath());
}

// The directory is a text the finder gave or the policy's text expanded once: a name, never
// expanded or taken as a pattern, whatever characters the host allowed in it. The rule gives
// the flags and the file-name pattern.
void FileIntegrityMonitor::walkLevels(std::vector<std::wstring>& files, const PathDefinition& rule,
                                      const std::wstring& directory) {
  const EntityPointer path = entity(L"path", directory, OVAL::OVALEnum::OPERATION_EQUALS);
  const EntityPointer filename = filenameEntity(rule, PATTERNMATCHOP);
  OVAL::BehaviorMap behaviors;
  if (rule.m_followSymlinks) followLinks(behaviors);
  OVAL::FileFinder finder;
  const std::vector<std::wstring> own = finder.getFiles(path, filename, behaviors);
  files.insert(files.end(), own.begin(), own.end());
  if (!rule.m_recurse) return;
  oneLevelDown(behaviors);
  const std::vector<std::wstring> directories = finder.getPaths(path, behaviors);
  // Entry 0 is taken to be the requested directory itself; recursing into it would never end. An
  // empty result skips the loop.
  for (size_t i = 1; i < directories.size(); ++i) {
    // A match drops the whole subtree, since nothing below the directory is requested any more.
    if (!isMatch(directories[i], m_excludes)) walkLevels(files, rule, asDirectory(directories[i]));
  }
}

void FileIntegrityMonitor::getMatchingFileswithRegex(std::vector<std::wstring>& files, const PathDefinition& start,
                                                     std::wstring pathGlob) {
  walkPattern(files, start, start.getExpandedPath(), pathGlob);
}

// The directory as in walkLevels.
void FileIntegrityMonitor::walkPattern(std::vector<std::wstring>& files, const PathDefinition& rule,
                                       const std::wstring& directory, const std::wstring& pathGlob) {
  const EntityPointer path = entity(L"path", directory, OVAL::OVALEnum::OPERATION_EQUALS);
  OVAL::BehaviorMap behaviors;
  if (rule.m_followSymlinks) followLinks(behaviors);
  oneLevelDown(behaviors);
  OVAL::FileFinder finder;
  const std::vector<std::wstring> directories = finder.getPaths(path, behaviors);
  for (size_t i = 1; i < directories.size(); ++i) {
    if (isMatch(directories[i], m_excludes)) continue;
    const std::wstring found = asDirectory(directories[i]);
    // The trailing backslash is added before the search, so the pattern sees each directory in the
    // same form, and letter case is ignored.
    if (Orvane::RegExUtil::regex_search(found, Orvane::RegExUtil::createRegex(pathGlob, boost::regbase::icase))) {
      walkLevels(files, rule, found);
    }
    walkPattern(files, rule, found, pathGlob);
  }
}

// Works with any rules, not just excludes: createBaselineForNewIncludes passes the existing
// includes to find the files they cover. Matches are added to out, which is not cleared first.
void FileIntegrityMonitor::getExcludes(const std::vector<PathDefinition>& rules, const std::set<FileInfo>& files,
                                       std::set<FileInfo>& out) {
  for (const FileInfo& file : files) {
    if (isMatch(file, rules)) out.insert(file);
  }
}

bool FileIntegrityMonitor::isMatch(std::wstring directory, const std::vector<PathDefinition>& rules) {
  for (const PathDefinition& rule : rules) {
    std::wstring pattern = rule.getPathGlob();
    // Without the end anchor the pattern also matches directories further down: "^C:\\Temp\\$"
    // becomes "^C:\\Temp\\", which is found in "C:\Temp\sub\".
    boost::algorithm::trim_right_if(pattern, boost::algorithm::is_any_of(L"$"));
    // Only a rule for every file name may rule out a directory; one for "*.log" must leave it open
    // for its other files.
    if (Orvane::RegExUtil::regex_search(directory, Orvane::RegExUtil::createRegex(pattern, boost::regbase::icase)) &&
        boost::algorithm::iequals(rule.getFilename(), L"*")) {
      return true;
    }
  }
  return false;
}

// Leaves path and file name to the comparison of FileInfo with a rule. The first match decides,
// and an empty rule list matches nothing.
bool FileIntegrityMonitor::isMatch(const FileInfo& file, const std::vector<PathDefinition>& rules) {
  for (const PathDefinition& rule : rules) {
    if (file == rule) return true;
  }
  return false;
}

}  // namespace FileIntegrity
