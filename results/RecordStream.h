#pragma once
// A record of the result document is written once, as UTF-16 text, straight into one zlib
// stream that runs for the document's whole life, so that the records cost memory only as
// far as they compress. The stream lives in the deleter of the result document's shared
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

// The whole serialised document in UTF-16LE as one zlib stream, Base64-encoded in ASCII into
// payload; the stream of records goes on.
void encodedDocument(const boost::shared_ptr<xercesc::DOMDocument>& document, std::string& payload);

}  // namespace FileIntegrity
