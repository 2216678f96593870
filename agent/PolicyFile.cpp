/*
 * Turns one XML file into policy objects, or into a message saying where and why it was refused.
 * read loads the bytes under a limit, then parse drives a SAX reader whose events reach
 * PolicyHandler; the handler tracks its depth as a Level and fills the map as elements open. A
 * refusal travels as a thrown Refusal through the parser up to read, which turns it into text. The
 * objects grow in a local map that is swapped in at the end, so a refusal halfway leaves the
 * caller's map alone.
 */
#include "agent/PolicyFile.h"

#include "agent/XMLUtil.h"
#include "base/ContentFile.h"

#include <boost/program_options/detail/convert.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace AgentCommon {
namespace PolicyFile {
namespace {

using namespace xercesc;

// Xerces-C's UTF-16 units as code points.
std::wstring wideText(const XMLCh* text, size_t length) {
  std::wstring result;
  result.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The increment consumes the second unit of the pair; D800 DC00 gives 0x10000.
      result += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else {
      // An unpaired surrogate passes through unchanged, as this function has no way to report
      // failure.
      result += static_cast<wchar_t>(unit);
    }
  }
  return result;
}

std::wstring wideText(const XMLCh* text) {
  return text ? wideText(text, std::char_traits<XMLCh>::length(text)) : std::wstring();
}

std::string utf8(const std::wstring& text) { return boost::to_utf8(text); }

// Why the file is refused, and where; line 0 when the place is the whole file.
struct Refusal {
  unsigned long long line;
  unsigned long long column;
  std::string reason;
};

Refusal fileRefusal(const std::string& reason) { return Refusal{0, 0, reason}; }

Refusal tooLarge() {
  return fileRefusal("larger than the limit of " + std::to_string(kMaximumBytes) + " bytes");
}

// The reader refuses a pipe, a device or a socket as if access were denied; said as it is.
std::string openFailure(const std::string& hostPath, int error) {
  struct stat status;
  // The file is looked at again only after EACCES; a directory keeps the system's own message.
  if (error == EACCES && ::stat(hostPath.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
      !S_ISDIR(status.st_mode)) {
    return "it is not a regular file";
  }
  return std::strerror(error);
}

// Stops one byte past the limit, so a file of any size, even one that grows while it is
// read, costs no more than the limit.
std::string readBytes(const std::string& hostPath) {
  base::ContentFile file(hostPath);
  if (!file.isOpen()) throw fileRefusal("cannot open: " + openFailure(hostPath, file.error()));
  std::string bytes;
  const base::ContentFile::ReadEnd end = file.read([&bytes](const char* data, size_t size) {
    // Keeps at most one byte beyond the limit, which is enough to prove the excess. With 67108860
    // bytes held, up to 5 more are taken, and the fifth makes the next test false. The subtraction
    // cannot wrap, because the read has already stopped once the limit is passed.
    bytes.append(data, std::min<size_t>(size, kMaximumBytes + 1 - bytes.size()));
    return bytes.size() <= kMaximumBytes;
  });
  if (end == base::ContentFile::ReadEnd::READ_FAILED) {
    throw fileRefusal(std::string("cannot read: ") + std::strerror(file.error()));
  }
  // Size alone decides here, as a file of exactly kMaximumBytes is still accepted.
  if (bytes.size() > kMaximumBytes) throw tooLarge();
  return bytes;
}

// The enumerators stand in nesting order, because childLevel and parentLevel move by one; a new
// level must go in at its depth.
enum class Level { DOCUMENT, DATABASE, OBJECT, SETTING_OBJECT, SETTING };

// An attribute found in neither list is refused. name is a plain pointer, so it must refer to text
// that outlives the form, such as a literal.
struct ElementForm {
  const wchar_t* name;
  std::vector<std::wstring> required;
  std::vector<std::wstring> optional;
};

// The one element each level may hold, with its attributes.
const ElementForm& childForm(Level level) {
  static const std::map<Level, ElementForm> forms = {
      {Level::DOCUMENT, {L"policyDatabase", {}, {}}},
      {Level::DATABASE, {L"policyObject", {L"scope", L"name"}, {}}},
      {Level::OBJECT, {L"settingObject", {L"key", L"kind"}, {}}},
      {Level::SETTING_OBJECT, {L"setting", {L"section", L"name"}, {L"value"}}},
  };
  // SETTING has no entry and at() would throw std::out_of_range for it, so startElement turns that
  // level away first.
  return forms.at(level);
}

Level childLevel(Level level) { return static_cast<Level>(static_cast<int>(level) + 1); }
Level parentLevel(Level level) { return static_cast<Level>(static_cast<int>(level) - 1); }

using AttributeValues = std::map<std::wstring, std::wstring>;

// Builds the policy objects as the elements arrive; refuses anything outside the form.
class PolicyHandler : public DefaultHandler {
 public:
  explicit PolicyHandler(PolicyObjectsByName& objects) : m_objects(objects) {}

  // The reader calls this before the first element. The locator belongs to the reader and follows
  // its position, so refuse queries it at the moment of refusal.
  void setDocumentLocator(const Locator* const locator) override { m_locator = locator; }

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const Attributes& attributes) override {
    // The qualified name is the one to use, since configure turns namespace processing off.
    const std::wstring name = wideText(qname);
    if (m_level == Level::SETTING) refuse("unexpected element <" + utf8(name) + "> inside <setting>");
    const ElementForm& form = childForm(m_level);
    if (name != form.name) {
      refuse("unexpected element <" + utf8(name) + ">, expected <" + utf8(form.name) + ">");
    }
    const AttributeValues values = checkedAttributes(form, attributes);
    // Steps down before the dispatch, so the level now names the element just opened: at DATABASE,
    // a <policyObject> makes it OBJECT.
    m_level = childLevel(m_level);
    if (m_level == Level::OBJECT) startPolicyObject(values);
    if (m_level == Level::SETTING_OBJECT) startSettingObject(values);
    if (m_level == Level::SETTING) addSetting(values);
  }

  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    // The reader itself refuses unbalanced tags, so the level cannot drop below DOCUMENT.
    m_level = parentLevel(m_level);
  }

