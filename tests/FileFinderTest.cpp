/*
 * Runs FileFinder against small host directory trees mapped to drive letters and compares whole
 * result lists, so order counts as much as content. The helpers turn plain strings into the
 * entities and behavior maps that getFiles and getPaths take, and each test then reads as a
 * request with its exact answer. Covered are name order and depth, path patterns, refused
 * requests, links and cycles, unreadable directories and host names that are not plain ASCII.
 * Trees, drive tables and log captures are scoped objects, so a test must create them before the
 * search that depends on them.
 */
#include "FinderSupport.h"

#include "agent/RegExUtil.h"
#include "win32/FileApi.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

using OVAL::BehaviorMap;
using OVAL::EntityObject;
using OVAL::FileFinder;
using Strings = std::vector<std::wstring>;

namespace {

// Compared by equality, so the value is handed on literally, without the escaping glob() applies.
boost::shared_ptr<EntityObject> equal(const std::wstring& name, const std::wstring& value) {
  return boost::make_shared<EntityObject>(name, value, 6, OVAL::OVALEnum::OPERATION_EQUALS, 0, false);
}

// A glob as the selection hands it on: its anchored expression, as a pattern.
boost::shared_ptr<EntityObject> glob(const std::wstring& name, const std::wstring& value) {
  return boost::make_shared<EntityObject>(name, Orvane::RegExUtil::escapeRegExGlob(value), 6,
                                          OVAL::OVALEnum::OPERATION_PATTERN_MATCH, 0, false);
}

// Keys each behavior by its own name, so a name given twice would keep the later value.
BehaviorMap behaviors(std::initializer_list<std::pair<std::wstring, std::wstring>> settings) {
  BehaviorMap map;
  for (const auto& setting : settings) map[setting.first] = boost::make_shared<OVAL::Behavior>(setting.first, setting.second);
  return map;
}

Strings files(const std::wstring& path, const std::wstring& name, const BehaviorMap& settings = {}) {
  return FileFinder().getFiles(equal(L"path", path), glob(L"filename", name), settings);
}

// Sets no max_depth, for which the tests expect a descent to the deepest level.
const BehaviorMap kDown = behaviors({{L"recurse_direction", L"down"}});

// Q: holds b.txt, a.txt, sub/c.txt, sub/deep/d.txt and the empty directory z.
class FinderOrder : public ::testing::Test {
 protected:
  // b.txt is written before a.txt, so a listing in creation order would fail the order checks. The
  // empty z shows up in getPaths results but adds nothing to getFiles.
  FinderOrder() {
    tree.write("b.txt", "");
    tree.write("a.txt", "");
    tree.makeDirectory("sub");
    tree.write("sub/c.txt", "");
    tree.makeDirectory("sub/deep");
    tree.write("sub/deep/d.txt", "");
    tree.makeDirectory("z");
  }
  // Built anew for each test, since GoogleTest constructs a fresh fixture every time.
  fimtest::FinderTree tree;
};

}  // namespace

TEST_F(FinderOrder, ListsInNameOrderToTheDepthAsked) {
  EXPECT_EQ(files(L"Q:\\", L"*"), (Strings{L"Q:\\a.txt", L"Q:\\b.txt"}));
  EXPECT_EQ(files(L"Q:\\", L"*", kDown),
            (Strings{L"Q:\\a.txt", L"Q:\\b.txt", L"Q:\\sub\\c.txt", L"Q:\\sub\\deep\\d.txt"}));
  // Depth counts levels below the start: sub is level 1 and is listed, sub\deep is level 2 and is
  // not.
  EXPECT_EQ(files(L"Q:\\", L"*", behaviors({{L"recurse_direction", L"down"}, {L"max_depth", L"1"}})),
            (Strings{L"Q:\\a.txt", L"Q:\\b.txt", L"Q:\\sub\\c.txt"}));
  EXPECT_EQ(files(L"Q:\\", L"*", behaviors({{L"recurse_direction", L"down"}, {L"max_depth", L"0"}})),
            (Strings{L"Q:\\a.txt", L"Q:\\b.txt"}));
  // A max_depth of -1 is accepted, yet direction none still keeps the search in the start
  // directory.
  EXPECT_EQ(files(L"Q:\\", L"*", behaviors({{L"max_depth", L"-1"}, {L"recurse_direction", L"none"}})),
            (Strings{L"Q:\\a.txt", L"Q:\\b.txt"}));
  // The name entity by value, and the path in another spelling: results keep the layer's form.
  EXPECT_EQ(FileFinder().getFiles(equal(L"path", L"q:/sub/./"), equal(L"filename", L"c.txt"), {}),
            (Strings{L"Q:\\sub\\c.txt"}));
  // A missing directory, a path that names a file and a drive this tree does not set up each give
  // an empty list, not an exception.
  EXPECT_TRUE(files(L"Q:\\missing\\", L"*", kDown).empty());
  EXPECT_TRUE(files(L"Q:\\a.txt\\", L"*").empty());
  EXPECT_TRUE(files(L"X:\\", L"*").empty());
}

