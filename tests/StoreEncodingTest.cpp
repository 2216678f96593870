#include "StoreSupport.h"

#include <gmock/gmock.h>

using AgentCommon::CLog;
using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using namespace fimtest;
namespace pt = boost::posix_time;

namespace {

class StoreEncoding : public StoreTest {
 protected:
  boost::shared_ptr<FileInfo> added(const FileInfo& file) {
    boost::shared_ptr<FileInfo> shared(new FileInfo(file));
    m_store.addFile(shared);
    return shared;
  }
  FileInfo withTimes(const std::wstring& path, const pt::ptime& created, const pt::ptime& modified) {
    const FileInfo base = sampleFile(path);
    return FileInfo(path, base.getMD5Hash(), base.getSHA1Hash(), base.getOwner(), base.getGroup(), created, modified,
                    base.getFilesize(), base.getAttributes(), base.getCollectionMode(), base.getPermissionHash(),
                    base.getLastSentHash());
  }
  FileInfo withText(const std::wstring& path, const std::wstring& owner, const std::wstring& group) {
    const FileInfo base = sampleFile(path);
    return FileInfo(path, base.getMD5Hash(), base.getSHA1Hash(), owner, group, base.getCreateTime(),
                    base.getModifiedTime(), base.getFilesize(), base.getAttributes(), base.getCollectionMode(),
                    base.getPermissionHash(), base.getLastSentHash());
  }
  // The row's value of one column as SQLite quotes it (X'..' for a BLOB).
  std::string stored(const std::string& column) {
    return RawConnection(databaseFile()).value("SELECT quote(" + column + ") FROM Baseline");
  }
};

TEST_F(StoreEncoding, TimesAreTheEightBytesOfTheirCountLittleEndian) {
  struct Case {
    pt::ptime time;
    std::string quoted;
  };
  const Case cases[] = {
      {pt::ptime(boost::gregorian::date(1970, 1, 1)), "X'0080A8833D26ED02'"},
      {pt::ptime(pt::not_a_date_time), "X'FEFFFFFFFFFFFF7F'"},
      {pt::ptime(pt::pos_infin), "X'FFFFFFFFFFFFFF7F'"},
      {pt::ptime(pt::neg_infin), "X'0000000000000080'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    RawConnection(databaseFile()).run("DELETE FROM Baseline");
    added(withTimes(L"C:\\t", c.time, c.time));
    EXPECT_EQ(stored("CreatedTime"), c.quoted);
    EXPECT_EQ(stored("ModifiedTime"), c.quoted);
    const boost::shared_ptr<FileInfo> back = m_store.getFile(L"C:\\t");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getCreateTime(), c.time);
    EXPECT_EQ(back->getModifiedTime(), c.time);
  }
}

TEST_F(StoreEncoding, MicrosecondsSurviveTheRoundTrip) {
  const pt::ptime time = utcTime(2017, 10, 24, 13, 5, 9) + pt::microseconds(250001);
  m_store.updateFile(withTimes(L"C:\\t", time, time));
  std::map<std::wstring, boost::shared_ptr<FileInfo>> files;
  m_store.getFilesFromDb(files);
  ASSERT_EQ(files.count(L"C:\\t"), 1u);
  EXPECT_EQ(files[L"C:\\t"]->getCreateTime(), time);
}

TEST_F(StoreEncoding, ATimeValueThatIsNotEightBytesReadsAsNotADateTime) {
  for (const std::string value : {"NULL", "x'00112233445566'", "x'001122334455667788'", "x''"}) {
    SCOPED_TRACE(value);
    RawConnection(databaseFile()).run("DELETE FROM Baseline");
    added(sampleFile(L"C:\\t"));
    RawConnection(databaseFile()).run("UPDATE Baseline SET CreatedTime = " + value + ", ModifiedTime = " + value);
    const boost::shared_ptr<FileInfo> one = m_store.getFile(L"C:\\t");
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->getCreateTime().is_not_a_date_time());
    EXPECT_TRUE(one->getModifiedTime().is_not_a_date_time());
    std::map<std::wstring, boost::shared_ptr<FileInfo>> files;
    m_store.getFilesFromDb(files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.begin()->second->getCreateTime().is_not_a_date_time());
    EXPECT_TRUE(files.begin()->second->getModifiedTime().is_not_a_date_time());
  }
}

