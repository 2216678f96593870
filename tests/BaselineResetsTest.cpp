/*
 * Runs the monitor's baseline-reset handling against a database file and compares three results:
 * the rows in the store, the captured log lines and the records in the sent event. A test usually
 * seeds the store, sets a policy GUID or adds file resets, calls a monitor method and then checks.
 * Rows are read back over separate raw connections, so the checks do not rest on the monitor's own
 * queries. Records are seen only after sentRecords has sent the pending result, so that call comes
 * once the monitor's work is done.
 */
#include "MonitorSupport.h"
#include "ResultSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace fimtest;
using AgentCommon::CLog;
using FileIntegrity::FileInfo;
using FileIntegrity::PathDefinition;
using ::testing::ElementsAre;

namespace {

// Upper case matters: one case stores the same digits in lower case and expects the two to count
// as different.
const std::wstring kGuid = L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
const std::wstring kKept = L"C:\\data\\kept.txt";
const std::wstring kNew = L"C:\\data\\new.txt";
// Forty hex digits are the text form of a 20-byte SHA-1. Two distinct values let a test tell which
// of two resets wrote a row.
const std::wstring kDigitsA = L"1111111111111111111111111111111111111111";
const std::wstring kDigitsB = L"2222222222222222222222222222222222222222";

// A file baseline reset as the policy reader makes it from the policy's text.
FileInfo reset(const std::wstring& path, const std::wstring& type, const std::wstring& sha1 = kDigitsA) {
  // The attributes 0x21 are 0x20 plus 0x01, which come back in the acknowledgement as isArchive 32
  // and isReadOnly 1. The metadata-only mode goes with the 0 expected in VersionTracked.
  return FileInfo(path, L"00112233445566778899AABBCCDDEEFF", sha1, L"alice", L"staff", L"2017-10-23T08:00:01",
                  L"2017-10-24T13:05:09", 1234, type, 0x21, PathDefinition::COLLECTION_METADATA_ONLY, kDigitsB, L"");
}

// Works on its own copy, so the argument keeps its status. The cast lets a case pass a number such
// as -1 that is not one of the named statuses.
FileInfo withStatus(FileInfo file, int status) {
  file.setStatus(static_cast<FileInfo::FileInfoEnum>(status));
  return file;
}

// One child element of the sent document, with its fields in document order; tests index them by
// position.
struct Record {
  std::wstring element;
  Fields fields;
};

std::vector<std::wstring> elementsAndPaths(const std::vector<Record>& records) {
  std::vector<std::wstring> result;
  // The first field holds the path, so a record reads as "acknowledge C:\data\new.txt". at(0)
  // throws for a record without fields, which fails the test instead of reading past the end.
  for (const Record& record : records) result.push_back(record.element + L" " + record.fields.at(0).second);
  return result;
}

class BaselineResets : public MonitorTest {
 protected:
  // A baseline row, a rule row and a GUID (none when not given), as an earlier run left them.
  void seedStore(const std::optional<std::wstring>& guid) {
    m_monitor.m_database->addFile(boost::shared_ptr<FileInfo>(new FileInfo(sampleFile(kKept))));
    m_monitor.m_database->addInclude(rule(L"C:\\data\\", L"*"));
    RawConnection file(databaseFile());
    // Deleting first lets a loop of cases seed again without the previous GUID staying behind. No
    // GUID means no row at all, which the tests tell apart from a row holding empty text.
    file.run("DELETE FROM Settings WHERE Setting = 'GUID'");
    if (guid) file.run("INSERT INTO Settings VALUES ('GUID', '" + boost::to_utf8(*guid) + "')");
    // Lines written while seeding must not show up where a test compares the whole log.
    m_log.clear();
  }