  void characters(const XMLCh* const text, const XMLSize_t length) override {
    const std::wstring chars = wideText(text, length);
    // Line breaks and indentation between elements arrive here too, so white space has to pass.
    if (chars.find_first_not_of(L" \t\r\n") != std::wstring::npos) refuse("unexpected text; values go in attributes");
  }

  [[noreturn]] void refuseDocumentType() const { refuse("a document type declaration is not allowed"); }

  InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override {
    // No return value is needed, as refuse always throws.
    refuse("external entities are never loaded");
  }

  // Recoverable errors end the parse just as fatal ones do; warnings keep DefaultHandler's empty
  // method and are ignored.
  void error(const SAXParseException& exception) override { refuse(exception); }
  void fatalError(const SAXParseException& exception) override { refuse(exception); }

 private:
  [[noreturn]] void refuse(const std::string& reason) const {
    // Without a locator the line is 0, which describe shows as a refusal of the whole file.
    throw Refusal{m_locator ? m_locator->getLineNumber() : 0, m_locator ? m_locator->getColumnNumber() : 0,
                  reason};
  }
  [[noreturn]] static void refuse(const SAXParseException& exception) {
    // The exception carries its own position, so the locator is not consulted.
    throw Refusal{exception.getLineNumber(), exception.getColumnNumber(), utf8(wideText(exception.getMessage()))};
  }

  AttributeValues checkedAttributes(const ElementForm& form, const Attributes& attributes) const {
    AttributeValues values;
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
      const std::wstring name = wideText(attributes.getQName(i));
      const auto named = [&name](const std::wstring& allowed) { return allowed == name; };
      if (std::none_of(form.required.begin(), form.required.end(), named) &&
          std::none_of(form.optional.begin(), form.optional.end(), named)) {
        refuse("unknown attribute '" + utf8(name) + "' of <" + utf8(form.name) + ">");
      }
      values[name] = wideText(attributes.getValue(i));
    }
    for (const std::wstring& name : form.required) {
      // Presence counts, not content: name="" satisfies the requirement.
      if (!values.count(name)) refuse("<" + utf8(form.name) + "> lacks the attribute '" + utf8(name) + "'");
    }
    return values;
  }

  void startPolicyObject(const AttributeValues& values) {
    // at() cannot throw here, because checkedAttributes has already refused an element without its
    // required attributes.
    const auto name = std::make_pair(values.at(L"scope"), values.at(L"name"));
    m_object.reset(new PolicyObject());
    // The map and m_object share the object, so settings added by later elements appear in the
    // map. emplace keeps the earlier entry when the name is taken.
    if (!m_objects.emplace(name, m_object).second) {
      refuse("a second <policyObject> with scope '" + utf8(name.first) + "' and name '" + utf8(name.second) + "'");
    }
  }

  void startSettingObject(const AttributeValues& values) {
    const std::wstring& key = values.at(L"key");
    m_settingObject.reset(new PolicySettingObject(values.at(L"kind")));
    // m_object is set by now, since the level order admits a <settingObject> only inside an open
    // <policyObject>.
    if (!m_object->addSettingObject(key, m_settingObject)) {
      refuse("a second <settingObject> with key '" + utf8(key) + "' in one <policyObject>");
    }
  }

  void addSetting(const AttributeValues& values) {
    const auto value = values.find(L"value");
    const std::wstring& section = values.at(L"section");
    const std::wstring& name = values.at(L"name");
    if (!m_settingObject->addSetting(section, name, value == values.end() ? std::wstring() : value->second)) {
      refuse("a second <setting> with section '" + utf8(section) + "' and name '" + utf8(name) +
             "' in one <settingObject>");
    }
  }

  PolicyObjectsByName& m_objects;
  const Locator* m_locator = nullptr;
  Level m_level = Level::DOCUMENT;
  // The objects of the elements now open; each is replaced when the next element of its kind
  // starts.
  boost::shared_ptr<PolicyObject> m_object;
  boost::shared_ptr<PolicySettingObject> m_settingObject;
};

