/*
 * Pins how a pipe request's text field becomes a typed value through LocalServer::parseValue, and
 * how a result becomes reply text through LocalServer::formatValue. Qt Test fills a table from
 * each _data slot and runs the slot of the same name once per row, while the long hex text has a
 * slot without a table. Parsing has two tables because its outcome has two parts, the value and
 * the fits flag: one lists fields that are accepted, the other fields that are refused. Both
 * functions are called on the class itself, so no server is started and the rows share no state.
 */
#include "localserver.h"

#include <QTest>

// The typed values of the automation pipe: request fields into values, results into reply text.
class TestPipeValues : public QObject
{
    Q_OBJECT

private slots:
    void parseValue_data();
    void parseValue();
    void parseValue_notAValueOfItsType_isRefused_data();
    void parseValue_notAValueOfItsType_isRefused();
    void parseValue_longHexText();
    void formatValue_data();
    void formatValue();
};

void TestPipeValues::parseValue_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("i zero") << "i0" << QVariant(int(0));
    QTest::newRow("i top of 32 bits") << "i2147483647" << QVariant(int(2147483647));
    QTest::newRow("i past 32 bits") << "i2147483648" << QVariant(qlonglong(2147483648LL));
    QTest::newRow("i 2^32") << "i4294967296" << QVariant(qlonglong(4294967296LL));
    // A single negative number comes back as 64 bits even where 32 would hold it, while a negative
    // part of an i# list, such as -3 below, stays a 32-bit int.
    QTest::newRow("i negative is 64 bits") << "i-1" << QVariant(qlonglong(-1));
    QTest::newRow("i bottom of 64 bits")
            << "i-9223372036854775808" << QVariant(qlonglong(LLONG_MIN));
    QTest::newRow("i blanks around") << "i 12 " << QVariant(int(12));
    QTest::newRow("i plus sign") << "i+7" << QVariant(int(7));

    // An empty part of a list counts as 0, so i# with nothing after it is a list of one zero. A
    // lone i or f gets no such default and is refused.
    QTest::newRow("i# alone") << "i#" << QVariant(QVariantList {0});
    QTest::newRow("i# empty part") << "i#1;;2" << QVariant(QVariantList {1, 0, 2});
    QTest::newRow("i# negative part") << "i#-3;7" << QVariant(QVariantList {-3, 7});

    QTest::newRow("f") << "f2.5" << QVariant(2.5);
    QTest::newRow("f exponent") << "f-1e-3" << QVariant(-0.001);
    QTest::newRow("f whole number") << "f12" << QVariant(12.0);
    QTest::newRow("f no leading digit") << "f.5" << QVariant(0.5);
    QTest::newRow("f#") << "f#0.5;2" << QVariant(QVariantList {0.5, 2.0});
    QTest::newRow("f# empty parts") << "f#;1;" << QVariant(QVariantList {0.0, 1.0, 0.0});

    QTest::newRow("s") << "sHello World" << QVariant(QStringLiteral("Hello World"));
    QTest::newRow("s alone") << "s" << QVariant(QString(""));
    QTest::newRow("s keeps a prefix-like text") << "si5" << QVariant(QStringLiteral("i5"));

    QTest::newRow("x mixed case") << "x0a0B" << QVariant(QByteArray("\x0a\x0b", 2));
    QTest::newRow("x odd digit first") << "xabc" << QVariant(QByteArray("\x0a\xbc", 2));
    QTest::newRow("x skips non-digits") << "x01 :ff-g02" << QVariant(QByteArray("\x01\xff\x02", 3));
    // Digits are paired after the other characters are dropped: 1-23 leaves 123, and the odd first
    // digit stands alone, giving 01 23.
    QTest::newRow("x pairing ignores skipped text")
            << "x1-23" << QVariant(QByteArray("\x01\x23", 2));
    QTest::newRow("x alone") << "x" << QVariant(QByteArray());

    // From here on the fields give no value yet still count as fitting, so an invalid QVariant
    // alone doesn't mean a refusal; only the flag tells the two apart.
    QTest::newRow("None") << "None" << QVariant();
    QTest::newRow("N") << "N" << QVariant();
    QTest::newRow("empty field") << "" << QVariant();
    QTest::newRow("no prefix") << "5" << QVariant();
    QTest::newRow("upper-case prefix") << "I5" << QVariant();
    QTest::newRow("upper-case x") << "X0a" << QVariant();
}

void TestPipeValues::parseValue()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);

    // Starts as the opposite of the expected answer, so the check passes only if parseValue writes
    // the flag.
    bool fits = false;
    const QVariant parsed = LocalServer::parseValue(field, &fits);
    QVERIFY(fits);
    // the kind matters as much as the value: the applets tell 32 from 64 bits apart
    QCOMPARE(parsed.metaType(), value.metaType());
    QCOMPARE(parsed, value);
    // Comparing QVariants converts between number types, so a list of 64-bit numbers would equal
    // one of ints; each element's type is therefore checked too. The comparison above has already
    // shown the lists to be equally long, which keeps at(i) in range.
    if (value.metaType().id() == QMetaType::QVariantList) {
        const QVariantList got = parsed.toList();
        const QVariantList want = value.toList();
        for (int i = 0; i < want.size(); ++i)
            QCOMPARE(got.at(i).metaType(), want.at(i).metaType());
    }
}

