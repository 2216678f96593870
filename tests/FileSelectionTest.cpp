/*
 * Checks which files a set of include and exclude rules selects, and which directories are read to
 * find them. The fixture builds a small tree that appears as drive Q: and records the requests
 * made to the finder. Tests run rules through Selection and compare the sorted paths, often along
 * with the requests. With no excludes each include is one listing; with an exclude present the
 * directories are walked step by step, so several tests add an unrelated exclude to cover that
 * second route.
 */
#include "FinderSupport.h"

#include "FileIntegrityMonitor.h"

#include <gtest/gtest.h>

using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using Strings = std::vector<std::wstring>;

namespace {

// The using-declarations make single steps of the selection callable from a test, next to the full
// run through getMonitoredFiles.
class Selection : public FileIntegrity::FileIntegrityMonitor {
 public:
  Selection(const std::vector<PathDefinition>& includes, const std::vector<PathDefinition>& excludes)
      : FileIntegrityMonitor(includes, excludes) {}
  using FileIntegrityMonitor::getAllMatchingFiles;
  using FileIntegrityMonitor::getExcludes;
  using FileIntegrityMonitor::getMatchingFiles;
  using FileIntegrityMonitor::getMatchingFilesWithoutExclusion;
  using FileIntegrityMonitor::getMonitoredFiles;
  using FileIntegrityMonitor::isMatch;
};

// Recursion and hashed mode are the defaults here. The path may hold wildcards itself, as in
// Q:\data\s*\, apart from those in the file name.
PathDefinition rule(const std::wstring& path, const std::wstring& filename, bool recurse = true,
                    PathDefinition::FimCollectionMode mode = PathDefinition::COLLECTION_HASHED) {
  PathDefinition definition;
  definition.setPath(path);
  definition.setFilename(filename);
  definition.m_recurse = recurse;
  definition.setCollectionMode(mode);
  return definition;
}

// An exclude about another tree: enough to make the selection walk.
const PathDefinition kUnrelatedExclude = rule(L"Q:\\elsewhere\\", L"*");

// The set sorts by exact path, so expected lists must be written in that order whatever the order
// of the walk: skip\x.txt precedes skipper\z.txt because the backslash (92) sorts before 'p'
// (112).
Strings monitored(Selection& selection) {
  std::set<FileInfo> files;
  selection.getMonitoredFiles(files);
  Strings paths;
  for (const FileInfo& file : files) paths.push_back(file.getFullPathToFile());
  return paths;
}

// Compares plain prefixes, so the directory needs its trailing backslash: Q:\data\skip without it
// would also match requests for Q:\data\skipper\.
bool anyRequestBelow(const fimtest::ScopedFinderRequests& requests, const std::wstring& directory) {
  for (const auto& request : requests.all()) {
    if (request.second.compare(0, directory.size(), directory) == 0) return true;
  }
  return false;
}

class FileSelection : public ::testing::Test {
 protected:
  FileSelection() {
    // Parents stand before their children. skip and skipper share a prefix, which separates a
    // match on directories from a match on leading characters.
    for (const char* directory : {"data", "data/skip", "data/skip/deep", "data/skipper", "data/sub", "logs"}) {
      tree.makeDirectory(directory);
    }
    for (const char* file : {"data/a.txt", "data/a.log", "data/skip/x.txt", "data/skip/deep/y.txt",
                             "data/skipper/z.txt", "data/sub/b.log", "data/sub/c.txt", "logs/l.log"}) {
      tree.write(file, "");
    }
  }
  fimtest::FinderTree tree;
  fimtest::ScopedFinderRequests requests;
};

}  // namespace

TEST_F(FileSelection, WithoutExcludesEachIncludeIsOneListing) {
  Selection selection({rule(L"Q:\\data\\", L"*.txt"), rule(L"Q:\\logs\\", L"*", false)}, {});
  EXPECT_EQ(monitored(selection), (Strings{L"Q:\\data\\a.txt", L"Q:\\data\\skip\\deep\\y.txt", L"Q:\\data\\skip\\x.txt",
                                           L"Q:\\data\\skipper\\z.txt", L"Q:\\data\\sub\\c.txt", L"Q:\\logs\\l.log"}));
  // Exact and in include order. The sub-directories cause no requests of their own, so recursion
  // happens inside the one listing.
  EXPECT_EQ(requests.all(), (std::vector<fimtest::ScopedFinderRequests::Request>{
                                {"getFiles", L"Q:\\data\\"}, {"getFiles", L"Q:\\logs\\"}}));
}

TEST_F(FileSelection, AnExcludeOfEveryNamePrunesItsTreeButNotASiblingOfTheSamePrefix) {
  Selection selection({rule(L"Q:\\data\\", L"*")}, {rule(L"Q:\\data\\skip\\", L"*")});
  EXPECT_EQ(monitored(selection), (Strings{L"Q:\\data\\a.log", L"Q:\\data\\a.txt", L"Q:\\data\\skipper\\z.txt",
                                           L"Q:\\data\\sub\\b.log", L"Q:\\data\\sub\\c.txt"}));
  // No request at all below the excluded directory: its tree is never read, rather than read and
  // filtered afterwards.
  EXPECT_FALSE(anyRequestBelow(requests, L"Q:\\data\\skip\\"));
  EXPECT_TRUE(anyRequestBelow(requests, L"Q:\\data\\skipper\\"));
}

