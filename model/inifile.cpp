#include "inifile.h"

#include "filelimit.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// One entry of the text as QSettings reads it: the bytes [start, end) and its first '='.
struct LogicalLine
{
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype equals = -1;
    // where the quote opens that is still open at the end of the text, else -1
    qsizetype openQuote = -1;
};

// The next entry from *pos on, found the way QSettings finds it, so a line is replaced only where
// QSettings would have read it: a ';' at the start of a line makes a comment, a ';' later on ends
// the entry, a backslash carries a value over the line end, and a quoted value may span lines.
bool nextLine(const QByteArray &data, qsizetype *pos, LogicalLine *line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    qsizetype quoteAt = -1;
    line->equals = -1;
    qsizetype start = *pos;
    while (start < size && isSpace(data.at(start)))
        ++start;
    qsizetype i = start;
    while (i < size) {
        const char ch = data.at(i++);
        if (ch == '=') {
            if (line->equals < 0)
                line->equals = i - 1;
        } else if (isLineEnd(ch)) {
            if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
            quoteAt = i - 1;
        } else if (ch == ';') {
            if (i == start + 1) {
                while (i < size && !isLineEnd(data.at(i)))
                    ++i;
                while (i < size && isSpace(data.at(i)))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    *pos = i;
    line->start = start;
    line->end = i;
    line->openQuote = inQuotes ? quoteAt : -1;
    return i > start;
}

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A key as the file spells it: "\" stands for "/", "%XX" and "%UXXXX" for other characters.
QString unescapedKey(const QByteArray &key)
{
    const QString text = QString::fromUtf8(key);
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i == text.size() - 1) {
            result += ch;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (text.at(first) == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = first + digits <= text.size();
        const ushort code = ok ? text.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

QByteArray escapedKey(const QString &key)
{
    QByteArray result;
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == '/') {
            result += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                   (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%' + QByteArray::number(uint(ch), 16).toUpper().rightJustified(2, '0');
        } else {
            result += "%U" + QByteArray::number(uint(ch), 16).toUpper().rightJustified(4, '0');
        }
    }
    return result;
}

// The section a header line opens: "" for [General] (keys without a group), else its name and "/".
QString sectionOf(const QByteArray &header)
{
    const qsizetype close = header.indexOf(']');
    const QByteArray name = (close < 0 ? header.mid(1) : header.mid(1, close - 1)).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
    return unescapedKey(name) + QLatin1Char('/');
}

QByteArray sectionHeader(const QString &section)
{
    if (section.isEmpty())
        return "[General]";
    QByteArray name = escapedKey(section);
    // "[General]" holds the keys without a group
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        name.prepend('%');
    return '[' + name + ']';
}

// QSettings' escaping of one text: control characters and quotes escaped, the whole text quoted
// when it holds a separator or starts or ends with a blank.
void appendEscaped(const QString &text, QByteArray *out)
{
    const bool raw = text.startsWith(QLatin1String("@ByteArray("));
    const qsizetype from = out->size();
    bool quote = false;
    bool escapeNextHexDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text.at(i).unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            quote = true;
        // a \x escape reads every hex digit after it, so a digit that follows one is escaped too
        if (escapeNextHexDigit && isHexDigit(ch)) {
            *out += "\\x" + QByteArray::number(uint(ch), 16);
            continue;
        }
        escapeNextHexDigit = false;
        switch (ch) {
        case 0:
            *out += "\\0";
            escapeNextHexDigit = true;
            break;
        case '\a':
            *out += "\\a";
            break;
        case '\b':
            *out += "\\b";
            break;
        case '\f':
            *out += "\\f";
            break;
        case '\n':
            *out += "\\n";
            break;
        case '\r':
            *out += "\\r";
            break;
        case '\t':
            *out += "\\t";
            break;
        case '\v':
            *out += "\\v";
            break;
        case '"':
        case '\\':
            *out += '\\';
            *out += char(ch);
            break;
        default:
            // QSettings reads the text after an escape as UTF-8 that may start with a byte order
            // mark, which it drops: a U+FEFF of the value is escaped so that it stays
            if (ch <= 0x1F || (ch >= 0x7F && raw) || ch == 0xFEFF) {
                *out += "\\x" + QByteArray::number(uint(ch), 16);
                escapeNextHexDigit = true;
            } else if (ch < 0x80) {
                *out += char(ch);
            } else if (QChar::isHighSurrogate(ch) && i + 1 < text.size() &&
                       text.at(i + 1).isLowSurrogate()) {
                *out += text.mid(i, 2).toUtf8();
                ++i;
            } else {
                *out += QString(QChar(ch)).toUtf8();
            }
        }
    }
    if (quote || (out->size() > from && (out->at(from) == ' ' || out->back() == ' '))) {
        out->insert(from, '"');
        *out += '"';
    }
}

// A single value as QSettings turns it into text; false for a type it stores as a structure.
bool valueText(const QVariant &value, QString *text)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        *text = QStringLiteral("@Invalid()");
        return true;
    case QMetaType::QByteArray:
        *text = QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) +
                QLatin1Char(')');
        return true;
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double:
        *text = value.toString();
        if (text->contains(QChar::Null))
            *text = QStringLiteral("@String(") + *text + QLatin1Char(')');
        else if (text->startsWith(QLatin1Char('@')))
            text->prepend(QLatin1Char('@'));
        return true;
    default:
        return false;
    }
}

