// The applet's state text: the values of its writable registers and variables, as the workspace
// files keep them; and what any file may set of them.
#include "applet.h"

#include "filelinereport.h"
#include "logtype.h"
#include "register.h"
#include "typednumber.h"
#include "variable.h"

#include <QLocale>

#include <cmath>

namespace {

// Six decimals as the files always had them, unless that form would come back as another number
// (tiny or very precise values); then the shortest form that reads back exactly.
QByteArray variableText(double value)
{
    const QByteArray fixed = QByteArray::number(value, 'f', 6);
    bool ok = false;
    if (fixed.toDouble(&ok) == value && ok)
        return fixed;
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isBitText(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c != '0' && c != '1')
            return false;
    }
    return true;
}

// True for a value text in the form saveState writes it: a register's bits after "0b", one for
// each bit, or a variable's number as variableText gives it.
bool isWrittenForm(const Binding *record, const QByteArray &value)
{
    if (record->kind == Binding::RegisterKind)
        return value.startsWith("0b") && value.size() == record->reg->width() + 2 &&
                isBitText(value.mid(2));
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && variableText(number) == value;
}

// The name before the colon of a name:value pair, read up to a NUL byte.
QString pairName(const QByteArray &first)
{
    const qsizetype zero = first.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? first : first.left(zero));
}

// The name a state line gives a value; empty for a line that is no name:value pair. A file
// edited on Windows ends its lines in CR LF.
QString stateLineName(const QByteArray &line)
{
    const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
    const QList<QByteArray> parts = text.split(':');
    return parts.size() == 2 ? pairName(parts.at(0)) : QString();
}

} // namespace

QByteArray Applet::saveState()
{
    QByteArray text;
    for (const QString &name : std::as_const(m_bindingOrder)) {
        const Binding *record = binding(name);
        QByteArray value;
        // a status register is the chip's to set: no file holds it
        if (record->kind == Binding::RegisterKind && !isKeptFromFiles(name))
            value = "0b" + record->reg->toBitString(true);
        else if (record->kind == Binding::VariableKind && !record->var->isReadOnly())
            value = variableText(record->var->value());
        if (!value.isNull())
            text += name.toLatin1() + ':' + value + '\n' + value;
        text += '\n';
    }
    return text;
}

bool Applet::loadState(const QByteArray &data, const StateSource &source)
{
    FileLineReport report(source.name.isEmpty() ? objectName() : source.name,
                          [this](int type, const QString &text) { emit signal_log(type, text); });
    const QList<QByteArray> lines = data.split('\n');
    QStringList names;
    for (const QByteArray &line : lines) {
        const QString name = stateLineName(line);
        if (!name.isEmpty())
            names.append(name);
    }
    beginFileValues(names);
    QList<FileLine> taken;
    int number = source.firstLine;
    for (const QByteArray &line : lines)
        loadStateLine(line, number++, source, report, &taken);
    endFileValues(taken, report);
    report.finish();
    emit signal_updateAllControls();
    emit signal_RegisterChanged(QString());
    return true;
}

