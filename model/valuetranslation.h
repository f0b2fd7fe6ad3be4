#pragma once

#include "variable.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Two-way table between shown values (side letter "K") and stored values (side letter "V"),
// both held as typed texts, so f2.5 and a real 2.5 meet while i2 and f2 stay apart.
class ValueTranslation
{
public:
    ValueTranslation() = default;
    explicit ValueTranslation(const QString &text);

    // "A::B;C::D" pairs of typed texts; a text starting with "=" only sets the expression.
    void parse(const QString &text);

    // side != 0 looks v up among the shown values, side 0 among the stored ones; a miss gives a
    // TypeNone variable.
    Variable lookup(int side, const Variable &v) const;
    // Side 0 lists the shown values, side 1 the stored ones, without their two letters.
    QStringList texts(int side) const;

    QString expression() const { return m_expression; }
    bool isEmpty() const { return m_table.isEmpty(); }

private:
    QHash<QString, QString> m_table;
    QString m_expression;
};