bool encodeValue(const QVariant &value, QByteArray *out)
{
    if (value.typeId() != QMetaType::QStringList) {
        QString text;
        if (!valueText(value, &text))
            return false;
        appendEscaped(text, out);
        return true;
    }
    const QStringList items = value.toStringList();
    if (items.isEmpty()) {
        *out += "@Invalid()";
        return true;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        // no blank before an empty item: a value that ended in one would grow by a blank at every
        // write, as the blanks at a value's end are the user's and stay
        if (i > 0)
            *out += items.at(i).isEmpty() ? "," : ", ";
        QString text;
        valueText(items.at(i), &text);
        appendEscaped(text, out);
    }
    return true;
}

// One entry that update() writes: its key, the section it belongs in and its line.
struct Planned
{
    QString key;
    QByteArray keyBytes; // the key in UTF-8, to compare with a plain key of the text as it stands
    QString section;     // "" or the group and "/"
    QByteArray line;     // key "=" value, as written in the section
    QByteArray value;
};

struct Edit
{
    qsizetype at = 0;
    qsizetype removed = 0;
    QByteArray inserted;
};

// A key name that is its own key: no escapes, ASCII only.
bool isPlainName(QByteArrayView bytes)
{
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        return c == '%' || c == '\\' || (static_cast<unsigned char>(c) & 0x80) != 0;
    });
}

// The blanks QByteArray::trimmed() takes off.
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const char utf8Mark[] = "\xef\xbb\xbf";

// Walks the text's lines as nextLine() finds them: onHeader(line) for each section header, and
// onEntry(line, name) for each entry with a name, the name as the text spells it, trimmed.
// Returns where a quote opens that is never closed, or -1: QSettings reads everything from that
// line to the end of the text as that one line.
template<typename OnHeader, typename OnEntry>
qsizetype forEachLine(const QByteArray &data, OnHeader onHeader, OnEntry onEntry)
{
    qsizetype pos = data.startsWith(utf8Mark) ? 3 : 0;
    LogicalLine line;
    while (nextLine(data, &pos, &line)) {
        if (line.openQuote >= 0)
            return line.openQuote;
        if (data.at(line.start) == '[') {
            onHeader(line);
            continue;
        }
        if (line.equals < 0)
            continue;
        const QByteArrayView name =
                QByteArrayView(data).sliced(line.start, line.equals - line.start).trimmed();
        if (!name.isEmpty())
            onEntry(line, name);
    }
    return -1;
}

QString openQuoteText(const QByteArray &data, qsizetype openQuote)
{
    return QStringLiteral("line %1 opens a quote that is never closed")
            .arg(QByteArrayView(data).first(openQuote).count('\n') + 1);
}

