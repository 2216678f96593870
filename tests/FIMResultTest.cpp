/*
 * Tests one FIMResult at a time by reporting file states, sending them and reading the newest
 * event back from a temporary outbox. Most tests go through onlyRecord() or sendAndParse(), which
 * decode the payload, parse it and hand out elements that the fixture's parsed document owns.
 * Names, order and values are then compared with literal expectations, and captured log lines with
 * exact texts. The outbox, drive, size limit, registry and log capture are set through scoped
 * helpers, so their position in a block decides which calls they affect.
 */
#include "FIMResult.h"

#include "ResultSupport.h"
#include "StoreSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <optional>

using namespace fimtest;
using FileIntegrity::FileInfo;
using FileIntegrity::FIMResult;
using FileIntegrity::PathDefinition;
using AgentCommon::CLog;
using boost::posix_time::ptime;
using xercesc::DOMElement;

namespace {

const ptime kCreated(boost::gregorian::date(2017, 10, 23), boost::posix_time::time_duration(8, 0, 1));
const ptime kModified(boost::gregorian::date(2017, 10, 24), boost::posix_time::time_duration(13, 5, 9));
// The text form of a SHA-1 of twenty zero bytes, two digits for each byte.
const std::wstring kZeroSha1(40, L'0');

// Gives digests whose text is easy to foretell: counting(16, 0) is written as 00010203 and so on
// up to 0F.
std::vector<char> counting(size_t size, int first) {
  std::vector<char> bytes;
  for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(first + i));
  return bytes;
}

// The default attributes 0x21 are bits 1 and 32, so "isReadOnly" shows 1 and "isArchive" 32 unless
// a test says otherwise.
FileInfo stored(const std::wstring& path, PathDefinition::FimCollectionMode mode = PathDefinition::COLLECTION_HASHED,
                unsigned long long size = 1234, const std::vector<char>& lastSent = {}, unsigned int attributes = 0x21,
                const ptime& modified = kModified) {
  // MD5 starts at 00, SHA-1 at A0 and the permission digest at 10, so swapped digests show in a
  // comparison. The copy tests rely on the SHA-1 being counting(20, 0xA0).
  return FileInfo(path, counting(16, 0), counting(20, 0xA0), L"alice", L"staff", kCreated, modified, size,
                  attributes, mode, counting(20, 0x10), lastSent);
}

// Works on its own copy, so a temporary can be given a status within an expression and the
// caller's state stays as it was.
FileInfo withStatus(FileInfo file, FileInfo::FileInfoEnum status) {
  file.setStatus(status);
  return file;
}

// The file's bytes that a "text" element carries zipped and Base64-encoded; an empty file
// gives an empty element.
std::string unpackedText(const std::wstring& text) { return text.empty() ? "" : inflate(base64Decode(text)); }

std::vector<std::wstring> buildingLines(const ScopedLogCapture& log) {
  std::vector<std::wstring> lines;
  for (const std::wstring& text : log.texts(CLog::LOGTYPE_DEBUG)) {
    // rfind from position 0 is a prefix test. Other debug lines, such as those of sendResult, are
    // left out.
    if (text.rfind(L"Building", 0) == 0) lines.push_back(text);
  }
  return lines;
}

class FIMResultTest : public ::testing::Test {
 protected:
  // Sends the result and parses back the document of the newest outbox file.
  const DOMElement* sendAndParse(FIMResult& result) {
    // The returned element lives in m_parsed, which the next call replaces, so pointers from an
    // earlier call must not be used after it.
    result.sendResult();
    const std::vector<OutboxEvent> events = readEvents(m_outbox.path());
    if (events.empty() || events.back().strings.size() != 1) {
      // ASSERT macros work only in functions returning void. This reports the failure and returns
      // null, which the calling tests check with ASSERT_NE.
      ADD_FAILURE() << "no event with one string was sent";
      return nullptr;
    }
    m_parsed = std::make_unique<ParsedDocument>(decodePayload(events.back().strings[0]));
    return m_parsed->root();
  }

  // The single record of a document that reports one file.
  const DOMElement* onlyRecord(const FileInfo& file) {
    // The result is gone when this returns, but the element stays valid because it belongs to
    // m_parsed.
    FIMResult result;
    result.reportFileInfo(file);
    const DOMElement* root = sendAndParse(result);
    if (!root || childElements(root).size() != 1) {
      ADD_FAILURE() << "expected exactly one record";
      return nullptr;
    }
    return childElements(root)[0];
  }

  // The name returned is on drive T:, which m_drive maps to the temporary directory that receives
  // the file.
  std::wstring makeFile(const std::string& name, const std::string& content) {
    writeFile(m_files.path() + "/" + name, content);
    return L"T:\\" + boost::from_utf8(name);
  }

  ScopedOutbox m_outbox;
  TempDir m_files;
  // Built from the path of m_files, so it has to be declared after it.
  ScopedDrive m_drive{L'T', m_files.path()};
  std::unique_ptr<ParsedDocument> m_parsed;
};

