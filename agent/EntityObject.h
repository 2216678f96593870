#pragma once
// One entity of a file finder request: a name ("path" or "filename"), a value and the
// operation that compares the value with what is found.
#include "agent/OVALEnum.h"

#include <string>

namespace OVAL {

class EntityObject {
 public:
  // Data type 6 (text) and check 0 are the only ones the file finder reads; a nil entity
  // has no value to compare.
  EntityObject(const std::wstring& name, const std::wstring& value, int dataType = 6,
               OVALEnum::OperationType operation = OVALEnum::OPERATION_EQUALS, int check = 0,
               bool nil = false);

  const std::wstring& getName() const;
  const std::wstring& getValue() const;
  int getDatatype() const;
  OVALEnum::OperationType getOperation() const;
  int getEntityCheck() const;
  bool isNil() const;

 private:
  std::wstring m_name;
  std::wstring m_value;
  int m_dataType;
  OVALEnum::OperationType m_operation;
  int m_check;
  bool m_nil;
};

}  // namespace OVAL
