#pragma once
// Fixtures for the result document and its events: a temporary outbox, the size limit set
// for one test, and readers that take an event file back to a parsed Xerces-C document.
#include "CodecSupport.h"
#include "FileIntegrityMonitor.h"
#include "TestSupport.h"
#include "agent/WindowsEventInterface.h"
#include "agent/XMLUtil.h"

#include <boost/program_options/detail/convert.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/TransService.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace fimtest {

// Events go to a fresh directory while it lives.
class ScopedOutbox {
 public:
  ScopedOutbox() { m_environment.setOutboxDirectory(m_dir.path()); }
  const std::string& path() const { return m_dir.path(); }

 private:
  TempDir m_dir;
  TestEnvironment m_environment;
};

class ScopedMaxFileSize {
 public:
  explicit ScopedMaxFileSize(unsigned long long limit) : m_saved(FileIntegrity::FileIntegrityMonitor::maxFileSize()) {
    FileIntegrity::FileIntegrityMonitor::maxFileSize(limit);
  }
  ~ScopedMaxFileSize() { FileIntegrity::FileIntegrityMonitor::maxFileSize(m_saved); }

 private:
  unsigned long long m_saved;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names of every file in a directory, sorted.
inline std::vector<std::string> eventFiles(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct OutboxEvent {
  std::string kind;
  std::vector<std::wstring> sender;
  std::wstring version;
  std::vector<long> numbers;
  std::vector<std::wstring> strings;
};

inline OutboxEvent readEvent(const std::string& path) {
  boost::property_tree::ptree tree;
  std::istringstream in(readFile(path));
  boost::property_tree::read_json(in, tree);
  OutboxEvent event;
  event.kind = tree.get<std::string>("kind");
  event.version = boost::from_utf8(tree.get<std::string>("version"));
  for (const auto& item : tree.get_child("sender")) event.sender.push_back(boost::from_utf8(item.second.data()));
  for (const auto& item : tree.get_child("numbers")) event.numbers.push_back(item.second.get_value<long>());
  for (const auto& item : tree.get_child("strings")) event.strings.push_back(boost::from_utf8(item.second.data()));
  return event;
}

// Every finished event of the outbox, in sending order.
inline std::vector<OutboxEvent> readEvents(const std::string& directory) {
  std::vector<OutboxEvent> events;
  for (const std::string& name : eventFiles(directory)) events.push_back(readEvent(directory + "/" + name));
  return events;
}

// UTF-16LE units back to code points; a lone surrogate stays as it is.
inline std::wstring fromUtf16LE(const std::string& bytes) {
  auto unitAt = [&bytes](size_t i) -> unsigned {
    return i + 1 < bytes.size()
               ? static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8
               : 0;
  };
  std::wstring text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned unit = unitAt(i);
    const unsigned next = unitAt(i + 2);
    if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
      i += 2;
    } else {
      text += static_cast<wchar_t>(unit);
    }
  }
  return text;
}

// The serialised document that a zipped, Base64-encoded event string carries.
inline std::wstring decodePayload(const std::wstring& payload) { return fromUtf16LE(inflate(base64Decode(payload))); }

// Reverses the XML functions' escape: U+241B and four hexadecimal digits give that code point.
inline std::wstring unescapeXmlText(const std::wstring& text) {
  std::wstring plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 0x241B && i + 4 < text.size()) {
      plain += static_cast<wchar_t>(std::stoul(boost::to_utf8(text.substr(i + 1, 4)), nullptr, 16));
      i += 4;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

inline std::wstring wide(const XMLCh* text) {
  if (!text) return std::wstring();
  xercesc::TranscodeToStr bytes(text, "UTF-8");
  return boost::from_utf8(std::string(reinterpret_cast<const char*>(bytes.str()), bytes.length()));
}

inline std::vector<xercesc::DOMElement*> childElements(const xercesc::DOMElement* parent) {
  std::vector<xercesc::DOMElement*> children;
  for (auto* child = parent->getFirstElementChild(); child; child = child->getNextElementSibling()) {
    children.push_back(child);
  }
  return children;
}

inline std::wstring nameOf(const xercesc::DOMElement* element) { return wide(element->getLocalName()); }
inline std::wstring textOf(const xercesc::DOMElement* element) { return wide(element->getTextContent()); }
inline std::wstring attributeOf(const xercesc::DOMElement* element, const std::wstring& name) {
  return wide(element->getAttribute(std::u16string(name.begin(), name.end()).c_str()));
}

// Each child element of a record as (name, text), in document order.
using Fields = std::vector<std::pair<std::wstring, std::wstring>>;
inline Fields fieldsOf(const xercesc::DOMElement* record) {
  Fields fields;
  for (auto* child : childElements(record)) fields.emplace_back(nameOf(child), textOf(child));
  return fields;
}

inline std::vector<std::wstring> namesOf(const std::vector<xercesc::DOMElement*>& elements) {
  std::vector<std::wstring> names;
  for (auto* element : elements) names.push_back(nameOf(element));
  return names;
}

// A document parsed back from its serialised text, with namespaces; parse errors fail the test.
class ParsedDocument {
 public:
  explicit ParsedDocument(const std::wstring& xml) {
    AgentCommon::XMLUtil::initialize();
    m_parser = std::make_unique<xercesc::XercesDOMParser>();
    m_parser->setDoNamespaces(true);
    m_parser->setErrorHandler(&m_errors);
    const std::string bytes = boost::to_utf8(xml);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "event");
    try {
      m_parser->parse(source);
    } catch (const xercesc::SAXParseException& error) {
      ADD_FAILURE() << "the document does not parse: " << boost::to_utf8(wide(error.getMessage()));
    }
  }
  const xercesc::DOMElement* root() const {
    const xercesc::DOMDocument* document = m_parser->getDocument();
    return document ? document->getDocumentElement() : nullptr;
  }

 private:
  xercesc::HandlerBase m_errors;  // raises on every error
  std::unique_ptr<xercesc::XercesDOMParser> m_parser;
};

}  // namespace fimtest
