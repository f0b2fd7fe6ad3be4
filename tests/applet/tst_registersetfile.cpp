// Register-set file text: exact lines, number forms that give the value back, atomic writes,
// and reading with its skipped lines.
#include "filelimit.h"
#include "register.h"
#include "registersetfile.h"
#include "variable.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestRegisterSetFile : public QObject
{
    Q_OBJECT

private slots:
    void formatValue_data();
    void formatValue();
    void text_exactLines();
    void writeRead_roundTripKeepsEveryDigit();
    void write_overwritesWholeFile();
    void write_unwritableLocationFails();
    void read_missingFileFails();
    void read_skipsOtherLinesAndStopsAtNul();
    void read_oversizedFile_refusedUnread();
    void applyToRegister_data();
    void applyToRegister();
    void applyToVariable_notANumberTouchesNothing();
};

void TestRegisterSetFile::formatValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("integer") << 300.0 << "300";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative") << -12.25 << "-12.25";
    QTest::newRow("six digits") << 123456.0 << "123456";
    QTest::newRow("exponent form kept") << 2e-7 << "2e-07";
    QTest::newRow("large round") << 5e9 << "5e+09";
    // six digits would read back as 1234570
    QTest::newRow("seven digits") << 1234567.0 << "1234567";
    QTest::newRow("28 one bits") << 268435455.0 << "268435455";
    QTest::newRow("long fraction") << 123.4567 << "123.4567";
}

void TestRegisterSetFile::formatValue()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(RegisterSetFile::formatValue(value), text);
    QCOMPARE(text.toDouble(), value);
}

void TestRegisterSetFile::text_exactLines()
{
    Register reg(4, QStringLiteral("REG"));
    reg.setValue(0x9); // bits 0 and 3
    Variable freq(300.0, QStringLiteral("Freq"), QString(), 0, 1e9);
    Variable big(1234567.0, QStringLiteral("Big"), QString(), 0, 1e9);
    const QList<RegisterSetItem> items {
            {QStringLiteral("REG"), &reg, nullptr},
            {QStringLiteral("Nothing"), nullptr, nullptr},
            {QStringLiteral("Freq"), nullptr, &freq},
            {QStringLiteral("Big"), nullptr, &big},
    };
    QCOMPARE(RegisterSetFile::text(items), QByteArray("REG::1001\nFreq::300\nBig::1234567\n"));
}

void TestRegisterSetFile::writeRead_roundTripKeepsEveryDigit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.101.Test"));
    Variable big(1234567.0, QStringLiteral("Big"), QString(), 0, 1e9);
    QString error;
    QVERIFY(RegisterSetFile::write(path, RegisterSetFile::text({{"Big", nullptr, &big}}), &error));

    QList<RegisterSetEntry> entries;
    QVERIFY(RegisterSetFile::read(path, &entries, &error));
    QCOMPARE(entries.size(), 1);
    Variable restored(0.0, QStringLiteral("Big"), QString(), 0, 1e9);
    bool accepted = false;
    QVERIFY(RegisterSetFile::applyToVariable(&restored, entries.at(0).value, &accepted));
    QVERIFY(accepted);
    QCOMPARE(restored.value(), 1234567.0);
}

void TestRegisterSetFile::write_overwritesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.101.Test"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(4096, 'x'));
    old.close();

    QString error;
    QVERIFY(RegisterSetFile::write(path, "A::1\n", &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("A::1\n"));
    // no temporary file is left beside it
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"set.101.Test"});
}

