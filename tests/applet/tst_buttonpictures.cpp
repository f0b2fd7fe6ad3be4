// The buttons' pictures are in the embedded resources under the names the applets use.
#include <QPixmap>
#include <QTest>

class TestButtonPictures : public QObject
{
    Q_OBJECT

private slots:
    void picture_isEmbedded_data();
    void picture_isEmbedded();
};

void TestButtonPictures::picture_isEmbedded_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"horn", "log", "export", "import", "monitor", "refresh"})
        QTest::newRow(name) << QStringLiteral(":/buttons/") + QLatin1String(name);
}

void TestButtonPictures::picture_isEmbedded()
{
    QFETCH(QString, name);
    const QPixmap picture(name);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(24, 24));
}

QTEST_MAIN(TestButtonPictures)
#include "tst_buttonpictures.moc"
