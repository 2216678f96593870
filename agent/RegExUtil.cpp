#include "agent/RegExUtil.h"

namespace Orvane {
namespace {

bool isOperator(wchar_t c) {
  return std::wstring(L".[]{}()\\*+?|^$").find(c) != std::wstring::npos;
}

// A glob wildcard, whether still in glob form or turned into its expression.
bool isWildcard(wchar_t c) { return c == L'*' || c == L'?' || c == L'['; }

}  // namespace

std::wstring RegExUtil::escapeRegExGlob(const std::wstring& glob) {
  std::wstring expression = L"^";
  expression.reserve(glob.size() * 2 + 2);
  for (wchar_t c : glob) {
    if (c == L'*') {
      expression += L"[^\\\\]*";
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
  return boost::wregex(expression, flags);
}

bool RegExUtil::regex_search(const std::wstring& text, const boost::wregex& expression) {
  return boost::regex_search(text, expression);
}

}  // namespace Orvane