// The entry lines of the text that hold a planned key, as edits of their values (*found marks
// the planned keys that have one), and where each planned section's last entry or its header
// ends, -1 where the text lacks that section. One pass over the text, so a big file costs its
// size; a line that holds no planned key allocates nothing. Returns what forEachLine() returns.
qsizetype findPlannedLines(const QByteArray &data, const QList<Planned> &planned,
                           const QStringList &sections, QList<Edit> *edits, QList<bool> *found,
                           QList<qsizetype> *sectionEnds)
{
    found->fill(false, planned.size());
    sectionEnds->fill(-1, sections.size());
    QString section;
    QByteArray sectionBytes;
    qsizetype sectionIndex = sections.indexOf(section);
    const auto onHeader = [&](const LogicalLine &line) {
        section = sectionOf(data.mid(line.start, line.end - line.start));
        sectionBytes = section.toUtf8();
        sectionIndex = sections.indexOf(section);
        if (sectionIndex >= 0)
            (*sectionEnds)[sectionIndex] = line.end;
    };
    return forEachLine(data, onHeader, [&](const LogicalLine &line, QByteArrayView name) {
        if (sectionIndex >= 0)
            (*sectionEnds)[sectionIndex] = line.end;
        // only a name spelled with escapes (or beyond ASCII) is turned into its key to compare
        const bool plain = isPlainName(name);
        const QString key = plain ? QString() : section + unescapedKey(name.toByteArray());
        for (qsizetype i = 0; i < planned.size(); ++i) {
            const Planned &item = planned.at(i);
            const bool same = plain ? item.keyBytes.size() == sectionBytes.size() + name.size() &&
                            item.keyBytes.startsWith(sectionBytes) &&
                            item.keyBytes.endsWith(name)
                                    : item.key == key;
            if (!same)
                continue;
            qsizetype valueStart = line.equals + 1;
            qsizetype valueEnd = line.end;
            while (valueStart < valueEnd &&
                   (data.at(valueStart) == ' ' || data.at(valueStart) == '\t'))
                ++valueStart;
            while (valueEnd > valueStart &&
                   (data.at(valueEnd - 1) == ' ' || data.at(valueEnd - 1) == '\t'))
                --valueEnd;
            edits->append({valueStart, valueEnd - valueStart, item.value});
            (*found)[i] = true;
            break;
        }
    });
}

bool isBlankText(const QByteArray &text)
{
    return std::all_of(text.cbegin(), text.cend(), isBlank);
}

// Whether the text's last line would carry on over a line end put after it: it ends in a backslash,
// or in a backslash and a carriage return, which a line feed would join.
bool carriesOn(const QByteArray &data)
{
    const qsizetype last = data.endsWith('\r') ? data.size() - 1 : data.size();
    qsizetype backslashes = 0;
    while (backslashes < last && data.at(last - 1 - backslashes) == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// Where a new line after the line holding position from goes; *lineEnd gets the line end to put
// first when that line has none.
qsizetype afterLine(const QByteArray &data, qsizetype from, const QByteArray &eol,
                    QByteArray *lineEnd)
{
    qsizetype i = from;
    while (i < data.size() && !isLineEnd(data.at(i)))
        ++i;
    if (i == data.size()) {
        *lineEnd = eol;
        // a second line end ends a line that would carry on over the first, and its value reads
        // as it did
        if (carriesOn(data))
            *lineEnd += eol;
        return i;
    }
    if (data.at(i) == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n')
        return i + 2;
    return i + 1;
}

// The text as QString::trimmed() leaves it: the blanks of ASCII are taken off here, and only a
// text that then starts or ends beyond ASCII, where Unicode has blanks of its own, goes through
// QString (into *storage).
QByteArrayView trimmedText(QByteArrayView text, QByteArray *storage)
{
    text = text.trimmed();
    if (text.isEmpty() || ((text.front() & 0x80) == 0 && (text.back() & 0x80) == 0))
        return text;
    *storage = QString::fromUtf8(text).trimmed().toUtf8();
    return *storage;
}

// The first line of the UTF-8 text that no INI reader takes, named, or an empty text.
// *invalidTexts counts the entries written as no value ("@Invalid()"). Each line is looked at where
// it lies, so a large file costs its size and little more memory.
QString lineDamage(const QByteArray &bytes, int *invalidTexts)
{
    const QByteArrayView text = QByteArrayView(bytes).sliced(bytes.startsWith(utf8Mark) ? 3 : 0);
    int number = 0;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            end = text.size();
        ++number;
        QByteArray storage;
        const QByteArrayView line = trimmedText(text.sliced(from, end - from), &storage);
        from = end + 1;
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return uchar(c) < 0x20 && c != '\t'; }))
            return QStringLiteral("line %1 holds a control character").arg(number);
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']'))
                return QStringLiteral("line %1 is an unclosed section header").arg(number);
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            return QStringLiteral("line %1 is no key=value line").arg(number);
        QByteArray valueStorage;
        if (trimmedText(line.sliced(equals + 1), &valueStorage) == QByteArrayView("@Invalid()"))
            ++*invalidTexts;
    }
    return QString();
}

