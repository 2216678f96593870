#include "agent/XMLTextWriter.h"

#include "base/EscapedText.h"
#include "base/HostText.h"

namespace AgentCommon {
namespace {

// The serializer's character references and entities: text escapes '&', '<', '>' and CR;
// an attribute value '&', '<', '"', tab, LF and CR.
const char16_t* markupEscape(wchar_t c, bool inAttribute) {
  switch (c) {
    case L'&': return u"&amp;";
    case L'<': return u"&lt;";
    case L'>': return inAttribute ? nullptr : u"&gt;";
    case L'"': return inAttribute ? u"&quot;" : nullptr;
    case L'\t': return inAttribute ? u"&#x9;" : nullptr;
    case L'\n': return inAttribute ? u"&#xA;" : nullptr;
    case L'\r': return u"&#xD;";
    default: return nullptr;
  }
}

}  // namespace

// Values above U+10FFFF pass here; the UTF-16 conversion turns them into U+FFFD.
bool xmlCannotCarry(wchar_t c) {
  const unsigned long cp = static_cast<unsigned long>(c);
  return !(cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           cp >= 0x10000);
}

void XMLTextWriter::startElement(const wchar_t* name) {
  closeStartTag();
  m_out += u'<';
  append(name);
  m_startTagOpen = true;
}

void XMLTextWriter::attribute(const wchar_t* name, const std::wstring& value) {
  m_out += u' ';
  append(name);
  m_out += u"=\"";
  appendValue(value, true);
  m_out += u'"';
}

void XMLTextWriter::endElement(const wchar_t* name) {
  if (m_startTagOpen) {
    m_out += u"/>";
    m_startTagOpen = false;
    return;
  }
  m_out += u"</";
  append(name);
  m_out += u'>';
}

void XMLTextWriter::textElement(const wchar_t* name, const std::wstring& text) {
  startElement(name);
  closeStartTag();
  appendValue(text, false);
  endElement(name);
}

void XMLTextWriter::closeStartTag() {
  if (!m_startTagOpen) return;
  m_out += u'>';
  m_startTagOpen = false;
}

void XMLTextWriter::append(const wchar_t* ascii) {
  for (; *ascii; ++ascii) m_out += static_cast<char16_t>(*ascii);
}

void XMLTextWriter::appendValue(const std::wstring& value, bool inAttribute) {
  for (wchar_t c : value) {
    if (base::escapes(c, xmlCannotCarry)) {
      base::appendEscape(m_out, c);
    } else if (const char16_t* escape = markupEscape(c, inAttribute)) {
      m_out += escape;
    } else {
      base::appendUtf16(m_out, c);
    }
  }
}

}  // namespace AgentCommon
