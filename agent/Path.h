#pragma once
// A small path class with Windows semantics: drive letters, and both '\' and '/' as
// separators.
#include <string>

namespace AgentCommon {

class path {
 public:
  path() = default;
  path(const std::wstring& text) : m_text(text) {}
  path(const wchar_t* text) : m_text(text) {}

  // The parent: C:\data for C:\data\a.txt, C:\ for C:\a.txt, empty for a bare name.
  path branch_path() const;
  // The last element: a.txt for C:\data\a.txt.
  std::wstring leaf() const;
  // The text with every separator a backslash.
  std::wstring native_directory_string() const;
  const std::wstring& string() const { return m_text; }

 private:
  size_t rootLength() const;
  size_t endWithoutTrailingSeparators() const;

  std::wstring m_text;
};

namespace filesystem {
// True when the file or directory exists, through the drive table.
bool exists(const path& p);
}

}  // namespace AgentCommon
