#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Tells the lines of a file (a register-set file, a workspace block) that did not go in as they
// stand. A line not taken is listed whether or not Log is ticked, as an error is, since the user
// must know the file was not (all) taken: each of the first few by itself, then one line counting
// the rest, so a damaged file cannot flood the log. The names a file may not set (status
// registers) are told together in one line, since the program's own older files hold them.
class FileLineReport
{
public:
    using Sink = std::function<void(int type, const QString &text)>;

    // source begins every line: the file's name, or the applet a workspace block belongs to
    FileLineReport(const QString &source, Sink sink);

    // A line not taken, or taken otherwise than it stands: text is plain, the report escapes it.
    void lineNotTaken(const QString &text);
    // A line for a name no file sets, left as it is.
    void readOnlyName(const QString &name);
    // The count of the lines beyond the first few, and the read-only names; once, at the end.
    // nothingTaken adds that no line could be used and nothing is written: to the one line told
    // when there is just one, which then says it all, else in a line of its own.
    void finish(bool nothingTaken = false);

    // A file's text as a line quotes it: cut where it would make the line long.
    static QString quoted(const QString &text);

private:
    void tell(const QString &text);

    QString m_source;
    Sink m_sink;
    int m_notTaken = 0;
    // the first line told waits for finish or a second line: it may be the only one
    QString m_first;
    QStringList m_readOnly;
};
