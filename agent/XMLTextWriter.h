#pragma once
// Elements written straight as UTF-16 text, byte for byte as the serializer of XMLUtil
// writes them inside a document whose elements all share the root's default namespace:
// the same escapes of what XML 1.0 cannot carry (see XMLUtil.h) and of markup characters,
// "<name/>" for an element without children, and "<name></name>" for one holding empty
// text. The serializer orders attributes by name, so the caller gives them in that order.
#include <string>

namespace AgentCommon {

// Whether XML 1.0 cannot carry the character, so that it is written as U+241B and its code.
bool xmlCannotCarry(wchar_t c);

class XMLTextWriter {
 public:
  explicit XMLTextWriter(std::u16string& out) : m_out(out) {}

  void startElement(const wchar_t* name);
  // Only between startElement and the element's first child.
  void attribute(const wchar_t* name, const std::wstring& value);
  void endElement(const wchar_t* name);
  // An element holding the text and nothing else.
  void textElement(const wchar_t* name, const std::wstring& text);

 private:
  void closeStartTag();
  void append(const wchar_t* ascii);
  void appendValue(const std::wstring& value, bool inAttribute);

  std::u16string& m_out;
  bool m_startTagOpen = false;
};

}  // namespace AgentCommon
