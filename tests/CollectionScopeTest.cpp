// Within one scope a file is collected once while it cannot have changed; the host clock is
// the seam that puts a file's last change close to or far from a collection.
#include "FileCollectionSupport.h"
#include "FileInfo.h"
#include "model/CollectionScope.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using AgentCommon::CLog;
using FileIntegrity::CollectionScope;
using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using fimtest::MappedDirectory;
using fimtest::ScopedLogCapture;
using fimtest::TestEnvironment;

class CollectionScopeTest : public ::testing::Test {
 protected:
  CollectionScopeTest() {
    m_environment.setBeforeOpen([this](const std::string&) { ++m_opens; });
  }

  // The clock reads this many seconds after the second in which the file last changed.
  void setClockAfterChange(const std::string& name, long seconds) {
    struct statx status;
    ASSERT_EQ(::statx(AT_FDCWD, m_dir.host(name).c_str(), 0, STATX_CTIME, &status), 0);
    const boost::posix_time::ptime changed = boost::posix_time::from_time_t(status.stx_ctime.tv_sec);
    m_environment.setClock(changed + boost::posix_time::seconds(seconds), changed);
  }

  FileInfo collect(const std::string& name, PathDefinition::FimCollectionMode mode = PathDefinition::COLLECTION_HASHED) {
    FileInfo info(m_dir.windows(name), mode);
    info.initialize();
    return info;
  }

  // New bytes of the same size, and the modification time put back.
  void rewriteKeepingSizeAndTime(const std::string& name, const std::string& bytes) {
    struct stat before;
    ASSERT_EQ(::stat(m_dir.host(name).c_str(), &before), 0);
    m_dir.write(name, bytes);
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_dir.host(name).c_str(), times, 0), 0);
  }

  MappedDirectory m_dir;
  TestEnvironment m_environment;
  int m_opens = 0;
};

void expectSameState(const FileInfo& actual, const FileInfo& expected) {
  EXPECT_EQ(actual.getSHA1Hash(), expected.getSHA1Hash());
  EXPECT_EQ(actual.getMD5Hash(), expected.getMD5Hash());
  EXPECT_EQ(actual.getPermissionHash(), expected.getPermissionHash());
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
  EXPECT_TRUE(actual.initialized());
}

TEST_F(CollectionScopeTest, AFileLastChangedMoreThanTwoSecondsBeforeIsCollectedOnce) {
  struct Case {
    long secondsAfterChange;
    int opens;
  };
  const Case cases[] = {{0, 2}, {2, 2}, {3, 1}, {3600, 1}};
  for (const Case& c : cases) {
    m_dir.write("a.txt", "alpha");
    setClockAfterChange("a.txt", c.secondsAfterChange);
    m_opens = 0;
    const CollectionScope scope;
    const FileInfo first = collect("a.txt");
    const FileInfo second = collect("a.txt");
    EXPECT_EQ(m_opens, c.opens) << c.secondsAfterChange;
    expectSameState(second, first);
    EXPECT_EQ(second.getSHA1HashStr(), L"BE76331B95DFC399CD776D2FC68021E0DB03CC4F");
  }
}

TEST_F(CollectionScopeTest, ARewriteWithinTheSameSecondWithSizeAndTimeRestoredIsSeen) {
  for (long secondsAfterChange : {0L, 3600L}) {
    m_dir.write("a.txt", "alpha");
    setClockAfterChange("a.txt", secondsAfterChange);
    const CollectionScope scope;
    const FileInfo before = collect("a.txt");
    rewriteKeepingSizeAndTime("a.txt", "omega");
    const FileInfo after = collect("a.txt");
    EXPECT_EQ(after.getModifiedTime(), before.getModifiedTime());
    EXPECT_EQ(after.getFilesize(), before.getFilesize());
    EXPECT_EQ(before.getSHA1HashStr(), L"BE76331B95DFC399CD776D2FC68021E0DB03CC4F") << secondsAfterChange;
    EXPECT_EQ(after.getSHA1HashStr(), L"6021E44B0893DF4915983209E8E0F95BCB20132A") << secondsAfterChange;
  }
}

