#include "FIMResult.h"

#include "FileIntegrityMonitor.h"
#include "agent/CLog.h"
#include "agent/XMLTextWriter.h"
#include "agent/XMLUtil.h"
#include "results/RecordStream.h"
#include "win32/Clock.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <stdexcept>
#include <string>

namespace FileIntegrity {
namespace {

using AgentCommon::CLog;
using AgentCommon::XMLTextWriter;
using AgentCommon::XMLUtil;
using xercesc::DOMDocument;

const std::wstring kSchemaInstanceNamespace = L"http://www.w3.org/2001/XMLSchema-instance";
const std::wstring kSchemaFile = L"kestrel-fim-1.1.xsd";
// How a time that was never read is written.
const std::wstring kNoTime = L"1756-01-01T00:00:00";

const wchar_t* elementName(FileInfo::FileInfoEnum status) {
  switch (status) {
    case FileInfo::STATUS_UNCHANGED: return L"baselineFile";
    case FileInfo::STATUS_ADDED: return L"newFile";
    case FileInfo::STATUS_MODIFIED: return L"newFile";
    case FileInfo::STATUS_DELETED: return L"deletedFile";
    case FileInfo::STATUS_ACKNOWLEDGE: return L"acknowledge";
    case FileInfo::STATUS_BASELINE_RESET: return L"baseline";
    case FileInfo::STATUS_SCAN_COMPLETED: return L"scanCompleted";
  }
  throw std::logic_error("a file record with the unknown status " + std::to_string(status));
}

// The debug line that precedes a file's record; the acknowledgement and marker records have none.
const wchar_t* buildingMessage(FileInfo::FileInfoEnum status) {
  switch (status) {
    case FileInfo::STATUS_UNCHANGED: return L"Building an event for unchanged file: ";
    case FileInfo::STATUS_ADDED: return L"Building event for new file: ";
    case FileInfo::STATUS_MODIFIED: return L"Building event for modified file: ";
    case FileInfo::STATUS_DELETED: return L"Building event for removed file: ";
    default: return nullptr;
  }
}

void appendDigits(std::wstring& text, long long value, int count) {
  const size_t end = text.size() + count;
  text.resize(end);
  for (size_t i = end; i-- > end - count; value /= 10) text[i] = static_cast<wchar_t>(L'0' + value % 10);
}

// Boost's ISO extended text, without its stream: a Gregorian year always has four digits,
// and microseconds are shown only when there are any.
std::wstring timeText(const boost::posix_time::ptime& time) {
  if (time.is_special()) return kNoTime;
  const boost::gregorian::date day = time.date();
  const boost::posix_time::time_duration clock = time.time_of_day();
  std::wstring text;
  text.reserve(26);
  appendDigits(text, day.year(), 4);
  text += L'-';
  appendDigits(text, day.month(), 2);
  text += L'-';
  appendDigits(text, day.day(), 2);
  text += L'T';
  appendDigits(text, clock.hours(), 2);
  text += L':';
  appendDigits(text, clock.minutes(), 2);
  text += L':';
  appendDigits(text, clock.seconds(), 2);
  if (clock.fractional_seconds() != 0) {
    text += L'.';
    appendDigits(text, clock.fractional_seconds(), 6);
  }
  return text;
}

// The masked bit's own value, so a hidden file gives "2".
std::wstring attributeText(unsigned int attributes, unsigned int bit) { return std::to_wstring(attributes & bit); }

// A version-tracked state carries its text when the copy last sent is not of this content,
// unless the file is gone.
bool copyRuleHolds(const FileInfo& file) {
  return file.getCollectionMode() == PathDefinition::COLLECTION_VERSION_TRACKED &&
         file.getLastSentHash() != file.getSHA1Hash() && file.getStatus() != FileInfo::STATUS_DELETED;
}

class RecordWriter {
 public:
  explicit RecordWriter(XMLTextWriter& writer) : m_writer(writer) {}

  void add(const wchar_t* name, const std::wstring& text) { m_writer.textElement(name, text); }

  void addState(const FileInfo& file) {
    const unsigned int attributes = file.getAttributes();
    add(L"path", file.getFullPathToFile());
    add(L"MD5", file.getMD5HashStr());
    add(L"SHA1", file.getSHA1HashStr());
    add(L"owner", file.getOwner());
    add(L"group", file.getGroup());
    add(L"createTime", timeText(file.getCreateTime()));
    add(L"modifiedTime", timeText(file.getModifiedTime()));
    add(L"fileSize", std::to_wstring(file.getFilesize()));
    add(L"isReadOnly", attributeText(attributes, 0x1));
    add(L"isHidden", attributeText(attributes, 0x2));
    add(L"isSystem", attributeText(attributes, 0x4));
    add(L"isArchive", attributeText(attributes, 0x20));
  }