// A document type declaration could bring in entities or a DTD; the reader stops at its
// start, before any subset is read (a lexical handler alone would not hear of a
// declaration without subsets).
class PolicyReader : public SAX2XMLReaderImpl {
 public:
  explicit PolicyReader(const PolicyHandler& handler) : m_handler(handler) {}
  void doctypeDecl(const DTDElementDecl&, const XMLCh* const, const XMLCh* const, const bool, const bool) override {
    m_handler.refuseDocumentType();
  }

 private:
  // Held by reference, so the handler must outlive the reader; parse declares it first for that
  // reason.
  const PolicyHandler& m_handler;
};

// Nothing outside the file is fetched: no DTD, no schema, no entity.
void configure(SAX2XMLReader& reader, PolicyHandler& handler) {
  reader.setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
  // Validation can stay off, because PolicyHandler checks elements and attributes itself.
  reader.setFeature(XMLUni::fgSAX2CoreValidation, false);
  reader.setFeature(XMLUni::fgXercesSchema, false);
  reader.setFeature(XMLUni::fgXercesLoadSchema, false);
  reader.setFeature(XMLUni::fgXercesLoadExternalDTD, false);
  // Keeps the reader from falling back to opening an entity on its own.
  reader.setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
  reader.setContentHandler(&handler);
  // Also what makes the reader hear of a document type declaration.
  reader.setLexicalHandler(&handler);
  reader.setEntityResolver(&handler);
  reader.setErrorHandler(&handler);
}

void parse(const std::string& bytes, PolicyObjectsByName& objects) {
  // Has to come first: Xerces-C must be initialised before its objects are created.
  XMLUtil::initialize();
  PolicyHandler handler(objects);
  PolicyReader reader(handler);
  configure(reader, handler);
  // The source points into bytes without copying them, so bytes must stay unchanged until the
  // parse ends. The last argument is only a label for the input.
  const MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "policy");
  // A Refusal from the handler matches none of the clauses below and passes through with its line
  // and column.
  try {
    reader.parse(source);
  } catch (const OutOfMemoryException&) {
    // Running out of memory says nothing about the file, so it leaves as bad_alloc, which read
    // does not catch.
    throw std::bad_alloc();
  } catch (const XMLException& exception) {
    throw fileRefusal(utf8(wideText(exception.getMessage())));
  } catch (const SAXException& exception) {
    throw fileRefusal(utf8(wideText(exception.getMessage())));
  }
}

std::string describe(const std::string& hostPath, const Refusal& refusal) {
  if (refusal.line == 0) return hostPath + ": " + refusal.reason;
  return hostPath + ", line " + std::to_string(refusal.line) + ", column " + std::to_string(refusal.column) +
         ": " + refusal.reason;
}

}  // namespace

bool read(const std::string& hostPath, PolicyObjectsByName& objects, std::string& error) {
  try {
    PolicyObjectsByName parsed;
    // The temporary bytes live until parse returns, which the source inside parse relies on.
    parse(readBytes(hostPath), parsed);
    objects.swap(parsed);
    return true;
  } catch (const Refusal& refusal) {
    error = describe(hostPath, refusal);
    return false;
  }
}

}  // namespace PolicyFile
}  // namespace AgentCommon
