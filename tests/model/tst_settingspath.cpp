// Covers where the settings file is looked for.
#include "settingspath.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingsPath : public QObject
{
    Q_OBJECT
private slots:
    void path_isLowerCaseFileInWorkingDirectory()
    {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/MixedCase-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString path = settingsFilePath();
        QDir::setCurrent(old);
        // only the file name is lower-cased: the directory keeps its case
        QCOMPARE(path, QDir(dir.path()).filePath(QStringLiteral("marovik.ini")));
    }
};

QTEST_GUILESS_MAIN(TestSettingsPath)
#include "tst_settingspath.moc"
