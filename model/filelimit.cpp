/*
 * Holds a file's size against a byte limit, before or during reading, and words each refusal
 * through one helper whose false result the callers pass straight on.
 */
#include "filelimit.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool tooLarge(qint64 size, qint64 maxBytes, QString *error)
{
    // Whole MiB: 16777216 bytes gives 16, and a limit under 1 MiB would show as 0.
    if (error)
        *error = QStringLiteral("the file has %1 bytes, more than the %2 MiB such a file may have")
                         .arg(size)
                         .arg(maxBytes / (1024 * 1024));
    return false;
}

} // namespace

namespace FileLimit {

bool readAll(QFile &file, QByteArray *bytes, QString *error, qint64 maxBytes)
{
    bytes->clear();
    const auto refuse = [&](qint64 size) {
        bytes->clear();
        return tooLarge(size, maxBytes, error);
    };
    if (!file.isSequential()) {
        if (file.size() > maxBytes)
            return refuse(file.size());
        *bytes = file.readAll();
    } else {
        constexpr qint64 Piece = 64 * 1024;
        // An empty piece means the end or a failed read; file.error() below tells them apart.
        for (QByteArray piece; !(piece = file.read(Piece)).isEmpty();) {
            bytes->append(piece);
            // Checked per piece, so the buffer passes the limit by at most 64 KiB.
            if (bytes->size() > maxBytes)
                return refuse(bytes->size());
        }
    }
    // a file that grew after its size was taken
    if (bytes->size() > maxBytes)
        return refuse(bytes->size());
    if (file.error() != QFileDevice::NoError) {
        bytes->clear();
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool fits(const QString &path, QString *error, qint64 maxBytes)
{
    const QFileInfo info(path);
    // A missing path or a pipe is no regular file and passes here.
    if (info.isFile() && info.size() > maxBytes)
        return tooLarge(info.size(), maxBytes, error);
    return true;
}

} // namespace FileLimit