  // Opens a connection for the one query, so it sees what the monitor has committed and nothing
  // still pending in a transaction.
  std::vector<std::string> column(const std::string& sql) { return RawConnection(databaseFile()).column(sql); }
  std::vector<std::string> storedGuid() { return column("SELECT Value FROM Settings WHERE Setting = 'GUID'"); }
  // Each Baseline row as its path, SHA-1, mode and last-sent digest.
  std::vector<std::string> baselineRows() {
    // quote turns a null digest into the word NULL; joined with || as it is, a null would make the
    // whole line null. The ordering puts kept.txt before new.txt, so results can be compared as
    // lists.
    return column(
        "SELECT FullPath || ' ' || hex(SHA1) || ' ' || VersionTracked || ' ' || quote(LastSentCopyHash) "
        "FROM Baseline ORDER BY FullPath");
  }
  std::string keptRow() {
    // The seeded row untouched. Its 1 and its last-sent digest differ from the 0 and NULL that a
    // reset writes, so a rewritten row cannot pass for this one.
    return "C:\\data\\kept.txt " + hexOf("0123456789abcdefghij") + " 1 X'" + hexOf("last-sent-digest-20b") + "'";
  }
  static std::string hexOf(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127 too. The letter a is 0x61,
    // so it gives the digits 6 and 1.
    for (unsigned char c : text) hex += std::string{digits[c >> 4], digits[c & 15]};
    return hex;
  }

