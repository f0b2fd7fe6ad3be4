/*
 * Stores an assigned integer through setValue, so 5 becomes 1, and lets copyFrom keep this bit's
 * own attributes when the other has none.
 */
#include "registerbit.h"

RegisterBit::RegisterBit(const QString &name) : m_name(name) { }

RegisterBit &RegisterBit::operator=(const int &value)
{
    setValue(value);
    return *this;
}

void RegisterBit::copyFrom(const RegisterBit &other)
{
    m_description = other.m_description;
    m_group = other.m_group;
    m_name = other.m_name;
    m_value = other.m_value;
    if (!other.m_attributes.isEmpty())
        m_attributes = other.m_attributes;
}
