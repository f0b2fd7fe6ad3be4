#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Key/value pairs read from a short text such as "type=led, angle=90". value(key) makes that
// key's value current, so a lookup and a conversion fit in one expression.
class OptionString
{
public:
    explicit OptionString(const QString &text = QString(),
                          const QString &itemSeparator = QStringLiteral(","),
                          const QString &pairSeparator = QStringLiteral("="));

    // Returns the number of pairs read, a repeated key counted each time.
    int parse(const QString &text);

    bool contains(const QString &key) const { return m_map.contains(key); }
    QStringList keys() const { return m_map.keys(); }

    // An absent key makes the current value empty, so every conversion gives its default.
    OptionString &value(const QString &key);
    // False, with current value and *out untouched, when the key is absent.
    bool value(const QString &key, bool *out);
    bool value(const QString &key, qint32 *out);
    bool value(const QString &key, quint32 *out);
    bool value(const QString &key, double *out);
    bool value(const QString &key, QString *out);
    bool value(const QString &key, QByteArray *out);

    // "0x" and "0b" prefixes choose base 16 and 2; anything unreadable gives 0.
    int toInt(int base = 10) const;
    bool toBool() const;
    double toDouble() const;
    QString toString() const { return m_current; }
    // Hexadecimal digit pairs, blanks ignored.
    QByteArray toBytes() const;

private:
    bool select(const QString &key);

    QString m_current;
    QMap<QString, QString> m_map;
    QString m_itemSeparator;
    QString m_pairSeparator;
};
