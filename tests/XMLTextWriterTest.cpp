// The text writer against the serializer of the XML functions: for texts and attribute
// values of every character the writer gives the bytes that the serializer gives the same
// elements built as a DOM.
#include "agent/XMLTextWriter.h"

#include "agent/XMLUtil.h"
#include "base/HostText.h"

#include <boost/program_options/detail/convert.hpp>
#include <gtest/gtest.h>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <string>
#include <utility>
#include <vector>

using AgentCommon::XMLTextWriter;
using AgentCommon::XMLUtil;

namespace {

// Takes numbers because the tests need lone surrogates and values past U+10FFFF, which a string
// literal cannot name. The larger ones rely on a 32-bit wchar_t.
std::wstring chars(std::initializer_list<unsigned long> codePoints) {
  std::wstring text;
  for (unsigned long cp : codePoints) text += static_cast<wchar_t>(cp);
  return text;
}

// Every code point of the Basic Multilingual Plane, in order, then some beyond it.
std::wstring everyCharacter() {
  std::wstring text;
  // The surrogates 0xD800 to 0xDFFF are included, each as a character of its own. Zero is left out
  // here and comes last in the line below, where the length of the string carries it.
  for (unsigned long cp = 1; cp <= 0xFFFF; ++cp) text += static_cast<wchar_t>(cp);
  return text + chars({0x10000, 0x1F600, 0x10FFFF, 0x110000, 0xFFFFFFFF, 0});
}

// One description from which both sides are made: build() turns it into a DOM and write() into
// calls of the writer. With hasText set, write() passes over attributes and children, so such an
// element must have none.
struct Element {
  std::wstring name;
  std::wstring text;                                         // when it has no children
  std::vector<std::pair<std::wstring, std::wstring>> attributes;  // ordered by name
  std::vector<Element> children;
  bool hasText = true;
};

void build(xercesc::DOMDocument* document, xercesc::DOMElement* parent, const Element& element) {
  // The overload with a text is taken even when the text is empty; the other makes an element
  // without any. The empty namespace stands for that of the parent.
  xercesc::DOMElement* built = element.hasText
                                   ? XMLUtil::addChildElement(document, parent, element.name, element.text, L"")
                                   : XMLUtil::addChildElement(document, parent, element.name);
  for (const auto& attribute : element.attributes) XMLUtil::addAttribute(built, attribute.first, attribute.second);
  for (const Element& child : element.children) build(document, built, child);
}

void write(XMLTextWriter& writer, const Element& element) {
  // Text elements are done in a single call; everything else needs a start and an end of the same
  // name around its children.
  if (element.hasText) {
    writer.textElement(element.name.c_str(), element.text);
    return;
  }
  writer.startElement(element.name.c_str());
  // Attributes are given before the first child, while the start tag can still take them.
  for (const auto& attribute : element.attributes) writer.attribute(attribute.first.c_str(), attribute.second);
  for (const Element& child : element.children) write(writer, child);
  writer.endElement(element.name.c_str());
}

// The root's children as the serializer writes them, widened to UTF-16 units.
std::u16string serialised(const std::vector<Element>& elements) {
  // The elements take over the namespace of this root, so their tags carry no declaration that the
  // writer would have to match.
  auto document = XMLUtil::createDocumentNS(L"urn:kestrel:test", L"root");
  XMLUtil::addNamespace(document.get(), L"http://www.w3.org/2001/XMLSchema-instance", L"xsi");
  for (const Element& element : elements) build(document.get(), document->getDocumentElement(), element);
  // Only content is compared: head and tail hold the root's own tags, which the writer is never
  // asked to write.
  std::string head, content, tail;
  XMLUtil::documentToUTF8Parts(document.get(), head, content, tail);
  std::u16string units;
  base::appendUtf16(units, boost::from_utf8(content));
  return units;
}

std::u16string written(const std::vector<Element>& elements) {
  std::u16string units;
  // One writer serves all elements, so anything it carries over from one sibling to the next would
  // show in the result.
  XMLTextWriter writer(units);
  for (const Element& element : elements) write(writer, element);
  return units;
}

Element text(const std::wstring& name, const std::wstring& value) { return {name, value, {}, {}, true}; }

Element parent(const std::wstring& name, std::vector<std::pair<std::wstring, std::wstring>> attributes,
               std::vector<Element> children) {
  return {name, L"", std::move(attributes), std::move(children), false};
}

TEST(XMLTextWriter, WritesWhatTheSerializerWrites) {
  const std::wstring all = everyCharacter();
  // Holds the characters that markup gives a meaning, the end mark of a CDATA section, and the
  // line ends and tabs that a parser would otherwise normalise.
  const std::wstring markup = L"a & b <c> \"d\" 'e' ]]> \r\n\t x\r\ny";
  // Control characters, lone surrogates from both ends of their ranges and noncharacters, with
  // valid neighbours such as 0xFFFD and 0x10000 among them to catch a limit that is off by one.
  const std::wstring escapes = chars({0x241B, 0x1, 0x8, 0xB, 0xC, 0x1F, 0x7F, 0x9F, 0xD800, 0xDBFF, 0xDC80,
                                      0xDFFF, 0xFFFE, 0xFFFF, 0xFFFD, 0x10000});
  // Each case is a list of siblings below the root. They cover empty texts, both sets of awkward
  // characters in texts and in attributes, an element with nothing in it, and nesting several
  // levels deep.
  const std::vector<std::vector<Element>> cases = {
      {text(L"path", L"C:\\data\\plain.txt")},
      {text(L"owner", L"")},
      {text(L"text", all)},
      {text(L"path", markup), text(L"group", escapes)},
      {parent(L"userXML", {}, {parent(L"user", {{L"dacl", L"255"}, {L"isGroup", L"1"}, {L"name", L"staff"}}, {})})},
      {parent(L"user", {{L"dacl", all}, {L"name", markup + escapes}}, {})},
      {parent(L"empty", {}, {})},
      {parent(L"newFile", {},
              {text(L"path", L"\u00E9t\u00E9 \U0001F600"), text(L"MD5", L""),
               parent(L"userXML", {},
                      {parent(L"user", {{L"dacl", L"1"}, {L"isGroup", L"0"}, {L"name", L"a\tb\nc"}}, {}),
                       parent(L"user", {{L"dacl", L"2"}, {L"isGroup", L"1"}, {L"name", L""}}, {})}),
               text(L"versionTracked", L"false")}),
       parent(L"modifiedFile", {}, {parent(L"newFile", {}, {text(L"path", L"x")}), parent(L"baselineFile", {}, {})})},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Compared inside EXPECT_TRUE, so a failure names the case without printing strings of more
    // than 65000 characters.
    EXPECT_TRUE(written(cases[i]) == serialised(cases[i])) << "case " << i;
  }
}

}  // namespace
