#include "workspacefile.h"

#include <QDir>
#include <QIODevice>

#include <algorithm>

namespace WorkspaceFile {

QByteArray formatBlock(const QString &applet, const QByteArray &state)
{
    return applet.toLatin1() + "\n{\n" + state + "\n}\n";
}

QString withSuffix(const QString &path)
{
    return path.endsWith(Suffix, Qt::CaseInsensitive) ? path : path + Suffix;
}

QStringList fileNames(const QDir &dir)
{
    // A name filter would be turned into a regular expression, the only one the program needs at
    // start, and keep that library in memory; the suffix alone decides, in any case, as it does
    // for the filter.
    QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    names.removeIf([](const QString &name) {
        return !name.endsWith(Suffix, Qt::CaseInsensitive);
    });
    return names;
}

bool hasAutoloadMarker(const QByteArray &line)
{
    // most lines hold no '@' at all: only those are lower-cased and searched
    return line.contains('@') && line.toLower().contains("@autoload");
}

Contents read(QIODevice &device)
{
    return read(device.readAll());
}

Contents read(const QByteArray &bytes)
{
    Contents contents;
    QString current;
    QByteArray buffer;
    bool inBlock = false;
    int number = 0;
    int firstLine = 0;
    // whole lines, however long: a piece of a long line must never pass for "{" or "}"
    qsizetype from = 0;
    while (from < bytes.size()) {
        ++number;
        qsizetype end = bytes.indexOf('\n', from);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        const QByteArrayView text(bytes.constData() + from, end - from);
        const QByteArrayView line(bytes.constData() + from, next - from);
        from = next;
        if (text.contains('@') && hasAutoloadMarker(text.toByteArray())) {
            // an empty line in its place, so that the lines after it keep their numbers
            if (inBlock)
                buffer.append('\n');
            continue;
        }
        if (text == "{") {
            buffer.clear();
            inBlock = true;
            firstLine = number + 1;
        } else if (text == "}" && inBlock) {
            contents.blocks.append({current, buffer, firstLine});
            buffer.clear();
            inBlock = false;
        } else if (inBlock) {
            buffer.append(line);
        } else {
            current = QString::fromLatin1(text);
            buffer.clear();
        }
    }
    if (inBlock) {
        contents.truncated = true;
        contents.unfinished = current;
    }
    return contents;
}

bool parseGeometry(const QByteArray &line, const QByteArray &written, QByteArray *geometry)
{
    const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
    // fromHex would pass over any other character, and a lone digit, without a word
    const bool hex = std::all_of(text.cbegin(), text.cend(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!hex || text.size() != written.size() * 2)
        return false;
    // the blob opens with a magic number and the version of its layout
    constexpr qsizetype HeaderBytes = 8;
    const QByteArray blob = QByteArray::fromHex(text);
    if (!blob.startsWith(written.left(HeaderBytes)))
        return false;
    *geometry = blob;
    return true;
}

QByteArray formatPlace(const WindowPlace &place)
{
    return place.applet.toLatin1() + ',' + QByteArray::number(place.geometry.x()) + ',' +
            QByteArray::number(place.geometry.y()) + ',' +
            QByteArray::number(place.geometry.width()) + ',' +
            QByteArray::number(place.geometry.height()) + ',' + (place.visible ? "1" : "0") + '\n';
}

bool parsePlace(const QByteArray &line, WindowPlace *place, QString *damage)
{
    // a state file edited on Windows still restores
    const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
    // counted before the line is cut: a long line of commas is no list of millions of fields
    if (text.count(',') != 5)
        return false;
    const QList<QByteArray> fields = text.split(',');
    // A window within any screen: its far edge (x plus width) cannot overflow either. A field
    // read as 0 would make the window 0 by 0 pixels and leave it shown.
    static const char *const names[] = {"x", "y", "width", "height", "visible"};
    constexpr int Limit = 1 << 20;
    int numbers[5] = {};
    QString wrong;
    for (int i = 0; i < 5 && wrong.isEmpty(); ++i) {
        bool ok = false;
        numbers[i] = fields.at(i + 1).toInt(&ok);
        const int lowest = i == 2 || i == 3 ? 1 : -Limit;
        if (!ok)
            wrong = QStringLiteral("%1 is no whole number").arg(QLatin1String(names[i]));
        else if (numbers[i] < lowest || numbers[i] > Limit)
            wrong = QStringLiteral("%1 is outside %2 to %3")
                            .arg(QLatin1String(names[i]))
                            .arg(lowest)
                            .arg(Limit);
    }
    place->applet = QString::fromLatin1(fields.at(0));
    if (!wrong.isEmpty()) {
        if (damage)
            *damage = wrong;
        return false;
    }
    place->geometry = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    place->visible = numbers[4] != 0;
    return true;
}

} // namespace WorkspaceFile
