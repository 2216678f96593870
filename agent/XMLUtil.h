#pragma once
// The agent's XML functions over the Xerces-C DOM and its serializer.
//
// Every text and attribute value is given as wide text. A character that XML 1.0 cannot
// carry (most control characters, lone surrogates such as the U+DC80..U+DCFF that stand
// for undecodable host bytes, U+FFFE, U+FFFF) is written as U+241B followed by its code
// point in four upper-case hexadecimal digits, and U+241B itself as U+241B 241B, so the
// original text can always be recovered. A value above U+10FFFF, which UTF-16 cannot
// hold, becomes U+FFFD. Failures of the XML library raise std::runtime_error.
#include <boost/shared_ptr.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace AgentCommon {

class XMLUtil {
 public:
  // Starts Xerces-C for the process; any later call does nothing.
  static void initialize();

  // A new document whose root element has the qualified name in the namespace.
  static boost::shared_ptr<xercesc::DOMDocument> createDocumentNS(const std::wstring& namespaceURI,
                                                                  const std::wstring& qualifiedName);
  // Declares the prefix for the namespace on the root element.
  static void addNamespace(xercesc::DOMDocument* document, const std::wstring& namespaceURI,
                           const std::wstring& prefix);
  // Sets the XML Schema instance schemaLocation attribute of the root element.
  static void addSchemaLocation(xercesc::DOMDocument* document, const std::wstring& location);
  // Sets an attribute without namespace; a second call with the same name replaces the value.
  static void addAttribute(xercesc::DOMElement* element, const std::wstring& name, const std::wstring& value);
  // Appends an empty element, in the parent's namespace, as the parent's last child.
  static xercesc::DOMElement* addChildElement(xercesc::DOMDocument* document, xercesc::DOMElement* parent,
                                              const std::wstring& name);
  // Appends an element holding the text as the parent's last child. The element is in
  // namespaceURI, or in the parent's namespace when that is empty.
  static xercesc::DOMElement* addChildElement(xercesc::DOMDocument* document, xercesc::DOMElement* parent,
                                              const std::wstring& name, const std::wstring& text,
                                              const std::wstring& namespaceURI);
  // The whole document, with its XML declaration, as UTF-8 bytes.
  static std::string documentToUTF8(xercesc::DOMDocument* document);
  // documentToUTF8 in three parts: head, the XML declaration and the root element's start
  // tag; content, the root's children; tail, the root's end tag. While the root has children,
  // head + content + tail is documentToUTF8 of the document.
  static void documentToUTF8Parts(xercesc::DOMDocument* document, std::string& head, std::string& content,
                                  std::string& tail);
};

}  // namespace AgentCommon