TEST_F(FIMResultTest, RootCarriesNamespaceSchemaLocationAndExecutionTime) {
  FIMResult result(kModified);
  result.reportFileInfo(stored(L"T:\\a.txt"));
  const DOMElement* root = sendAndParse(result);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(nameOf(root), L"discrepancies");
  EXPECT_EQ(wide(root->getNamespaceURI()), FileIntegrity::FIM_RESULT_NAMESPACE);
  EXPECT_EQ(attributeOf(root, L"xmlns:xsi"), L"http://www.w3.org/2001/XMLSchema-instance");
  // Looked up by namespace and local name, so the check also proves that the xsi prefix is bound
  // correctly.
  EXPECT_EQ(wide(root->getAttributeNS(u"http://www.w3.org/2001/XMLSchema-instance", u"schemaLocation")),
            FileIntegrity::FIM_RESULT_NAMESPACE + L" kestrel-fim-1.1.xsd");
  EXPECT_EQ(attributeOf(root, L"executionTime"), L"2017-10-24T13:05:09");
  // Records must inherit the root's namespace; a child without one would have an empty URI here.
  for (const DOMElement* record : childElements(root)) {
    EXPECT_EQ(wide(record->getNamespaceURI()), FileIntegrity::FIM_RESULT_NAMESPACE);
  }
}

TEST_F(FIMResultTest, DefaultExecutionTimeIsTheConstructionTimeInWholeUtcSeconds) {
  // The clock is read before and after construction. It counts whole seconds, so all three times
  // may be equal, and the comparisons below allow that.
  const ptime before = boost::posix_time::second_clock::universal_time();
  FIMResult result;
  const ptime after = boost::posix_time::second_clock::universal_time();
  result.reportFileInfo(stored(L"T:\\a.txt"));
  const DOMElement* root = sendAndParse(result);
  ASSERT_NE(root, nullptr);
  const std::wstring text = attributeOf(root, L"executionTime");
  // Nineteen characters are the date, the T and the time to the second; a fraction would add seven
  // more.
  ASSERT_EQ(text.size(), 19u) << boost::to_utf8(text);  // no fraction
  const ptime stamp = boost::posix_time::from_iso_extended_string(boost::to_utf8(text));
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
}

// The log is compared whole, so this also shows that no attempt to send was logged.
TEST_F(FIMResultTest, NothingReportedSendsNoEvent) {
  ScopedLogCapture log;
  FIMResult result;
  result.sendResult();
  EXPECT_EQ(log.texts(), (std::vector<std::wstring>{L"Enter FileIntegrity::FIMResult::sendResult",
                                                    L"No discrepancies found.  Not sending an event.",
                                                    L"Exit FileIntegrity::FIMResult::sendResult"}));
  EXPECT_TRUE(eventFiles(m_outbox.path()).empty());
}