void TestPipeValues::parseValue_notAValueOfItsType_isRefused_data()
{
    QTest::addColumn<QString>("field");

    // a client's text that is no number is refused, never stored as 0
    QTest::newRow("i digits then letters") << "i7abc";
    QTest::newRow("i fraction") << "i1.5";
    QTest::newRow("i alone") << "i";
    QTest::newRow("i no number") << "iabc";
    QTest::newRow("i hexadecimal is no decimal") << "i0x10";
    QTest::newRow("i blank only") << "i ";
    QTest::newRow("f digits then letters") << "f12abc";
    QTest::newRow("f alone") << "f";
    QTest::newRow("f no number") << "fabc";
    QTest::newRow("f decimal comma") << "f1,5";
    QTest::newRow("i# part no number") << "i#1;x";
    QTest::newRow("i# part a fraction") << "i#-3;1.5;7";
    QTest::newRow("f# part no number") << "f#;x;1";
    // One past the largest signed 64-bit number, 9223372036854775807; the negative row below is
    // likewise one under the smallest.
    QTest::newRow("i beyond 64 bits") << "i9223372036854775808";
    QTest::newRow("i far beyond 64 bits") << "i99999999999999999999";
    QTest::newRow("i below 64 bits") << "i-9223372036854775809";
    // List parts must fit 32 bits: 2147483648 is refused here, though as a single i field it is
    // accepted as a 64-bit value.
    QTest::newRow("i# part beyond 32 bits") << "i#-3;2147483648;7";
    QTest::newRow("i# part below 32 bits") << "i#-2147483649";
    QTest::newRow("f beyond a double") << "f1e400";
    QTest::newRow("f below a double") << "f-1e400";
    // too close to 0 for a double: refused as a text of it is, not taken for 0
    QTest::newRow("f underflow") << "f1e-400";
    // The smallest double above 0 is about 4.9e-324, and 2e-324 is less than half of it, so it
    // would round to 0.
    QTest::newRow("f underflow, negative") << "f-2e-324";
    QTest::newRow("f# part underflow") << "f#1;1e-999";
    QTest::newRow("f infinity") << "finf";
    QTest::newRow("f NaN") << "fnan";
    QTest::newRow("f# part beyond a double") << "f#1;1e999";
}

void TestPipeValues::parseValue_notAValueOfItsType_isRefused()
{
    QFETCH(QString, field);

    bool fits = true;
    const QVariant parsed = LocalServer::parseValue(field, &fits);
    QVERIFY(!fits);
    // never a 0 that would be stored as if it had been asked for
    QVERIFY(!parsed.isValid());
}

void TestPipeValues::parseValue_longHexText()
{
    // a long frame must not cost time by the square of its length
    const QString digits = QStringLiteral("0a").repeated(200000);
    // 400000 digits make 200000 bytes. The flag is left out here, as the argument is optional.
    const QByteArray bytes = LocalServer::parseValue(QLatin1Char('x') + digits).toByteArray();
    QCOMPARE(bytes.size(), 200000);
    QCOMPARE(bytes, QByteArray(200000, '\x0a'));
}

void TestPipeValues::formatValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("true") << QVariant(true) << "i1";
    QTest::newRow("false") << QVariant(false) << "i0";
    QTest::newRow("int") << QVariant(-42) << "i-42";
    // Above the signed 32-bit range, so a conversion through int would show up as -294967296.
    QTest::newRow("uint") << QVariant(uint(4000000000u)) << "i4000000000";
    QTest::newRow("int64") << QVariant(qlonglong(-9000000000LL)) << "i-9000000000";
    QTest::newRow("double") << QVariant(0.5) << "f0.5";
    QTest::newRow("double 2.5") << QVariant(2.5) << "f2.5";
    QTest::newRow("double large") << QVariant(1e20) << "f1e+20";
    // Doubles are written with up to 15 significant digits, so reading this text back gives a
    // number slightly off 1/3.
    QTest::newRow("double 15 digits") << QVariant(1.0 / 3.0) << "f0.333333333333333";
    QTest::newRow("string") << QVariant(QStringLiteral("abc")) << "sabc";
    QTest::newRow("string ends at NUL")
            << QVariant(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")) << "sab";
    QTest::newRow("empty string") << QVariant(QString("")) << "s";
    QTest::newRow("bytes") << QVariant(QByteArray("\x01\xab", 2)) << "x01ab";
    // With no first element to choose a prefix from, an empty list reads the same as no value.
    QTest::newRow("empty list") << QVariant(QVariantList()) << "None";
    QTest::newRow("int list") << QVariant(QVariantList {1, 0, 2}) << "i#1;0;2";
    QTest::newRow("int64 list") << QVariant(QVariantList {qlonglong(5), 6}) << "i#5;6";
    QTest::newRow("uint list") << QVariant(QVariantList {uint(7)}) << "i#7";
    QTest::newRow("double list") << QVariant(QVariantList {1.5, 2.0}) << "f#1.5;2";
    // Strings in a list go out bare, without the s that a single string gets.
    QTest::newRow("string list") << QVariant(
                                            QVariantList {QStringLiteral("a"), QStringLiteral("b")})
                                 << "a;b";
    // Later elements are written as their own type under the first one's prefix, so the text need
    // not parse again: i#1;x is among the refused fields above.
    QTest::newRow("prefix from first element only")
            << QVariant(QVariantList {1, QStringLiteral("x"), 2.5}) << "i#1;x;2.5";
    QTest::newRow("no value") << QVariant() << "None";
    // Types without a text form give None rather than a near match: a 32-bit unsigned number is
    // written, a 64-bit one isn't, and a QStringList isn't treated as a QVariantList of strings.
    QTest::newRow("uint64") << QVariant(qulonglong(5)) << "None";
    QTest::newRow("character") << QVariant(QChar('a')) << "None";
    QTest::newRow("string list type") << QVariant(QStringList {QStringLiteral("a")}) << "None";
    QTest::newRow("map") << QVariant(QVariantMap {{QStringLiteral("a"), 1}}) << "None";
}

void TestPipeValues::formatValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);

    QCOMPARE(LocalServer::formatValue(value), text);
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestPipeValues)
#include "tst_pipevalues.moc"
