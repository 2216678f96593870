// Within one scope a clean collection of a file stands, against the row written from it, for a
// later collection while the file cannot have changed; the host clock is the seam that puts a
// file's last change close to or far from a collection.
#include "FileCollectionSupport.h"
#include "FileInfo.h"
#include "model/CollectionScope.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using AgentCommon::CLog;
using FileIntegrity::CollectionScope;
using FileIntegrity::FileInfo;
using FileIntegrity::KeptCollection;
using FileIntegrity::PathDefinition;
using fimtest::MappedDirectory;
using fimtest::ScopedLogCapture;
using fimtest::TestEnvironment;

// Gives each test a mapped directory, a controllable clock and a count of file opens. A collection
// is not handed its scope, so the CollectionScope has to be alive before collect is called for
// anything to be kept.
class CollectionScopeTest : public ::testing::Test {
 protected:
  CollectionScopeTest() {
    // The count tells a state read from the file from one taken out of the scope, which opens
    // nothing.
    m_environment.setBeforeOpen([this](const std::string&) { ++m_opens; });
  }

  // The clock reads this many seconds after the second in which the file last changed.
  void setClockAfterChange(const std::string& name, long seconds) {
    struct statx status;
    // Flags of 0 follow symbolic links, so for a link this reads the change time of its target.
    ASSERT_EQ(::statx(AT_FDCWD, m_dir.host(name).c_str(), 0, STATX_CTIME, &status), 0);
    // The fraction of the second is dropped, so the true distance can be almost a second shorter
    // than asked: a change at 10.9 with seconds = 2 puts the clock at 12, only 1.1 seconds later.
    const boost::posix_time::ptime changed = boost::posix_time::from_time_t(status.stx_ctime.tv_sec);
    m_environment.setClock(changed + boost::posix_time::seconds(seconds), changed);
  }

  FileInfo collect(const std::string& name, PathDefinition::FimCollectionMode mode = PathDefinition::COLLECTION_HASHED) {
    FileInfo info(m_dir.windows(name), mode);
    info.initialize();
    return info;
  }

  // Whether what the scope kept of the file stands for the row in the mode; it stays kept.
  bool stands(CollectionScope& scope, const FileInfo& row, PathDefinition::FimCollectionMode mode) {
    KeptCollection kept;
    // take removes the entry, so it is put back before the comparison; otherwise a second call for
    // the same file would find nothing. Nothing kept and kept but not standing both come out as
    // false.
    if (!scope.take(row.getFullPathToFile(), kept)) return false;
    scope.keepAgain(row.getFullPathToFile(), kept);
    return scope.standsFor(kept, row, mode);
  }

  // New bytes of the same size, and the modification time put back.
  void rewriteKeepingSizeAndTime(const std::string& name, const std::string& bytes) {
    struct stat before;
    ASSERT_EQ(::stat(m_dir.host(name).c_str(), &before), 0);
    m_dir.write(name, bytes);
    // Entry 0 is the access time, left as it is; entry 1 restores the modification time. The
    // change time cannot be set this way and moves forward, so it still gives the rewrite away.
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_dir.host(name).c_str(), times, 0), 0);
  }

  MappedDirectory m_dir;
  TestEnvironment m_environment;
  int m_opens = 0;
};

// The row a store gives back for a state.
FileInfo rowOf(const FileInfo& state) {
  // Only the digest of the permissions goes into the row, not their list. A list found later in a
  // state filled from this row must therefore come from the kept collection.
  return FileInfo(state.getFullPathToFile(), state.getMD5Hash(), state.getSHA1Hash(), state.getOwner(),
                  state.getGroup(), state.getCreateTime(), state.getModifiedTime(), state.getFilesize(),
                  state.getAttributes(), state.getCollectionMode(), state.getPermissionHash(), {});
}