  // A file above the limit is not opened at all.
  void addTextCopy(const FileInfo& file) {
    if (file.getFilesize() > FileIntegrityMonitor::maxFileSize()) {
      add(L"error", std::to_wstring(FileInfo::CONVERSION_TOO_LARGE));
      return;
    }
    std::wstring text;
    const FileInfo::TextConversionResult result = file.getFileContents(text);
    if (result == FileInfo::CONVERSION_OK) {
      add(L"text", text);
    } else {
      add(L"error", std::to_wstring(result));
    }
  }

  // The serializer writes attributes ordered by name.
  void addUsers(const std::vector<FileInfo::FIM_PERMISSION_INFO>& permissions) {
    m_writer.startElement(L"userXML");
    for (const FileInfo::FIM_PERMISSION_INFO& entry : permissions) {
      m_writer.startElement(L"user");
      m_writer.attribute(L"dacl", std::to_wstring(entry.m_rights));
      m_writer.attribute(L"isGroup", entry.m_isGroup ? L"1" : L"0");
      m_writer.attribute(L"name", entry.m_trusteeName);
      m_writer.endElement(L"user");
    }
    m_writer.endElement(L"userXML");
  }

 private:
  XMLTextWriter& m_writer;
};

// The root element as the result document has it, without its time.
boost::shared_ptr<DOMDocument> resultRoot() {
  boost::shared_ptr<DOMDocument> document = XMLUtil::createDocumentNS(FIM_RESULT_NAMESPACE, FIM_RESULT_ROOT);
  XMLUtil::addNamespace(document.get(), kSchemaInstanceNamespace, L"xsi");
  XMLUtil::addSchemaLocation(document.get(), FIM_RESULT_NAMESPACE + L" " + kSchemaFile);
  return document;
}

// Renders the text of the root's new children, then adds it. A record that an exception
// abandons is not added at all, so that no later send carries half of it, and the flag of
// results is as it was before.
template <typename Render>
void renderAndAdd(const boost::shared_ptr<DOMDocument>& document, bool& hasResults, Render render) {
  const bool hadResults = hasResults;
  try {
    std::u16string text;
    XMLTextWriter writer(text);
    render(writer);
    addRecords(document, text);
  } catch (...) {
    hasResults = hadResults;
    throw;
  }
}

}  // namespace

FIMResult::FIMResult() : FIMResult(win32::currentUniversalTime()) {}

FIMResult::FIMResult(const boost::posix_time::ptime& time)
    : m_document(buildDoc(time)), m_hasResults(false), m_lastSendFailed(false) {}

boost::shared_ptr<DOMDocument> FIMResult::buildDoc(const boost::posix_time::ptime& time) {
  boost::shared_ptr<DOMDocument> document = resultRoot();
  XMLUtil::addAttribute(document->getDocumentElement(), L"executionTime", timeText(time));
  return withRecordStream(document);
}

void FIMResult::reportFileInfo(const FileInfo& current, const FileInfo& baseline) {
  renderAndAdd(m_document, m_hasResults, [&](XMLTextWriter& writer) {
    writer.startElement(L"modifiedFile");
    fileInfoToXML(current, writer);
    fileInfoToXML(baseline, writer);
    writer.endElement(L"modifiedFile");
  });
}

void FIMResult::reportFileInfo(const FileInfo& file) {
  renderAndAdd(m_document, m_hasResults, [&](XMLTextWriter& writer) { fileInfoToXML(file, writer); });
}

void FIMResult::fileInfoToXML(const FileInfo& file, XMLTextWriter& writer) {
  m_hasResults = true;
  const FileInfo::FileInfoEnum status = file.getStatus();
  const wchar_t* name = elementName(status);
  if (const wchar_t* message = buildingMessage(status)) {
    *CLog::Instance(AgentCommon::Logger::LOGCAT_FIM) << message << file.getFilename() << CLog::LOGTYPE_DEBUG;
  }
  RecordWriter record(writer);
  writer.startElement(name);
  record.addState(file);
  if (copyRuleHolds(file)) record.addTextCopy(file);
  record.add(L"userSHA1Hash", file.getPermissionHashStr());
  if (!file.getPermissions().empty()) record.addUsers(file.getPermissions());
  record.add(L"versionTracked",
             file.getCollectionMode() == PathDefinition::COLLECTION_VERSION_TRACKED ? L"true" : L"false");
  writer.endElement(name);
}

}  // namespace FileIntegrity