  // Matches a whole line, not a part of one.
  bool logged(const std::wstring& text) const {
    const std::vector<std::wstring> texts = m_log.texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  std::vector<std::wstring> linesOtherThanTraces() const {
    std::vector<std::wstring> lines;
    for (const std::wstring& text : m_log.texts()) {
      // rfind from position 0 can match only at the start, so this is a prefix test: a line with
      // "Enter " further in is kept.
      if (text.rfind(L"Enter ", 0) != 0 && text.rfind(L"Exit ", 0) != 0) lines.push_back(text);
    }
    return lines;
  }
  std::vector<std::wstring> monitorTraces() const {
    std::vector<std::wstring> lines;
    for (const std::wstring& text : m_log.texts()) {
      // Traces of other classes are left out, so the expected lists stay independent of what the
      // store or the result log on entry and exit.
      if (text.find(L"FileIntegrity::FileIntegrityMonitor::") != std::wstring::npos) lines.push_back(text);
    }
    return lines;
  }

  // The records of the document as the sent event carries them; none when nothing was sent.
  std::vector<Record> sentRecords() {
    m_monitor.m_result.sendResult();
    // Reads the outbox from disk, so the records have passed through the full encoding. If several
    // events were written, the last one is used.
    const std::vector<OutboxEvent> events = readEvents(m_outbox.path());
    std::vector<Record> records;
    if (events.empty()) return records;
    ParsedDocument parsed(decodePayload(events.back().strings.at(0)));
    // A payload that does not parse has no root; the empty list then fails the caller's comparison
    // instead of a null being followed.
    if (!parsed.root()) return records;
    for (const xercesc::DOMElement* element : childElements(parsed.root())) {
      records.push_back(Record{nameOf(element), fieldsOf(element)});
    }
    return records;
  }

  // The two readings lie two hours apart, so a marker record stamped with the second would show
  // 15:05:09 instead of the expected 13:05:09.
  ScopedClock m_clock{utcTime(2017, 10, 24, 13, 5, 9), utcTime(2017, 10, 24, 15, 5, 9)};
  ScopedOutbox m_outbox;
};

TEST_F(BaselineResets, FirstRunWithAGuidEmptiesTheStoreAndOnlyAcknowledgesTheFileResets) {
  seedStore(std::nullopt);
  m_monitor.setBaselineGuid(kGuid);
  m_monitor.addFileReset(reset(kNew, L"ADDED"));

  m_monitor.handleBaselineResets();

  EXPECT_TRUE(m_monitor.m_systemBaselineWasReset);
  EXPECT_TRUE(logged(L"Resetting System Baseline."));
  EXPECT_TRUE(baselineRows().empty());
  EXPECT_EQ(column("SELECT count(*) FROM IncludeExclude"), std::vector<std::string>{"0"});
  EXPECT_EQ(storedGuid(), std::vector<std::string>{boost::to_utf8(kGuid)});
  // fileBaselineReset does not appear between the two: after a system reset the file resets are
  // acknowledged but not applied, which is why new.txt has no row although its reset says ADDED.
  EXPECT_EQ(monitorTraces(),
            (std::vector<std::wstring>{L"Enter FileIntegrity::FileIntegrityMonitor::systemBaselineReset",
                                       L"Exit FileIntegrity::FileIntegrityMonitor::systemBaselineReset",
                                       L"Enter FileIntegrity::FileIntegrityMonitor::acknowledgeFileResets",
                                       L"Exit FileIntegrity::FileIntegrityMonitor::acknowledgeFileResets"}));
  EXPECT_THAT(elementsAndPaths(sentRecords()), ElementsAre(L"acknowledge " + kNew));
}

TEST_F(BaselineResets, ASystemResetFiresForEveryGuidThatDiffersExactlyAndOnlyOnce) {
  // With no GUID stored, an empty policy GUID counts as equal. Otherwise the texts are compared
  // exactly, so a change of case or one trailing blank is enough for a reset.
  const struct {
    const char* name;
    std::optional<std::wstring> stored;
    std::wstring policy;
    bool reset;
  } cases[] = {
      {"none stored, none given", std::nullopt, L"", false},
      {"none stored, one given", std::nullopt, kGuid, true},
      {"equal", kGuid, kGuid, false},
      {"differing only in case", L"{6f9619ff-8b86-d011-b42d-00c04fc964ff}", kGuid, true},
      {"a blank more", kGuid + L" ", kGuid, true},
      {"none given against a stored one", kGuid, L"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seedStore(c.stored);
    m_monitor.setBaselineGuid(c.policy);

    EXPECT_EQ(m_monitor.systemBaselineReset(), c.reset);
    EXPECT_EQ(logged(L"Resetting System Baseline."), c.reset);
    EXPECT_EQ(baselineRows().empty(), c.reset);
    // A reset stores the policy's text even when it is empty, so the last case ends with one row
    // holding "" and not with none. Without a reset the setting stays as seeded.
    const std::optional<std::wstring> guidAfter = c.reset ? std::optional<std::wstring>(c.policy) : c.stored;
    EXPECT_EQ(storedGuid(),
              guidAfter ? std::vector<std::string>{boost::to_utf8(*guidAfter)} : std::vector<std::string>{});
    // The first call has stored the new GUID, so the same policy no longer differs. This also
    // covers the empty GUID, now stored as empty text.
    EXPECT_FALSE(m_monitor.systemBaselineReset()) << "a second run with the same GUID";

    // Cases without a reset leave their seeded rows behind, and the next case must start from
    // empty tables.
    RawConnection(databaseFile()).run("DELETE FROM Baseline");
    RawConnection(databaseFile()).run("DELETE FROM IncludeExclude");
  }
}

TEST_F(BaselineResets, AFileResetWritesOrRemovesItsRowByStatus) {
  const std::string keptReplaced = "C:\\data\\kept.txt " + boost::to_utf8(kDigitsA) + " 0 NULL";
  const std::string newCreated = "C:\\data\\new.txt " + boost::to_utf8(kDigitsA) + " 0 NULL";
  // ADDED and MODIFIED act alike: both replace the existing row of kept.txt and create the missing
  // one of new.txt. An unchanged status and the unknown -1 leave the store alone.
  const struct {
    int status;
    std::vector<std::string> rows;
  } cases[] = {
      {FileInfo::STATUS_UNCHANGED, {keptRow()}},
      {FileInfo::STATUS_ADDED, {keptReplaced, newCreated}},
      {FileInfo::STATUS_MODIFIED, {keptReplaced, newCreated}},
      {FileInfo::STATUS_DELETED, {}},
      {-1, {keptRow()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    seedStore(std::nullopt);
    // Assigning the list drops the resets of the previous case, where addFileReset would append to
    // them.
    m_monitor.m_fileResets = {withStatus(reset(kKept, L""), c.status), withStatus(reset(kNew, L""), c.status)};

    m_monitor.handleBaselineResets();

    // Neither the store nor the policy has a GUID, so no system reset gets in the way and the file
    // resets are applied.
    EXPECT_FALSE(m_monitor.m_systemBaselineWasReset);
    EXPECT_EQ(baselineRows(), c.rows);
    // This includes DELETED for new.txt, which has no row to remove: that is not reported either.
    EXPECT_TRUE(linesOtherThanTraces().empty()) << "nothing is logged per reset";
    RawConnection(databaseFile()).run("DELETE FROM Baseline");
  }
}

TEST_F(BaselineResets, TwoResetsForOnePathApplyInListOrder) {
  // The later reset decides the outcome. For added then modified, the row ends with digest B;
  // applied the other way round it would end with digest A. The type NEW writes a row just as
  // ADDED does.
  const struct {
    const char* name;
    std::vector<FileInfo> resets;
    std::vector<std::string> rows;
  } cases[] = {
      {"added, then modified",
       {reset(kNew, L"ADDED", kDigitsA), reset(kNew, L"MODIFIED", kDigitsB)},
       {keptRow(), "C:\\data\\new.txt " + boost::to_utf8(kDigitsB) + " 0 NULL"}},
      {"modified, then deleted", {reset(kKept, L"MODIFIED"), reset(kKept, L"DELETED")}, {}},
      {"deleted, then added",
       {reset(kKept, L"DELETED"), reset(kKept, L"NEW")},
       {"C:\\data\\kept.txt " + boost::to_utf8(kDigitsA) + " 0 NULL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seedStore(std::nullopt);
    m_monitor.m_fileResets = c.resets;
    // Called directly, so neither the GUID comparison nor the acknowledgement takes part.
    m_monitor.fileBaselineReset();
    EXPECT_EQ(baselineRows(), c.rows);
    RawConnection(databaseFile()).run("DELETE FROM Baseline");
  }
}

TEST_F(BaselineResets, EveryResetIsAcknowledgedInListOrderAndKeepsItsOwnStatus) {
  m_monitor.addFileReset(reset(L"C:\\z.txt", L"DELETED"));
  m_monitor.addFileReset(reset(L"C:\\a.txt", L"ADDED"));
  m_monitor.addFileReset(reset(L"C:\\m.txt", L"something else"));
  m_monitor.addFileReset(withStatus(reset(L"C:\\n.txt", L""), -1));

  m_monitor.acknowledgeFileResets();
  m_monitor.acknowledgeFileResets();  // a later run acknowledges them again

  std::vector<int> statuses;
  for (const FileInfo& file : m_monitor.m_fileResets) statuses.push_back(file.getStatus());
  // The records go out as acknowledge whatever the status, yet the list keeps its own values: 3
  // for DELETED, 1 for ADDED, 0 for a type text that is not recognized, and the -1 set by hand.
  EXPECT_EQ(statuses, (std::vector<int>{3, 1, 0, -1}));
  const std::vector<Record> records = sentRecords();
  EXPECT_THAT(elementsAndPaths(records),
              ElementsAre(L"acknowledge C:\\z.txt", L"acknowledge C:\\a.txt", L"acknowledge C:\\m.txt",
                          L"acknowledge C:\\n.txt", L"acknowledge C:\\z.txt", L"acknowledge C:\\a.txt",
                          L"acknowledge C:\\m.txt", L"acknowledge C:\\n.txt"));
  // Stops the test before records[0] is read from an empty list.
  ASSERT_FALSE(records.empty());
  // The flags are masked out of 0x21, not reduced to 0 or 1: the archive bit appears as 32, the
  // read-only bit as 1, and the hidden and system bits as 0.
  EXPECT_EQ(records[0].fields, (Fields{{L"path", L"C:\\z.txt"},
                                       {L"MD5", L"00112233445566778899AABBCCDDEEFF"},
                                       {L"SHA1", kDigitsA},
                                       {L"owner", L"alice"},
                                       {L"group", L"staff"},
                                       {L"createTime", L"2017-10-23T08:00:01"},
                                       {L"modifiedTime", L"2017-10-24T13:05:09"},
                                       {L"fileSize", L"1234"},
                                       {L"isReadOnly", L"1"},
                                       {L"isHidden", L"0"},
                                       {L"isSystem", L"0"},
                                       {L"isArchive", L"32"},
                                       {L"userSHA1Hash", kDigitsB},
                                       {L"versionTracked", L"false"}}));
}

TEST_F(BaselineResets, NoResetsAreNoticedTwiceWithoutASystemResetAndOnceAfterOne) {
  seedStore(std::nullopt);
  m_monitor.handleBaselineResets();
  // Applying and acknowledging each report the empty list, hence two notices. After a system reset
  // the applying step is skipped, and its notice goes with it.
  EXPECT_EQ(linesOtherThanTraces(), (std::vector<std::wstring>{L"No file baseline resets were sent.",
                                                               L"No file baseline resets to acknowledge."}));

  m_log.clear();
  m_monitor.setBaselineGuid(kGuid);
  m_monitor.handleBaselineResets();
  EXPECT_EQ(linesOtherThanTraces(),
            (std::vector<std::wstring>{L"Resetting System Baseline.", L"No file baseline resets to acknowledge."}));
  EXPECT_TRUE(sentRecords().empty());
  // An event holding an empty document would also yield no records, so the outbox itself is
  // checked to show that nothing was written.
  EXPECT_TRUE(eventFiles(m_outbox.path()).empty());
}

TEST_F(BaselineResets, MarkerRecordsCarryTheUtcClockReading) {
  // Without this flag the scan-completed call only logs that it does not send, and the second
  // record would be missing.
  m_monitor.setSendScanCompleteEvent(true);
  m_monitor.sendBaselineResetEvent();
  m_monitor.sendScanCompletedEvent();

  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_INFO), std::vector<std::wstring>{L"Scan completed... Sending event..."});
  EXPECT_EQ(monitorTraces(),
            (std::vector<std::wstring>{L"Enter FileIntegrity::FileIntegrityMonitor::sendBaselineResetEvent",
                                       L"Exit FileIntegrity::FileIntegrityMonitor::sendBaselineResetEvent",
                                       L"Enter FileIntegrity::FileIntegrityMonitor::sendScanCompletedEvent",
                                       L"Exit FileIntegrity::FileIntegrityMonitor::sendScanCompletedEvent"}));
  const std::vector<Record> records = sentRecords();
  EXPECT_THAT(elementsAndPaths(records), ElementsAre(L"baseline N/A", L"scanCompleted N/A"));
  for (const Record& record : records) {
    // Guards the fixed indexes 5 and 6 below.
    ASSERT_GE(record.fields.size(), 7u);
    EXPECT_EQ(record.fields[5], (std::pair<std::wstring, std::wstring>{L"createTime", L"2017-10-24T13:05:09"}));
    EXPECT_EQ(record.fields[6], (std::pair<std::wstring, std::wstring>{L"modifiedTime", L"2017-10-24T13:05:09"}));
  }
}

TEST_F(BaselineResets, NoScanCompletedRecordUnlessThePolicyAsksForIt) {
  // The flag is left at its default here, which is off.
  m_monitor.sendScanCompletedEvent();
  EXPECT_EQ(m_log.texts(CLog::LOGTYPE_INFO),
            std::vector<std::wstring>{L"Scan completed... NOT sending event (per policy)..."});
  EXPECT_TRUE(sentRecords().empty());
}

TEST_F(BaselineResets, AFailingStoreStatementAbandonsTheResetsAfterItsExitLine) {
  // Dropping the table over a second connection makes the monitor's next statement on Baseline
  // fail.
  RawConnection(databaseFile()).run("DROP TABLE Baseline");
  m_monitor.addFileReset(reset(kNew, L"ADDED"));

  EXPECT_THROW(m_monitor.handleBaselineResets(), AgentCommon::FatalLogError);

  const std::vector<std::wstring> traces = monitorTraces();
  ASSERT_FALSE(traces.empty());
  // The exit line is still written while the exception unwinds. Being the last monitor trace, it
  // also shows that acknowledgeFileResets was not entered.
  EXPECT_EQ(traces.back(), L"Exit FileIntegrity::FileIntegrityMonitor::fileBaselineReset");
  EXPECT_TRUE(sentRecords().empty()) << "no acknowledgement after the failure";
}

}  // namespace