TEST_F(StoreEncoding, EmptyDigestsAreNullAndOtherLengthsReadBackWhole) {
  m_store.updateFile(FileInfo(L"C:\\d", {}, {}, L"o", L"g", pt::ptime(), pt::ptime(), 0, 0,
                              PathDefinition::COLLECTION_HASHED, {}, {}));
  EXPECT_EQ(stored("MD5"), "NULL");
  EXPECT_EQ(stored("SHA1"), "NULL");
  EXPECT_EQ(stored("PermissionsHash"), "NULL");
  boost::shared_ptr<FileInfo> back = m_store.getFile(L"C:\\d");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->getMD5Hash().empty());
  EXPECT_TRUE(back->getSHA1Hash().empty());
  EXPECT_TRUE(back->getPermissionHash().empty());
  EXPECT_TRUE(back->getLastSentHash().empty());

  RawConnection(databaseFile()).run("UPDATE Baseline SET MD5 = x'010203', SHA1 = x'', PermissionsHash = x'" +
                                    std::string(80, 'a') + "'");
  back = m_store.getFile(L"C:\\d");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getMD5Hash(), hexBytes("010203"));
  EXPECT_TRUE(back->getSHA1Hash().empty());
  EXPECT_EQ(back->getPermissionHash(), std::vector<char>(40, '\xaa'));
}

TEST_F(StoreEncoding, AllAttributeBitsAndSizesBeyondFourGibibytes) {
  const unsigned long long fiveGibibytes = 5ull << 30;
  struct Case {
    const char* writer;
    std::function<void(const FileInfo&)> write;
  };
  const Case cases[] = {
      {"addFile", [this](const FileInfo& file) { added(file); }},
      {"updateFile", [this](const FileInfo& file) { m_store.updateFile(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    RawConnection(databaseFile()).run("DELETE FROM Baseline");
    const FileInfo base = sampleFile(L"C:\\big");
    c.write(FileInfo(L"C:\\big", base.getMD5Hash(), base.getSHA1Hash(), L"o", L"g", base.getCreateTime(),
                     base.getModifiedTime(), fiveGibibytes, 0xFFFFFFFFu, PathDefinition::COLLECTION_HASHED, {}, {}));
    EXPECT_EQ(stored("Size"), "5368709120");
    EXPECT_EQ(stored("Attributes"), "-1");
    const boost::shared_ptr<FileInfo> back = m_store.getFile(L"C:\\big");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getFilesize(), fiveGibibytes);
    EXPECT_EQ(back->getAttributes(), 0xFFFFFFFFu);
  }
}

TEST_F(StoreEncoding, TextIsUtf8WithOneSequencePerCodePoint) {
  // U+1F600 is one four-byte sequence; U+DC80 and U+DCFF stand for undecodable host bytes.
  const std::wstring path = std::wstring(L"C:\\\x00e9") + L'\U0001F600' + L'\xDC80';
  const std::wstring owner = std::wstring(L"o") + L'\xDCFF';
  added(withText(path, owner, L"\x4e2d"));
  EXPECT_EQ(stored("CAST(FullPath AS BLOB)"), "X'433A5CC3A9F09F9880EDB280'");
  EXPECT_EQ(stored("CAST(Owner AS BLOB)"), "X'6FEDB3BF'");
  EXPECT_EQ(stored("CAST(FileGroup AS BLOB)"), "X'E4B8AD'");

  const boost::shared_ptr<FileInfo> one = m_store.getFile(path);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->getOwner(), owner);
  EXPECT_EQ(one->getGroup(), L"\x4e2d");
  std::map<std::wstring, boost::shared_ptr<FileInfo>> files;
  m_store.getFilesFromDb(files);
  ASSERT_EQ(files.count(path), 1u);
  EXPECT_EQ(files[path]->getFullPathToFile(), path);
  EXPECT_EQ(files[path]->getOwner(), owner);
}

TEST_F(StoreEncoding, NullTextReadsAsEmptyText) {
  added(sampleFile(L"C:\\n"));
  RawConnection(databaseFile()).run("UPDATE Baseline SET Owner = NULL, FileGroup = NULL");
  const boost::shared_ptr<FileInfo> back = m_store.getFile(L"C:\\n");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getOwner(), L"");
  EXPECT_EQ(back->getGroup(), L"");
}

TEST_F(StoreEncoding, StoredTextThatIsNoUtf8RaisesAndLeavesNoStatementBehind) {
  added(sampleFile(L"C:\\bad"));
  RawConnection(databaseFile()).run("UPDATE Baseline SET Owner = CAST(x'80' AS TEXT)");
  std::map<std::wstring, boost::shared_ptr<FileInfo>> files;
  for (const auto& read : std::vector<std::function<void()>>{[&] { m_store.getFile(L"C:\\bad"); },
                                                             [&] { m_store.getFilesFromDb(files); }}) {
    try {
      read();
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
      EXPECT_STREQ(error.what(), "character conversion failed");
    }
  }
  m_store.close();
  EXPECT_TRUE(reportedLines().empty());
}

}  // namespace