TEST_F(FIMResultTest, RecordHoldsEveryFieldInOrder) {
  // The first state has every value set, the second is made from a path and a mode only. Its
  // record still has all 14 elements, with empty digests and names and the fixed date for both
  // times.
  const struct { const char* description; FileInfo file; Fields expected; } cases[] = {
      {"stored state",
       withStatus(stored(L"T:\\data\\a.txt"), FileInfo::STATUS_ADDED),
       {{L"path", L"T:\\data\\a.txt"},
        {L"MD5", L"000102030405060708090A0B0C0D0E0F"},
        {L"SHA1", L"A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3"},
        {L"owner", L"alice"},
        {L"group", L"staff"},
        {L"createTime", L"2017-10-23T08:00:01"},
        {L"modifiedTime", L"2017-10-24T13:05:09"},
        {L"fileSize", L"1234"},
        {L"isReadOnly", L"1"},
        {L"isHidden", L"0"},
        {L"isSystem", L"0"},
        {L"isArchive", L"32"},
        {L"userSHA1Hash", L"101112131415161718191A1B1C1D1E1F20212223"},
        {L"versionTracked", L"false"}}},
      {"state never collected: no digests, times never read",
       withStatus(FileInfo(L"T:\\gone.txt", PathDefinition::COLLECTION_HASHED), FileInfo::STATUS_ADDED),
       {{L"path", L"T:\\gone.txt"},
        {L"MD5", L""},
        {L"SHA1", L""},
        {L"owner", L""},
        {L"group", L""},
        {L"createTime", L"1756-01-01T00:00:00"},
        {L"modifiedTime", L"1756-01-01T00:00:00"},
        {L"fileSize", L"0"},
        {L"isReadOnly", L"0"},
        {L"isHidden", L"0"},
        {L"isSystem", L"0"},
        {L"isArchive", L"0"},
        {L"userSHA1Hash", L""},
        {L"versionTracked", L"false"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const DOMElement* record = onlyRecord(c.file);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(nameOf(record), L"newFile");
    // Everything about a file is in child elements; the record element itself has no attributes.
    EXPECT_EQ(record->getAttributes()->getLength(), 0u);
    EXPECT_EQ(fieldsOf(record), c.expected);
  }
}

TEST_F(FIMResultTest, StatusNamesTheRecordAndItsLogLine) {
  // Added and modified files share the element "newFile" and differ only in the log line. The line
  // names the file without its directory, and an empty text stands for no line at all.
  const struct { FileInfo::FileInfoEnum status; std::wstring element; std::wstring line; } cases[] = {
      {FileInfo::STATUS_UNCHANGED, L"baselineFile", L"Building an event for unchanged file: a.txt"},
      {FileInfo::STATUS_ADDED, L"newFile", L"Building event for new file: a.txt"},
      {FileInfo::STATUS_MODIFIED, L"newFile", L"Building event for modified file: a.txt"},
      {FileInfo::STATUS_DELETED, L"deletedFile", L"Building event for removed file: a.txt"},
      {FileInfo::STATUS_ACKNOWLEDGE, L"acknowledge", L""},
      {FileInfo::STATUS_BASELINE_RESET, L"baseline", L""},
      {FileInfo::STATUS_SCAN_COMPLETED, L"scanCompleted", L""},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps the lines of earlier cases out of the comparison.
    ScopedLogCapture log;
    const DOMElement* record = onlyRecord(withStatus(stored(L"T:\\data\\a.txt"), c.status));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(nameOf(record), c.element);
    EXPECT_EQ(buildingLines(log), c.line.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.line})
        << c.status;
  }
}

TEST_F(FIMResultTest, AttributeElementsShowTheMaskedBitsThemselves) {
  // Each element holds its own bit, not a flag of 0 or 1. In the last case the bits 0x10 and 0x80
  // have no element and vanish, leaving only the 4.
  const struct { unsigned int attributes; Fields expected; } cases[] = {
      {0x21, {{L"isReadOnly", L"1"}, {L"isHidden", L"0"}, {L"isSystem", L"0"}, {L"isArchive", L"32"}}},
      {0xFFFFFFFF, {{L"isReadOnly", L"1"}, {L"isHidden", L"2"}, {L"isSystem", L"4"}, {L"isArchive", L"32"}}},
      {0x2, {{L"isReadOnly", L"0"}, {L"isHidden", L"2"}, {L"isSystem", L"0"}, {L"isArchive", L"0"}}},
      {0x4 | 0x10 | 0x80, {{L"isReadOnly", L"0"}, {L"isHidden", L"0"}, {L"isSystem", L"4"}, {L"isArchive", L"0"}}},
  };
  for (const auto& c : cases) {
    const DOMElement* record = onlyRecord(stored(L"T:\\a.txt", PathDefinition::COLLECTION_HASHED, 1, {}, c.attributes));
    ASSERT_NE(record, nullptr);
    const Fields fields = fieldsOf(record);
    // Eight fields come first, from "path" at 0 to "fileSize" at 7, so the attribute elements are
    // fields 8 to 11.
    EXPECT_EQ(Fields(fields.begin() + 8, fields.begin() + 12), c.expected) << c.attributes;
  }
}

TEST_F(FIMResultTest, TimesAreIsoExtendedTextWithMicrosecondsOnlyWhenPresent) {
  const ptime day(boost::gregorian::date(2017, 10, 24));
  // A fraction is written with six digits or not at all: 250 milliseconds become .250000. Unset
  // and infinite times turn into the fixed date, while the first and last days that Boost dates
  // can hold are written as they are.
  const struct { ptime time; std::wstring text; } cases[] = {
      {day + boost::posix_time::time_duration(13, 5, 9) + boost::posix_time::milliseconds(250),
       L"2017-10-24T13:05:09.250000"},
      {day + boost::posix_time::time_duration(13, 5, 9), L"2017-10-24T13:05:09"},
      {day + boost::posix_time::microseconds(1), L"2017-10-24T00:00:00.000001"},
      {ptime(boost::posix_time::not_a_date_time), L"1756-01-01T00:00:00"},
      {ptime(boost::posix_time::pos_infin), L"1756-01-01T00:00:00"},
      {ptime(boost::gregorian::date(1400, 1, 1)), L"1400-01-01T00:00:00"},
      {ptime(boost::gregorian::date(9999, 12, 31), boost::posix_time::hours(24) - boost::posix_time::microsec(1)),
       L"9999-12-31T23:59:59.999999"},
  };
  for (const auto& c : cases) {
    const DOMElement* record =
        onlyRecord(stored(L"T:\\a.txt", PathDefinition::COLLECTION_HASHED, 1, {}, 0x20, c.time));
    ASSERT_NE(record, nullptr);
    // Field 6 is "modifiedTime"; c.time goes into the state as its modification time.
    EXPECT_EQ(fieldsOf(record)[6], (std::pair<std::wstring, std::wstring>{L"modifiedTime", c.text}));
  }
}

// How the digest of the last copy sent relates to the state's SHA-1: absent, equal, or equal but
// one byte short.
enum class LastSent { NONE, SAME_AS_SHA1, SHA1_LESS_ONE_BYTE };

// One row of the table for when a record carries the file's text, an error number or neither.
struct CopyCase {
  const char* description;
  PathDefinition::FimCollectionMode mode;
  FileInfo::FileInfoEnum status;
  std::optional<std::string> content;  // none: the file does not exist
  // The size stored in the state, which may differ from the length of content, as for a file that
  // grew after collection.
  unsigned long long recordSize;
  LastSent lastSent;
  unsigned long long limit;
  std::wstring element;  // "text", "error" or none
  std::string value;     // the unpacked text, or the error number
};

TEST_F(FIMResultTest, CopyRuleAndSizeLimit) {
  const auto VT = PathDefinition::COLLECTION_VERSION_TRACKED;
  const auto ADDED = FileInfo::STATUS_ADDED;
  // Two rows show that size is checked twice. A recorded size of 9 over a limit of 8 gives error 1
  // even though the file is missing, so it is refused before opening. A record of 5 whose file now
  // holds 9 bytes also gives 1, so the real length counts as well. A missing file of recorded size
  // 0 passes the limit and gives 2.
  const CopyCase cases[] = {
      {"new tracked file", VT, ADDED, "hello", 5, LastSent::NONE, 2097152, L"text", "hello"},
      {"exactly at the limit", VT, ADDED, "12345678", 8, LastSent::NONE, 8, L"text", "12345678"},
      {"one byte over, never read", VT, ADDED, std::nullopt, 9, LastSent::NONE, 8, L"error", "1"},
      {"grown past the limit since collection", VT, ADDED, "123456789", 5, LastSent::NONE, 8, L"error", "1"},
      {"copy already sent", VT, ADDED, "hello", 5, LastSent::SAME_AS_SHA1, 2097152, L"", ""},
      {"sent digest of another length", VT, ADDED, "hello", 5, LastSent::SHA1_LESS_ONE_BYTE, 2097152, L"text",
       "hello"},
      {"deleted file", VT, FileInfo::STATUS_DELETED, "hello", 5, LastSent::NONE, 2097152, L"", ""},
      {"modified file", VT, FileInfo::STATUS_MODIFIED, "hello", 5, LastSent::NONE, 2097152, L"text", "hello"},
      {"baseline state", VT, FileInfo::STATUS_UNCHANGED, "now", 3, LastSent::NONE, 2097152, L"text", "now"},
      {"hashed file", PathDefinition::COLLECTION_HASHED, ADDED, "hello", 5, LastSent::NONE, 2097152, L"", ""},
      {"metadata only", PathDefinition::COLLECTION_METADATA_ONLY, ADDED, "hello", 5, LastSent::NONE, 2097152, L"",
       ""},
      {"unreadable file", VT, ADDED, std::nullopt, 0, LastSent::NONE, 2097152, L"error", "2"},
      {"empty file", VT, ADDED, "", 0, LastSent::NONE, 2097152, L"text", ""},
      {"limit 0, one byte", VT, ADDED, "x", 1, LastSent::NONE, 0, L"error", "1"},
      {"limit 0, empty file", VT, ADDED, "", 0, LastSent::NONE, 0, L"text", ""},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.description);
    // Lasts for one case and then puts the limit back, so cases do not depend on their order.
    ScopedMaxFileSize limit(c.limit);
    // A case without content points at a name that is not created on the drive.
    const std::wstring path = c.content ? makeFile("copy.txt", *c.content) : L"T:\\missing.txt";
    std::vector<char> lastSent;
    // Equal to the SHA-1 that stored() sets, which means this content has been sent already. The
    // 19-byte digest matches as far as it goes but must not count as equal.
    if (c.lastSent == LastSent::SAME_AS_SHA1) lastSent = counting(20, 0xA0);
    if (c.lastSent == LastSent::SHA1_LESS_ONE_BYTE) lastSent = counting(19, 0xA0);
    ScopedLogCapture log;
    const DOMElement* record = onlyRecord(withStatus(stored(path, c.mode, c.recordSize, lastSent), c.status));
    ASSERT_NE(record, nullptr);
    const Fields fields = fieldsOf(record);
    // A record without copy, and without permission entries, has exactly 14 fields; this guards
    // the indexes used below.
    ASSERT_GE(fields.size(), 14u);
    EXPECT_EQ(fields[11].first, L"isArchive");
    EXPECT_EQ(fields.back(), (std::pair<std::wstring, std::wstring>{
                                 L"versionTracked", c.mode == VT ? L"true" : L"false"}));
    // With no copy child, "userSHA1Hash" follows "isArchive" directly, so field 12 tells the two
    // layouts apart.
    if (c.element.empty()) {
      EXPECT_EQ(fields[12].first, L"userSHA1Hash");
      continue;
    }
    EXPECT_EQ(fields[12].first, c.element);
    EXPECT_EQ(fields[13].first, L"userSHA1Hash");
    // A text is unpacked before comparing, while an error number is compared as it stands.
    EXPECT_EQ(c.element == L"text" ? unpackedText(fields[12].second) : boost::to_utf8(fields[12].second), c.value);
    // Going over the limit is an ordinary outcome and logs no warning, unlike a file that cannot
    // be read.
    if (c.value == "1") {
      EXPECT_TRUE(log.texts(CLog::LOGTYPE_WARNING).empty());
    }
  }
}

TEST_F(FIMResultTest, ModifiedPairHoldsTheCurrentThenTheStoredState) {
  const std::wstring path = makeFile("a.txt", "current text");
  const FileInfo current =
      withStatus(stored(path, PathDefinition::COLLECTION_VERSION_TRACKED, 12), FileInfo::STATUS_MODIFIED);
  // Its digests, owner, group, size and times differ from the current state. The last-sent digest
  // starts at 0x70 and the SHA-1 at 0x60, so the copy counts as not yet sent and this state
  // carries a text too.
  const FileInfo baseline(path, counting(16, 0x50), counting(20, 0x60), L"bob", L"wheel", kCreated, kCreated, 3, 0,
                          PathDefinition::COLLECTION_VERSION_TRACKED, {}, counting(20, 0x70));
  ScopedLogCapture log;
  FIMResult result;
  result.reportFileInfo(current, baseline);
  // The lines follow the order of the records. The baseline was given no status, and it is
  // reported as unchanged.
  EXPECT_EQ(buildingLines(log), (std::vector<std::wstring>{L"Building event for modified file: a.txt",
                                                           L"Building an event for unchanged file: a.txt"}));
  const DOMElement* root = sendAndParse(result);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(namesOf(childElements(root)), std::vector<std::wstring>{L"modifiedFile"});
  const DOMElement* pair = childElements(root)[0];
  EXPECT_EQ(pair->getAttributes()->getLength(), 0u);
  // Whitespace between the two records would appear here as a text node.
  for (const xercesc::DOMNode* node = pair->getFirstChild(); node; node = node->getNextSibling()) {
    EXPECT_EQ(node->getNodeType(), xercesc::DOMNode::ELEMENT_NODE);
  }
  const std::vector<DOMElement*> records = childElements(pair);
  ASSERT_EQ(namesOf(records), (std::vector<std::wstring>{L"newFile", L"baselineFile"}));
  // Field 3 is the owner, which tells the two states apart.
  EXPECT_EQ(fieldsOf(records[0])[3].second, L"alice");
  EXPECT_EQ(fieldsOf(records[1])[3].second, L"bob");
  // Both carry the text of the file as it is now.
  EXPECT_EQ(unpackedText(fieldsOf(records[0])[12].second), "current text");
  EXPECT_EQ(unpackedText(fieldsOf(records[1])[12].second), "current text");
}

TEST_F(FIMResultTest, PermissionEntriesBecomeUserElementsInOrder) {
  const std::wstring path = makeFile("perm.txt", "x");
  // A fixed mode makes the three entries checked at the end predictable.
  ASSERT_EQ(::chmod((m_files.path() + "/perm.txt").c_str(), 0640), 0);
  FileInfo file(path, PathDefinition::COLLECTION_HASHED);
  // Reads the real file, since only a state collected this way has permission entries; those from
  // stored() have none.
  file.initialize();
  const std::vector<FileInfo::FIM_PERMISSION_INFO>& entries = file.getPermissions();
  ASSERT_FALSE(entries.empty());
  const DOMElement* record = onlyRecord(file);
  ASSERT_NE(record, nullptr);
  const std::vector<DOMElement*> children = childElements(record);
  ASSERT_GE(children.size(), 3u);
  // Counted from the end: "userXML" stands between the permission digest and the last field.
  EXPECT_EQ(nameOf(children[children.size() - 3]), L"userSHA1Hash");
  EXPECT_EQ(nameOf(children[children.size() - 1]), L"versionTracked");
  const DOMElement* usersElement = children[children.size() - 2];
  ASSERT_EQ(nameOf(usersElement), L"userXML");
  // The container has only elements below it, no text of its own.
  EXPECT_EQ(textOf(usersElement), L"");
  const std::vector<DOMElement*> users = childElements(usersElement);
  ASSERT_EQ(users.size(), entries.size());
  for (size_t i = 0; i < users.size(); ++i) {
    EXPECT_EQ(nameOf(users[i]), L"user");
    EXPECT_EQ(users[i]->getAttributes()->getLength(), 3u);
    EXPECT_EQ(users[i]->getFirstChild(), nullptr);
    // Compared with the entries of the state itself, so names that depend on the machine's
    // accounts need no literal here.
    EXPECT_EQ(attributeOf(users[i], L"name"), entries[i].m_trusteeName);
    EXPECT_EQ(attributeOf(users[i], L"dacl"), std::to_wstring(entries[i].m_rights));
    EXPECT_EQ(attributeOf(users[i], L"isGroup"), entries[i].m_isGroup ? L"1" : L"0");
  }
  // Mode 0640: the owner reads and writes, the group reads, everyone else nothing.
  ASSERT_EQ(users.size(), 3u);
  // Rights are written in decimal: 0x12019F is 1180063.
  EXPECT_EQ(attributeOf(users[0], L"dacl"), L"1180063");  // 0x12019F
  EXPECT_EQ(attributeOf(users[0], L"isGroup"), L"0");
  EXPECT_EQ(attributeOf(users[1], L"dacl"), L"1179785");  // 0x120089
  EXPECT_EQ(attributeOf(users[1], L"isGroup"), L"1");
  EXPECT_EQ(attributeOf(users[2], L"name"), L"Everyone");
  // An entry without any rights is still written, with the value 0, rather than dropped.
  EXPECT_EQ(attributeOf(users[2], L"dacl"), L"0");
  EXPECT_EQ(attributeOf(users[2], L"isGroup"), L"1");
}

TEST_F(FIMResultTest, AFileThatIsNotTextGivesErrorTwoWithTheReadersWarning) {
  // The length is given because the text contains two NUL bytes, at which a plain literal would
  // end. It is six bytes, the same as the recorded size.
  const std::wstring path = makeFile("image.bin", std::string("\x89PNG\0\0", 6));
  ScopedLogCapture log;
  const DOMElement* record =
      onlyRecord(withStatus(stored(path, PathDefinition::COLLECTION_VERSION_TRACKED, 6), FileInfo::STATUS_ADDED));
  ASSERT_NE(record, nullptr);
  const Fields fields = fieldsOf(record);
  ASSERT_GE(fields.size(), 13u);
  EXPECT_EQ(fields[12], (std::pair<std::wstring, std::wstring>{L"error", L"2"}));
  // The comparison is exact, so one warning and no second one is allowed.
  EXPECT_EQ(log.texts(CLog::LOGTYPE_WARNING),
            std::vector<std::wstring>{L"Failed to open or convert file " + path + L" -- Unable to get contents"});
}

TEST_F(FIMResultTest, MarkerRecordsHaveZeroDigestsAndWriteNoLogLine) {
  // The functions are held as pointers so that each marker is made inside the loop, between the
  // two clock readings.
  const struct { FileInfo (*make)(); std::wstring element; } cases[] = {
      {&FileInfo::createBaselineReset, L"baseline"},
      {&FileInfo::createScanCompleted, L"scanCompleted"},
  };
  for (const auto& c : cases) {
    ScopedLogCapture log;
    // The marker's times are expected to lie between these two readings, both in whole seconds of
    // UTC.
    const ptime before = boost::posix_time::second_clock::universal_time();
    const FileInfo marker = c.make();
    const ptime after = boost::posix_time::second_clock::universal_time();
    const DOMElement* record = onlyRecord(marker);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(nameOf(record), c.element);
    Fields fields = fieldsOf(record);
    ASSERT_EQ(fields.size(), 14u);
    // Fields 5 and 6 are "createTime" and "modifiedTime". They vary from run to run, so they are
    // checked against the readings and then overwritten, which lets the whole record be compared
    // with literals below.
    for (size_t i : {5, 6}) {
      const ptime stamp = boost::posix_time::from_iso_extended_string(boost::to_utf8(fields[i].second));
      EXPECT_EQ(fields[i].second.size(), 19u);
      EXPECT_LE(before, stamp);
      EXPECT_LE(stamp, after);
      fields[i].second = L"checked";
    }
    // A marker stands for no file, so the path is "N/A", the digests are written as zeros rather
    // than left empty, and the rest is 0 or empty.
    EXPECT_EQ(fields, (Fields{{L"path", L"N/A"},
                              {L"MD5", std::wstring(32, L'0')},
                              {L"SHA1", kZeroSha1},
                              {L"owner", L""},
                              {L"group", L""},
                              {L"createTime", L"checked"},
                              {L"modifiedTime", L"checked"},
                              {L"fileSize", L"0"},
                              {L"isReadOnly", L"0"},
                              {L"isHidden", L"0"},
                              {L"isSystem", L"0"},
                              {L"isArchive", L"0"},
                              {L"userSHA1Hash", kZeroSha1},
                              {L"versionTracked", L"false"}}));
    EXPECT_TRUE(buildingLines(log).empty());
  }
}

// Sending does not clear the result. The first event holds a.txt, the second a.txt and b.txt, and
// the third, with nothing new reported, the same two again.
TEST_F(FIMResultTest, EverySendCarriesEveryRecordSoFar) {
  FIMResult result;
  result.reportFileInfo(withStatus(stored(L"T:\\a.txt"), FileInfo::STATUS_ADDED));
  result.sendResult();
  result.reportFileInfo(withStatus(stored(L"T:\\b.txt"), FileInfo::STATUS_DELETED));
  result.sendResult();
  result.sendResult();
  const std::vector<OutboxEvent> events = readEvents(m_outbox.path());
  ASSERT_EQ(events.size(), 3u);
  std::vector<std::vector<std::wstring>> paths;
  for (const OutboxEvent& event : events) {
    // Each event gets its own parsed document, and the paths are copied out before it goes at the
    // end of the round.
    ParsedDocument parsed(decodePayload(event.strings.at(0)));
    ASSERT_NE(parsed.root(), nullptr);
    paths.emplace_back();
    for (const DOMElement* record : childElements(parsed.root())) paths.back().push_back(fieldsOf(record)[0].second);
  }
  EXPECT_EQ(paths, (std::vector<std::vector<std::wstring>>{
                       {L"T:\\a.txt"}, {L"T:\\a.txt", L"T:\\b.txt"}, {L"T:\\a.txt", L"T:\\b.txt"}}));
  // Repeating a send without new records must give the same text, not just the same paths.
  EXPECT_EQ(decodePayload(events[1].strings[0]), decodePayload(events[2].strings[0]));
}

TEST_F(FIMResultTest, EventCarriesTheRegistryVersionAndItsFixedValues) {
  // A registry without a version value gives the version "0" and still sends the event.
  const struct { std::string values; std::wstring version; } cases[] = {
      {"Version=6.2.7\n", L"6.2.7"},
      {"Install Path=/opt\n", L"0"},
  };
  for (const auto& c : cases) {
    // Hides the fixture's outbox and starts empty in each round, so exactly one event is expected.
    ScopedOutbox outbox;
    ScopedPluginRegistry registry(m_files.path(), c.values);
    FIMResult result;
    result.reportFileInfo(stored(L"T:\\a.txt"));
    result.sendResult();
    const std::vector<OutboxEvent> events = readEvents(outbox.path());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "message");
    EXPECT_EQ(events[0].version, c.version);
    // These numbers and names do not depend on the reported file or on the registry, so they are
    // the same in both cases.
    EXPECT_EQ(events[0].numbers, (std::vector<long>{18901, 4, 0}));
    EXPECT_EQ(events[0].sender, (std::vector<std::wstring>{L"TALLIS6000", L"TallisEvent", L"ComplianceSoftware",
                                                           L"Tallis", L"6.2.0", L"FIMResultInfoCompressed", L"",
                                                           L"Discrepancy"}));
    EXPECT_EQ(events[0].strings.size(), 1u);
  }
}

