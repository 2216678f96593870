#include "agent/RegExUtil.h"

#include "agent/CLog.h"

#include <locale.h>
#include <wctype.h>

#include <locale>

namespace Orvane {
namespace {

// Boost folds case through the tolower of the expression's locale. This facet gives it
// Unicode's simple case folding from the C library's UTF-8 tables, so that the global
// locale, which belongs to the host process, is neither read nor changed.
class FoldingCtype : public std::ctype<wchar_t> {
 public:
  // Takes the tables over.
  explicit FoldingCtype(locale_t tables) : m_tables(tables) {
    for (wchar_t c = 0; c < kTabled; ++c) m_folded[c] = fold(c);
  }
  ~FoldingCtype() override { ::freelocale(m_tables); }

 protected:
  wchar_t do_tolower(wchar_t c) const override {
    return c >= 0 && c < kTabled ? m_folded[c] : fold(c);
  }
  const wchar_t* do_tolower(wchar_t* low, const wchar_t* high) const override {
    for (; low < high; ++low) *low = do_tolower(*low);
    return high;
  }

 private:
  // Boost asks for the first 256 characters whenever it compiles an expression.
  static constexpr wchar_t kTabled = 256;

  // Through the upper case, so that final sigma, long s and the Kelvin sign meet sigma, s
  // and k; the Turkic dotted and dotless i stay apart from i, as simple folding keeps them.
  wchar_t fold(wchar_t c) const {
    if (c == 0x130 || c == 0x131) return c;
    return static_cast<wchar_t>(::towlower_l(::towupper_l(c, m_tables), m_tables));
  }

  locale_t m_tables;
  wchar_t m_folded[kTabled];
};

// C.UTF-8 comes with the C library; without it only ASCII letters can be folded.
locale_t foldingTables() {
  locale_t tables = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (tables) return tables;
  *AgentCommon::CLog::Instance(AgentCommon::Logger::LOGCAT_FIM)
      << "The locale C.UTF-8 is missing: rule patterns fold the case of ASCII letters only"
      << AgentCommon::CLog::LOGTYPE_ERROR;
  return ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
}

const std::locale& foldingLocale() {
  static const std::locale instance(std::locale::classic(), new FoldingCtype(foldingTables()));
  return instance;
}

bool isOperator(wchar_t c) {
  return std::wstring(L".[]{}()\\*+?|^$").find(c) != std::wstring::npos;
}

// A glob wildcard, whether still in glob form or turned into its expression.
bool isWildcard(wchar_t c) { return c == L'*' || c == L'?' || c == L'['; }

}  // namespace

// A '*' that another follows takes the shortest run after which the glob up to the next '*'
// matches, and never gives it back. That is the same match (a later occurrence of that part
// could only leave the next '*' less to take), and it keeps the search from trying every way
// to share a long name among the stars, which Boost gives up with an exception.
std::wstring RegExUtil::escapeRegExGlob(const std::wstring& glob) {
  const size_t lastStar = glob.rfind(L'*');
  std::wstring expression = L"^";
  expression.reserve(glob.size() * 2 + 2);
  bool inAtomicGroup = false;
  for (size_t i = 0; i < glob.size(); ++i) {
    const wchar_t c = glob[i];
    if (c == L'*') {
      if (inAtomicGroup) expression += L')';
      inAtomicGroup = i != lastStar;
      expression += inAtomicGroup ? L"(?>[^\\\\]*?" : L"[^\\\\]*";
    } else if (c == L'?') {
      expression += L"[^\\\\]";
    } else {
      if (isOperator(c)) expression += L'\\';
      expression += c;
    }
  }
  expression += L'$';
  return expression;
}

bool RegExUtil::isConstant(const std::wstring& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\') {
      ++i;  // the escaped character is literal
    } else if (isWildcard(text[i])) {
      return false;
    }
  }
  return true;
}

std::wstring RegExUtil::getConstantPart(const std::wstring& expression, const std::wstring& separator) {
  std::wstring constant;
  std::wstring element;
  size_t i = expression.compare(0, 1, L"^") == 0 ? 1 : 0;
  for (; i < expression.size(); ++i) {
    const wchar_t c = expression[i];
    if (c == L'\\' && i + 1 < expression.size()) {
      const wchar_t escaped = expression[++i];
      element += L'\\';
      element += escaped;
      if (separator.size() == 1 && escaped == separator[0]) {
        constant += element;
        element.clear();
      }
    } else if (isWildcard(c) || c == L'$') {
      break;  // a wildcard, or the end anchor: the constant part ends before this element
    } else {
      element += c;
    }
  }
  return constant;
}

std::wstring RegExUtil::removeEscapedChars(const std::wstring& text) {
  std::wstring plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

boost::wregex RegExUtil::createRegex(const std::wstring& expression,
                                     boost::regex_constants::syntax_option_type flags) {
  boost::wregex compiled;
  compiled.imbue(foldingLocale());
  compiled.assign(expression, flags);
  return compiled;
}

bool RegExUtil::regex_search(const std::wstring& text, const boost::wregex& expression) {
  return boost::regex_search(text, expression);
}

}  // namespace Orvane