// What QSettings makes of the text: whether a section header lacks its bracket, for which it
// finds the file in error as it opens it, and how many keys it reads as no value at all. Such a
// value starts with '@' once unescaped ("@Invalid()", or a stored value of a type this program
// does not know), so only the entries that hold an '@' or an escape are asked for; a key named
// twice counts once.
struct Reading
{
    bool unclosedHeader = false;
    int keysWithoutValue = 0;
    qsizetype openQuote = -1; // as forEachLine() returns it
};

Reading readingOf(const QByteArray &data, const QSettings &settings)
{
    Reading reading;
    QSet<QString> asked;
    QString section;
    const auto onHeader = [&](const LogicalLine &line) {
        const QByteArray header = data.mid(line.start, line.end - line.start);
        reading.unclosedHeader = reading.unclosedHeader || !header.contains(']');
        section = sectionOf(header);
    };
    reading.openQuote =
            forEachLine(data, onHeader, [&](const LogicalLine &line, QByteArrayView name) {
                const QByteArrayView value =
                        QByteArrayView(data).sliced(line.equals + 1, line.end - line.equals - 1);
                if (value.contains('@') || value.contains('\\'))
                    asked.insert(section + unescapedKey(name.toByteArray()));
            });
    reading.keysWithoutValue =
            int(std::count_if(asked.cbegin(), asked.cend(), [&settings](const QString &key) {
                return settings.contains(key) && !settings.value(key).isValid();
            }));
    return reading;
}

} // namespace

namespace IniFile {

bool update(QByteArray *text, const QList<Entry> &entries, QString *error)
{
    QList<Planned> planned;
    for (const Entry &entry : entries) {
        QString key = entry.first;
        while (key.startsWith(QLatin1Char('/')))
            key.remove(0, 1);
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        Planned item;
        item.key = key;
        item.keyBytes = key.toUtf8();
        item.section = slash < 0 ? QString() : key.left(slash + 1);
        if (!encodeValue(entry.second, &item.value)) {
            if (error)
                *error = QStringLiteral("%1 holds a %2 value, which has no text form")
                                 .arg(key, QString::fromLatin1(entry.second.typeName()));
            return false;
        }
        item.line = escapedKey(slash < 0 ? key : key.mid(slash + 1)) + '=' + item.value;
        const auto same = std::find_if(planned.begin(), planned.end(),
                                       [&key](const Planned &p) { return p.key == key; });
        if (same != planned.end())
            *same = item;
        else
            planned.append(item);
    }
    QStringList sections;
    for (const Planned &item : std::as_const(planned))
        if (!sections.contains(item.section))
            sections.append(item.section);

    const QByteArray &data = *text;
    QList<Edit> edits;
    QList<bool> found;
    QList<qsizetype> sectionEnds;
    const qsizetype openQuote =
            findPlannedLines(data, planned, sections, &edits, &found, &sectionEnds);
    // A text with a quote that is never closed is left alone: a value written over that line
    // would take the user's lines after it into itself, and a line added after it would never be
    // read, so added again at every save.
    if (openQuote >= 0) {
        if (error)
            *error = openQuoteText(data, openQuote);
        return false;
    }
    const QByteArray eol = data.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QStringList newSections;
    QHash<QString, QByteArray> newLines;
    for (qsizetype i = 0; i < planned.size(); ++i) {
        if (found.at(i))
            continue;
        const Planned &item = planned.at(i);
        const qsizetype end = sectionEnds.at(sections.indexOf(item.section));
        if (end >= 0) {
            QByteArray lineEnd;
            const qsizetype at = afterLine(data, end, eol, &lineEnd);
            edits.append({at, 0, lineEnd + item.line + eol});
        } else {
            if (!newSections.contains(item.section))
                newSections.append(item.section);
            newLines[item.section] += item.line + eol;
        }
    }

    // stable: lines added after the same entry keep the order they were given in
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit &a, const Edit &b) { return a.at < b.at; });
    QByteArray result;
    qsizetype added = 0;
    for (const Edit &edit : std::as_const(edits))
        added += edit.inserted.size();
    result.reserve(data.size() + added + 256);
    qsizetype cursor = 0;
    for (const Edit &edit : std::as_const(edits)) {
        result.append(data.constData() + cursor, edit.at - cursor);
        result += edit.inserted;
        cursor = edit.at + edit.removed;
    }
    result.append(data.constData() + cursor, data.size() - cursor);
    for (const QString &section : std::as_const(newSections)) {
        if (!result.isEmpty() && (!isLineEnd(result.back()) || carriesOn(result)))
            result += eol;
        if (!isBlankText(result))
            result += eol;
        result += sectionHeader(section.chopped(section.isEmpty() ? 0 : 1)) + eol +
                newLines.value(section);
    }
    *text = result;
    return true;
}