TEST_F(FIMResultTest, TheNextEventCarriesARewrittenRegistryVersion) {
  ScopedOutbox outbox;
  ScopedPluginRegistry registry(m_files.path(), "Version=6.2.7\n");
  FIMResult result;
  result.reportFileInfo(stored(L"T:\\a.txt"));
  result.sendResult();
  // Rewrites the registry file while the same result is still in use. The second event shows the
  // new version, so the value must be looked up again at each send and not kept from the first.
  writeFile(m_files.path() + "/registry.ini",
            "[Software\\Wow6432Node\\Brannock\\Varolen\\Application Plugins\\TALLIS6000]\nVersion=6.3\n");
  result.sendResult();
  const std::vector<OutboxEvent> events = readEvents(outbox.path());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].version, L"6.2.7");
  EXPECT_EQ(events[1].version, L"6.3");
}

TEST_F(FIMResultTest, SendLogsItsCourse) {
  FIMResult result;
  result.reportFileInfo(withStatus(stored(L"T:\\a.txt"), FileInfo::STATUS_ACKNOWLEDGE));
  // Begins after the report, so only the lines of sendResult are captured.
  ScopedLogCapture log;
  result.sendResult();
  // The lines are nested: those of sendZEMResult stand between the start and the end of
  // sendResult.
  EXPECT_EQ(log.texts(), (std::vector<std::wstring>{
                             L"Enter FileIntegrity::FIMResult::sendResult", L"Discrepancies found.  Sending event.",
                             L"Enter FileIntegrity::FIMResult::sendZEMResult",
                             L"Exit FileIntegrity::FIMResult::sendZEMResult", L"Sending event completed.",
                             L"Exit FileIntegrity::FIMResult::sendResult"}));
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.category, AgentCommon::Logger::LOGCAT_FIM);
    EXPECT_EQ(line.type, CLog::LOGTYPE_DEBUG);
  }
}