TEST_F(CollectionScopeTest, AChangeOfMetadataAloneIsSeen) {
  m_dir.write("a.txt", "alpha");
  setClockAfterChange("a.txt", 3600);
  const CollectionScope scope;
  const FileInfo before = collect("a.txt");
  ASSERT_EQ(::chmod(m_dir.host("a.txt").c_str(), 0444), 0);
  const FileInfo after = collect("a.txt");
  EXPECT_EQ(before.getAttributes(), 0x20u);
  EXPECT_EQ(after.getAttributes(), 0x21u);
  EXPECT_NE(after.getPermissionHash(), before.getPermissionHash());
}

TEST_F(CollectionScopeTest, AChangeOfALinksTargetIsSeen) {
  m_dir.write("target.txt", "alpha");
  ASSERT_EQ(::symlink(m_dir.host("target.txt").c_str(), m_dir.host("link.txt").c_str()), 0);
  setClockAfterChange("target.txt", 3600);
  const CollectionScope scope;
  EXPECT_EQ(collect("link.txt").getSHA1HashStr(), L"BE76331B95DFC399CD776D2FC68021E0DB03CC4F");
  m_dir.write("target.txt", "omega");
  EXPECT_EQ(collect("link.txt").getSHA1HashStr(), L"6021E44B0893DF4915983209E8E0F95BCB20132A");
}

TEST_F(CollectionScopeTest, ACollectionThatWroteALineIsMadeAgainWithItsLine) {
  m_dir.write("a.txt", "alpha");
  setClockAfterChange("a.txt", 3600);
  m_environment.setUserName(::geteuid(), std::nullopt);
  ScopedLogCapture log;
  const CollectionScope scope;
  collect("a.txt");
  collect("a.txt");
  EXPECT_EQ(m_opens, 2);
  const std::wstring line = L"Failed to get name for sid (file owner) S-1-22-1-" + std::to_wstring(::geteuid());
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR), std::vector<std::wstring>(2, line));
}

TEST_F(CollectionScopeTest, AContentDigestComesOnlyFromACollectionThatReadTheContent) {
  m_dir.write("a.txt", "alpha");
  setClockAfterChange("a.txt", 3600);
  const CollectionScope scope;
  const FileInfo metadata = collect("a.txt", PathDefinition::COLLECTION_METADATA_ONLY);
  EXPECT_EQ(m_opens, 0);
  const FileInfo hashed = collect("a.txt", PathDefinition::COLLECTION_VERSION_TRACKED);
  EXPECT_EQ(m_opens, 1);
  EXPECT_EQ(hashed.getSHA1HashStr(), L"BE76331B95DFC399CD776D2FC68021E0DB03CC4F");
  const FileInfo again = collect("a.txt", PathDefinition::COLLECTION_METADATA_ONLY);
  EXPECT_EQ(m_opens, 1);
  expectSameState(again, metadata);
  EXPECT_EQ(again.getSHA1Hash(), std::vector<char>(20, 0));
  EXPECT_EQ(again.getMD5Hash(), std::vector<char>(16, 0));
  EXPECT_EQ(collect("a.txt").getMD5HashStr(), hashed.getMD5HashStr());
  EXPECT_EQ(m_opens, 1);
}

TEST_F(CollectionScopeTest, NothingIsReusedOnceTheScopeEnds) {
  m_dir.write("a.txt", "alpha");
  setClockAfterChange("a.txt", 3600);
  {
    const CollectionScope outer;
    collect("a.txt");
    {
      const CollectionScope inner;
      EXPECT_EQ(CollectionScope::current(), &inner);
      collect("a.txt");  // the inner scope has kept nothing yet
    }
    EXPECT_EQ(CollectionScope::current(), &outer);
    collect("a.txt");
    EXPECT_EQ(m_opens, 2);
  }
  EXPECT_EQ(CollectionScope::current(), nullptr);
  collect("a.txt");
  collect("a.txt");
  EXPECT_EQ(m_opens, 4);
}

TEST_F(CollectionScopeTest, AMissingFileIsCollectedAfreshEachTime) {
  setClockAfterChange(".", 3600);
  ScopedLogCapture log;
  const CollectionScope scope;
  collect("missing.txt");
  collect("missing.txt");
  EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR).size(), 10u);
}

}  // namespace
