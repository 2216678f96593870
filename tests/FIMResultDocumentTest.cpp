// The document that a FIMResult sends, against one that the test builds whole as a Xerces-C
// DOM and serialises in one go: many records of every kind give the same bytes, and the event
// the payload that compressing the whole document gives.
#include "FIMResult.h"

#include "ResultSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xercesc/framework/MemBufFormatTarget.hpp>

#include <optional>
#include <random>

using namespace fimtest;
using FileIntegrity::FileInfo;
using FileIntegrity::FIMResult;
using FileIntegrity::PathDefinition;
using boost::posix_time::ptime;
using xercesc::DOMDocument;
using xercesc::DOMElement;

namespace {

// Both times are whole seconds, so their text has no fraction until report() adds microseconds.
const ptime kCreated(boost::gregorian::date(2017, 10, 23), boost::posix_time::time_duration(8, 0, 1));
const ptime kModified(boost::gregorian::date(2017, 10, 24), boost::posix_time::time_duration(13, 5, 9));
// 1 MiB, 1048576 bytes, which the fixture sets as the size limit for copies. Record 6 claims
// 1048582 bytes and so lies over it.
const unsigned long long kLimit = 1 << 20;

// The cast keeps the low eight bits, so large starting values wrap: counting(3, 255) gives FF 00
// 01.
std::vector<char> counting(size_t size, int first) {
  std::vector<char> bytes;
  for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(first + i));
  return bytes;
}

// Wide text as Xerces-C holds it: characters beyond U+FFFF as surrogate pairs.
std::u16string utf16(const std::wstring& text) {
  std::u16string units;
  for (wchar_t c : text) {
    const unsigned long cp = static_cast<unsigned long>(c);
    if (cp > 0xFFFF) {
      // For U+1F600 the offset is 0xF600: its upper bits give 0xD83D, its lower ten bits 0xDE00.
      units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      // A lone surrogate would pass through unchanged, so the expected texts must already hold it
      // in escaped form.
      units += static_cast<char16_t>(cp);
    }
  }
  return units;
}

// Boost would print special values such as not_a_date_time as words, so they are replaced by one
// fixed date. Ordinary times get six fraction digits only when the fraction is not zero.
std::wstring timeText(const ptime& time) {
  return time.is_special() ? L"1756-01-01T00:00:00" : boost::posix_time::to_iso_extended_wstring(time);
}

// All three are kept as text because append() writes them as attribute values.
struct User {
  std::wstring name, dacl, isGroup;
};

// A record as the document must hold it.
struct Expected {
  std::wstring element;
  Fields fields;            // every child but "userXML", in order
  std::vector<User> users;  // "userXML", just before the last field, when there are any
};

// The record of a file state whose texts need no escape; copy is the "text" or "error" child.
Expected expectedRecord(const std::wstring& element, const FileInfo& file,
                        const std::optional<std::pair<std::wstring, std::wstring>>& copy = std::nullopt) {
  // The bits are masked but not reduced to 0 or 1. With attributes 0x21 the read-only field is "1"
  // and the archive field "32".
  const unsigned int attributes = file.getAttributes();
  Expected record{element,
                  {{L"path", file.getFullPathToFile()},
                   {L"MD5", file.getMD5HashStr()},
                   {L"SHA1", file.getSHA1HashStr()},
                   {L"owner", file.getOwner()},
                   {L"group", file.getGroup()},
                   {L"createTime", timeText(file.getCreateTime())},
                   {L"modifiedTime", timeText(file.getModifiedTime())},
                   {L"fileSize", std::to_wstring(file.getFilesize())},
                   {L"isReadOnly", std::to_wstring(attributes & 1)},
                   {L"isHidden", std::to_wstring(attributes & 2)},
                   {L"isSystem", std::to_wstring(attributes & 4)},
                   {L"isArchive", std::to_wstring(attributes & 32)}},
                  {}};
  // The copy child has its place between "isArchive" and "userSHA1Hash", so it must be pushed
  // before the two fields that follow.
  if (copy) record.fields.push_back(*copy);
  record.fields.emplace_back(L"userSHA1Hash", file.getPermissionHashStr());
  // This must stay the last field, because append() puts "userXML" just before whichever field
  // comes last.
  record.fields.emplace_back(
      L"versionTracked", file.getCollectionMode() == PathDefinition::COLLECTION_VERSION_TRACKED ? L"true" : L"false");
  for (const FileInfo::FIM_PERMISSION_INFO& entry : file.getPermissions()) {
    record.users.push_back({entry.m_trusteeName, std::to_wstring(entry.m_rights), entry.m_isGroup ? L"1" : L"0"});
  }
  return record;
}

