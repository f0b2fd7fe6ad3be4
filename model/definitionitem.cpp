/*
 * Splits a definition item at the first '=' that directly follows a word character, falling back
 * to the whole trimmed item as key.
 */
#include "definitionitem.h"

namespace DefinitionItem {

bool isWordChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

void split(const QString &item, QString *key, QString *value)
{
    for (qsizetype eq = item.indexOf(QLatin1Char('=')); eq > 0;
         eq = item.indexOf(QLatin1Char('='), eq + 1)) {
        if (!isWordChar(item.at(eq - 1)))
            continue;
        qsizetype start = eq - 1;
        // Walks back to the word's start, so "@min= 5" gives key "min" and value "5".
        while (start > 0 && isWordChar(item.at(start - 1)))
            --start;
        *key = item.mid(start, eq - start);
        *value = item.mid(eq + 1).trimmed();
        return;
    }
    *key = item.trimmed();
    value->clear();
}

} // namespace DefinitionItem
