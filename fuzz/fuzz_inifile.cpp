// The INI files the user also edits (options.ini, marovik.ini): any text is looked over for damage
// without harm; writing back every value QSettings read from it reads back the same values, adds
// no key and no line, keeps every other line, and a second write changes nothing; values the
// program sets read back as set, while the file's own keys keep theirs. The one text the writer
// refuses, one with a quote that is never closed, is refused whole and found damaged.
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// QSettings keeps what it read of a file and reads it again only when the file's size or time
// changed, so every text goes to a file of a new name.
QString writeFresh(const QByteArray &text)
{
    static QTemporaryDir folder;
    static quint64 count = 0;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("f%1.ini").arg(++count));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(text) == text.size());
    return path;
}

// A file's keys and values as QSettings reads them. Some lines (nothing before the '=', a section
// without a name) are listed as keys that QSettings itself cannot read or set, since it takes
// every key it is given without empty parts ("", "x/", "/x"); no part of the program can name
// them, and they stay lines of the file like any other.
struct Reading
{
    QStringList keys;
    QList<QVariant> values;
    // the damage check on the file as read, as the program makes it
    QString damage;
    // The keys the program may write back: the settings window writes the file's own keys only
    // into a sound file; into a damaged one go only the program's own keys, plain ASCII names.
    // (A name in a text that is no UTF-8 has no one spelling to find it by.)
    QStringList writableKeys;
};

bool isPlainAscii(const QString &key)
{
    return std::all_of(key.cbegin(), key.cend(),
                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

Reading readFile(const QString &path)
{
    const std::unique_ptr<QSettings> settings = IniFile::open(path, nullptr);
    FUZZ_CHECK(settings);
    Reading reading;
    for (const QString &key : settings->allKeys()) {
        if (key.isEmpty() || key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join('/') != key)
            continue;
        reading.keys.append(key);
        reading.values.append(settings->value(key));
    }
    reading.damage = IniFile::damage(path, *settings);
    for (const QString &key : std::as_const(reading.keys))
        if (reading.damage.isEmpty() || isPlainAscii(key))
            reading.writableKeys.append(key);
    return reading;
}

// The kinds of value QSettings reads from a file that the writer can write back; a stored
// structure (a size, a rectangle) is one it refuses.
bool isWritable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList;
}

bool isEmptyList(const QVariant &value)
{
    return isList(value) && value.toList().isEmpty();
}

// The same value as QSettings reads it, and as it writes it in its own files too: a list with an
// item that it writes with an '@' (text holding a NUL) reads back as a list of values rather than
// of texts, with the same items, and an empty list is written as no value ("@Invalid()").
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isList(a) && isList(b))
        return a.toList() == b.toList();
    if ((isEmptyList(a) && !b.isValid()) || (!a.isValid() && isEmptyList(b)))
        return true;
    return a == b;
}

// The lines of a text as QSettings cuts them, at every line feed and carriage return.
QList<QByteArray> physicalLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '\n' || text.at(i) == '\r') {
            lines.append(text.mid(from, i - from));
            from = i + 1;
        }
    }
    lines.append(text.mid(from));
    return lines;
}

// Without quotes and backslashes every entry is one line, so a rewrite of values may change a
// line only between its first '=' and a ';' that ends the entry: comments, section headers and
// lines no reader takes stay as they were.
void checkOnlyValuesChanged(const QByteArray &before, const QByteArray &after)
{
    if (before.contains('"') || before.contains('\\'))
        return;
    const QList<QByteArray> was = physicalLines(before);
    const QList<QByteArray> is = physicalLines(after);
    FUZZ_CHECK(was.size() == is.size());
    for (qsizetype i = 0; i < was.size(); ++i) {
        const QByteArray &old = was.at(i);
        const QByteArray &now = is.at(i);
        if (old == now)
            continue;
        const qsizetype equals = old.indexOf('=');
        FUZZ_CHECK(equals >= 0 && !old.trimmed().startsWith(';'));
        FUZZ_CHECK(now.left(equals + 1) == old.left(equals + 1));
        const qsizetype comment = old.indexOf(';');
        if (comment > equals)
            FUZZ_CHECK(now.endsWith(old.mid(comment)));
    }
}

// The one text the writer refuses whatever it is to write: one with a quote that is never
// closed, which the damage check finds damaged as well.
void checkRefused(const Reading &reading, const QString &error)
{
    FUZZ_CHECK(error.contains(QLatin1String("opens a quote that is never closed")));
    FUZZ_CHECK(!reading.damage.isEmpty());
}

