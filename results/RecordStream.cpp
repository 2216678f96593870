#include "results/RecordStream.h"

#include "agent/Base64Util.h"
#include "agent/XMLTextWriter.h"
#include "agent/XMLUtil.h"
#include "agent/ZipUtil.h"
#include "base/HostText.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace FileIntegrity {
namespace {

using AgentCommon::Base64Util;
using AgentCommon::XMLUtil;
using AgentCommon::ZipStream;
using xercesc::DOMDocument;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "UTF-16 units lie in memory as UTF-16LE bytes");

// The records are compressed as they come, all through the run: the fastest level takes a
// fifth of the default level's time for about an eighth more bytes.
const int kLevel = Z_BEST_SPEED;

// Bytes of the stream a piece of the payload encodes: whole groups of three, 64 KiB of Base64.
const size_t kPieceBytes = 48 * 1024;

std::u16string utf16(const std::string& utf8) {
  std::u16string units;
  base::appendUtf16(units, base::fromHostBytes(utf8));
  return units;
}

const char* bytes(const std::u16string& units) { return reinterpret_cast<const char*>(units.data()); }

// Below this many UTF-16 units a document is held as text: zlib's own state for a stream (about
// 256 KiB at this level) would cost more than the text, and a run that reports little, or
// nothing until its end, never pays for it while it collects.
const size_t kUnitsHeldAsText = 16 * 1024;

// The XML declaration and the root's start tag come first; the root's end tag ends a copy of
// the stream at every send.
struct Stream {
  explicit Stream(DOMDocument* document) {
    std::string head, noContent, tail;
    XMLUtil::documentToUTF8Parts(document, head, noContent, tail);
    m_text = utf16(head);
    m_tail = utf16(tail);
  }

  void add(const std::u16string& records) {
    if (m_zip) {
      m_zip->add(bytes(records), records.size() * 2);
      return;
    }
    if (m_text.size() + records.size() < kUnitsHeldAsText) {
      m_text += records;
      return;
    }
    // Taken only once it holds the records too: a failure leaves the document as it was.
    auto zip = std::make_unique<ZipStream>(kLevel);
    zip->add(bytes(m_text), m_text.size() * 2);
    zip->add(bytes(records), records.size() * 2);
    m_zip = std::move(zip);
    std::u16string().swap(m_text);
  }

  std::unique_ptr<ZipStream> m_zip;  // once the text has outgrown kUnitsHeldAsText
  std::u16string m_text;  // the document so far, until then
  std::u16string m_tail;
};

// The deleter of the shared pointer: it owns the document through the pointer that the XML
// functions made, and holds the stream beside it.
class StreamKeeper {
 public:
  explicit StreamKeeper(boost::shared_ptr<DOMDocument> document) : m_document(std::move(document)) {}
  void operator()(DOMDocument*) { m_document.reset(); }

  std::shared_ptr<Stream> m_stream;

 private:
  boost::shared_ptr<DOMDocument> m_document;
};

std::shared_ptr<Stream>& streamOf(const boost::shared_ptr<DOMDocument>& document) {
  return boost::get_deleter<StreamKeeper>(document)->m_stream;
}

}  // namespace

boost::shared_ptr<DOMDocument> withRecordStream(const boost::shared_ptr<DOMDocument>& document) {
  return boost::shared_ptr<DOMDocument>(document.get(), StreamKeeper(document));
}

void addRecords(const boost::shared_ptr<DOMDocument>& document, const std::u16string& records) {
  if (records.empty()) return;
  std::shared_ptr<Stream>& stream = streamOf(document);
  if (!stream) stream = std::make_shared<Stream>(document.get());
  stream->add(records);
}

EncodedDocument::EncodedDocument(const boost::shared_ptr<DOMDocument>& document) {
  const std::shared_ptr<Stream>& stream = streamOf(document);
  if (!stream) {
    // Without records the root has no children, and then it has no end tag.
    const std::u16string whole = utf16(XMLUtil::documentToUTF8(document.get()));
    ZipStream(kLevel).finish(bytes(whole), whole.size() * 2, m_ending);
    return;
  }
  if (!stream->m_zip) {
    ZipStream whole(kLevel);
    whole.add(bytes(stream->m_text), stream->m_text.size() * 2);
    whole.finish(bytes(stream->m_tail), stream->m_tail.size() * 2, m_ending);
    return;
  }
  // The stream so far is encoded where it lies, up to its last whole group of three bytes (a
  // block but the last holds whole groups); the rest goes with the ending of a copy, so that
  // the compressed document is never copied.
  stream->m_zip->endingOfCopy(bytes(stream->m_tail), stream->m_tail.size() * 2, m_ending);
  m_blocks = &stream->m_zip->compressed();
  if (m_blocks->empty()) return;
  const std::vector<unsigned char>& last = m_blocks->back();
  m_lastBlockWhole = last.size() - last.size() % 3;
  m_ending.insert(m_ending.begin(), last.begin() + static_cast<std::ptrdiff_t>(m_lastBlockWhole), last.end());
}

bool EncodedDocument::next(std::string& piece) {
  piece.clear();
  while (m_blocks && m_nextBlock < m_blocks->size()) {
    const std::vector<unsigned char>& block = (*m_blocks)[m_nextBlock];
    const size_t end = m_nextBlock + 1 == m_blocks->size() ? m_lastBlockWhole : block.size();
    if (m_offset == end) {
      ++m_nextBlock;
      m_offset = 0;
      continue;
    }
    const size_t size = std::min(kPieceBytes, end - m_offset);
    Base64Util::Append(block.data() + m_offset, size, piece);
    m_offset += size;
    return true;
  }
  if (m_endingGiven) return false;
  m_endingGiven = true;
  Base64Util::Append(m_ending.data(), m_ending.size(), piece);
  return true;
}

}  // namespace FileIntegrity