void expectSameState(const FileInfo& actual, const FileInfo& expected) {
  EXPECT_EQ(actual.getSHA1Hash(), expected.getSHA1Hash());
  EXPECT_EQ(actual.getMD5Hash(), expected.getMD5Hash());
  EXPECT_EQ(actual.getPermissionHash(), expected.getPermissionHash());
  // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves this helper
  // only, and the calling test goes on.
  ASSERT_EQ(actual.getPermissions().size(), expected.getPermissions().size());
  for (size_t i = 0; i < expected.getPermissions().size(); ++i) {
    EXPECT_EQ(actual.getPermissions()[i].m_trusteeName, expected.getPermissions()[i].m_trusteeName);
    EXPECT_EQ(actual.getPermissions()[i].m_rights, expected.getPermissions()[i].m_rights);
    EXPECT_EQ(actual.getPermissions()[i].m_isGroup, expected.getPermissions()[i].m_isGroup);
  }
  EXPECT_EQ(actual.getOwner(), expected.getOwner());
  EXPECT_EQ(actual.getGroup(), expected.getGroup());
  EXPECT_EQ(actual.getCreateTime(), expected.getCreateTime());
  EXPECT_EQ(actual.getModifiedTime(), expected.getModifiedTime());
  EXPECT_EQ(actual.getFilesize(), expected.getFilesize());
  EXPECT_EQ(actual.getAttributes(), expected.getAttributes());
  EXPECT_EQ(actual.getLastSentHash(), expected.getLastSentHash());
  // A state filled from the scope must look like one that was really collected, flags included.
  EXPECT_TRUE(actual.initialized());
  EXPECT_TRUE(actual.found());
}

TEST_F(CollectionScopeTest, ACollectionMoreThanTwoSecondsAfterTheLastChangeStandsForItsRowInItsMode) {
  struct Case {
    long secondsAfterChange;
    bool stands;
  };
  // The limit lies between 2 and 3: exactly two seconds after the change is still too close, three
  // is enough.
  const Case cases[] = {{0, false}, {2, false}, {3, true}, {3600, true}};
  const PathDefinition::FimCollectionMode modes[] = {PathDefinition::COLLECTION_METADATA_ONLY,
                                                     PathDefinition::COLLECTION_HASHED,
                                                     PathDefinition::COLLECTION_VERSION_TRACKED};
  for (const Case& c : cases) {
    for (const PathDefinition::FimCollectionMode mode : modes) {
      // Each round writes the file again, so the clock is set from a new change time.
      m_dir.write("a.txt", "alpha");
      setClockAfterChange("a.txt", c.secondsAfterChange);
      // A scope for each round keeps the previous round's collection from answering.
      CollectionScope scope;
      const FileInfo first = collect("a.txt", mode);
      // Cleared after the real collection, so the check below counts only opens made by
      // fillFromRow.
      m_opens = 0;
      FileInfo fresh(first.getFullPathToFile(), mode);
      ASSERT_EQ(scope.fillFromRow(fresh, rowOf(first)), c.stands) << c.secondsAfterChange << " " << mode;
      EXPECT_EQ(m_opens, 0);
      if (!c.stands) continue;
      expectSameState(fresh, first);
      // Metadata-only collection computes no digest, so the hash stays at forty zeros; the other
      // modes give the SHA-1 of "alpha".
      EXPECT_EQ(fresh.getSHA1HashStr(), mode == PathDefinition::COLLECTION_METADATA_ONLY
                                            ? L"0000000000000000000000000000000000000000"
                                            : L"BE76331B95DFC399CD776D2FC68021E0DB03CC4F");
      // What was kept has been used.
      FileInfo again(first.getFullPathToFile(), mode);
      EXPECT_FALSE(scope.fillFromRow(again, rowOf(first)));
      // A refused fill leaves the object uninitialized, so its owner can still collect it in the
      // normal way.
      EXPECT_FALSE(again.initialized());
    }
  }
}

