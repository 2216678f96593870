#include "agent/XMLUtil.h"

#include "agent/XMLTextWriter.h"

#include "base/EscapedText.h"
#include "base/HostText.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>

#include <memory>
#include <new>
#include <stdexcept>

namespace AgentCommon {
namespace {

using namespace xercesc;

const XMLCh kXmlnsNamespace[] = u"http://www.w3.org/2000/xmlns/";
const XMLCh kSchemaInstanceNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";

// The text in the UTF-16 form that Xerces-C works in, every character XML can carry.
std::u16string xmlText(const std::wstring& text) {
  std::u16string units;
  base::appendUtf16(units, base::escaped(text, xmlCannotCarry));
  return units;
}

std::string utf8(const XMLCh* text) {
  if (!text) return std::string();
  TranscodeToStr bytes(text, "UTF-8");
  return std::string(reinterpret_cast<const char*>(bytes.str()), bytes.length());
}

// Runs a step of the XML library, turning its own exception types into standard ones.
template <typename Step>
auto guarded(const char* operation, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const OutOfMemoryException&) {
    throw std::bad_alloc();
  } catch (const DOMException& e) {
    throw std::runtime_error(std::string(operation) + ": " + utf8(e.getMessage()));
  } catch (const XMLException& e) {
    throw std::runtime_error(std::string(operation) + ": " + utf8(e.getMessage()));
  }
}

struct Releaser {
  template <typename Resource>
  void operator()(Resource* resource) const {
    resource->release();
  }
};

DOMImplementation* implementation() {
  XMLUtil::initialize();
  static DOMImplementation* const instance = DOMImplementationRegistry::getDOMImplementation(u"LS");
  if (!instance) throw std::runtime_error("the XML library offers no DOM implementation");
  return instance;
}

// The whole document; the caller guards it.
std::string serialised(DOMDocument* document) {
  DOMImplementation* dom = implementation();
  std::unique_ptr<DOMLSSerializer, Releaser> serializer(dom->createLSSerializer());
  std::unique_ptr<DOMLSOutput, Releaser> output(dom->createLSOutput());
  MemBufFormatTarget target;
  output->setByteStream(&target);
  output->setEncoding(u"UTF-8");
  if (!serializer->write(document, output.get())) {
    throw std::runtime_error("serialising an XML document: the serializer reported an error");
  }
  return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
}

// How an empty comment serialises. Text and attribute values never hold a raw '<', so in a
// serialised document this text can only come from such a comment.
const char kContentBoundary[] = "<!---->";

// Empty comments before the first and after the last child of the root while it lives.
class ContentBoundaries {
 public:
  explicit ContentBoundaries(DOMDocument* document) : m_root(document->getDocumentElement()) {
    m_first = m_root->insertBefore(document->createComment(u""), m_root->getFirstChild());
    try {
      m_last = m_root->appendChild(document->createComment(u""));
    } catch (...) {
      m_root->removeChild(m_first)->release();
      throw;
    }
  }
  ~ContentBoundaries() {
    m_root->removeChild(m_last)->release();
    m_root->removeChild(m_first)->release();
  }

 private:
  DOMElement* m_root;
  DOMNode* m_first;
  DOMNode* m_last;
};

}  // namespace

void XMLUtil::initialize() {
  // Never terminated: documents may be released during static destruction, and the
  // process reclaims the library's memory when it ends.
  static const bool started = guarded("starting the XML library", [] {
    XMLPlatformUtils::Initialize();
    return true;
  });
  (void)started;
}

boost::shared_ptr<DOMDocument> XMLUtil::createDocumentNS(const std::wstring& namespaceURI,
                                                         const std::wstring& qualifiedName) {
  DOMImplementation* dom = implementation();
  return guarded("creating an XML document", [&] {
    return boost::shared_ptr<DOMDocument>(
        dom->createDocument(xmlText(namespaceURI).c_str(), xmlText(qualifiedName).c_str(), nullptr), Releaser());
  });
}

void XMLUtil::addNamespace(DOMDocument* document, const std::wstring& namespaceURI, const std::wstring& prefix) {
  guarded("declaring an XML namespace", [&] {
    document->getDocumentElement()->setAttributeNS(kXmlnsNamespace, xmlText(L"xmlns:" + prefix).c_str(),
                                                   xmlText(namespaceURI).c_str());
  });
}

void XMLUtil::addSchemaLocation(DOMDocument* document, const std::wstring& location) {
  guarded("setting the XML schema location", [&] {
    DOMElement* root = document->getDocumentElement();
    const XMLCh* declared = root->lookupPrefix(kSchemaInstanceNamespace);
    const std::u16string prefix = declared ? std::u16string(declared) : std::u16string(u"xsi");
    root->setAttributeNS(kSchemaInstanceNamespace, (prefix + u":schemaLocation").c_str(),
                         xmlText(location).c_str());
  });
}

void XMLUtil::addAttribute(DOMElement* element, const std::wstring& name, const std::wstring& value) {
  guarded("setting an XML attribute",
          [&] { element->setAttribute(xmlText(name).c_str(), xmlText(value).c_str()); });
}

DOMElement* XMLUtil::addChildElement(DOMDocument* document, DOMElement* parent, const std::wstring& name) {
  return guarded("adding an XML element", [&] {
    DOMElement* child = document->createElementNS(parent->getNamespaceURI(), xmlText(name).c_str());
    parent->appendChild(child);
    return child;
  });
}

DOMElement* XMLUtil::addChildElement(DOMDocument* document, DOMElement* parent, const std::wstring& name,
                                     const std::wstring& text, const std::wstring& namespaceURI) {
  return guarded("adding an XML element", [&] {
    const std::u16string ns = xmlText(namespaceURI);
    DOMElement* child =
        document->createElementNS(ns.empty() ? parent->getNamespaceURI() : ns.c_str(), xmlText(name).c_str());
    child->appendChild(document->createTextNode(xmlText(text).c_str()));
    parent->appendChild(child);
    return child;
  });
}

std::string XMLUtil::documentToUTF8(DOMDocument* document) {
  return guarded("serialising an XML document", [&] { return serialised(document); });
}

void XMLUtil::documentToUTF8Parts(DOMDocument* document, std::string& head, std::string& content,
                                  std::string& tail) {
  std::string text = guarded("serialising an XML document", [&] {
    const ContentBoundaries boundaries(document);
    return serialised(document);
  });
  const size_t boundaryLength = sizeof kContentBoundary - 1;
  const size_t begin = text.find(kContentBoundary);
  const size_t end = text.rfind(kContentBoundary);
  tail.assign(text, end + boundaryLength, std::string::npos);
  content.assign(text, begin + boundaryLength, end - begin - boundaryLength);
  text.resize(begin);
  head.swap(text);
}

}  // namespace AgentCommon
