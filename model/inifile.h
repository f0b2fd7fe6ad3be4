#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// The INI files that users also edit by hand ("options.ini", "marovik.ini") are read through
// QSettings but written entry by entry: QSettings rewrites a whole file from what it understood,
// which drops the user's comments and every line it cannot read.
namespace IniFile {

// A key as QSettings names it ("General/_Path0" is _Path0 in the section [%General]; a key without
// a group stands in [General]) and its value.
using Entry = QPair<QString, QVariant>;

// Sets the entries in the INI text: each line that holds an entry's key gets the new value, an
// entry the text lacks goes after the last entry of its section (a missing section is added at
// the end), and every other byte stays as it was. A later entry for the same key wins. Values are
// written in QSettings' own form, so QSettings reads back what was set; a value that has no text
// form there (a structure such as a size), or a text with a quote that is never closed (QSettings
// reads the rest of the text as that line's value), is refused: false, with the reason in *error,
// and the text unchanged.
bool update(QByteArray *text, const QList<Entry> &entries, QString *error);

// update() on the file at path (a missing file starts empty), written in one step: the old file
// stays whole until the new one is complete. False, with the reason in *error, when the file
// cannot be read or written, or is larger than any such file of the program's
// (FileLimit::MaxBytes): that one is not read and stays as it is.
bool updateFile(const QString &path, const QList<Entry> &entries, QString *error);

// Why update() refuses the file at path whatever it is asked to set (a quote that is never
// closed), so that nothing is written to it until the file is mended; an empty text when it takes
// writes or does not exist. A file that cannot be read, or is too large, is reported as open() and
// updateFile() report it.
QString writeRefusal(const QString &path);

// The file at path opened as INI settings, or null, with the reason in *error, when it is larger
// than any such file of the program's (FileLimit::MaxBytes): that one is not read at all.
std::unique_ptr<QSettings> open(const QString &path, QString *error);

// Why the file at path cannot be read whole (larger than FileLimit::MaxBytes, a line that is no
// entry, a section header without its bracket, a quote that is never closed, a value of a type
// this program does not know, text that is not UTF-8), or an empty text when it is sound or does
// not exist.
QString damage(const QString &path);
// The same for a file already opened as settings, whose values are taken from there rather than
// read once more.
QString damage(const QString &path, const QSettings &settings);

} // namespace IniFile
