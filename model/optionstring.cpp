/*
 * Splits a short text into key/value pairs and converts one value at a time. parse() fills the
 * map; a lookup copies the value it finds into m_current, and the conversions read nothing but
 * m_current. A second lookup therefore replaces what the next conversion sees. Straight after
 * parse() the current value is the whole text.
 */
#include "optionstring.h"

OptionString::OptionString(const QString &text, const QString &itemSeparator,
                           const QString &pairSeparator)
    : m_itemSeparator(itemSeparator), m_pairSeparator(pairSeparator)
{
    parse(text);
}

int OptionString::parse(const QString &text)
{
    m_map.clear();
    m_current = text;
    int pairs = 0;
    const QStringList items = text.split(m_itemSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &item : items) {
        const QStringList parts =
                item.trimmed().split(m_pairSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
        // An item with no pair separator, or with two, is skipped: "a=b=c" splits into three parts
        // and adds nothing.
        if (parts.size() != 2)
            continue;
        m_map.insert(parts.at(0).trimmed(), parts.at(1).trimmed());
        ++pairs;
    }
    return pairs;
}

bool OptionString::select(const QString &key)
{
    const auto found = m_map.constFind(key);
    if (found == m_map.cend())
        return false;
    m_current = *found;
    return true;
}

OptionString &OptionString::value(const QString &key)
{
    // an absent key must not leave another key's value to be converted
    if (!select(key))
        m_current.clear();
    return *this;
}

bool OptionString::value(const QString &key, bool *out)
{
    if (!select(key))
        return false;
    // A null out still makes the key's value current, so a conversion can follow.
    if (out)
        *out = toBool();
    return true;
}

bool OptionString::value(const QString &key, qint32 *out)
{
    if (!select(key))
        return false;
    if (out)
        *out = toInt(10);
    return true;
}

bool OptionString::value(const QString &key, quint32 *out)
{
    if (!select(key))
        return false;
    if (out)
        *out = quint32(toInt(10));
    return true;
}

bool OptionString::value(const QString &key, double *out)
{
    if (!select(key))
        return false;
    if (out)
        *out = toDouble();
    return true;
}

bool OptionString::value(const QString &key, QString *out)
{
    if (!select(key))
        return false;
    if (out)
        *out = m_current;
    return true;
}

bool OptionString::value(const QString &key, QByteArray *out)
{
    if (!select(key))
        return false;
    if (out)
        *out = toBytes();
    return true;
}

int OptionString::toInt(int base) const
{
    // QString::toInt is only defined for these bases
    if (m_current.isEmpty() || base == 1 || base < 0 || base > 36)
        return 0;
    bool ok = false;
    int result = 0;
    // A prefix overrides base: "0b1" in base 16 reads as binary 1, not as hexadecimal B1 (177).
    // The match is case-sensitive, so "0X1F" in base 10 is unreadable and gives 0.
    if (m_current.startsWith(QLatin1String("0x")))
        result = m_current.mid(2).toInt(&ok, 16);
    else if (m_current.startsWith(QLatin1String("0b")))
        result = m_current.mid(2).toInt(&ok, 2);
    else
        result = m_current.toInt(&ok, base);
    return ok ? result : 0;
}

bool OptionString::toBool() const
{
    if (m_current.isEmpty())
        return false;
    // "2" is true and "0" false. Text that starts with a digit but is not a whole number, such as
    // "1x", fails to convert and is false.
    if (m_current.at(0).isNumber())
        return m_current.toInt(nullptr, 10) != 0;
    return m_current.toUpper() == QLatin1String("TRUE");
}

double OptionString::toDouble() const
{
    return m_current.toDouble();
}

QByteArray OptionString::toBytes() const
{
    QString digits = m_current;
    digits.remove(QLatin1Char(' '));
    return QByteArray::fromHex(digits.toLatin1());
}
