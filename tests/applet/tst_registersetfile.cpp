// Register-set file text: exact lines, number forms that give the value back, atomic writes,
// and reading with its skipped lines. What a file's values do to an applet: tst_applethelper.
#include "filelimit.h"
#include "register.h"
#include "registersetfile.h"
#include "variable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks RegisterSetFile at three levels: how one number is spelled, how a list of items becomes
// text, and what write and read do with a real file. Each test that touches the disk makes its own
// QTemporaryDir, which removes its contents when the test ends, so the tests share no state and
// can run in any order. The failure tests ask for a false return together with a filled error
// string.
class TestRegisterSetFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and then calls formatValue once per row. The pairing is by the
    // _data suffix, so both names must change together.
    void formatValue_data();
    void formatValue();
    void text_exactLines();
    void writeRead_roundTripKeepsEveryDigit();
    void write_overwritesWholeFile();
    void write_unwritableLocationFails();
    void read_missingFileFails();
    void read_skipsOtherLinesAndStopsAtNul();
    void read_oversizedFile_refusedUnread();
};

void TestRegisterSetFile::formatValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("integer") << 300.0 << "300";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative") << -12.25 << "-12.25";
    // Six significant digits are what QString::number carries by default, so this row would pass
    // without extra precision; the seven-digit row below would not.
    QTest::newRow("six digits") << 123456.0 << "123456";
    QTest::newRow("exponent form kept") << 2e-7 << "2e-07";
    QTest::newRow("large round") << 5e9 << "5e+09";
    // six digits would read back as 1234570
    QTest::newRow("seven digits") << 1234567.0 << "1234567";
    // 2^28 - 1 needs nine digits: cut to six it would be 2.68435e+08, which reads back as
    // 268435000.
    QTest::newRow("28 one bits") << 268435455.0 << "268435455";
    QTest::newRow("long fraction") << 123.4567 << "123.4567";
}

void TestRegisterSetFile::formatValue()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(RegisterSetFile::formatValue(value), text);
    // QCOMPARE on doubles is fuzzy, to about one part in 10^12. A value cut to six digits is far
    // outside that: 1234570 and 1234567 differ by about two parts in a million.
    QCOMPARE(text.toDouble(), value);
}

void TestRegisterSetFile::text_exactLines()
{
    Register reg(4, QStringLiteral("REG"));
    reg.setValue(0x9); // bits 0 and 3
    Variable freq(300.0, QStringLiteral("Freq"), QString(), 0, 1e9);
    Variable big(1234567.0, QStringLiteral("Big"), QString(), 0, 1e9);
    // The items hold plain pointers, so the register and the variables must outlive the call to
    // text().
    const QList<RegisterSetItem> items {
            {QStringLiteral("REG"), &reg, nullptr},
            {QStringLiteral("Nothing"), nullptr, nullptr},
            {QStringLiteral("Freq"), nullptr, &freq},
            {QStringLiteral("Big"), nullptr, &big},
    };
    // A register is written as its bits, a variable as a decimal number. "Nothing" has neither
    // behind it and leaves no line at all, not even an empty one; the last line still ends in a
    // newline.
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
    QCOMPARE(entries.at(0).value.toDouble(), 1234567.0);
}

void TestRegisterSetFile::write_overwritesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.101.Test"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Much longer than the new content, so a write that did not truncate would leave x bytes
    // behind the five new ones.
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
    // The length is given because QByteArray would otherwise stop at the first NUL and lose E::8.
    // It counts the 43 bytes spelled out plus the literal's own closing NUL.
    file.write(QByteArray("A::1\r\n\n# comment\nB::2::3\nC::\n::5\nD::7\0E::8\n", 44));
    file.close();

    QList<RegisterSetEntry> entries;
    RegisterSetRest rest;
    QString error;
    QVERIFY(RegisterSetFile::read(path, &entries, &error, &rest));
    // A, C, the nameless line and D hold exactly one "::". B::2::3 has two, and E::8 comes after
    // the NUL.
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(0).name, QStringLiteral("A"));
    QCOMPARE(entries.at(0).value, QStringLiteral("1")); // CR LF ends a line like LF
    QCOMPARE(entries.at(1).name, QStringLiteral("C"));
    // An empty side does not disqualify a line: "C::" gives an empty value, "::5" an empty name.
    // Comparing with QString() works since == treats null and empty strings alike.
    QCOMPARE(entries.at(1).value, QString());
    QCOMPARE(entries.at(2).name, QString());
    QCOMPARE(entries.at(3).name, QStringLiteral("D"));
    QCOMPARE(entries.at(3).value, QStringLiteral("7"));
    // each with its line, so the log can name it; the empty line is no damage
    QList<int> lines;
    for (const RegisterSetEntry &entry : std::as_const(entries))
        lines << entry.line;
    QCOMPARE(lines, QList<int>({1, 5, 6, 7}));
    QCOMPARE(rest.unreadable.size(), 2);
    QCOMPARE(rest.unreadable.at(0).number, 3);
    QCOMPARE(rest.unreadable.at(0).text, QStringLiteral("# comment"));
    QCOMPARE(rest.unreadable.at(1).number, 4);
    QCOMPARE(rest.unreadable.at(1).text, QStringLiteral("B::2::3"));
    QCOMPARE(rest.nulLine, 7);
}

void TestRegisterSetFile::read_oversizedFile_refusedUnread()
{
    // far beyond any register set, held on disk as a hole after one sound line
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.101.Test"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("A::1\n");
    // One byte above the limit. The first line stays valid, so the empty list checked below shows
    // that no entry was handed out before the refusal.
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
    // The filler reads as NUL bytes, so reading ends right after the first line and A::1 is the
    // only entry.
    QVERIFY(RegisterSetFile::read(path, &entries, &error));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().value, QStringLiteral("1"));
}

QTEST_MAIN(TestRegisterSetFile)
#include "tst_registersetfile.moc"
