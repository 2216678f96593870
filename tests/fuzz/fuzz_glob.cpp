// The glob conversion: the first line is a glob, the second a name to match. Every glob
// becomes an expression that compiles and matches the glob's own text with its wildcards
// filled in; its constant part is a literal prefix of it; no name makes matching fail.
#include "FuzzInput.h"
#include "agent/RegExUtil.h"

namespace {

using Orvane::RegExUtil;
using fimfuzz::require;

// A name the glob must match: '*' matching nothing and '?' one letter.
std::wstring instanceOf(const std::wstring& glob) {
  std::wstring name;
  for (wchar_t c : glob) {
    if (c == L'?') {
      name += L'q';
    } else if (c != L'*') {
      name += c;
    }
  }
  return name;
}

bool hasWildcard(const std::wstring& glob) { return glob.find_first_of(L"*?") != std::wstring::npos; }

void checkConstantPart(const std::wstring& glob, const std::wstring& expression) {
  const std::wstring constant = RegExUtil::removeEscapedChars(RegExUtil::getConstantPart(expression, L"\\"));
  require(glob.compare(0, constant.size(), constant) == 0, "the constant part is a prefix of the glob");
  require(constant.empty() || constant.back() == L'\\', "the constant part ends with a separator");
  require(!hasWildcard(constant), "the constant part holds no wildcard");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines = fimfuzz::lines(data, size);
  const std::wstring glob = fimfuzz::wide(lines[0]);
  const std::wstring expression = RegExUtil::escapeRegExGlob(glob);
  require(RegExUtil::isConstant(expression) == !hasWildcard(glob), "an expression is constant when its glob is");
  if (!hasWildcard(glob)) {
    require(RegExUtil::removeEscapedChars(expression) == L"^" + glob + L"$", "unescaping gives the glob back");
  }
  checkConstantPart(glob, expression);

  boost::wregex compiled;
  try {
    compiled = RegExUtil::createRegex(expression, boost::regbase::icase);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    require(false, "every glob's expression compiles");
  }
  try {
    require(RegExUtil::regex_search(instanceOf(glob), compiled), "a glob matches its own text");
    RegExUtil::regex_search(fimfuzz::wide(fimfuzz::line(lines, 1)), compiled);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    require(false, "matching a name never fails");
  }
  return 0;
}