TEST_F(FIMResultTest, UnwritableOutboxIsLoggedAndTheRunGoesOn) {
  // The path leads through a plain file, so the directory cannot be created and the system answers
  // "Not a directory", the text expected in the log.
  const std::string blocked = m_files.path() + "/plain-file/outbox";
  writeFile(m_files.path() + "/plain-file", "not a directory");
  FIMResult result;
  result.reportFileInfo(stored(L"T:\\a.txt"));
  {
    // Limited to this block, so that the send after it goes to the fixture's outbox again.
    TestEnvironment unwritable;
    unwritable.setOutboxDirectory(blocked);
    ScopedLogCapture log;
    // A failed send does not throw. The caller learns of it from lastSendFailed() and from the
    // error line.
    EXPECT_NO_THROW(result.sendResult());
    EXPECT_TRUE(result.lastSendFailed());
    const std::wstring error = L"An error occurred sending an event: cannot create the outbox directory '" +
                               boost::from_utf8(blocked) + L"': Not a directory";
    EXPECT_EQ(log.texts(CLog::LOGTYPE_ERROR), std::vector<std::wstring>{error});
    // The error stands inside the lines of sendZEMResult, and the closing lines are the same as
    // after a good send. "Sending event completed." therefore does not tell whether the event was
    // written.
    EXPECT_EQ(log.texts(), (std::vector<std::wstring>{
                               L"Enter FileIntegrity::FIMResult::sendResult", L"Discrepancies found.  Sending event.",
                               L"Enter FileIntegrity::FIMResult::sendZEMResult", error,
                               L"Exit FileIntegrity::FIMResult::sendZEMResult", L"Sending event completed.",
                               L"Exit FileIntegrity::FIMResult::sendResult"}));
  }
  // The next send, to a usable outbox, still carries the record.
  const DOMElement* root = sendAndParse(result);
  // The flag describes the latest send, so a good one clears it.
  EXPECT_FALSE(result.lastSendFailed());
  ASSERT_NE(root, nullptr);
  // The failed attempt neither lost the record nor added it twice.
  EXPECT_EQ(childElements(root).size(), 1u);
}