TEST_F(CollectionScopeTest, AChangeOfTheFileSinceTheCollectionIsSeen) {
  struct Case {
    const char* change;
    std::function<void()> apply;
  };
  const Case cases[] = {
      {"new bytes, size and time put back", [this] { rewriteKeepingSizeAndTime("a.txt", "omega"); }},
      {"metadata alone", [this] { ASSERT_EQ(::chmod(m_dir.host("a.txt").c_str(), 0444), 0); }},
      {"a link's target", [this] { m_dir.write("target.txt", "omega"); }},
      {"gone", [this] { ASSERT_EQ(::unlink(m_dir.host("a.txt").c_str()), 0); }},
  };
  for (const Case& c : cases) {
    m_dir.write("target.txt", "alpha");
    m_dir.write("a.txt", "alpha");
    // The link is made before the collection, so the later write to target.txt changes what a.txt
    // leads to while the link itself stays the same.
    if (std::string(c.change) == "a link's target") {
      ASSERT_EQ(::unlink(m_dir.host("a.txt").c_str()), 0);
      ASSERT_EQ(::symlink(m_dir.host("target.txt").c_str(), m_dir.host("a.txt").c_str()), 0);
    }
    // target.txt exists in each case. a.txt is made moments after it, a difference that an hour's
    // distance easily covers.
    setClockAfterChange("target.txt", 3600);
    CollectionScope scope;
    const FileInfo first = collect("a.txt");
    // Shows that the collection stood before the change, so the refusal afterwards is due to the
    // change.
    ASSERT_TRUE(stands(scope, rowOf(first), PathDefinition::COLLECTION_HASHED)) << c.change;
    c.apply();
    EXPECT_FALSE(stands(scope, rowOf(first), PathDefinition::COLLECTION_HASHED)) << c.change;
    ::unlink(m_dir.host("a.txt").c_str());
  }
}

TEST_F(CollectionScopeTest, ARowOtherThanWhatTheCollectionFoundIsNotStoodFor) {
  m_dir.write("a.txt", "alpha");
  setClockAfterChange("a.txt", 3600);
  CollectionScope scope;
  const FileInfo s = collect("a.txt");
  // Twenty bytes, the length of a real SHA-1, so the rows differ in content and not in size.
  const std::vector<char> other(20, 7);
  // One microsecond is enough to be refused: the times are compared exactly, with no tolerance.
  const boost::posix_time::ptime later = s.getModifiedTime() + boost::posix_time::microseconds(1);
  const PathDefinition::FimCollectionMode hashed = PathDefinition::COLLECTION_HASHED;
  struct Case {
    const char* difference;
    FileInfo row;
    PathDefinition::FimCollectionMode mode;
  };
  // Each row copies the collected state except for the one value named. The last case keeps the
  // row whole and asks for another mode than the one collected.
  const Case cases[] = {
      {"SHA-1", FileInfo(s.getFullPathToFile(), s.getMD5Hash(), other, s.getOwner(), s.getGroup(), s.getCreateTime(),
                         s.getModifiedTime(), s.getFilesize(), s.getAttributes(), hashed, s.getPermissionHash(), {}),
       hashed},
      {"permissions", FileInfo(s.getFullPathToFile(), s.getMD5Hash(), s.getSHA1Hash(), s.getOwner(), s.getGroup(),
                               s.getCreateTime(), s.getModifiedTime(), s.getFilesize(), s.getAttributes(), hashed, {}, {}),
       hashed},
      {"owner", FileInfo(s.getFullPathToFile(), s.getMD5Hash(), s.getSHA1Hash(), L"someone", s.getGroup(),
                         s.getCreateTime(), s.getModifiedTime(), s.getFilesize(), s.getAttributes(), hashed,
                         s.getPermissionHash(), {}),
       hashed},
      {"modified time", FileInfo(s.getFullPathToFile(), s.getMD5Hash(), s.getSHA1Hash(), s.getOwner(), s.getGroup(),
                                 s.getCreateTime(), later, s.getFilesize(), s.getAttributes(), hashed,
                                 s.getPermissionHash(), {}),
       hashed},
      {"size", FileInfo(s.getFullPathToFile(), s.getMD5Hash(), s.getSHA1Hash(), s.getOwner(), s.getGroup(),
                        s.getCreateTime(), s.getModifiedTime(), s.getFilesize() + 1, s.getAttributes(), hashed,
                        s.getPermissionHash(), {}),
       hashed},
      {"attributes", FileInfo(s.getFullPathToFile(), s.getMD5Hash(), s.getSHA1Hash(), s.getOwner(), s.getGroup(),
                              s.getCreateTime(), s.getModifiedTime(), s.getFilesize(), s.getAttributes() | 1, hashed,
                              s.getPermissionHash(), {}),
       hashed},
      {"mode asked", rowOf(s), PathDefinition::COLLECTION_METADATA_ONLY},
  };
  for (const Case& c : cases) EXPECT_FALSE(stands(scope, c.row, c.mode)) << c.difference;
  // The unaltered row still stands after the refusals, so they came from the differences and not
  // from a lost entry.
  EXPECT_TRUE(stands(scope, rowOf(s), hashed));
}

