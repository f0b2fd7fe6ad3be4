#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class Register;
class Variable;

// One register or variable of a register-set file, under the name its applet binds it by.
struct RegisterSetItem
{
    QString name;
    Register *reg = nullptr;
    Variable *var = nullptr;
};

// A name/value line read from a register-set file.
struct RegisterSetEntry
{
    QString name;
    QString value;
};

// Register-set files: one line per item, name "::" value "\n". A register's value is its bits,
// bit 0 first; a variable's is its number. Files of an applet are named "<anything>.101.<applet>".
namespace RegisterSetFile {

// The wildcard of an applet's files, "*.101.<applet>".
QString pattern(const QString &appletName);

// A variable's value as six significant digits ('g'), the long-standing form; a value those six
// digits would not give back (1234567) is written with as many digits as it takes.
QString formatValue(double value);

// The file's text for the items, in their order; an item with neither register nor variable
// gives no line.
QByteArray text(const QList<RegisterSetItem> &items);

// Replaces the file with the text in one step: the old file stays whole until the new one is
// complete. False, with the reason in *error, when it could not be written.
bool write(const QString &path, const QByteArray &text, QString *error);

// The name/value lines of a file, in order; a line that is not two pieces around "::" is skipped,
// and the CR of a CR LF line end is dropped.
// False, with the reason in *error, when the file cannot be read or is larger than any register set
// (FileLimit::MaxBytes).
bool read(const QString &path, QList<RegisterSetEntry> *entries, QString *error);

// Sets the register's bits from a bit text: character i to bit i, '0' clears and anything else
// sets; bits beyond the text keep their values, characters beyond the width are ignored. The
// write is not announced.
void applyToRegister(Register *reg, const QString &value);

// Sets the variable (under its limits and read-only flag, announced as usual). False, touching
// nothing, when the value is not a number.
bool applyToVariable(Variable *var, const QString &value, bool *accepted = nullptr);

} // namespace RegisterSetFile
