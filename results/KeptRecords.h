#pragma once
// A record of the result document costs many times its text as DOM nodes, and a document
// never reuses all the memory of nodes it frees. So each record is rendered into a document
// of its own, kept as its serialised UTF-8, and that document is freed. The kept records live
// in the deleter of the result document's shared pointer: every FIMResult that shares the
// document shares them too, in the order they were rendered.
#include <boost/shared_ptr.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include <string>
#include <string_view>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

namespace FileIntegrity {

// The document that the XML functions made, under a shared pointer that keeps records.
boost::shared_ptr<xercesc::DOMDocument> withKeptRecords(const boost::shared_ptr<xercesc::DOMDocument>& document);

// Appends what the root of rendered holds to the records kept for document, as serialised
// text. The roots of both are alike, so the text is what the whole document would hold.
void keepRecords(const boost::shared_ptr<xercesc::DOMDocument>& document, xercesc::DOMDocument* rendered);

// The whole serialised document as UTF-8 pieces in order, the kept records in place under
// the root, without joining them into one copy.
class DocumentPieces {
 public:
  explicit DocumentPieces(const boost::shared_ptr<xercesc::DOMDocument>& document);
  const std::vector<std::string_view>& pieces() const { return m_pieces; }

 private:
  std::string m_head;
  std::string m_tail;
  std::vector<std::string_view> m_pieces;
};

}  // namespace FileIntegrity