TEST_F(FinderOrder, PathsStartWithTheNamedDirectory) {
  const BehaviorMap oneLevel = behaviors({{L"recurse_direction", L"down"}, {L"recurse", L"directories"}, {L"max_depth", L"1"}});
  EXPECT_EQ(FileFinder().getPaths(equal(L"path", L"Q:\\"), oneLevel), (Strings{L"Q:\\", L"Q:\\sub\\", L"Q:\\z\\"}));
  // The request lacks the final backslash, but the returned directory texts have it.
  EXPECT_EQ(FileFinder().getPaths(equal(L"path", L"Q:\\sub"), kDown), (Strings{L"Q:\\sub\\", L"Q:\\sub\\deep\\"}));
  EXPECT_EQ(FileFinder().getPaths(equal(L"path", L"Q:\\sub\\"), {}), (Strings{L"Q:\\sub\\"}));
}

TEST_F(FinderOrder, PathPatternsAreSearchedInDirectoryTextsWithoutRegardToCase) {
  EXPECT_EQ(FileFinder().getPaths(glob(L"path", L"Q:\\*\\"), {}), (Strings{L"Q:\\sub\\", L"Q:\\z\\"}));
  EXPECT_EQ(FileFinder().getPaths(glob(L"path", L"q:\\S?B\\"), kDown), (Strings{L"Q:\\sub\\", L"Q:\\sub\\deep\\"}));
  EXPECT_EQ(FileFinder().getFiles(glob(L"path", L"Q:\\*\\"), glob(L"filename", L"*.TXT"), {}),
            (Strings{L"Q:\\sub\\c.txt"}));
  EXPECT_EQ(FileFinder().getFiles(glob(L"path", L"Q:\\s*\\"), glob(L"filename", L"*"), kDown),
            (Strings{L"Q:\\sub\\c.txt", L"Q:\\sub\\deep\\d.txt"}));
}

TEST(FileFinder, PatternsWithoutConstantDirectoriesWalkEveryRoot) {
  fimtest::TempDir q, r;
  // R is given before Q, while the roots are expected in letter order.
  fimtest::ScopedDriveTable drives({{L'R', r.path()}, {L'Q', q.path()}});
  ::mkdir((q.path() + "/logs").c_str(), 0755);
  ::mkdir((r.path() + "/logs").c_str(), 0755);
  ::mkdir((r.path() + "/other").c_str(), 0755);
  fimtest::ScopedFinderRequests requests;
  const std::vector<AgentCommon::path> roots = FileFinder().getRoots();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0].string(), L"Q:\\");
  EXPECT_EQ(roots[1].string(), L"R:\\");
  // The drive letter is a wildcard too, so there is no fixed directory to start from and both
  // roots must be searched.
  EXPECT_EQ(FileFinder().getPaths(glob(L"path", L"?:\\logs\\"), {}), (Strings{L"Q:\\logs\\", L"R:\\logs\\"}));
  // An expression without a start anchor may match anywhere in a directory text.
  const auto unanchored = boost::make_shared<EntityObject>(L"path", L"\\\\o", 6, OVAL::OVALEnum::OPERATION_PATTERN_MATCH);
  EXPECT_EQ(FileFinder().getPaths(unanchored, {}), (Strings{L"R:\\other\\"}));
  EXPECT_EQ(requests.count("getRoots"), 1u);
}