// The whole document as one DOM, serialised in one go by Xerces-C.
class WholeDocument {
 public:
  explicit WholeDocument(const ptime& executionTime) {
    // Xerces-C has to be initialised before its registry or any DOM call is used.
    AgentCommon::XMLUtil::initialize();
    m_dom = xercesc::DOMImplementationRegistry::getDOMImplementation(u"LS");
    // No xmlns attribute is set here; the serialiser writes one from the namespace of the root
    // element.
    m_document = m_dom->createDocument(m_namespace.c_str(), u"discrepancies", nullptr);
    DOMElement* root = m_document->getDocumentElement();
    // DOM accepts an "xmlns:" name only in this reserved namespace and throws a namespace error
    // for another one.
    root->setAttributeNS(u"http://www.w3.org/2000/xmlns/", u"xmlns:xsi", kSchemaInstance);
    // A schema location is a pair, the namespace and then the schema file, parted by a space.
    root->setAttributeNS(kSchemaInstance, u"xsi:schemaLocation", (m_namespace + u" kestrel-fim-1.1.xsd").c_str());
    root->setAttribute(u"executionTime", utf16(timeText(executionTime)).c_str());
  }
  // Releasing the document frees every node created from it, so element() and append() release
  // nothing themselves.
  ~WholeDocument() { m_document->release(); }

  void add(const Expected& record) { append(m_document->getDocumentElement(), record); }
  // Both records hang under one "modifiedFile" element, current state first, as children of equal
  // rank.
  void addPair(const Expected& current, const Expected& baseline) {
    DOMElement* pair = element(m_document->getDocumentElement(), L"modifiedFile");
    append(pair, current);
    append(pair, baseline);
  }

  // Serialising leaves the DOM as it is, so a test can take the bytes, add more records and take
  // them again.
  std::string utf8() const {
    xercesc::DOMLSSerializer* serializer = m_dom->createLSSerializer();
    xercesc::DOMLSOutput* output = m_dom->createLSOutput();
    xercesc::MemBufFormatTarget target;
    output->setByteStream(&target);
    output->setEncoding(u"UTF-8");
    EXPECT_TRUE(serializer->write(m_document, output));
    // The caller owns the output and the serialiser and must release both. The target is a local,
    // and its buffer dies with it, so the bytes are copied into the returned string.
    output->release();
    serializer->release();
    return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
  }

 private:
  static constexpr const XMLCh* kSchemaInstance = u"http://www.w3.org/2001/XMLSchema-instance";

  // Children get the root's namespace. Without it the serialiser would have to write xmlns="" on
  // them, and the bytes would differ.
  DOMElement* element(DOMElement* parent, const std::wstring& name) {
    DOMElement* child = m_document->createElementNS(m_namespace.c_str(), utf16(name).c_str());
    parent->appendChild(child);
    return child;
  }

