/*
 * Checks the building of XML documents and their serialisation to UTF-8. Most tests build a small
 * document, serialise it and parse the bytes again, so that they judge what a reader would
 * receive; where the exact bytes matter, the string itself is compared. Characters that XML cannot
 * carry are expected as a marker, kEscape, followed by four hexadecimal digits. The last tests
 * cover the split into head, content and tail, and errors raised as std::runtime_error.
 */
#include "agent/XMLUtil.h"

#include "ResultSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using AgentCommon::XMLUtil;
using namespace fimtest;

namespace {

const wchar_t kEscape = 0x241B;

std::wstring chars(std::initializer_list<unsigned long> codePoints) {
  std::wstring text;
  for (unsigned long cp : codePoints) text += static_cast<wchar_t>(cp);
  return text;
}

std::wstring escapedForm(unsigned long codePoint) {
  // Room for four digits and the closing zero, so the code point must not exceed 0xFFFF. 0x1 gives
  // the marker and "0001".
  wchar_t digits[5];
  std::swprintf(digits, 5, L"%04lX", codePoint);
  return kEscape + std::wstring(digits);
}

// Writes the value as an element's text and as an attribute, serialises, and parses back.
std::pair<std::wstring, std::wstring> roundTrip(const std::wstring& value) {
  auto document = XMLUtil::createDocumentNS(L"urn:test", L"root");
  XMLUtil::addChildElement(document.get(), document->getDocumentElement(), L"value", value, L"");
  XMLUtil::addAttribute(document->getDocumentElement(), L"value", value);
  ParsedDocument parsed(boost::from_utf8(XMLUtil::documentToUTF8(document.get())));
  // An unreadable document gives two empty strings, so the caller's comparisons fail instead of
  // following a null root.
  if (!parsed.root()) return {};
  return {textOf(childElements(parsed.root()).at(0)), attributeOf(parsed.root(), L"value")};
}

TEST(XMLUtil, EscapesExactlyWhatXmlCannotCarryAndKeepsItRecoverable) {
  // These must come back unchanged. A parser turns a bare carriage return into a line feed, and
  // tabs and line feeds in attributes into spaces, so the second case holds only if they are
  // written as character references.
  std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"C:\\data\\plain & <odd> \"quoted\" 'text'.txt", L"C:\\data\\plain & <odd> \"quoted\" 'text'.txt"},
      {L"tab\tline\ncarriage\r", L"tab\tline\ncarriage\r"},
      {chars({0xE000, 0xFFFD, 0x1F600, 0x10FFFF}), chars({0xE000, 0xFFFD, 0x1F600, 0x10FFFF})},
  };
  // The marker 0x241B is itself in the list: if it went out as it is, a marker in the data could
  // not be told from the start of an escape.
  std::vector<unsigned long> unsafe = {0xDC80, 0xDCFF, 0xDC5C, 0xD800, 0xDFFF, 0xFFFE, 0xFFFF, 0x241B, 0x0};
  for (unsigned long cp = 1; cp < 0x20; ++cp) {
    // Tab, line feed and carriage return are the control characters below 0x20 that XML 1.0
    // allows.
    if (cp != 0x9 && cp != 0xA && cp != 0xD) unsafe.push_back(cp);
  }
  // The "b" that follows is a hexadecimal digit too, so 0x1 becomes the marker and "0001b".
  // Reading it back works only if exactly four digits are taken.
  for (unsigned long cp : unsafe) cases.emplace_back(L"a" + chars({cp}) + L"b", L"a" + escapedForm(cp) + L"b");
  for (const auto& c : cases) {
    const auto [text, attribute] = roundTrip(c.first);
    EXPECT_EQ(text, c.second) << boost::to_utf8(c.second);
    EXPECT_EQ(attribute, c.second) << boost::to_utf8(c.second);
    EXPECT_EQ(unescapeXmlText(text), c.first) << boost::to_utf8(c.second);
  }
}

TEST(XMLUtil, ValueBeyondUnicodeBecomesTheReplacementCharacter) {
  // Such a value has no four-digit form, so unlike the escaped ones it cannot be recovered.
  EXPECT_EQ(roundTrip(chars({'a', 0x110000, 'b'})).first, chars({'a', 0xFFFD, 'b'}));
}

TEST(XMLUtil, ChildElementsTakeTheParentsNamespaceUnlessGivenOne) {
  auto document = XMLUtil::createDocumentNS(L"urn:test", L"root");
  xercesc::DOMElement* root = document->getDocumentElement();
  XMLUtil::addChildElement(document.get(), root, L"empty");
  XMLUtil::addChildElement(document.get(), root, L"inherited", L"1", L"");
  XMLUtil::addChildElement(document.get(), root, L"own", L"2", L"urn:other");
  ParsedDocument parsed(boost::from_utf8(XMLUtil::documentToUTF8(document.get())));
  ASSERT_NE(parsed.root(), nullptr);
  EXPECT_EQ(nameOf(parsed.root()), L"root");
  EXPECT_EQ(wide(parsed.root()->getNamespaceURI()), L"urn:test");
  const auto children = childElements(parsed.root());
  // Stops the test unless there are exactly these three children, which the indexes below rely on.
  ASSERT_EQ(namesOf(children), (std::vector<std::wstring>{L"empty", L"inherited", L"own"}));
  EXPECT_EQ(children[0]->getFirstChild(), nullptr);
  EXPECT_EQ(wide(children[0]->getNamespaceURI()), L"urn:test");
  EXPECT_EQ(wide(children[1]->getNamespaceURI()), L"urn:test");
  EXPECT_EQ(wide(children[2]->getNamespaceURI()), L"urn:other");
  EXPECT_EQ(textOf(children[2]), L"2");
}

