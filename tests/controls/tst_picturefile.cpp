// Covers reading the program's pictures: suffix-less PNG resources, other formats, missing files,
// files changed on disk, and that no image-format plugin is opened for a PNG.
#include "picturefile.h"

#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

using namespace CustomControls;

namespace {

// Runs readPicture, pictureSize, loadPicture and pictureIcon on resources and on files written on
// the spot, and compares them with Qt's own reading or with the known size and pixels. Two helpers
// make a small picture and write it in a named format, so a case can use a path without a suffix.
// A third searches the process's mappings for image plugins, a state shared by all cases. Qt Test
// runs the slots in declared order, so the plugin case has to stay first.
QImage patternImage(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    // One corner pixel has four different channel values, so swapped channels or lost alpha would
    // show in a comparison that a plain fill might pass.
    image.setPixel(0, 0, qRgba(1, 2, 3, 4));
    return image;
}

bool writeImage(const QString &path, const QImage &image, const char *format)
{
    // The format is passed explicitly because the callers' paths have no suffix from which
    // QImageWriter could choose one.
    QImageWriter writer(path, format);
    return writer.write(image);
}

// Whether any image-format plugin is mapped into this process.
bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // A mapped library is listed with its full path, and Qt keeps these plugins in a directory
    // named imageformats.
    return maps.readAll().contains("/imageformats/");
}

} // namespace

class TestPictureFile : public QObject
{
    Q_OBJECT

private slots:
    // first, before Qt's own reading in the other cases opens the plugins
    void pngPictures_openNoImagePlugin();
    void readPicture_suffixlessPngResource_asQtReadsIt();
    void readPicture_otherFormatWithoutSuffix_stillRead();
    void missingFile_givesNullEverywhere_data();
    void missingFile_givesNullEverywhere();
    void loadPicture_fileRewritten_givesNewPicture();
    void pictureIcon_servesThePicture();
};

void TestPictureFile::readPicture_suffixlessPngResource_asQtReadsIt()
{
    const QString name = QStringLiteral(":/leds/img_led_green");
    const QImage expected(name);
    // Without this check a missing resource would give two null images, which compare equal.
    QVERIFY(!expected.isNull());
    QCOMPARE(readPicture(name), expected);
    QCOMPARE(pictureSize(name), expected.size());
    QCOMPARE(loadPicture(name).toImage(), QPixmap(name).toImage());
}

void TestPictureFile::readPicture_otherFormatWithoutSuffix_stillRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture"));
    // Dropping the alpha before writing makes the corner pixel opaque, so the picture read back
    // can be compared exactly.
    const QImage image =
            patternImage(7, 5, qRgb(200, 10, 10)).convertToFormat(QImage::Format_RGB32);
    QVERIFY(writeImage(path, image, "bmp"));

    QCOMPARE(pictureSize(path), QSize(7, 5));
    QCOMPARE(readPicture(path).convertToFormat(QImage::Format_RGB32), image);
    QCOMPARE(loadPicture(path).size(), QSize(7, 5));
}

void TestPictureFile::missingFile_givesNullEverywhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty name") << QString();
    QTest::newRow("missing resource") << QStringLiteral(":/leds/no_such_led");
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/picture.png");
    QTest::newRow("not a picture") << QStringLiteral(":/stylesheet/stylesheet");
}

void TestPictureFile::missingFile_givesNullEverywhere()
{
    QFETCH(QString, name);
    QVERIFY(readPicture(name).isNull());
    // A default QSize is -1 by -1 and so invalid, while 0 by 0 would count as valid and fail here.
    QVERIFY(!pictureSize(name).isValid());
    QVERIFY(loadPicture(name).isNull());
    QVERIFY(pictureIcon(name).isNull());
}

void TestPictureFile::loadPicture_fileRewritten_givesNewPicture()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("led"));
    QVERIFY(writeImage(path, patternImage(4, 4, qRgb(0, 255, 0)), "png"));
    // This load comes before the rewrite so that an outdated 4 by 4 picture could be served by the
    // next one.
    QCOMPARE(loadPicture(path).size(), QSize(4, 4));

    // a picture of another size changes the file's size, which the cache goes by with its time
    QVERIFY(writeImage(path, patternImage(9, 6, qRgb(255, 0, 0)), "png"));
    QCOMPARE(loadPicture(path).size(), QSize(9, 6));
}

void TestPictureFile::pictureIcon_servesThePicture()
{
    const QString name = QStringLiteral(":/buttons/refresh");
    const QIcon icon = pictureIcon(name);
    QVERIFY(!icon.isNull());
    const QImage picture(name);
    QCOMPARE(icon.availableSizes(), QList<QSize>({picture.size()}));
    // Asking for the picture's own size avoids scaling, and the conversion is needed because
    // QImage's comparison also looks at the format.
    QCOMPARE(icon.pixmap(picture.size()).toImage().convertToFormat(picture.format()), picture);
}

void TestPictureFile::pngPictures_openNoImagePlugin()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the process's mappings from /proc");
#endif
    // A plugin mapped earlier would make the last check fail whatever the loading below does.
    if (imagePluginLoaded())
        QSKIP("an image plugin was loaded before this test");
    for (const char *name : {":/leds/img_led_gray", ":/switches/img_sw_on", ":/buttons/horn",
                             ":/board/images/dir_small.png"}) {
        QVERIFY(!loadPicture(QString::fromLatin1(name)).isNull());
        QVERIFY(pictureSize(QString::fromLatin1(name)).isValid());
    }
    QVERIFY(!imagePluginLoaded());
}

QTEST_MAIN(TestPictureFile)
#include "tst_picturefile.moc"