bool updateFile(const QString &path, const QList<Entry> &entries, QString *error)
{
    QByteArray text;
    QFile in(path);
    const bool exists = in.exists();
    if (exists) {
        if (!in.open(QIODevice::ReadOnly)) {
            if (error)
                *error = in.errorString();
            return false;
        }
        if (!FileLimit::readAll(in, &text, error))
            return false;
        in.close();
    }
    const QByteArray before = text;
    if (!update(&text, entries, error))
        return false;
    // an unchanged file is not written again, so the directory's watcher stays quiet
    if (exists && text == before)
        return true;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

QString writeRefusal(const QString &path)
{
    QFile file(path);
    QByteArray text;
    if (!file.open(QIODevice::ReadOnly) || !FileLimit::readAll(file, &text, nullptr))
        return QString();
    const qsizetype openQuote = forEachLine(
            text, [](const LogicalLine &) {}, [](const LogicalLine &, QByteArrayView) {});
    return openQuote >= 0 ? openQuoteText(text, openQuote) : QString();
}

std::unique_ptr<QSettings> open(const QString &path, QString *error)
{
    if (!FileLimit::fits(path, error))
        return nullptr;
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString damage(const QString &path)
{
    QString tooLarge;
    const std::unique_ptr<QSettings> settings = open(path, &tooLarge);
    return settings ? damage(path, *settings) : tooLarge;
}

QString damage(const QString &path, const QSettings &settings)
{
    QFile raw(path);
    if (!raw.exists())
        return QString();
    if (!raw.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read");
    QByteArray bytes;
    QString error;
    if (!FileLimit::readAll(raw, &bytes, &error))
        return error;
    if (!QByteArrayView(bytes).isValidUtf8())
        return QStringLiteral("it is not UTF-8 text");
    int invalidTexts = 0;
    const QString broken = lineDamage(bytes, &invalidTexts);
    if (!broken.isEmpty())
        return broken;
    // Taken from the text rather than from the settings' status, which also names the faults
    // QSettings finds in a section as it reads the section's values (a note that begins with
    // '#', which the lines above pass), and so would depend on what the caller read before.
    const Reading reading = readingOf(bytes, settings);
    if (reading.unclosedHeader)
        return QStringLiteral("it is not in INI format");
    if (reading.openQuote >= 0)
        return openQuoteText(bytes, reading.openQuote);
    if (settings.status() == QSettings::AccessError)
        return QStringLiteral("it cannot be read");
    // a stored value of a type this program does not know reads as no value at all
    if (reading.keysWithoutValue > invalidTexts)
        return QStringLiteral("it holds a value of an unknown type");
    return QString();
}

} // namespace IniFile