// Reading a file, writing back what was read and reading again gives the same keys and values.
void checkRoundTrip(const QByteArray &text)
{
    const QString path = writeFresh(text);
    const Reading before = readFile(path);
    // the same whether the caller read the file's values before or not
    FUZZ_CHECK(IniFile::damage(path) == before.damage);

    QList<IniFile::Entry> entries;
    for (qsizetype i = 0; i < before.keys.size(); ++i)
        if (isWritable(before.values.at(i)) && before.writableKeys.contains(before.keys.at(i)))
            entries.append({before.keys.at(i), before.values.at(i)});
    QByteArray written = text;
    QString error;
    if (!IniFile::update(&written, entries, &error)) {
        FUZZ_CHECK(written == text);
        checkRefused(before, error);
        QFile::remove(path);
        return;
    }
    checkOnlyValuesChanged(text, written);
    // the program writes its options at every end: an unchanged value leaves the file as it is
    QByteArray again = written;
    FUZZ_CHECK(IniFile::update(&again, entries, &error));
    FUZZ_CHECK(again == written);

    const QString writtenPath = writeFresh(written);
    const Reading after = readFile(writtenPath);
    FUZZ_CHECK(QSet<QString>(after.keys.cbegin(), after.keys.cend()) ==
               QSet<QString>(before.keys.cbegin(), before.keys.cend()));
    for (qsizetype i = 0; i < after.keys.size(); ++i)
        FUZZ_CHECK(sameValue(after.values.at(i),
                             before.values.at(before.keys.indexOf(after.keys.at(i)))));
    QFile::remove(path);
    QFile::remove(writtenPath);
}

// Keys the program writes, in the file's top section, in [%General] and in groups of their own.
const QStringList &programKeys()
{
    static const QStringList keys {QStringLiteral("comm_timeout"),
                                   QStringLiteral("ignore_version"),
                                   QStringLiteral("flash_end_word"),
                                   QStringLiteral("General/python_path"),
                                   QStringLiteral("General/updater_path"),
                                   QStringLiteral("General/_Path0"),
                                   QStringLiteral("General/_Path1"),
                                   QStringLiteral("CONTROLS/SuperBox/BriefRows"),
                                   QStringLiteral("CONTROLS/SuperBox/LabelWidth")};
    return keys;
}

QVariant makeValue(FuzzInput &input)
{
    const quint8 kind = input.byte();
    switch (kind % 7) {
    case 0:
        return QVariant();
    case 1:
        return qint32(input.bits(4));
    case 2:
        return bool(kind & 0x80);
    case 3:
        return input.number();
    case 4:
        return input.until('\x01');
    case 5: {
        QStringList items;
        for (const QByteArray &item : input.until('\x01').split('\x02'))
            items.append(QString::fromUtf8(item));
        if (kind & 0x80)
            items.clear();
        return items;
    }
    default:
        return QString::fromUtf8(input.until('\x01'));
    }
}

// What QSettings gives back for a value that was set, in the form the set value is compared in.
bool readsBackAsSet(const QVariant &set, const QVariant &read)
{
    switch (set.typeId()) {
    case QMetaType::UnknownType:
        return !read.isValid();
    case QMetaType::QByteArray:
        return read.typeId() == QMetaType::QByteArray && read.toByteArray() == set.toByteArray();
    case QMetaType::QStringList:
        return read.toStringList() == set.toStringList();
    default:
        // numbers and truth values come back as their text
        return read.typeId() == QMetaType::QString && read.toString() == set.toString();
    }
}

// Values the program sets in a user's file read back as set; the file's other keys keep theirs.
void checkSetValues(FuzzInput &input)
{
    const QByteArray text = input.until('\x03');
    const QString path = writeFresh(text);
    const Reading before = readFile(path);

    QList<IniFile::Entry> entries;
    while (!input.atEnd() && entries.size() < 6) {
        const quint8 pick = input.byte();
        const QStringList &from =
                pick & 0x80 && !before.writableKeys.isEmpty() ? before.writableKeys : programKeys();
        const QString key = from.at((pick & 0x7f) % from.size());
        entries.append({key, makeValue(input)});
    }
    // what the program says at start of a file it cannot write to, asked before it tries
    const QString refusal = IniFile::writeRefusal(path);
    QString error;
    if (!IniFile::updateFile(path, entries, &error)) {
        checkRefused(before, error);
        FUZZ_CHECK(refusal == error);
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == text);
        QFile::remove(path);
        return;
    }
    FUZZ_CHECK(refusal.isEmpty());
    // read under a new name, not through what QSettings kept of the old file
    const QString writtenPath = path + QStringLiteral(".read");
    FUZZ_CHECK(QFile::rename(path, writtenPath));
    const std::unique_ptr<QSettings> after = IniFile::open(writtenPath, nullptr);
    FUZZ_CHECK(after);
    // QSettings reads a section when a key names it, so a key spelled "a\b" in another section
    // is found only after that section was read: all of them are read first, as readFile() does
    after->allKeys();

    QSet<QString> setKeys;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const IniFile::Entry &entry = entries.at(i);
        if (setKeys.contains(entry.first))
            continue;
        setKeys.insert(entry.first);
        FUZZ_CHECK(after->contains(entry.first));
        FUZZ_CHECK(readsBackAsSet(entry.second, after->value(entry.first)));
    }
    for (qsizetype i = 0; i < before.keys.size(); ++i) {
        const QString &key = before.keys.at(i);
        if (!setKeys.contains(key))
            FUZZ_CHECK(sameValue(after->value(key), before.values.at(i)));
    }
    QFile::remove(writtenPath);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietQtMessages();
    FuzzInput input(data, size);
    if (input.byte() % 2 == 0)
        checkRoundTrip(input.rest());
    else
        checkSetValues(input);
    return 0;
}