TEST(FileFinder, UnknownRequestsAreRefusedByName) {
  fimtest::FinderTree tree;
  const auto path = equal(L"path", L"Q:\\");
  // The second member is text the exception message must contain: the behavior's name for
  // recurse_file_system, the rejected value for the others.
  const struct { BehaviorMap settings; std::string named; } cases[] = {
      {behaviors({{L"recurse_file_system", L"all"}}), "recurse_file_system"},
      {behaviors({{L"recurse_direction", L"up"}}), "up"},
      {behaviors({{L"recurse", L"symlinks"}}), "symlinks"},
      {behaviors({{L"fileSymlinks", L"yes"}}), "yes"},
      {behaviors({{L"max_depth", L"-2"}}), "-2"},
      {behaviors({{L"max_depth", L"two"}}), "two"},
  };
  for (const auto& c : cases) {
    try {
      FileFinder().getPaths(path, c.settings);
      // Reached only if nothing was thrown. The failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << c.named;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  const auto wrongOperation = boost::make_shared<EntityObject>(L"path", L"Q:\\", 6, static_cast<OVAL::OVALEnum::OperationType>(5));
  EXPECT_THROW(FileFinder().getPaths(wrongOperation, {}), std::invalid_argument);
  // The second entity has to be called filename; the same kind of entity under another name is
  // refused, as is a null one.
  EXPECT_THROW(FileFinder().getFiles(path, equal(L"name", L"a"), {}), std::invalid_argument);
  EXPECT_THROW(FileFinder().getFiles(path, nullptr, {}), std::invalid_argument);
}

TEST(FileFinder, ListsRegularFilesOnlyAndFollowsLinksOnlyWhenAsked) {
  fimtest::FinderTree tree;
  fimtest::TempDir outside;
  std::ofstream(outside.path() + "/secret.txt") << "x";
  tree.write("plain.txt", "x");
  tree.fifo("pipe");
  // Asserted, because without the socket the listings below would not test that kind of file.
  ASSERT_TRUE(tree.socket("sock"));
  tree.link("plain.txt", "tofile");
  tree.link("nowhere", "dangling");
  tree.link(outside.path() + "/secret.txt", "outsidefile");
  tree.makeDirectory("dir");
  tree.write("dir/in.txt", "x");
  tree.link("dir", "todir");
  tree.link(outside.path(), "outsidedir");

  // No link is followed by default, so tofile and todir are both absent, as are the pipe and the
  // socket.
  EXPECT_EQ(files(L"Q:\\", L"*", kDown), (Strings{L"Q:\\plain.txt", L"Q:\\dir\\in.txt"}));
  // Turning on fileSymlinks adds tofile, but neither the dangling link nor the one that leads out
  // of the drive's directory.
  EXPECT_EQ(files(L"Q:\\", L"*", behaviors({{L"fileSymlinks", L"true"}})), (Strings{L"Q:\\plain.txt", L"Q:\\tofile"}));
  // Recursing into links lists in.txt a second time under the link's own path. File links stay
  // out, since fileSymlinks is not set.
  EXPECT_EQ(files(L"Q:\\", L"*", behaviors({{L"recurse_direction", L"down"}, {L"recurse", L"both"}})),
            (Strings{L"Q:\\plain.txt", L"Q:\\dir\\in.txt", L"Q:\\todir\\in.txt"}));
  EXPECT_EQ(FileFinder().getPaths(equal(L"path", L"Q:\\"), behaviors({{L"recurse_direction", L"down"}, {L"recurse", L"both"}})),
            (Strings{L"Q:\\", L"Q:\\dir\\", L"Q:\\todir\\"}));
  // Started only now, so that the searches above cannot add lines to the exact comparison below.
  fimtest::ScopedLogCapture log;
  EXPECT_TRUE(FileFinder().getPaths(equal(L"path", L"Q:\\outsidedir\\"), {}).empty());
  EXPECT_EQ(log.texts(AgentCommon::CLog::LOGTYPE_WARNING),
            (Strings{L"Cannot list directory Q:\\outsidedir\\: it leads outside the directory of drive Q:"}));
}

TEST(FileFinder, NeverLoopsOnALinkCycle) {
  fimtest::FinderTree tree;
  tree.makeDirectory("a");
  tree.write("a/f.txt", "");
  tree.link("..", "a/up");
  tree.link(".", "a/self");
  tree.makeDirectory("b");
  tree.link("../a", "b/toa");
  const BehaviorMap both = behaviors({{L"recurse_direction", L"down"}, {L"recurse", L"both"}, {L"fileSymlinks", L"true"}});
  // Directory a is listed twice, directly and through b\toa, as neither path contains the other.
  // The links up and self lead back to a directory already on the current path and are not
  // entered.
  EXPECT_EQ(files(L"Q:\\", L"*", both), (Strings{L"Q:\\a\\f.txt", L"Q:\\b\\toa\\f.txt"}));
  EXPECT_EQ(FileFinder().getPaths(equal(L"path", L"Q:\\"), both), (Strings{L"Q:\\", L"Q:\\a\\", L"Q:\\b\\", L"Q:\\b\\toa\\"}));
}

TEST(FileFinder, SkipsAnUnreadableDirectoryWithOneWarning) {
  fimtest::FinderTree tree;
  tree.makeDirectory("locked");
  tree.write("locked/hidden.txt", "");
  tree.write("open.txt", "");
  ::chmod(tree.host("locked").c_str(), 0);
  fimtest::ScopedLogCapture log;
  Strings listed;
  // Mode 0 does not stop a privileged thread, so the search runs with that privilege given up;
  // false means this was not possible.
  const bool ran = fimtest::runWithoutReadOverride([&] { listed = files(L"Q:\\", L"*", kDown); });
  ::chmod(tree.host("locked").c_str(), 0755);
  // GTEST_SKIP returns from the test, so the mode is restored first; otherwise removing the tree
  // could fail.
  if (!ran) GTEST_SKIP() << "this thread cannot give up reading every directory";
  EXPECT_EQ(listed, (Strings{L"Q:\\open.txt"}));
  // Asserted, since the checks below index the first line.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].category, AgentCommon::Logger::LOGCAT_FIM);
  EXPECT_EQ(log.lines()[0].type, AgentCommon::CLog::LOGTYPE_WARNING);
  EXPECT_EQ(log.lines()[0].text, L"Cannot list directory Q:\\locked\\: Permission denied");
}

// Held by a scan: each directory that could not be listed, once, with its reason, and no
// line; a directory that cannot even be reached counts too, one that is gone does not.
TEST(FileFinder, TellsTheUnlistedDirectoriesInForceInsteadOfWarning) {
  fimtest::FinderTree tree;
  tree.makeDirectory("locked");
  tree.makeDirectory("locked/inner");
  tree.write("open.txt", "");
  ::chmod(tree.host("locked").c_str(), 0);
  fimtest::ScopedLogCapture log;
  std::map<std::wstring, std::string> unlisted;
  const bool ran = fimtest::runWithoutReadOverride([&] {
    // Collectors nest: the inner one takes the reports while it lives, and the outer one stays
    // empty and becomes current again afterwards.
    OVAL::UnlistedDirectories outer;
    {
      OVAL::UnlistedDirectories inner;
      files(L"Q:\\", L"*", kDown);
      // Meets locked a second time, which must not add a second entry.
      FileFinder().getPaths(equal(L"path", L"Q:\\locked\\"), kDown);
      files(L"Q:\\locked\\inner\\", L"*");
      files(L"Q:\\gone\\", L"*");
      // Copied out while inner still exists; the comparison happens after the lambda, once a skip
      // has been ruled out.
      unlisted = inner.directories();
      EXPECT_TRUE(outer.directories().empty());
    }
    EXPECT_EQ(OVAL::UnlistedDirectories::current(), &outer);
  });
  ::chmod(tree.host("locked").c_str(), 0755);
  if (!ran) GTEST_SKIP() << "this thread cannot give up reading every directory";
  EXPECT_EQ(unlisted, (std::map<std::wstring, std::string>{{L"Q:\\locked\\", "Permission denied"},
                                                           {L"Q:\\locked\\inner\\", "Permission denied"}}));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(OVAL::UnlistedDirectories::current(), nullptr);
}

TEST(FileFinder, HostNamesKeepTheLayersCodePointForm) {
  fimtest::FinderTree tree;
  tree.write("caf\xE9.txt", "latin-1");
  tree.write("back\\slash.txt", "b");
  tree.write("\xC3\x84rger.txt", "utf-8");
  const Strings listed = files(L"Q:\\", L"*");
  // A byte that cannot be kept as it is becomes 0xDC00 plus its value: 0xE9 gives DCE9, and a
  // backslash in a host name gives DC5C, so it cannot be taken for a separator.
  const Strings expected{L"Q:\\back\xDC5Cslash.txt", L"Q:\\caf\xDCE9.txt", L"Q:\\\u00c4rger.txt"};
  EXPECT_EQ(listed, expected);
  // The listed form must lead back to the same file when passed to the file API.
  for (const std::wstring& path : listed) EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
  // Case is ignored beyond ASCII as well: U+00E4 in the glob finds U+00C4 on disk.
  EXPECT_EQ(files(L"Q:\\", L"\u00e4RGER.TXT"), (Strings{L"Q:\\\u00c4rger.txt"}));
}
