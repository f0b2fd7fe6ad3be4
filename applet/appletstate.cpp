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

bool Applet::loadState(const QByteArray &data)
{
    FileLineReport report(objectName(),
                          [this](int type, const QString &text) { emit signal_log(type, text); });
    const QList<QByteArray> lines = data.split('\n');
    for (const QByteArray &line : lines)
        loadStateLine(line, report);
    report.finish();
    emit signal_updateAllControls();
    emit signal_RegisterChanged(QString());
    return true;
}

bool Applet::loadStateLine(const QByteArray &line, FileLineReport &report)
{
    // a file edited on Windows ends its lines in CR LF
    const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 2)
        return false;
    const QByteArray &first = parts.at(0);
    const qsizetype zero = first.indexOf('\0');
    const QString name = QString::fromLatin1(zero < 0 ? first : first.left(zero));
    const Binding *record = name.isEmpty() ? nullptr : binding(name);
    if (!record || record->kind == Binding::None)
        return false;
    if (isKeptFromFiles(name)) {
        report.readOnlyName(name);
        return false;
    }

    // A value goes in as a typed value of the name would: a damaged or hand-edited one is left
    // out, rather than read as 0 (which would clear the data) or cut to what the register holds.
    const QByteArray &value = parts.at(1);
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
        const double number =
                CustomControls::readTypedNumber(QString::fromLatin1(value), 10).number;
        readable = std::isfinite(number);
        if (readable && record->kind == Binding::RegisterKind)
            taken = setFromClient(name + QStringLiteral("[]"), number, &refusal);
        else if (readable)
            taken = setFromClient(name, number, &refusal);
    }
    const QString quotedLine = FileLineReport::quoted(QString::fromLatin1(text));
    if (!taken) {
        report.lineNotTaken(readable
                                    ? tr("%1 refused (%2); kept as it was").arg(quotedLine, refusal)
                                    : tr("%1 not readable; kept as it was").arg(quotedLine));
        return false;
    }
    if (!note.isEmpty())
        report.lineNotTaken(tr("%1 taken in part: %2").arg(quotedLine, note));
    emit signal_RegisterChanged(name);
    return true;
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
