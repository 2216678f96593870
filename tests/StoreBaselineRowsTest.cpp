#include "StoreSupport.h"

#include <gmock/gmock.h>

#include <functional>

using AgentCommon::CLog;
using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using ::testing::ElementsAre;
using namespace fimtest;

namespace {

using FileMap = std::map<std::wstring, boost::shared_ptr<FileInfo>>;

class BaselineRows : public StoreTest {
 protected:
  void add(const FileInfo& file) { m_store.addFile(boost::shared_ptr<FileInfo>(new FileInfo(file))); }
  // The columns that no record shows, as SQLite quotes them.
  std::string bookkeeping() {
    return RawConnection(databaseFile())
        .value("SELECT quote(VersionTracked) || ' ' || quote(LastSentCopyHash) || ' ' || quote(BaselineSent) "
               "FROM Baseline");
  }
  // Every column of every row, as SQLite quotes them.
  std::vector<std::string> rows() {
    return RawConnection(databaseFile())
        .column("SELECT quote(FullPath) || quote(MD5) || quote(SHA1) || quote(Owner) || quote(FileGroup) || "
                "quote(CreatedTime) || quote(ModifiedTime) || quote(Size) || quote(Attributes) || "
                "quote(VersionTracked) || quote(PermissionsHash) || quote(LastSentCopyHash) || quote(BaselineSent) "
                "FROM Baseline ORDER BY FullPath");
  }
  std::vector<std::wstring> unsentPaths() {
    FileMap files;
    m_store.getFilesFromDbThatNeedBaselineEvent(files);
    std::vector<std::wstring> paths;
    for (const auto& entry : files) paths.push_back(entry.first);
    return paths;
  }
  FileInfo other(const std::wstring& path) {
    return FileInfo(path, bytes("fedcba9876543210"), bytes("jihgfedcba9876543210"), L"bob", L"users",
                    utcTime(2022, 2, 2, 2, 2, 2), utcTime(2023, 3, 3, 3, 3, 3), 99, 0x1,
                    PathDefinition::COLLECTION_METADATA_ONLY, bytes("other-permissions-20"), bytes("other-last-sent-20b"));
  }
};

TEST_F(BaselineRows, AddFileWritesEveryFieldAndLeavesTheBaselineUnsent) {
  const FileInfo file = sampleFile(L"C:\\dir\\a.txt");
  add(file);

  EXPECT_EQ(RawConnection(databaseFile()).value("SELECT BaselineSent FROM Baseline"), "0");
  const boost::shared_ptr<FileInfo> back = m_store.getFile(L"C:\\dir\\a.txt");
  ASSERT_TRUE(back);
  expectSameStoredState(*back, file);
  EXPECT_EQ(back->getStatus(), FileInfo::STATUS_UNCHANGED);
  EXPECT_TRUE(back->initialized());
  EXPECT_TRUE(back->getPermissions().empty());
  EXPECT_TRUE(reportedLines().empty());
}

TEST_F(BaselineRows, AddFileKeepsAnExistingRowWithItsSentMark) {
  add(sampleFile(L"C:\\a"));
  m_store.updateLastSentHash(L"C:\\a", bytes("sent-sent-sent-sent!"));
  const std::vector<std::string> before = rows();

  add(other(L"C:\\a"));

  EXPECT_EQ(rows(), before);
  EXPECT_TRUE(unsentPaths().empty());
}

TEST_F(BaselineRows, UpdateFileReplacesTheRowAndResetsModeLastSentDigestAndSentMark) {
  add(sampleFile(L"C:\\a"));
  m_store.updateLastSentHash(L"C:\\a", bytes("sent-sent-sent-sent!"));
  ASSERT_EQ(bookkeeping(), "1 X'73656E742D73656E742D73656E742D73656E7421' 1");

  const FileInfo replacement = other(L"C:\\a");
  m_store.updateFile(replacement);

  EXPECT_EQ(bookkeeping(), "0 NULL 0");
  FileMap files;
  m_store.getFilesFromDbThatNeedBaselineEvent(files);
  ASSERT_EQ(files.size(), 1u);
  expectSameStoredState(*files[L"C:\\a"],
                        FileInfo(L"C:\\a", replacement.getMD5Hash(), replacement.getSHA1Hash(), L"bob", L"users",
                                 replacement.getCreateTime(), replacement.getModifiedTime(), 99, 0x1,
                                 PathDefinition::COLLECTION_HASHED, replacement.getPermissionHash(), {}));
}

TEST_F(BaselineRows, SetCollectionModeResetsTheModeDependentColumns) {
  add(sampleFile(L"C:\\a"));
  m_store.updateLastSentHash(L"C:\\a", bytes("sent-sent-sent-sent!"));

  m_store.setCollectionMode(L"C:\\a", PathDefinition::COLLECTION_METADATA_ONLY);

  EXPECT_EQ(RawConnection(databaseFile())
                .value("SELECT VersionTracked || ' ' || Attributes || ' ' || quote(PermissionsHash) || ' ' || "
                       "quote(LastSentCopyHash) || ' ' || BaselineSent FROM Baseline"),
            "2 0 NULL NULL 0");
  const boost::shared_ptr<FileInfo> back = m_store.getFile(L"C:\\a");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getCollectionMode(), PathDefinition::COLLECTION_METADATA_ONLY);
  EXPECT_EQ(back->getAttributes(), 0u);
  EXPECT_TRUE(back->getPermissionHash().empty());
  EXPECT_TRUE(back->getLastSentHash().empty());
  EXPECT_EQ(back->getSHA1Hash(), sampleFile(L"C:\\a").getSHA1Hash());
}