  void append(DOMElement* parent, const Expected& record) {
    // This local hides the method of the same name, which is why the calls below go through
    // this->.
    DOMElement* element = this->element(parent, record.element);
    for (size_t i = 0; i < record.fields.size(); ++i) {
      // On reaching the last field, the users are written first. A record without a copy has 14
      // fields, so "userXML" is added at i = 13, between "userSHA1Hash" and "versionTracked".
      if (i + 1 == record.fields.size() && !record.users.empty()) {
        DOMElement* users = this->element(element, L"userXML");
        for (const User& user : record.users) {
          DOMElement* entry = this->element(users, L"user");
          entry->setAttribute(u"name", utf16(user.name).c_str());
          entry->setAttribute(u"dacl", utf16(user.dacl).c_str());
          entry->setAttribute(u"isGroup", utf16(user.isGroup).c_str());
        }
      }
      // An empty value still gets a text node, which makes the serialiser write a start and an end
      // tag rather than one self-closing tag.
      this->element(element, record.fields[i].first)
          ->appendChild(m_document->createTextNode(utf16(record.fields[i].second).c_str()));
    }
  }

  // Held as a member because the constructor and element() both pass its buffer to Xerces-C.
  const std::u16string m_namespace = utf16(FileIntegrity::FIM_RESULT_NAMESPACE);
  // This belongs to the Xerces-C registry and is not released here, unlike the document.
  xercesc::DOMImplementation* m_dom;
  DOMDocument* m_document;
};

// The event string that compressing the whole document in one go gives: UTF-16LE, one zlib
// stream at zlib's fastest level, Base64 without line breaks.
std::wstring wholePayload(const std::string& utf8) {
  // The serialised UTF-8 is turned back into UTF-16 units, since the payload holds those and not
  // the UTF-8 bytes.
  xercesc::TranscodeFromStr units(reinterpret_cast<const XMLByte*>(utf8.data()), utf8.size(), "UTF-8");
  std::string bytes;
  for (XMLSize_t i = 0; i < units.length(); ++i) {
    // Low byte first: '<' becomes 3C 00. No byte order mark is put in front.
    bytes += static_cast<char>(units.str()[i] & 0xFF);
    bytes += static_cast<char>(units.str()[i] >> 8);
  }
  // compressBound gives the worst-case size, so compress2 cannot run out of room.
  std::vector<unsigned char> compressed(compressBound(bytes.size()));
  // Passed in as the capacity and changed by compress2 to the length really used; only that many
  // bytes are encoded below.
  uLongf size = compressed.size();
  // The level is part of the expectation: another one can give different bytes for the same text.
  EXPECT_EQ(compress2(compressed.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(),
                      Z_BEST_SPEED),
            Z_OK);
  std::string encoded;
  // With true as its third argument the source pumps everything through within its constructor, so
  // encoded is complete on the next line. The source owns the filters made with new.
  CryptoPP::StringSource(compressed.data(), size, true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), false));
  return std::wstring(encoded.begin(), encoded.end());
}

// Texts of megabytes: on a difference, where it starts rather than both whole.
void expectSameText(const std::wstring& actual, const std::wstring& expected) {
  if (actual == expected) return;
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // The test on 200 keeps the unsigned subtraction from wrapping. As at is at most either length,
  // from is a valid start for both substr calls.
  const size_t from = at < 200 ? 0 : at - 200;
  ADD_FAILURE() << "the texts differ at " << at << " of " << actual.size() << " and " << expected.size()
                << "\n actual:   " << boost::to_utf8(actual.substr(from, 400))
                << "\n expected: " << boost::to_utf8(expected.substr(from, 400));
}

class FIMResultDocumentTest : public ::testing::Test {
 protected:
  // The file is created in the temporary directory and returned under drive T:, which m_drive maps
  // to that directory. The chmod sets the exact mode whatever the umask is.
  std::wstring makeFile(const std::string& name, const std::string& content, mode_t mode = 0644) {
    const std::string path = m_files.path() + "/" + name;
    writeFile(path, content);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return L"T:\\" + boost::from_utf8(name);
  }

