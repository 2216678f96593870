#pragma once
// The agent's glob and regular-expression functions. A glob's '*' matches any run of
// characters within one path element and '?' one character; every other character is
// literal. Globs become anchored Boost wide expressions in which each literal character
// that the expression syntax would read otherwise is escaped with a backslash.
#include <boost/regex.hpp>

#include <string>

namespace Orvane {

class RegExUtil {
 public:
  // "^" + the expression of the glob + "$".
  static std::wstring escapeRegExGlob(const std::wstring& glob);
  // True when the text, a glob or an escaped expression, holds no unescaped wildcard.
  static bool isConstant(const std::wstring& text);
  // The leading elements of an escaped expression (its start anchor skipped) that hold no
  // wildcard, each with its escaped separator, still escaped; empty when the first one
  // holds one.
  static std::wstring getConstantPart(const std::wstring& expression, const std::wstring& separator);
  // The plain text of an escaped text: every backslash escape gives its character.
  static std::wstring removeEscapedChars(const std::wstring& text);
  static boost::wregex createRegex(const std::wstring& expression,
                                   boost::regex_constants::syntax_option_type flags);
  static bool regex_search(const std::wstring& text, const boost::wregex& expression);
};

}  // namespace Orvane