TEST_F(BaselineRows, AnyModeWaitsForItsBaselineUntilMarkedSentAndAgainAfterAModeChange) {
  add(other(L"C:\\meta"));
  add(sampleFile(L"C:\\tracked"));
  EXPECT_THAT(unsentPaths(), ElementsAre(L"C:\\meta", L"C:\\tracked"));

  m_store.updateLastSentHash(L"C:\\meta", {});
  EXPECT_EQ(RawConnection(databaseFile()).value("SELECT quote(LastSentCopyHash) FROM Baseline WHERE FullPath = 'C:\\meta'"),
            "NULL");
  EXPECT_THAT(unsentPaths(), ElementsAre(L"C:\\tracked"));

  m_store.setCollectionMode(L"C:\\meta", PathDefinition::COLLECTION_METADATA_ONLY);
  EXPECT_THAT(unsentPaths(), ElementsAre(L"C:\\meta", L"C:\\tracked"));
}

TEST_F(BaselineRows, RemoveFileDeletesTheRowOfThePathAndOnlyTheSharedFormIsTraced) {
  add(sampleFile(L"C:\\a"));
  add(sampleFile(L"C:\\b"));
  m_log.clear();

  m_store.removeFile(boost::shared_ptr<FileInfo>(new FileInfo(sampleFile(L"C:\\a"))));
  m_store.removeFile(other(L"C:\\b"));

  EXPECT_EQ(RawConnection(databaseFile()).value("SELECT count(*) FROM Baseline"), "0");
  std::vector<std::wstring> traced;
  for (const std::wstring& text : m_log.texts()) {
    if (text.find(L"::removeFile") != std::wstring::npos) traced.push_back(text);
  }
  EXPECT_THAT(traced, ElementsAre(L"Enter FileIntegrity::FileIntegrityDatabase::removeFile",
                                  L"Exit FileIntegrity::FileIntegrityDatabase::removeFile"));
}

TEST_F(BaselineRows, ChangesToAPathWithoutARowChangeNothing) {
  add(sampleFile(L"C:\\a"));
  const std::vector<std::string> before = rows();
  m_store.setCollectionMode(L"C:\\A", PathDefinition::COLLECTION_METADATA_ONLY);
  m_store.updateLastSentHash(L"C:\\b", bytes("x"));
  m_store.removeFile(sampleFile(L"C:\\a\\"));
  EXPECT_EQ(rows(), before);
  EXPECT_TRUE(reportedLines().empty());
}

TEST_F(BaselineRows, GetFileFindsOnlyTheExactPath) {
  add(sampleFile(L"C:\\Dir\\a.txt"));
  EXPECT_FALSE(m_store.getFile(L"C:\\dir\\a.txt"));
  EXPECT_FALSE(m_store.getFile(L"C:\\Dir\\b.txt"));
  EXPECT_TRUE(m_store.getFile(L"C:\\Dir\\a.txt"));
}

TEST_F(BaselineRows, MapReadersReplaceTheMapContents) {
  FileMap files;
  files[L"C:\\stale"] = boost::shared_ptr<FileInfo>(new FileInfo(sampleFile(L"C:\\stale")));
  m_store.getFilesFromDb(files);
  EXPECT_TRUE(files.empty());

  add(sampleFile(L"C:\\b"));
  add(sampleFile(L"C:\\a"));
  files[L"C:\\stale"] = boost::shared_ptr<FileInfo>(new FileInfo(sampleFile(L"C:\\stale")));
  m_store.getFilesFromDb(files);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files.begin()->first, L"C:\\a");
  EXPECT_NE(files[L"C:\\a"], files[L"C:\\b"]);
  expectSameStoredState(*files[L"C:\\b"], sampleFile(L"C:\\b"));
}

TEST_F(BaselineRows, OneReadOfARowTracesItsHelpersInOrder) {
  add(sampleFile(L"C:\\a"));
  // The full path is read without the traced text helper: only owner, group and size trace.
  const struct {
    const wchar_t* member;
    std::vector<const wchar_t*> helpers;
    std::function<void()> read;
  } readers[] = {
      {L"getFile", {L"prepareStatement", L"bindText", L"getTextValue", L"getTextValue", L"getUInt64Value"},
       [this] { m_store.getFile(L"C:\\a"); }},
      {L"getFilesFromDb", {L"prepareStatement", L"getTextValue", L"getTextValue", L"getUInt64Value"},
       [this] {
         FileMap files;
         m_store.getFilesFromDb(files);
       }},
  };
  const std::wstring prefix = L"FileIntegrity::FileIntegrityDatabase::";
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.member);
    m_log.clear();
    reader.read();
    std::vector<std::wstring> expected{L"Enter " + prefix + reader.member};
    for (const wchar_t* helper : reader.helpers) {
      expected.push_back(L"Enter " + prefix + helper);
      expected.push_back(L"Exit " + prefix + helper);
    }
    expected.push_back(L"Exit " + prefix + reader.member);
    EXPECT_EQ(m_log.texts(CLog::LOGTYPE_DEBUG), expected);
    EXPECT_EQ(m_log.lines().size(), expected.size());
  }
}

}  // namespace