  // Sends the result and checks the newest event against the whole document.
  void expectSentAsWhole(FIMResult& result, const WholeDocument& whole) {
    result.sendResult();
    const std::vector<OutboxEvent> events = readEvents(m_outbox.path());
    // A failed ASSERT leaves only this helper and the test goes on; it is here to guard the back()
    // calls below.
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events.back().strings.size(), 1u);
    const std::string expected = whole.utf8();
    expectSameText(decodePayload(events.back().strings[0]), boost::from_utf8(expected));
    // The text check above shows where a difference lies; this one compares the compressed bytes
    // as well. EXPECT_TRUE is used so that a failure does not print two payloads of megabytes.
    EXPECT_TRUE(events.back().strings[0] == wholePayload(expected)) << "the payloads differ";
  }

  // Record i of a mix of every kind: each status, each copy outcome, permission entries,
  // marker records, texts that need escapes and records larger than a conversion block.
  void report(int i, FIMResult& result, WholeDocument& whole) {
    const std::wstring n = std::to_wstring(i);
    const auto VT = PathDefinition::COLLECTION_VERSION_TRACKED;
    // Every third record has whole seconds and the others a fraction: record 1 ends in .000250.
    // The largest addition, 1999 * 250 = 499750 microseconds, stays below one second.
    const ptime modified = kModified + boost::posix_time::seconds(i) +
                           boost::posix_time::microseconds(i % 3 == 0 ? 0 : i * 250);
    auto stored = [&](const std::wstring& path, PathDefinition::FimCollectionMode mode, unsigned long long size,
                      FileInfo::FileInfoEnum status, const std::vector<char>& lastSent = {}) {
      // Digests start at i, 3i and 7i so that a mixed-up field shows. The mask 0x27 keeps just the
      // four attribute bits that the document writes: 1, 2, 4 and 32.
      FileInfo file(path, counting(16, i), counting(20, 3 * i), L"alice", L"staff", kCreated, modified, size,
                    static_cast<unsigned int>(i) & 0x27, mode, counting(20, 7 * i), lastSent);
      file.setStatus(status);
      return file;
    };
    // The expected text comes from the file state's own reader, so these records test where the
    // copy stands and its bytes, not how it is made. The file must still exist when this runs.
    auto withText = [](const FileInfo& file) {
      std::wstring text;
      EXPECT_EQ(file.getFileContents(text), FileInfo::CONVERSION_OK);
      return std::make_pair(std::wstring(L"text"), text);
    };
    // Hits records 250, 750, 1250 and 1750, each of which would otherwise be a case 0.
    if (i % 500 == 250) {
      const FileInfo marker = FileInfo::createBaselineReset();
      result.reportFileInfo(marker);
      whole.add(expectedRecord(L"baseline", marker));
      return;
    }
    switch (i % 10) {
      case 0: {
        const FileInfo file =
            stored(L"T:\\data\\dir" + std::to_wstring(i / 100) + L"\\file" + n + L".cfg",
                   PathDefinition::COLLECTION_HASHED, 37ull * i, FileInfo::STATUS_ADDED);
        result.reportFileInfo(file);
        whole.add(expectedRecord(L"newFile", file));
        break;
      }
      case 1: {
        // Quotes, ampersand and angle brackets stand in path, owner and group, the SHA-1 is empty
        // and all attribute bits are set, giving 1, 2, 4 and 32.
        FileInfo file(L"T:\\a&b <" + n + L">.txt", counting(16, i), {}, L"o'wn\"er", L"<staff>", kCreated,
                      modified, 1, 0xFFFFFFFF, PathDefinition::COLLECTION_METADATA_ONLY, {}, {});
        file.setStatus(FileInfo::STATUS_UNCHANGED);
        result.reportFileInfo(file);
        whole.add(expectedRecord(L"baselineFile", file));
        break;
      }
      case 2: {
        // Tracked but deleted: "versionTracked" is true, yet no copy child is expected.
        const FileInfo file = stored(L"T:\\gone" + n + L".txt", VT, 5, FileInfo::STATUS_DELETED);
        result.reportFileInfo(file);
        whole.add(expectedRecord(L"deletedFile", file));
        break;
      }
      case 3: {
        const FileInfo file = stored(L"T:\\reset" + n + L".txt", PathDefinition::COLLECTION_HASHED, 9,
                                     FileInfo::STATUS_ACKNOWLEDGE);
        result.reportFileInfo(file);
        whole.add(expectedRecord(L"acknowledge", file));
        break;
      }
      case 4: {
        const std::wstring path = makeFile("pair" + std::to_string(i) + ".txt", "now " + std::to_string(i) + "\n");
        const FileInfo current = stored(path, VT, 6, FileInfo::STATUS_MODIFIED);
        // The last-sent digest equals this state's own SHA-1, so the baseline carries no text and
        // only the current state does.
        const FileInfo baseline = stored(path, VT, 5, FileInfo::STATUS_UNCHANGED, counting(20, 3 * i));
        result.reportFileInfo(current, baseline);
        whole.addPair(expectedRecord(L"newFile", current, withText(current)), expectedRecord(L"baselineFile", baseline));
        break;
      }
      case 5: {
        // Now and then a copy of some hundred KiB, so that one record spans several blocks of
        // text and the compressed document several blocks of its stream.
        std::string content = "line " + std::to_string(i) + "\n";
        if (i % 100 == 5) {
          // Seeding with the record number repeats the same content on every run. Random letters
          // compress poorly, which keeps the compressed stream long too.
          std::mt19937 random(i);
          for (int k = 0; k < 120000; ++k) content += static_cast<char>(k % 64 == 63 ? '\n' : 'a' + random() % 26);
        }
        const std::wstring path = makeFile("tracked" + std::to_string(i) + ".txt", content);
        const FileInfo file = stored(path, VT, content.size(), FileInfo::STATUS_ADDED);
        result.reportFileInfo(file);
        whole.add(expectedRecord(L"newFile", file, withText(file)));
        break;
      }
      case 6: {
        // No such file is created. The recorded size alone puts it over the limit, which gives
        // error 1.
        const FileInfo file = stored(L"T:\\large" + n + L".bin", VT, kLimit + i, FileInfo::STATUS_ADDED);
        result.reportFileInfo(file);
        whole.add(expectedRecord(L"newFile", file, std::make_pair(std::wstring(L"error"), std::wstring(L"1"))));
        break;
      }
      case 7: {
        // The size is within the limit but the file is absent, so reading fails and gives error 2.
        const FileInfo file = stored(L"T:\\missing" + n + L".txt", VT, 3, FileInfo::STATUS_ADDED);
        result.reportFileInfo(file);
        whole.add(expectedRecord(L"newFile", file, std::make_pair(std::wstring(L"error"), std::wstring(L"2"))));
        break;
      }
      case 8: {
        const mode_t modes[] = {0644, 0640, 0600, 0755};
        // The mode steps through the table as i goes 8, 18, 28, 38 and starts again at 48. Unlike
        // the states built by hand, initialize() fills in permission entries, so these records
        // have a "userXML".
        FileInfo file(makeFile("perm" + std::to_string(i) + ".txt", "x", modes[i / 10 % 4]),
                      PathDefinition::COLLECTION_HASHED);
        file.initialize();
        file.setStatus(FileInfo::STATUS_ADDED);
        result.reportFileInfo(file);
        whole.add(expectedRecord(L"newFile", file));
        break;
      }
      case 9: {
        // A control character, a lone surrogate and U+241B, the escape mark itself. The owner's
        // U+1F600 needs no escape, only a surrogate pair.
        const std::wstring path = L"T:\\odd" + n + wchar_t(0x01) + wchar_t(0xDC80) + wchar_t(0x241B) + L".txt";
        FileInfo file(path, {}, {}, std::wstring(L"\u00E9t\u00E9 ") + wchar_t(0x1F600), L"gr\u20ACup",
                      ptime(boost::posix_time::not_a_date_time), ptime(boost::posix_time::not_a_date_time), 0, 0,
                      PathDefinition::COLLECTION_HASHED, {}, {});
        file.setStatus(FileInfo::STATUS_MODIFIED);
        result.reportFileInfo(file);
        Expected record = expectedRecord(L"newFile", file);
        // expectedRecord() copies texts unescaped, so the path, field 0, is replaced by its
        // written form: U+241B and four hex digits for each such character.
        record.fields[0].second = L"T:\\odd" + n + L"\u241B0001\u241BDC80\u241B241B.txt";
        whole.add(record);
        break;
      }
    }
  }

  ScopedOutbox m_outbox;
  TempDir m_files;
  // Needs the path of m_files, which must therefore stay declared above it.
  ScopedDrive m_drive{L'T', m_files.path()};
  ScopedMaxFileSize m_limit{kLimit};
};