bool Applet::loadStateLine(const QByteArray &line, int number, const StateSource &source,
                           FileLineReport &report, QList<FileLine> *takenLines)
{
    // a file edited on Windows ends its lines in CR LF
    const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
    const QString quotedLine = FileLineReport::quoted(QString::fromLatin1(text));
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 2) {
        // the program writes every value a second time on a line of its own, and an empty line
        // for a name it keeps no value of
        if (parts.size() == 1 &&
            (text.trimmed().isEmpty() ||
             !std::isnan(CustomControls::readTypedNumber(QString::fromLatin1(text), 10).number)))
            return false;
        report.lineNotTaken(
                tr("line %1 skipped: no name:value pair: %2").arg(number).arg(quotedLine));
        return false;
    }
    const QString name = pairName(parts.at(0));
    const Binding *record = name.isEmpty() ? nullptr : binding(name);
    if (!record || record->kind == Binding::None) {
        report.lineNotTaken(
                tr("line %1, %2 skipped: %3").arg(number).arg(quotedLine, unknownNameText(name)));
        return false;
    }
    const QByteArray &value = parts.at(1);
    if (source.leftAsTheyAre.contains(name)) {
        // every file the program saves holds such a name as it was then; one written otherwise
        // was meant to act, and does not
        if (!isWrittenForm(record, value))
            report.lineNotTaken(tr("line %1, %2 left out: a file never starts or stops anything "
                                   "on the board")
                                        .arg(number)
                                        .arg(quotedLine));
        return false;
    }
    if (isKeptFromFiles(name)) {
        report.readOnlyName(name);
        return false;
    }

    // A value goes in as a typed value of the name would: a damaged or hand-edited one is left
    // out, rather than read as 0 (which would clear the data) or cut to what the register holds.
    bool readable = false;
    bool taken = false;
    QString refusal;
    QString note;
    if (record->kind == Binding::RegisterKind && value.startsWith("0b")) {
        // the program writes a register as its bits, bit 0 first, after "0b"
        readable = true;
        taken = setBitsFromFile(name, value.mid(2), &refusal, &note);
    } else {
        // any other number as the same text typed into the name's field reads ("0x10", "16")
        const double typed = CustomControls::readTypedNumber(QString::fromLatin1(value), 10).number;
        readable = std::isfinite(typed);
        if (readable && record->kind == Binding::RegisterKind)
            taken = setFromClient(name + QStringLiteral("[]"), typed, &refusal);
        else if (readable)
            taken = setFromClient(name, typed, &refusal);
    }
    if (!taken) {
        report.lineNotTaken(readable ? tr("line %1, %2 refused (%3); kept as it was")
                                               .arg(number)
                                               .arg(quotedLine, refusal)
                                     : tr("line %1, %2 not readable; kept as it was")
                                               .arg(number)
                                               .arg(quotedLine));
        return false;
    }
    if (!note.isEmpty())
        report.lineNotTaken(tr("line %1, %2 taken in part: %3").arg(number).arg(quotedLine, note));
    takenLines->append({name, number, quotedLine});
    emit signal_RegisterChanged(name);
    return true;
}

void Applet::beginFileValues(const QStringList &) { }

QStringList Applet::endFileValues(const QList<FileLine> &, FileLineReport &)
{
    return QStringList();
}

bool Applet::isKeptFromFiles(const QString &name)
{
    const Binding *record = binding(name);
    if (!record)
        return false;
    if (record->kind == Binding::RegisterKind) {
        // the check a typed value of the whole register meets
        bool readOnly = false;
        record->reg->addressedWidth(name + QStringLiteral("[]"), &readOnly);
        return readOnly;
    }
    return record->kind == Binding::VariableKind && record->var->isReadOnly();
}

bool Applet::setBitsFromFile(const QString &name, const QByteArray &bits, QString *refusal,
                             QString *note)
{
    note->clear();
    const Binding *record = binding(name);
    Register *reg = record ? record->reg : nullptr;
    if (!reg) {
        *refusal = tr("%1 is no register").arg(name);
        return false;
    }
    if (isKeptFromFiles(name)) {
        *refusal = tr("%1 is read-only").arg(name);
        return false;
    }
    // any other character would read as a set bit, and a typing slip would reach the chip
    if (!isBitText(bits)) {
        *refusal = tr("%1 takes only the characters 0 and 1, bit 0 first").arg(name);
        return false;
    }
    const int width = reg->width();
    const int given = int(bits.size());
    if (given > width)
        *note = tr("%1 has %2 bits, the characters beyond bit %3 are ignored")
                        .arg(name)
                        .arg(width)
                        .arg(width - 1);
    else if (given == width - 1)
        *note = tr("%1 has %2 bits, bit %3 is kept as it was").arg(name).arg(width).arg(given);
    else if (given < width)
        *note = tr("%1 has %2 bits, bits %3 to %4 are kept as they were")
                        .arg(name)
                        .arg(width)
                        .arg(given)
                        .arg(width - 1);
    reg->setBitString(bits, true);
    return true;
}
