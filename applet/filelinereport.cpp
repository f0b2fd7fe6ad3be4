#include "filelinereport.h"

#include "logtype.h"

namespace {

// lines named one by one before the rest are only counted
constexpr int NamedLines = 10;
// characters of a file's text quoted in a line
constexpr int QuotedCharacters = 80;

} // namespace

FileLineReport::FileLineReport(const QString &source, Sink sink)
    : m_source(source), m_sink(std::move(sink))
{ }

void FileLineReport::lineNotTaken(const QString &text)
{
    ++m_notTaken;
    if (m_notTaken == 1) {
        m_first = text;
        return;
    }
    if (m_notTaken == 2)
        tell(m_first);
    if (m_notTaken <= NamedLines)
        tell(text);
}

void FileLineReport::tell(const QString &text)
{
    m_sink(LogType::Error, QStringLiteral("%1: %2").arg(m_source, text).toHtmlEscaped());
}

void FileLineReport::readOnlyName(const QString &name)
{
    if (!m_readOnly.contains(name))
        m_readOnly.append(name);
}

void FileLineReport::finish(bool nothingTaken)
{
    if (m_notTaken == 1)
        tell(nothingTaken ? m_first + QStringLiteral("; nothing is written") : m_first);
    if (m_notTaken > NamedLines)
        m_sink(LogType::Error,
               QStringLiteral("%1: %2 more lines not taken as they stand")
                       .arg(m_source, QString::number(m_notTaken - NamedLines))
                       .toHtmlEscaped());
    // a chip's status is what the chip says: nothing to mend in the file, so not an error
    if (!m_readOnly.isEmpty())
        m_sink(LogType::Warning,
               QStringLiteral("%1: read-only, left as they are: %2")
                       .arg(m_source, m_readOnly.join(QStringLiteral(", ")))
                       .toHtmlEscaped());
    if (nothingTaken && m_notTaken != 1)
        tell(QStringLiteral("no line of it could be used; nothing is written"));
    m_notTaken = 0;
    m_first.clear();
    m_readOnly.clear();
}

QString FileLineReport::quoted(const QString &text)
{
    return text.size() <= QuotedCharacters ? text
                                           : text.left(QuotedCharacters) + QStringLiteral("...");
}