TEST_F(CollectionScopeTest, ACollectionThatWroteALineIsNotKept) {
  m_dir.write("a.txt", "alpha");
  setClockAfterChange("a.txt", 3600);
  // With no name for the account, the owner lookup writes an error line during each collection.
  m_environment.setUserName(::geteuid(), std::nullopt);
  ScopedLogCapture log;
  CollectionScope scope;
  const FileInfo first = collect("a.txt");
  FileInfo fresh(first.getFullPathToFile(), PathDefinition::COLLECTION_HASHED);
  // Standing in for this collection would swallow its error line, so the file has to be collected
  // again.
  EXPECT_FALSE(scope.fillFromRow(fresh, rowOf(first)));
  collect("a.txt");
  // One open for each call of collect; the refused fill between them opened nothing.
  EXPECT_EQ(m_opens, 2);
  const std::wstring line = L"Failed to get name for sid (file owner) S-1-22-1-" + std::to_wstring(::geteuid());
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR), std::vector<std::wstring>(2, line));
}

TEST_F(CollectionScopeTest, NothingIsKeptBeyondTheScopeOrAfterItForgets) {
  m_dir.write("a.txt", "alpha");
  setClockAfterChange("a.txt", 3600);
  KeptCollection kept;
  {
    CollectionScope outer;
    const FileInfo first = collect("a.txt");
    {
      // The inner scope becomes the current one and starts empty: it does not look into the scope
      // around it.
      CollectionScope inner;
      EXPECT_EQ(CollectionScope::current(), &inner);
      EXPECT_FALSE(inner.take(first.getFullPathToFile(), kept));
    }
    // Leaving the inner scope makes the outer one current again, with its collection intact.
    EXPECT_EQ(CollectionScope::current(), &outer);
    EXPECT_TRUE(stands(outer, rowOf(first), PathDefinition::COLLECTION_HASHED));
    outer.forgetCollections();
    EXPECT_FALSE(outer.take(first.getFullPathToFile(), kept));
  }
  EXPECT_EQ(CollectionScope::current(), nullptr);
  collect("a.txt");
  collect("a.txt");
  // One open inside the outer scope and two after it. With no scope alive, the second of two equal
  // collections reads the file again.
  EXPECT_EQ(m_opens, 3);
}

TEST_F(CollectionScopeTest, AMissingFileIsCollectedAfreshEachTimeAndNotKept) {
  // A missing file has no change time of its own, so the clock is set from the directory.
  setClockAfterChange(".", 3600);
  ScopedLogCapture log;
  CollectionScope scope;
  collect("missing.txt");
  collect("missing.txt");
  // Five lines for each of the two collections: the second repeats them and is not answered from
  // the scope.
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR).size(), 10u);
  KeptCollection kept;
  EXPECT_FALSE(scope.take(m_dir.windows("missing.txt"), kept));
}

}  // namespace
