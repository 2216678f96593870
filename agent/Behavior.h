#pragma once
// A named behaviour of a file finder request, such as recurse_direction = down.
#include <string>

namespace OVAL {

class Behavior {
 public:
  Behavior(const std::wstring& name, const std::wstring& value);

  const std::wstring& getName() const;
  const std::wstring& getValue() const;

 private:
  std::wstring m_name;
  std::wstring m_value;
};

}  // namespace OVAL