// Sends halfway and again at the end, so the second event must hold the first half once more and
// the compression must be able to go on after a send.
TEST_F(FIMResultDocumentTest, ManyRecordsOfEveryKindGiveTheBytesOfTheWholeDocument) {
  const int kRecords = 2000;
  FIMResult result(kModified);
  WholeDocument whole(kModified);
  for (int i = 0; i < kRecords / 2; ++i) report(i, result, whole);
  expectSentAsWhole(result, whole);
  for (int i = kRecords / 2; i < kRecords; ++i) report(i, result, whole);
  const FileInfo completed = FileInfo::createScanCompleted();
  result.reportFileInfo(completed);
  whole.add(expectedRecord(L"scanCompleted", completed));
  expectSentAsWhole(result, whole);
  expectSentAsWhole(result, whole);  // sent again, all of it
  EXPECT_EQ(readEvents(m_outbox.path()).size(), 3u);
}

// A short document is held as text; a send before and after it has grown into a stream of its
// own gives the whole document both times.
TEST_F(FIMResultDocumentTest, ADocumentSentWhileShortIsWholeAfterItGrows) {
  FIMResult result(kModified);
  WholeDocument whole(kModified);
  report(0, result, whole);
  expectSentAsWhole(result, whole);
  for (int i = 1; i < 400; ++i) report(i, result, whole);
  expectSentAsWhole(result, whole);
}

