#pragma once
// A record of the result document is written once, as UTF-16 text, straight into one zlib
// stream that runs for the document's whole life, so that the records cost memory only as
// far as they compress; a short document is held as text until it outgrows what a stream's
// own state would cost. The stream lives in the deleter of the result document's shared
// pointer: every FIMResult that shares the document shares it too, in the order the
// records were added.
#include <boost/shared_ptr.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include <string>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

namespace FileIntegrity {

// The document that the XML functions made, under a shared pointer that holds the stream.
boost::shared_ptr<xercesc::DOMDocument> withRecordStream(const boost::shared_ptr<xercesc::DOMDocument>& document);

// Appends children of the root, given as the serialised text that the document would hold.
void addRecords(const boost::shared_ptr<xercesc::DOMDocument>& document, const std::u16string& records);

// The whole serialised document in UTF-16LE as one zlib stream, Base64-encoded in ASCII, given
// a piece at a time, so that the payload is never whole in memory: the stream as it lies, 64 KiB
// of Base64 a piece, then its ending. The stream of records goes on; nothing may be added to
// the document while its pieces are taken.
class EncodedDocument {
 public:
  explicit EncodedDocument(const boost::shared_ptr<xercesc::DOMDocument>& document);
  // Replaces piece with the next one; false after the last.
  bool next(std::string& piece);

 private:
  const std::vector<std::vector<unsigned char>>* m_blocks = nullptr;
  size_t m_nextBlock = 0;
  size_t m_offset = 0;  // in the next block
  size_t m_lastBlockWhole = 0;  // the bytes of the last block in whole groups of three
  std::vector<unsigned char> m_ending;
  bool m_endingGiven = false;
};

}  // namespace FileIntegrity