// The flag is false before the first send and stays so when there is nothing to send.
TEST_F(FIMResultTest, NothingToSendIsNoFailedSend) {
  FIMResult result;
  EXPECT_FALSE(result.lastSendFailed());
  result.sendResult();
  EXPECT_FALSE(result.lastSendFailed());
  EXPECT_TRUE(eventFiles(m_outbox.path()).empty());
}

TEST_F(FIMResultTest, OutboxFileDecodesToTheExactDocument) {
  FIMResult result(kModified);
  // The ampersand and the angle brackets test the escapes, and the empty SHA-1 and permission
  // digest test how empty elements are written.
  FileInfo file(L"T:\\a&b.txt", counting(16, 0), {}, L"alice", L"<staff>", kCreated, kModified, 7, 0x20,
                PathDefinition::COLLECTION_HASHED, {}, {});
  result.reportFileInfo(withStatus(file, FileInfo::STATUS_DELETED));
  result.sendResult();
  const std::vector<std::string> names = eventFiles(m_outbox.path());
  ASSERT_EQ(names.size(), 1u);
  const OutboxEvent event = readEvent(m_outbox.path() + "/" + names[0]);
  // Fixes the document character by character: no whitespace between elements, the root's
  // attributes in this order, and empty values as a start and an end tag. A change in how the
  // document is written shows here even if a parser would read both the same.
  EXPECT_EQ(decodePayload(event.strings.at(0)),
            L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>"
            L"<discrepancies xmlns=\"urn:kestrel:fim:discrepancies:1.1\" executionTime=\"2017-10-24T13:05:09\""
            L" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
            L" xsi:schemaLocation=\"urn:kestrel:fim:discrepancies:1.1 kestrel-fim-1.1.xsd\">"
            L"<deletedFile><path>T:\\a&amp;b.txt</path><MD5>000102030405060708090A0B0C0D0E0F</MD5><SHA1></SHA1>"
            L"<owner>alice</owner><group>&lt;staff&gt;</group><createTime>2017-10-23T08:00:01</createTime>"
            L"<modifiedTime>2017-10-24T13:05:09</modifiedTime><fileSize>7</fileSize><isReadOnly>0</isReadOnly>"
            L"<isHidden>0</isHidden><isSystem>0</isSystem><isArchive>32</isArchive><userSHA1Hash></userSHA1Hash>"
            L"<versionTracked>false</versionTracked></deletedFile></discrepancies>");
}