TEST_F(FileSelection, AFileNameExcludeDropsOnlyItsFiles) {
  // *.LOG drops a.log, so file names match without regard to case. Such an exclude cannot prune a
  // directory, because c.txt beside b.log must still be found.
  Selection selection({rule(L"Q:\\data\\", L"*")}, {rule(L"Q:\\data\\", L"*.LOG")});
  EXPECT_EQ(monitored(selection), (Strings{L"Q:\\data\\a.txt", L"Q:\\data\\skip\\deep\\y.txt", L"Q:\\data\\skip\\x.txt",
                                           L"Q:\\data\\skipper\\z.txt", L"Q:\\data\\sub\\c.txt"}));
  EXPECT_TRUE(anyRequestBelow(requests, L"Q:\\data\\sub\\"));
}

TEST_F(FileSelection, ADirectoryPatternIsWalkedFromItsConstantPart) {
  // s* covers one directory level: skip, skipper and sub match, data itself does not, so a.txt is
  // left out. Without recursion skip\deep stays out too.
  Selection flat({rule(L"Q:\\data\\s*\\", L"*.txt", false)}, {kUnrelatedExclude});
  EXPECT_EQ(monitored(flat), (Strings{L"Q:\\data\\skip\\x.txt", L"Q:\\data\\skipper\\z.txt", L"Q:\\data\\sub\\c.txt"}));
  ASSERT_FALSE(requests.all().empty());
  // The walk starts at the part before the first wildcard, so the drive roots need not be listed.
  EXPECT_EQ(requests.all()[0], (fimtest::ScopedFinderRequests::Request{"getPaths", L"Q:\\data\\"}));
  EXPECT_EQ(requests.count("getRoots"), 0u);

  Selection deep({rule(L"Q:\\data\\s*\\", L"*.txt")}, {kUnrelatedExclude});
  EXPECT_EQ(monitored(deep), (Strings{L"Q:\\data\\skip\\deep\\y.txt", L"Q:\\data\\skip\\x.txt",
                                      L"Q:\\data\\skipper\\z.txt", L"Q:\\data\\sub\\c.txt"}));
}

TEST_F(FileSelection, ADirectoryPatternWithoutConstantPartIsWalkedFromEveryRoot) {
  fimtest::TempDir other;
  ::mkdir((other.path() + "/logs").c_str(), 0755);
  std::ofstream(other.path() + "/logs/r.log") << "";
  // Starts from the current table so that Q: stays mapped, then adds R: as a second root. The
  // scoped table is declared after the directory and so ends before it.
  base::DriveMap both = base::environment().drives();
  both[L'R'] = other.path();
  fimtest::ScopedDriveTable drives(both);
  Selection selection({rule(L"?:\\logs\\", L"*.log")}, {kUnrelatedExclude});
  EXPECT_EQ(monitored(selection), (Strings{L"Q:\\logs\\l.log", L"R:\\logs\\r.log"}));
  EXPECT_EQ(requests.count("getRoots"), 1u);
}

TEST_F(FileSelection, AFileSelectedTwiceKeepsTheHeavierMode) {
  using M = PathDefinition;
  // The result must not depend on the order of the includes. Since the set orders records by path
  // alone, a plain insert would keep the first mode; a heavier second one has to replace it.
  const struct { M::FimCollectionMode first, second, result; } cases[] = {
      {M::COLLECTION_METADATA_ONLY, M::COLLECTION_HASHED, M::COLLECTION_HASHED},
      {M::COLLECTION_VERSION_TRACKED, M::COLLECTION_HASHED, M::COLLECTION_VERSION_TRACKED},
      {M::COLLECTION_HASHED, M::COLLECTION_VERSION_TRACKED, M::COLLECTION_VERSION_TRACKED},
  };
  for (const auto& c : cases) {
    // Runs each case through both routes, the single listing and the walk.
    for (const auto& excludes : {std::vector<PathDefinition>{}, std::vector<PathDefinition>{kUnrelatedExclude}}) {
      Selection selection({rule(L"Q:\\logs\\", L"*", false, c.first), rule(L"Q:\\logs\\", L"l.log", false, c.second)},
                          excludes);
      std::set<FileInfo> files;
      selection.getMonitoredFiles(files);
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files.begin()->getCollectionMode(), c.result) << c.first << " then " << c.second;
    }
  }
}

TEST_F(FileSelection, AnIncludeStartingWithAForwardSlashSelectsNothing) {
  for (const auto& excludes : {std::vector<PathDefinition>{}, std::vector<PathDefinition>{kUnrelatedExclude}}) {
    Selection selection({rule(L"/data", L"*")}, excludes);
    // The stale entry shows that the output set is emptied even when nothing is selected.
    std::set<FileInfo> files{FileInfo(L"Q:\\stale", PathDefinition::COLLECTION_HASHED)};
    selection.getMonitoredFiles(files);
    EXPECT_TRUE(files.empty());
  }
  EXPECT_TRUE(requests.all().empty());
}

