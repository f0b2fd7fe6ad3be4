#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// Files the user names (workspaces, register sets) are read whole into memory. One far larger than
// any real file of its kind is refused before it is read, so a wrong or damaged file cannot freeze
// the program or take all its memory.
namespace FileLimit {

constexpr qint64 MaxBytes = 16 * 1024 * 1024;

// Reads the rest of the open file into *bytes when it holds at most maxBytes. False, with the
// reason in *error and *bytes left empty, for a larger file; a file whose size shows only while it
// is read (a pipe) is read no further than the limit.
bool readAll(QFile &file, QByteArray *bytes, QString *error, qint64 maxBytes = MaxBytes);

} // namespace FileLimit
