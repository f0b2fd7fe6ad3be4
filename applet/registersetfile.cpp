/*
 * Turns an applet's registers and variables into name::value lines and back again. For saving,
 * text() builds the bytes that write() stores; for loading, read() sorts a file into usable
 * entries and a rest of lines that cannot be used, and apply() takes both. Each entry is offered
 * to the applet on its own, but between beginFileValues() and endFileValues(), so the applet can
 * still take back values at the end, once the whole file is in. Refusals do not stop the load:
 * they are gathered in one report, told in the order of the file.
 */
#include "registersetfile.h"

#include "applet.h"
#include "appletshell.h"
#include "filelimit.h"
#include "filelinereport.h"
#include "logtype.h"
#include "numbertext.h"
#include "register.h"
#include "typednumber.h"
#include "variable.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace RegisterSetFile {

QString pattern(const QString &appletName)
{
    return QStringLiteral("*.101.") + appletName;
}

QString formatValue(double value)
{
    return exactNumberText(value, 6);
}

QByteArray text(const QList<RegisterSetItem> &items)
{
    QByteArray out;
    for (const RegisterSetItem &item : items) {
        // The register goes first, here as in applyEntry(): an item with both pointers set is
        // written as bits only.
        if (item.reg) {
            out += item.name.toUtf8() + "::" + item.reg->toBitString(true) + '\n';
        } else if (item.var) {
            out += item.name.toUtf8() + "::" + formatValue(item.var->value()).toUtf8() + '\n';
        }
    }
    return out;
}

bool write(const QString &path, const QByteArray &text, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A short write counts as a failure too. Cancelling drops the temporary file QSaveFile writes
    // to, so the old file stays in place.
    if (file.write(text) != text.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // Only commit() puts the new file in place of the old one, so success cannot be told before it
    // returns true.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool read(const QString &path, QList<RegisterSetEntry> *entries, QString *error,
          RegisterSetRest *rest)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray bytes;
    if (!FileLimit::readAll(file, &bytes, error))
        return false;
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        if (rest)
            rest->nulLine = int(bytes.left(nul).count('\n')) + 1;
        bytes.truncate(nul);
    }
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    int number = 0;
    for (QString line : lines) {
        ++number;
        // a file saved with CR LF line ends: the CR would read as a bit beyond the text
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Exactly one "::" is needed: "A::1" gives two pieces and "A::" an entry with an empty
        // value, while "A::B::1" gives three and is unreadable. The empty piece after the file's
        // last newline gives one and is passed over as blank.
        const QStringList pieces = line.split(QStringLiteral("::"));
        if (pieces.size() != 2) {
            // the line a NUL byte cuts short is told as that
            if (rest && number != rest->nulLine && !line.trimmed().isEmpty())
                rest->unreadable.append({number, line});
            continue;
        }
        // Entries are appended, so what the caller's list already held stays in front.
        if (entries)
            entries->append({pieces.at(0), pieces.at(1), number});
    }
    return true;
}

namespace {

void log(int type, const QString &text)
{
    AppletShell::instance()->addLog(type, text);
}

// One line of the file into the applet: true when taken, and then in *takenLines.
bool applyEntry(Applet *applet, const QString &fileName, const RegisterSetEntry &entry,
                FileLineReport &report, QList<FileLine> *takenLines)
{
    const QString line = FileLineReport::quoted(entry.name + QStringLiteral("::") + entry.value);
    const Binding *record = applet->binding(entry.name);
    if (!record || (!record->reg && !record->var)) {
        report.lineNotTaken(
                QStringLiteral("line %1, %2 skipped: %3")
                        .arg(entry.line)
                        .arg(line, applet->unknownNameText(FileLineReport::quoted(entry.name))));
        return false;
    }
    // Checked before any value is set, and logged as information rather than reported as a refused
    // line.
    if (Applet::boardActionNames().contains(entry.name)) {
        log(LogType::Info,
            QStringLiteral("%1: %2 left as it is; a file never starts or stops anything on the "
                           "board")
                    .arg(fileName, entry.name)
                    .toHtmlEscaped());
        return false;
    }
    if (applet->isKeptFromFiles(entry.name)) {
        report.readOnlyName(entry.name);
        return false;
    }
    QString refusal;
    QString note;
    bool taken = false;
    if (record->reg) {
        taken = applet->setBitsFromFile(entry.name, entry.value.toLatin1(), &refusal, &note);
    } else {
        // read as the same text typed into the variable's field is
        const double number = CustomControls::readTypedNumber(entry.value, 10).number;
        // Infinity and NaN stop here; taken stays false, so the line is reported as refused with
        // this reason.
        if (!std::isfinite(number))
            refusal = QStringLiteral("not a number");
        else
            taken = applet->setFromClient(entry.name, number, &refusal);
    }
    if (!taken) {
        report.lineNotTaken(QStringLiteral("line %1, %2 refused (%3); kept as it was")
                                    .arg(entry.line)
                                    .arg(line, refusal));
        return false;
    }
    // A note does not undo the line: it is reported and still counts as taken.
    if (!note.isEmpty())
        report.lineNotTaken(
                QStringLiteral("line %1, %2 taken in part: %3").arg(entry.line).arg(line, note));
    takenLines->append({entry.name, entry.line, line});
    return true;
}

} // namespace

int apply(Applet *applet, const QString &fileName, const QList<RegisterSetEntry> &entries,
          const RegisterSetRest &rest)
{
    FileLineReport report(fileName, &log);
    QStringList names;
    for (const RegisterSetEntry &entry : entries)
        names.append(entry.name);
    // The applet gets every name in the file, unknown ones included, before the first value is
    // set.
    applet->beginFileValues(names);
    QList<FileLine> taken;
    // in the order of the file
    auto unreadable = rest.unreadable.cbegin();
    const auto tellUnreadableBefore = [&](int line) {
        for (; unreadable != rest.unreadable.cend() && unreadable->number < line; ++unreadable)
            report.lineNotTaken(QStringLiteral("line %1 skipped: no name::value pair: %2")
                                        .arg(unreadable->number)
                                        .arg(FileLineReport::quoted(unreadable->text)));
    };
    for (const RegisterSetEntry &entry : entries) {
        tellUnreadableBefore(entry.line);
        applyEntry(applet, fileName, entry, report, &taken);
    }
    // No line number reaches this limit, so whatever follows the last entry is told now.
    tellUnreadableBefore(std::numeric_limits<int>::max());
    if (rest.nulLine > 0)
        report.lineNotTaken(
                QStringLiteral("line %1 holds a NUL byte; nothing from there on is read")
                        .arg(rest.nulLine));
    // values that keep to each other are judged as the file leaves them, before the report ends
    const QStringList takenBack = applet->endFileValues(taken, report);
    // Counted by line but matched by name: if a name was taken from two lines and then taken back,
    // both drop out of the count.
    const auto kept = std::count_if(taken.cbegin(), taken.cend(), [&](const FileLine &line) {
        return !takenBack.contains(line.name);
    });
    // a file of which nothing could be used changes nothing on the board either
    report.finish(kept == 0);
    return int(kept);
}

} // namespace RegisterSetFile
