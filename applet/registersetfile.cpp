#include "registersetfile.h"

#include "filelimit.h"
#include "register.h"
#include "variable.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>

namespace RegisterSetFile {

QString pattern(const QString &appletName)
{
    return QStringLiteral("*.101.") + appletName;
}

QString formatValue(double value)
{
    const QString shortForm = QString::number(value, 'g', 6);
    if (std::isnan(value) || shortForm.toDouble() == value)
        return shortForm;
    // 17 significant digits give back every double
    for (int digits = 7; digits < 17; ++digits) {
        const QString form = QString::number(value, 'g', digits);
        if (form.toDouble() == value)
            return form;
    }
    return QString::number(value, 'g', 17);
}

QByteArray text(const QList<RegisterSetItem> &items)
{
    QByteArray out;
    for (const RegisterSetItem &item : items) {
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
    if (file.write(text) != text.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool read(const QString &path, QList<RegisterSetEntry> *entries, QString *error)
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
    if (nul >= 0)
        bytes.truncate(nul);
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // a file saved with CR LF line ends: the CR would read as a set bit of a short bit text
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList pieces = line.split(QStringLiteral("::"));
        if (pieces.size() != 2)
            continue;
        if (entries)
            entries->append({pieces.at(0), pieces.at(1)});
    }
    return true;
}

void applyToRegister(Register *reg, const QString &value)
{
    if (reg)
        reg->setBitString(value.toLatin1(), true);
}

bool applyToVariable(Variable *var, const QString &value, bool *accepted)
{
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    if (!var || !isNumber)
        return false;
    const bool ok = var->setValue(number);
    if (accepted)
        *accepted = ok;
    return true;
}

} // namespace RegisterSetFile
