#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class Applet;
class Register;
class Variable;

// One register or variable of a register-set file, under the name its applet binds it by.
struct RegisterSetItem
{
    QString name;
    Register *reg = nullptr;
    Variable *var = nullptr;
};

// A name/value line read from a register-set file, with its number in the file (from 1).
struct RegisterSetEntry
{
    QString name;
    QString value;
    int line = 0;
};

// What a register-set file holds besides its name/value lines: the lines that are none (empty
// ones aside), and the line of the first NUL byte (0 without one), from which on nothing is read.
struct RegisterSetRest
{
    struct Line
    {
        int number = 0;
        QString text;
    };
    QList<Line> unreadable;
    int nulLine = 0;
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

// The name/value lines of a file, in order; a line that is not two pieces around "::" is skipped
// (and, but for an empty one, listed in *rest), and the CR of a CR LF line end is dropped.
// False, with the reason in *error, when the file cannot be read or is larger than any register set
// (FileLimit::MaxBytes).
bool read(const QString &path, QList<RegisterSetEntry> *entries, QString *error,
          RegisterSetRest *rest = nullptr);

// Takes the lines into the applet's registers and variables as typed values of their names are
// taken (a register's bits without announcing the write), leaves the pulse generator's switch and
// the status registers as they are, and tells in the log, under fileName, each line that was not
// taken as it stands, and that nothing is written when no line was taken. Returns how many lines
// were taken.
int apply(Applet *applet, const QString &fileName, const QList<RegisterSetEntry> &entries,
          const RegisterSetRest &rest);

} // namespace RegisterSetFile