TEST(XMLUtil, NamespacePrefixAndSchemaLocationGoOnTheRoot) {
  auto document = XMLUtil::createDocumentNS(L"urn:test", L"root");
  XMLUtil::addNamespace(document.get(), L"http://www.w3.org/2001/XMLSchema-instance", L"xsi");
  XMLUtil::addSchemaLocation(document.get(), L"urn:test test.xsd");
  XMLUtil::addAttribute(document->getDocumentElement(), L"when", L"first");
  // Setting an attribute again replaces its value, as the last check shows.
  XMLUtil::addAttribute(document->getDocumentElement(), L"when", L"second");
  const std::string xml = XMLUtil::documentToUTF8(document.get());
  // rfind from position 0 can match at the very start alone, which makes this a test of the
  // beginning.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << xml;
  ParsedDocument parsed(boost::from_utf8(xml));
  ASSERT_NE(parsed.root(), nullptr);
  EXPECT_EQ(attributeOf(parsed.root(), L"xmlns:xsi"), L"http://www.w3.org/2001/XMLSchema-instance");
  // Looked up by namespace and local name, so the check does not depend on the prefix.
  EXPECT_EQ(wide(parsed.root()->getAttributeNS(u"http://www.w3.org/2001/XMLSchema-instance", u"schemaLocation")),
            L"urn:test test.xsd");
  EXPECT_EQ(attributeOf(parsed.root(), L"when"), L"second");
}

TEST(XMLUtil, SerialisesAsUtf8) {
  auto document = XMLUtil::createDocumentNS(L"urn:test", L"root");
  XMLUtil::addChildElement(document.get(), document->getDocumentElement(), L"v", chars({0xE9, 0x1F600}), L"");
  const std::string xml = XMLUtil::documentToUTF8(document.get());
  // Compared as bytes, because parsing would hide whether the characters were written as UTF-8 or
  // as references: U+00E9 takes two bytes and U+1F600 four.
  EXPECT_NE(xml.find("<v>\xC3\xA9\xF0\x9F\x98\x80</v>"), std::string::npos) << xml;
}

TEST(XMLUtil, PartsJoinToTheWholeDocument) {
  auto document = XMLUtil::createDocumentNS(L"urn:test", L"root");
  xercesc::DOMElement* root = document->getDocumentElement();
  XMLUtil::addNamespace(document.get(), L"http://www.w3.org/2001/XMLSchema-instance", L"xsi");
  XMLUtil::addSchemaLocation(document.get(), L"urn:test test.xsd");
  // The value has angle brackets and a comment in it, so a split that simply looked for the first
  // ">" would risk cutting the start tag in two.
  XMLUtil::addAttribute(root, L"when", L"a \"<quoted>\" & <!----> time");
  std::string head, content, tail;
  XMLUtil::documentToUTF8Parts(document.get(), head, content, tail);
  EXPECT_EQ(content, "");
  EXPECT_EQ(tail, "</root>");
  const std::string startTag = head.substr(head.find("<root"));
  EXPECT_EQ(startTag.back(), '>');
  // A root without children is serialised as one empty tag. Replacing the final ">" of head with
  // "/>" therefore gives the whole document, and also shows that taking the parts left it
  // unchanged.
  EXPECT_EQ(XMLUtil::documentToUTF8(document.get()), head.substr(0, head.size() - 1) + "/>");  // left as it was

  xercesc::DOMElement* first = XMLUtil::addChildElement(document.get(), root, L"first");
  XMLUtil::addAttribute(first, L"name", L"x<y>&\"z\"");
  XMLUtil::addChildElement(document.get(), first, L"text", L"a & b <c> \r\n\t" + chars({0x01, 0xE9}), L"");
  XMLUtil::addChildElement(document.get(), first, L"empty", L"", L"");
  XMLUtil::addChildElement(document.get(), root, L"own", L"2", L"urn:other");
  XMLUtil::addChildElement(document.get(), root, L"last");
  const std::string whole = XMLUtil::documentToUTF8(document.get());
  std::string head2, content2, tail2;
  XMLUtil::documentToUTF8Parts(document.get(), head2, content2, tail2);
  // Head and tail depend on the root alone, so they stay the same once there are children.
  EXPECT_EQ(head2, head);
  EXPECT_EQ(tail2, tail);
  EXPECT_EQ(content2.rfind("<first", 0), 0u) << content2;
  EXPECT_EQ(head2 + content2 + tail2, whole);
  EXPECT_EQ(XMLUtil::documentToUTF8(document.get()), whole);
}

TEST(XMLUtil, FailuresOfTheXmlLibraryRaiseRuntimeError) {
  // A prefix without a namespace breaks the namespace rules of the DOM. The names below fail
  // because one begins with a digit and the other contains a space.
  EXPECT_THROW(XMLUtil::createDocumentNS(L"", L"p:root"), std::runtime_error);
  auto document = XMLUtil::createDocumentNS(L"urn:test", L"root");
  EXPECT_THROW(XMLUtil::addChildElement(document.get(), document->getDocumentElement(), L"1bad"), std::runtime_error);
  EXPECT_THROW(XMLUtil::addAttribute(document->getDocumentElement(), L"bad name", L"v"), std::runtime_error);
}

}  // namespace
