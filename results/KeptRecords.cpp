#include "results/KeptRecords.h"

#include "agent/XMLUtil.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <utility>

namespace FileIntegrity {
namespace {

using AgentCommon::XMLUtil;
using xercesc::DOMDocument;

// The deleter of the shared pointer: it owns the document through the pointer that the XML
// functions made, and holds the records beside it.
class RecordKeeper {
 public:
  explicit RecordKeeper(boost::shared_ptr<DOMDocument> document) : m_document(std::move(document)) {}
  void operator()(DOMDocument*) { m_document.reset(); }

  std::vector<std::string> m_records;

 private:
  boost::shared_ptr<DOMDocument> m_document;
};

std::vector<std::string>& keptRecords(const boost::shared_ptr<DOMDocument>& document) {
  return boost::get_deleter<RecordKeeper>(document)->m_records;
}

}  // namespace

boost::shared_ptr<DOMDocument> withKeptRecords(const boost::shared_ptr<DOMDocument>& document) {
  return boost::shared_ptr<DOMDocument>(document.get(), RecordKeeper(document));
}

void keepRecords(const boost::shared_ptr<DOMDocument>& document, DOMDocument* rendered) {
  if (!rendered->getDocumentElement()->hasChildNodes()) return;
  std::string head, content, tail;
  XMLUtil::documentToUTF8Parts(rendered, head, content, tail);
  keptRecords(document).push_back(std::move(content));
}

DocumentPieces::DocumentPieces(const boost::shared_ptr<DOMDocument>& document) {
  const std::vector<std::string>& records = keptRecords(document);
  // Without records the root has no children, and then it has no end tag.
  if (records.empty()) {
    m_head = XMLUtil::documentToUTF8(document.get());
    m_pieces.push_back(m_head);
    return;
  }
  std::string noContent;
  XMLUtil::documentToUTF8Parts(document.get(), m_head, noContent, m_tail);
  m_pieces.reserve(records.size() + 2);
  m_pieces.push_back(m_head);
  m_pieces.insert(m_pieces.end(), records.begin(), records.end());
  m_pieces.push_back(m_tail);
}

}  // namespace FileIntegrity
