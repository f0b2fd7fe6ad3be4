/*
 * Parses translation pairs into one hash and looks values up in either direction. Each accepted
 * pair makes two entries, and the side letter in front of both key and result keeps equal texts of
 * the two sides apart.
 */
#include "valuetranslation.h"

namespace {
const QLatin1Char shownSide('K');
const QLatin1Char storedSide('V');
} // namespace

ValueTranslation::ValueTranslation(const QString &text)
{
    parse(text);
}

void ValueTranslation::parse(const QString &text)
{
    if (text.startsWith(QLatin1Char('='))) {
        m_expression = text.mid(1);
        return;
    }
    m_table.clear();
    const QStringList items = text.split(QLatin1Char(';'));
    for (const QString &item : items) {
        const QStringList parts = item.split(QStringLiteral("::"));
        if (parts.size() != 2)
            continue;
        const Variable shown = Variable::fromTypedText(parts.at(0));
        const Variable stored = Variable::fromTypedText(parts.at(1));
        if (shown.isNull() || stored.isNull())
            continue;
        // Writing the parsed values out again gives keys the spelling lookup uses: f2.5 becomes
        // f2.500000E+00.
        const QString shownText = Variable::toTypedText(shown);
        const QString storedText = Variable::toTypedText(stored);
        // A repeated text replaces only its own direction: after i1::i5;i1::i6, shown 1 finds 6,
        // while stored 5 and 6 both find 1.
        m_table.insert(shownSide + shownText, storedSide + storedText);
        m_table.insert(storedSide + storedText, shownSide + shownText);
    }
}

Variable ValueTranslation::lookup(int side, const Variable &v) const
{
    const QString key = (side ? shownSide : storedSide) + Variable::toTypedText(v);
    const auto found = m_table.constFind(key);
    if (found == m_table.cend())
        return Variable();
    Variable result;
    result.assign(Variable::fromTypedText(found->mid(1)));
    return result;
}

QStringList ValueTranslation::texts(int side) const
{
    QStringList result;
    const QChar wanted = side == 0 ? QChar(shownSide) : QChar(storedSide);
    if (side != 0 && side != 1)
        return result;
    for (auto it = m_table.cbegin(); it != m_table.cend(); ++it) {
        if (it.key().startsWith(wanted) && it.key().size() > 2)
            result.append(it.key().mid(2));
    }
    return result;
}