TEST_F(FIMResultTest, NamesXmlCannotCarryAreWrittenReversibly) {
  const std::wstring path = std::wstring(L"T:\\a") + wchar_t(0x01) + L"b" + wchar_t(0xDC80) + wchar_t(0x241B) + L".txt";
  const std::wstring owner = std::wstring(L"ali") + wchar_t(0x1F) + L"ce";
  // Two lone surrogates in a row must come back as two separate characters.
  const std::wstring group = std::wstring(L"st") + wchar_t(0xDCFF) + wchar_t(0xDC5C) + L"aff";
  const FileInfo file(path, counting(16, 0), counting(20, 0), owner, group, kCreated, kModified, 1, 0,
                      PathDefinition::COLLECTION_HASHED, {}, {});
  const DOMElement* record = onlyRecord(file);
  ASSERT_NE(record, nullptr);
  const Fields fields = fieldsOf(record);
  // Each such character becomes U+241B and four upper-case hex digits: 0x01 gives 0001. The mark
  // itself is written as 241B, otherwise a name that contains it could not be told from an escape.
  EXPECT_EQ(fields[0].second, L"T:\\a\u241B0001b\u241BDC80\u241B241B.txt");
  // Undoing the escapes must give the original names exactly, so two different names cannot end up
  // as the same text.
  EXPECT_EQ(unescapeXmlText(fields[0].second), path);
  EXPECT_EQ(unescapeXmlText(fields[3].second), owner);
  EXPECT_EQ(unescapeXmlText(fields[4].second), group);
}

// 2097152 is 2 * 1024 * 1024. The test relies on the default being in force at its start, so
// whatever changes the limit elsewhere has to put it back.
TEST(MaxFileSize, IsTwoMebibytesUntilSetAndTakesAnyValue) {
  EXPECT_EQ(FileIntegrity::FileIntegrityMonitor::maxFileSize(), 2097152u);
  // The last value, 2 to the power of 40, does not fit in 32 bits, so a narrower type on the way
  // would show.
  for (unsigned long long value : {0ull, 1ull, 1ull << 40}) {
    ScopedMaxFileSize limit(value);
    EXPECT_EQ(FileIntegrity::FileIntegrityMonitor::maxFileSize(), value);
  }
  // Each scoped limit has ended with its round, and the default must be back.
  EXPECT_EQ(FileIntegrity::FileIntegrityMonitor::maxFileSize(), 2097152u);
}

}  // namespace
