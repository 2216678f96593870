#include "agent/Behavior.h"

namespace OVAL {

Behavior::Behavior(const std::wstring& name, const std::wstring& value) : m_name(name), m_value(value) {}

const std::wstring& Behavior::getName() const { return m_name; }

const std::wstring& Behavior::getValue() const { return m_value; }

}  // namespace OVAL
