#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace CustomControls {

// The program's pictures are PNG files, most of them embedded and named without a suffix. Unless
// it is told the format and told not to guess, Qt's image reader opens every image-format plugin
// (and the libraries behind them) to ask whether it reads a file, even one named ".png", and
// they stay loaded for the whole run; an icon made from a suffix-less name also looks it up in
// the MIME database first. These read a PNG as one straight away and let Qt find the format only
// for a file that is not a PNG.

// The image in fileName; null when it cannot be read.
QImage readPicture(const QString &fileName);
// Its size from the header alone; invalid when it cannot be read.
QSize pictureSize(const QString &fileName);

// The picture in fileName, shared through Qt's pixmap cache while the file stays as it is, as
// QPixmap(fileName) shares it; null when the file cannot be read.
QPixmap loadPicture(const QString &fileName);

// An icon of the one picture in fileName; null when the file cannot be read.
QIcon pictureIcon(const QString &fileName);

} // namespace CustomControls