TEST_F(FileSelection, GetExcludesOnlyAdds) {
  Selection selection({}, {});
  const std::set<FileInfo> files{FileInfo(L"Q:\\data\\a.log", PathDefinition::COLLECTION_HASHED),
                                 FileInfo(L"Q:\\data\\a.txt", PathDefinition::COLLECTION_HASHED)};
  // The a.log record already present differs in mode from the one in the input, so keeping
  // VERSION_TRACKED proves it was not replaced.
  std::set<FileInfo> out{FileInfo(L"Q:\\data\\a.log", PathDefinition::COLLECTION_VERSION_TRACKED),
                         FileInfo(L"Q:\\other", PathDefinition::COLLECTION_HASHED)};
  selection.getExcludes({rule(L"Q:\\data\\", L"*.log")}, files, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.begin()->getCollectionMode(), PathDefinition::COLLECTION_VERSION_TRACKED);
  // This rule matches both input files; a.log is already there, so only a.txt is added and the
  // count goes from 2 to 3.
  selection.getExcludes({rule(L"Q:\\", L"*")}, files, out);
  EXPECT_EQ(out.size(), 3u);
  selection.getExcludes({}, files, out);
  EXPECT_EQ(out.size(), 3u);
  // With no rules nothing matches, for a path as well as for a record.
  EXPECT_FALSE(selection.isMatch(std::wstring(L"Q:\\data\\"), {}));
  EXPECT_FALSE(selection.isMatch(*files.begin(), {}));
}

TEST_F(FileSelection, OnlyTheSingleListingReplacesTheList) {
  Selection selection({}, {kUnrelatedExclude});
  Strings files{L"Q:\\before"};
  selection.getMatchingFilesWithoutExclusion(files, rule(L"Q:\\logs\\", L"*"));
  EXPECT_EQ(files, (Strings{L"Q:\\logs\\l.log"}));
  // Forgets the first call's requests, so the count below concerns only getAllMatchingFiles, which
  // appends to the list instead of replacing it.
  requests.clear();
  selection.getAllMatchingFiles(files, rule(L"Q:\\data\\", L"*.txt", false));
  EXPECT_EQ(files, (Strings{L"Q:\\logs\\l.log", L"Q:\\data\\a.txt"}));
  EXPECT_EQ(requests.count("getPaths"), 0u);  // without recursion no sub-directory is asked for
}

// This host allows '*' and '?' in names; a directory found by a walk is a name, not a pattern.
TEST_F(FileSelection, ADirectoryNamedWithGlobCharactersIsWalkedAsAName) {
  tree.makeDirectory("data/w*ld?");
  tree.write("data/w*ld?/f.txt", "");
  // Read as a pattern, w*ld? would also fit wild!, with * taking i and ? taking !.
  tree.makeDirectory("data/wild!");
  tree.write("data/wild!/g.txt", "");
  Selection selection({rule(L"Q:\\data\\", L"f.txt")}, {kUnrelatedExclude});
  EXPECT_EQ(monitored(selection), (Strings{L"Q:\\data\\w*ld?\\f.txt"}));
}

TEST_F(FileSelection, HostNamesArriveInTheLayersForm) {
  // E9 followed by a dot is not valid UTF-8. Such a byte arrives as the code unit 0xDC00 + 0xE9 =
  // 0xDCE9, so the name is kept instead of being lost.
  tree.write("logs/caf\xE9.log", "");
  Selection selection({rule(L"Q:\\logs\\", L"CAF*")}, {kUnrelatedExclude});
  EXPECT_EQ(monitored(selection), (Strings{L"Q:\\logs\\caf\xDCE9.log"}));
}

// A name found on disk that looks like an environment reference is a name too: only the
// policy's own texts expand, so the name neither hides its files nor leads out of the include.
TEST_F(FileSelection, ADirectoryNamedLikeAnEnvironmentReferenceIsWalkedAsAName) {
  tree.makeDirectory("data/%FIMPROBE%");
  tree.write("data/%FIMPROBE%/f.txt", "");
  tree.makeDirectory("outside");
  tree.write("outside/f.txt", "");
  // Expanded, the first value would lead to Q:\data\nowhere\, which does not exist, and the second
  // to Q:\data\..\outside\, which holds an f.txt of its own.
  for (const char* value : {"nowhere", "..\\outside"}) {
    ::setenv("FIMPROBE", value, 1);
    // One include has a constant directory, the other a pattern matched against names found on
    // disk; both must keep the found name literal.
    for (const PathDefinition& include : {rule(L"Q:\\data\\", L"f.txt"), rule(L"Q:\\dat?\\", L"f.txt")}) {
      Selection selection({include}, {kUnrelatedExclude});
      // EXPECT lets the loop run on after a mismatch, so the variable is still unset at the end
      // and does not reach later tests.
      EXPECT_EQ(monitored(selection), (Strings{L"Q:\\data\\%FIMPROBE%\\f.txt"})) << value << " " << include.getPath();
    }
  }
  ::unsetenv("FIMPROBE");
}