// Three objects made from one result add to the same document. Records appear in the order of the
// calls, whichever object took them.
TEST_F(FIMResultDocumentTest, CopiesShareTheRecordsAsTheyShareTheDocument) {
  auto result = std::make_unique<FIMResult>(kModified);
  WholeDocument whole(kModified);
  FIMResult copy(*result);
  FIMResult assigned;
  assigned = *result;
  report(0, *result, whole);
  report(1, copy, whole);
  report(2, assigned, whole);
  expectSentAsWhole(*result, whole);
  result.reset();  // the copies keep the document and its records
  expectSentAsWhole(copy, whole);
  // Added through one copy and sent through the other.
  report(3, copy, whole);
  expectSentAsWhole(assigned, whole);
}

TEST_F(FIMResultDocumentTest, ARecordThatAnExceptionAbandonsIsNotKept) {
  FIMResult result(kModified);
  WholeDocument whole(kModified);
  FileInfo current(L"T:\\a.txt", counting(16, 0), counting(20, 0), L"alice", L"staff", kCreated, kModified, 1, 0,
                   PathDefinition::COLLECTION_HASHED, {}, {});
  current.setStatus(FileInfo::STATUS_MODIFIED);
  FileInfo unknown = current;
  // A value for which reportFileInfo throws std::logic_error.
  unknown.setStatus(static_cast<FileInfo::FileInfoEnum>(9));
  EXPECT_THROW(result.reportFileInfo(unknown), std::logic_error);
  result.sendResult();
  EXPECT_TRUE(readEvents(m_outbox.path()).empty());  // nothing was added, so there is nothing to send
  // The pair fails at its stored state: its current state goes too.
  EXPECT_THROW(result.reportFileInfo(current, unknown), std::logic_error);
  // After two failed calls this record must be the only one in the document, with no remains of
  // the abandoned ones.
  result.reportFileInfo(current);
  whole.add(expectedRecord(L"newFile", current));
  expectSentAsWhole(result, whole);
}

}  // namespace