void TestRegisterSetFile::write_unwritableLocationFails()
{
    QTemporaryDir dir;
    // a file where a folder would have to be: no one, root included, can create the file there
    const QString blocker = dir.filePath(QStringLiteral("plain"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QString error;
    QVERIFY(!RegisterSetFile::write(blocker + QStringLiteral("/set.101.Test"), "A::1\n", &error));
    QVERIFY(!error.isEmpty());
}

void TestRegisterSetFile::read_missingFileFails()
{
    QTemporaryDir dir;
    QList<RegisterSetEntry> entries;
    QString error;
    QVERIFY(!RegisterSetFile::read(dir.filePath(QStringLiteral("none.101.Test")), &entries,
                                   &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(entries.isEmpty());
}

void TestRegisterSetFile::read_skipsOtherLinesAndStopsAtNul()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.101.Test"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("A::1\r\n\n# comment\nB::2::3\nC::\n::5\nD::7\0E::8\n", 44));
    file.close();

    QList<RegisterSetEntry> entries;
    QString error;
    QVERIFY(RegisterSetFile::read(path, &entries, &error));
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(0).name, QStringLiteral("A"));
    QCOMPARE(entries.at(0).value, QStringLiteral("1")); // CR LF ends a line like LF
    QCOMPARE(entries.at(1).name, QStringLiteral("C"));
    QCOMPARE(entries.at(1).value, QString());
    QCOMPARE(entries.at(2).name, QString());
    QCOMPARE(entries.at(3).name, QStringLiteral("D"));
    QCOMPARE(entries.at(3).value, QStringLiteral("7"));
}

void TestRegisterSetFile::read_oversizedFile_refusedUnread()
{
    // far beyond any register set, held on disk as a hole after one sound line
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.101.Test"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("A::1\n");
    QVERIFY(file.resize(FileLimit::MaxBytes + 1));
    file.close();

    QList<RegisterSetEntry> entries;
    QString error;
    QVERIFY(!RegisterSetFile::read(path, &entries, &error));
    QCOMPARE(error,
             QStringLiteral("the file has %1 bytes, more than the 16 MiB such a file may "
                            "have")
                     .arg(FileLimit::MaxBytes + 1));
    QVERIFY(entries.isEmpty());

    // right at the limit it is read like any other
    QVERIFY(QFile::resize(path, FileLimit::MaxBytes));
    QVERIFY(RegisterSetFile::read(path, &entries, &error));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().value, QStringLiteral("1"));
}

void TestRegisterSetFile::applyToRegister_data()
{
    QTest::addColumn<QString>("bits");
    QTest::addColumn<uint>("value");

    // the register holds 0b0110 before each case
    QTest::newRow("full width") << "1001" << 0x9u;
    QTest::newRow("short text keeps the rest") << "1" << 0x7u;
    QTest::newRow("longer text is cut") << "000011" << 0x0u;
    QTest::newRow("CR beyond the width") << "1001\r" << 0x9u;
    QTest::newRow("any other character sets") << "x0z0" << 0x5u;
}

void TestRegisterSetFile::applyToRegister()
{
    QFETCH(QString, bits);
    QFETCH(uint, value);
    Register reg(4, QStringLiteral("REG"));
    reg.setValue(0x6);
    QSignalSpy written(&reg, &Register::signal_updateSet);
    RegisterSetFile::applyToRegister(&reg, bits);
    QCOMPARE(reg.value(), value);
    QCOMPARE(written.count(), 0);
}

void TestRegisterSetFile::applyToVariable_notANumberTouchesNothing()
{
    Variable var(5.0, QStringLiteral("V"), QString(), 0, 100);
    QSignalSpy written(&var, &Variable::signal_updateSet);
    QVERIFY(!RegisterSetFile::applyToVariable(&var, QStringLiteral("abc")));
    QVERIFY(!RegisterSetFile::applyToVariable(&var, QString()));
    QCOMPARE(var.value(), 5.0);
    QCOMPARE(written.count(), 0);

    bool accepted = true;
    QVERIFY(RegisterSetFile::applyToVariable(&var, QStringLiteral("150"), &accepted));
    QVERIFY(!accepted); // outside the limits: a number, but refused
    QCOMPARE(var.value(), 5.0);
    QVERIFY(RegisterSetFile::applyToVariable(&var, QStringLiteral("2.5\r"), &accepted));
    QVERIFY(accepted);
    QCOMPARE(var.value(), 2.5);
}

QTEST_MAIN(TestRegisterSetFile)
#include "tst_registersetfile.moc"
