// The applet's state text: the values of its writable registers and variables, as the workspace
// files keep them.
#include "applet.h"

#include "logtype.h"
#include "register.h"
#include "variable.h"

#include <QLocale>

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
        if (record->kind == Binding::RegisterKind && !record->reg->isReadOnly())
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
    // a badly damaged file names each of its first few bad values and then counts the rest
    constexpr int NamedFailures = 10;
    int failures = 0;
    const QList<QByteArray> lines = data.split('\n');
    for (const QByteArray &line : lines) {
        QString failure;
        if (!loadStateLine(line, &failure) && !failure.isEmpty() && ++failures <= NamedFailures)
            emit signal_log(LogType::Warning, failure);
    }
    if (failures > NamedFailures)
        emit signal_log(LogType::Warning,
                        QStringLiteral("%1: %2 more values not readable, kept as they were")
                                .arg(objectName())
                                .arg(failures - NamedFailures)
                                .toHtmlEscaped());
    emit signal_updateAllControls();
    emit signal_RegisterChanged(QString());
    return true;
}

bool Applet::loadStateLine(const QByteArray &line, QString *failure)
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

    // a damaged or hand-edited value is left out rather than read as 0, which would clear the data
    const QByteArray &value = parts.at(1);
    bool ok = false;
    if (record->kind == Binding::RegisterKind) {
        if (value.startsWith("0x")) {
            const quint32 number = value.mid(2).toUInt(&ok, 16);
            if (ok)
                record->reg->setValue(number, true);
        } else if (value.startsWith("0b")) {
            ok = isBitText(value.mid(2));
            if (ok)
                record->reg->setBitString(value.mid(2), true);
        } else {
            const quint32 number = value.toUInt(&ok, 10);
            if (ok)
                record->reg->setValue(number, true);
        }
    } else {
        const double number = value.toDouble(&ok);
        if (ok)
            record->var->setValue(number);
    }
    if (!ok) {
        *failure = QStringLiteral("%1: value of %2 not readable, kept as it was: %3")
                           .arg(objectName(), name, QString::fromLatin1(value.left(80)))
                           .toHtmlEscaped();
        return false;
    }
    emit signal_RegisterChanged(name);
    return true;
}
