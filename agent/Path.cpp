/*
 * Splits Windows-style paths purely as text and touches the file system only in exists. The root
 * length and the end without trailing separators bound the backward scans of branch_path and leaf,
 * so neither cuts into a root.
 */
#include "agent/Path.h"

#include "win32/DriveTable.h"

#include <sys/stat.h>

#include <algorithm>

namespace AgentCommon {
namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

// "C:\" and "\" are roots; "C:" alone is a drive without a root separator.
size_t path::rootLength() const {
  size_t length = 0;
  if (m_text.size() >= 2 && m_text[1] == L':') length = 2;
  if (length < m_text.size() && isSeparator(m_text[length])) ++length;
  return length;
}

size_t path::endWithoutTrailingSeparators() const {
  size_t end = m_text.size();
  while (end > rootLength() && isSeparator(m_text[end - 1])) --end;
  return end;
}

path path::branch_path() const {
  const size_t root = rootLength();
  const size_t end = endWithoutTrailingSeparators();
  size_t cut = end;
  while (cut > root && !isSeparator(m_text[cut - 1])) --cut;
  // No separator was found after the root. "C:\a.txt" has root 3 and end 8, so its parent is
  // "C:\"; a bare root has end equal to root and gives the empty path.
  if (cut <= root) return path(m_text.substr(0, std::min(root, end == root ? 0 : root)));
  while (cut > root && isSeparator(m_text[cut - 1])) --cut;
  return path(m_text.substr(0, cut));
}

std::wstring path::leaf() const {
  const size_t root = rootLength();
  const size_t end = endWithoutTrailingSeparators();
  // A root is its own last element: "C:\" gives "C:\".
  if (end == root) return m_text.substr(0, root);
  size_t start = end;
  while (start > root && !isSeparator(m_text[start - 1])) --start;
  return m_text.substr(start, end - start);
}

std::wstring path::native_directory_string() const {
  std::wstring text = m_text;
  std::replace(text.begin(), text.end(), L'/', L'\\');
  return text;
}

namespace filesystem {

bool exists(const path& p) {
  std::string hostPath;
  struct stat status;
  // stat follows symbolic links, so a dangling link counts as missing.
  return win32::toHostPath(p.string(), hostPath) && ::stat(hostPath.c_str(), &status) == 0;
}

}  // namespace filesystem
}  // namespace AgentCommon
