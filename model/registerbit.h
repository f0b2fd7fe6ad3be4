#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// One bit of a register: its value (0 or 1) and the name, description and group of the field
// it belongs to.
class RegisterBit
{
public:
    explicit RegisterBit(const QString &name = QString());

    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const QString &description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }
    int group() const { return m_group; }
    void setGroup(int group) { m_group = group; }

    quint8 value() const { return m_value; }
    // any value other than 0 is stored as 1
    void setValue(int value) { m_value = value != 0 ? 1 : 0; }
    void toggle() { m_value ^= 1; }
    RegisterBit &operator=(const int &value);

    // copies everything but the read-only flag; attributes only when the other has some
    void copyFrom(const RegisterBit &other);

    QString attribute(const QString &key) const { return m_attributes.value(key); }
    void setAttribute(const QString &key, const QString &value) { m_attributes.insert(key, value); }
    QStringList attributeKeys() const { return m_attributes.keys(); }

    // set by definition parsing for the bits of a locked or "readonly" field
    bool readOnly = false;

private:
    quint8 m_value = 0;
    int m_group = 1;
    QHash<QString, QString> m_attributes;
    QString m_name;
    QString m_description;
};
