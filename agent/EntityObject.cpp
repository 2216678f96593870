#include "agent/EntityObject.h"

namespace OVAL {

EntityObject::EntityObject(const std::wstring& name, const std::wstring& value, int dataType,
                           OVALEnum::OperationType operation, int check, bool nil)
    : m_name(name), m_value(value), m_dataType(dataType), m_operation(operation), m_check(check), m_nil(nil) {}

const std::wstring& EntityObject::getName() const { return m_name; }

const std::wstring& EntityObject::getValue() const { return m_value; }

int EntityObject::getDatatype() const { return m_dataType; }

OVALEnum::OperationType EntityObject::getOperation() const { return m_operation; }

int EntityObject::getEntityCheck() const { return m_check; }

bool EntityObject::isNil() const { return m_nil; }

}  // namespace OVAL
