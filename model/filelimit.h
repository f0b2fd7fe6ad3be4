#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// Files the user names or edits (workspaces, register sets, the INI files) are read whole into
// memory. One far larger than any real file of its kind is refused before it is read, so a wrong
// or damaged file cannot freeze the program or take all its memory.
namespace FileLimit {

constexpr qint64 MaxBytes = 16 * 1024 * 1024;

// Reads the rest of the open file into *bytes when it holds at most maxBytes. False, with the
// reason in *error and *bytes left empty, for a larger file; a file whose size shows only while it
// is read (a pipe) is read no further than the limit.
bool readAll(QFile &file, QByteArray *bytes, QString *error, qint64 maxBytes = MaxBytes);

// Whether the file at path may be read: true when it holds at most maxBytes or does not exist,
// else false, with the reason in *error as readAll gives it. Only the file's size is looked at.
bool fits(const QString &path, QString *error, qint64 maxBytes = MaxBytes);

} // namespace FileLimit
