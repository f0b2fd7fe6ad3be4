#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// The README's code samples, as a reader copies them: the indented block (four blanks) that holds
// the given text, without its indent.
inline QString readmeSample(const QString &holding)
{
    QFile readme(QStringLiteral(MAROVIK_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    const QString indent = QStringLiteral("    ");
    QStringList block;
    // a blank line inside a block belongs to it where the block goes on after it
    const auto blockEnds = [&](qsizetype i) {
        while (i < lines.size() && lines.at(i).trimmed().isEmpty())
            ++i;
        return i >= lines.size() || !lines.at(i).startsWith(indent);
    };
    for (qsizetype i = 0; i <= lines.size(); ++i) {
        const bool inBlock = i < lines.size() &&
                (lines.at(i).startsWith(indent) ||
                 (!block.isEmpty() && lines.at(i).trimmed().isEmpty() && !blockEnds(i)));
        if (inBlock) {
            block << lines.at(i).mid(indent.size());
            continue;
        }
        const QString text = block.join(QLatin1Char('\n'));
        if (text.contains(holding))
            return text + QLatin1Char('\n');
        block.clear();
    }
    return QString();
}
