// Covers the shared pictures behind the style sheets' "image: url(...png)": drawn exactly as Qt's
// own engine draws them, decoded only when first painted, and once per file.
#include "sharedpictures.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QtTest>

namespace {

// What the icon draws into a transparent room of the given size.
QImage painted(const QIcon &icon, const QSize &room, QIcon::Mode mode)
{
    QImage image(room, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect(), Qt::AlignCenter, mode);
    return image;
}

// The same picture under Qt's own engine: an icon given the decoded picture rather than its file.
QIcon qtsOwn(const QString &fileName)
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(QImage(fileName)));
    return icon;
}

} // namespace

class TestSharedPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SharedPictures::install(); }
    void paint_matchesQtsOwnEngine_data();
    void paint_matchesQtsOwnEngine();
    void picture_decodedOnFirstPaintAndShared();
    void missingFile_givesANullIconAsQtDoes();
};

void TestSharedPictures::paint_matchesQtsOwnEngine_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QSize>("room");
    QTest::addColumn<int>("mode");
    const QString dir = QStringLiteral(":/board/images/");
    QTest::newRow("as large as its room")
            << dir + QStringLiteral("img_signal_high.png") << QSize(37, 29) << int(QIcon::Normal);
    QTest::newRow("smaller than its room, centred")
            << dir + QStringLiteral("dir_big.png") << QSize(240, 60) << int(QIcon::Normal);
    QTest::newRow("larger than its room, scaled down")
            << dir + QStringLiteral("board.png") << QSize(51, 200) << int(QIcon::Normal);
    QTest::newRow("scaled down in width only")
            << dir + QStringLiteral("quorvex_logo.png") << QSize(91, 101) << int(QIcon::Normal);
    QTest::newRow("disabled") << dir + QStringLiteral("img_signal_pwm.png") << QSize(51, 41)
                              << int(QIcon::Disabled);
    QTest::newRow("selected, scaled") << dir + QStringLiteral("dir_small.png") << QSize(100, 40)
                                      << int(QIcon::Selected);
}

void TestSharedPictures::paint_matchesQtsOwnEngine()
{
    QFETCH(QString, fileName);
    QFETCH(QSize, room);
    QFETCH(int, mode);
    const QIcon shared(fileName);
    const QIcon reference = qtsOwn(fileName);
    const auto iconMode = QIcon::Mode(mode);
    QVERIFY(!shared.isNull());
    QCOMPARE(shared.actualSize(room, iconMode), reference.actualSize(room, iconMode));
    QCOMPARE(shared.availableSizes(), reference.availableSizes());
    QCOMPARE(painted(shared, room, iconMode), painted(reference, room, iconMode));
    QCOMPARE(shared.pixmap(room, iconMode).toImage(), reference.pixmap(room, iconMode).toImage());
}

void TestSharedPictures::picture_decodedOnFirstPaintAndShared()
{
    const QString fileName = QStringLiteral(":/board/images/white_846.png");
    const QString style = QStringLiteral("image: url(%1)").arg(fileName);
    QLabel first;
    QLabel second;
    first.setFixedSize(821, 461);
    second.setFixedSize(821, 461);
    first.setStyleSheet(style);
    second.setStyleSheet(style);
    first.ensurePolished();
    second.ensurePolished();
    // polished under their sheets, yet nothing decoded
    QVERIFY(!SharedPictures::isDecoded(fileName));

    const QImage shown = first.grab().toImage();
    QVERIFY(SharedPictures::isDecoded(fileName));
    QCOMPARE(shown.pixelColor(400, 230), QColor(Qt::white));
    // every icon of the file hands out the one decoded picture
    const QPixmap one = QIcon(fileName).pixmap(QSize(821, 461));
    const QPixmap other = QIcon(fileName).pixmap(QSize(821, 461));
    QCOMPARE(one.cacheKey(), other.cacheKey());
    QCOMPARE(second.grab().toImage(), shown);
}

void TestSharedPictures::missingFile_givesANullIconAsQtDoes()
{
    const QString fileName = QStringLiteral(":/board/images/no_such_picture.png");
    QVERIFY(QIcon(fileName).isNull());
    QVERIFY(qtsOwn(fileName).isNull());
    // a label whose sheet names it shows nothing, and nothing goes wrong
    QLabel label;
    label.setFixedSize(40, 30);
    label.setStyleSheet(QStringLiteral("image: url(%1)").arg(fileName));
    QVERIFY(!label.grab().isNull());
}

QTEST_MAIN(TestSharedPictures)
#include "tst_sharedpictures.moc"
