/*
 * Loads pictures by trying a PNG-only reader first and falling back to Qt's format detection.
 * Image and size queries open the file on every call. Pixmaps and icons go through loadPicture,
 * which looks in QPixmapCache before reading, so these belong on the GUI thread.
 */
#include "picturefile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmapCache>

#include <memory>

namespace CustomControls {

namespace {

// A reader of fileName as PNG when it is one, else one that lets Qt find the format; null when
// there is no such file.
std::unique_ptr<QImageReader> readerFor(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return nullptr;
    auto reader = std::make_unique<QImageReader>(fileName, QByteArrayLiteral("png"));
    reader->setAutoDetectImageFormat(false);
    // This goes by the content, so a PNG is recognised without a suffix. Otherwise a fresh reader
    // is made, since this one is fixed to PNG.
    if (reader->canRead())
        return reader;
    return std::make_unique<QImageReader>(fileName);
}

} // namespace

QImage readPicture(const QString &fileName)
{
    const std::unique_ptr<QImageReader> reader = readerFor(fileName);
    return reader ? reader->read() : QImage();
}

QSize pictureSize(const QString &fileName)
{
    const std::unique_ptr<QImageReader> reader = readerFor(fileName);
    return reader ? reader->size() : QSize();
}

QPixmap loadPicture(const QString &fileName)
{
    QPixmap picture;
    if (fileName.isEmpty())
        return picture;
    const QFileInfo info(fileName);
    // Time and size are part of the key, so a file rewritten on disk misses its old entry and is
    // read again.
    const QString key = QStringLiteral("marovik_file_%1_%2_%3")
                                .arg(info.absoluteFilePath())
                                .arg(info.lastModified().toMSecsSinceEpoch())
                                .arg(info.size());
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = QPixmap::fromImage(readPicture(fileName));
    // A failed read is not cached, so the next call tries the file again.
    if (!picture.isNull())
        QPixmapCache::insert(key, picture);
    return picture;
}

QIcon pictureIcon(const QString &fileName)
{
    const QPixmap picture = loadPicture(fileName);
    return picture.isNull() ? QIcon() : QIcon(picture);
}

} // namespace CustomControls
