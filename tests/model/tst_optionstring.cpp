// Covers OptionString: parsing pairs, selecting keys, absent keys and the typed conversions.
#include "optionstring.h"

#include <QtTest>

class TestOptionString : public QObject
{
    Q_OBJECT
private slots:
    void parse_readsProperPairs_data();
    void parse_readsProperPairs();
    void value_selectsKey_data();
    void value_selectsKey();
    void value_absentKeyReadsAsDefault();
    void valueOut_reportsPresence();
    void toInt_readsPrefixesAndBase_data();
    void toInt_readsPrefixesAndBase();
    void toBool_readsDigitsAndTrue_data();
    void toBool_readsDigitsAndTrue();
    void toBytes_ignoresBlanks();
};

// The column count is what parse() returns, keys is the sorted list of distinct keys, and
// lastValue belongs to the last key of that list, not to the last pair in the text.
void TestOptionString::parse_readsProperPairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("itemSeparator");
    QTest::addColumn<QString>("pairSeparator");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("lastValue");

    // The keys come back sorted, so the last one is type although it is written first, and its
    // value is led. The blank before angle is trimmed.
    QTest::newRow("switch caption") << "type=led, angle=90"
                                    << ","
                                    << "=" << 2 << QStringList {"angle", "type"} << "led";
    // An item counts only if it splits into exactly two parts: a=b=c gives three and bare gives
    // one, which leaves k, trimmed on both sides.
    QTest::newRow("three parts and bare item skipped") << "a=b=c,bare, k = v "
                                                       << ","
                                                       << "=" << 1 << QStringList {"k"} << "v";
    // Two pairs are counted but one key remains, so the returned number can be larger than the
    // number of keys.
    QTest::newRow("repeated key counts twice, keeps later") << "k=1,k=2"
                                                            << ","
                                                            << "=" << 2 << QStringList {"k"} << "2";
    QTest::newRow("empty items kept and skipped") << ",,x=1,,"
                                                  << ","
                                                  << "=" << 1 << QStringList {"x"} << "1";
    QTest::newRow("longer separators") << "a:=1;;b:=2"
                                       << ";;"
                                       << ":=" << 2 << QStringList {"a", "b"} << "2";
    // Splitting at the small x alone gives aXb=1 and c=2; ignoring case would break the first key
    // apart.
    QTest::newRow("case-sensitive separator") << "aXb=1xc=2"
                                              << "x"
                                              << "=" << 2 << QStringList {"aXb", "c"} << "2";
    // A key with nothing after the separator is still a pair, with an empty value.
    QTest::newRow("empty value") << "k="
                                 << ","
                                 << "=" << 1 << QStringList {"k"} << "";
    QTest::newRow("empty text") << ""
                                << ","
                                << "=" << 0 << QStringList() << "";
}

void TestOptionString::parse_readsProperPairs()
{
    QFETCH(QString, text);
    QFETCH(QString, itemSeparator);
    QFETCH(QString, pairSeparator);
    QFETCH(int, count);
    QFETCH(QStringList, keys);
    QFETCH(QString, lastValue);

    // The object starts with a pair of its own, to show that parse() replaces the old pairs
    // instead of adding to them.
    OptionString options(QStringLiteral("old=1"), itemSeparator, pairSeparator);
    QCOMPARE(options.parse(text), count);
    QCOMPARE(options.keys(), keys);
    // Right after parsing, before a key is selected, the current value is the whole text.
    QCOMPARE(options.toString(), text);
    QVERIFY(!options.contains(QStringLiteral("old")));
    // last() must not be called on an empty list, so rows without keys check no value.
    if (!keys.isEmpty())
        QCOMPARE(options.value(keys.last()).toString(), lastValue);
}

void TestOptionString::value_selectsKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("flag");
    // A word converts to 0 and false instead of failing.
    QTest::newRow("type") << "type"
                          << "led" << 0.0 << false;
    // The same text reads as a number and, because it starts with a digit other than 0, as true.
    QTest::newRow("angle") << "angle"
                           << "90" << 90.0 << true;
    QTest::newRow("mirrorX") << "mirrorX"
                             << "true" << 0.0 << true;
}

void TestOptionString::value_selectsKey()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(bool, flag);
    OptionString options(QStringLiteral("type=led, angle=90, mirrorX=true"));
    QCOMPARE(options.value(key).toString(), text);
    QCOMPARE(options.value(key).toDouble(), number);
    QCOMPARE(options.value(key).toBool(), flag);
}

void TestOptionString::value_absentKeyReadsAsDefault()
{
    // a switch must not take the angle for its mirror flag
    OptionString options(QStringLiteral("type=led, angle=90"));
    // This makes 90 the current value. If an absent key left it in place, mirrorX below would read
    // as true.
    QCOMPARE(options.value(QStringLiteral("angle")).toDouble(), 90.0);
    QCOMPARE(options.value(QStringLiteral("mirrorX")).toBool(), false);
    QCOMPARE(options.value(QStringLiteral("mirrorY")).toInt(), 0);
    QCOMPARE(options.value(QStringLiteral("scale")).toDouble(), 0.0);
    QVERIFY(options.value(QStringLiteral("name")).toString().isEmpty());
    QVERIFY(options.value(QStringLiteral("bytes")).toBytes().isEmpty());

    // This text holds no pair, so "1" itself is the current value; asking for a missing key must
    // still give false and not read that 1 as true.
    OptionString fresh(QStringLiteral("1"));
    QCOMPARE(fresh.toString(), QStringLiteral("1"));
    QCOMPARE(fresh.value(QStringLiteral("missing")).toBool(), false);
}

// Covers the form of value() that takes a pointer: it returns whether the key is present and
// writes the converted value through the pointer just in that case.
void TestOptionString::valueOut_reportsPresence()
{
    OptionString options(QStringLiteral("b=TRUE, i=0x10, u=42, d=2.5, s=text, h=0a ff"));

    bool flag = false;
    QVERIFY(options.value(QStringLiteral("b"), &flag));
    QCOMPARE(flag, true);
    qint32 signedNumber = 0;
    QVERIFY(options.value(QStringLiteral("i"), &signedNumber));
    QCOMPARE(signedNumber, 16);
    quint32 unsignedNumber = 0;
    QVERIFY(options.value(QStringLiteral("u"), &unsignedNumber));
    QCOMPARE(unsignedNumber, 42u);
    double real = 0;
    QVERIFY(options.value(QStringLiteral("d"), &real));
    QCOMPARE(real, 2.5);
    QString text;
    QVERIFY(options.value(QStringLiteral("s"), &text));
    QCOMPARE(text, QStringLiteral("text"));
    QByteArray bytes;
    QVERIFY(options.value(QStringLiteral("h"), &bytes));
    QCOMPARE(bytes, QByteArray("\x0a\xff"));
    // A null pointer is accepted and the call still reports presence. The cast picks the overload,
    // since a bare nullptr would fit several.
    QVERIFY(options.value(QStringLiteral("d"), static_cast<double *>(nullptr)));

    // an absent key leaves both the out-parameter and the current value alone
    options.value(QStringLiteral("s"));
    // These values differ from the defaults false, 0 and empty, so an overload that wrote a
    // default for an absent key would be noticed.
    flag = true;
    signedNumber = 7;
    unsignedNumber = 7;
    real = 7;
    text = QStringLiteral("keep");
    bytes = "keep";
    QVERIFY(!options.value(QStringLiteral("x"), &flag));
    QVERIFY(!options.value(QStringLiteral("x"), &signedNumber));
    QVERIFY(!options.value(QStringLiteral("x"), &unsignedNumber));
    QVERIFY(!options.value(QStringLiteral("x"), &real));
    QVERIFY(!options.value(QStringLiteral("x"), &text));
    QVERIFY(!options.value(QStringLiteral("x"), &bytes));
    QCOMPARE(flag, true);
    QCOMPARE(signedNumber, 7);
    QCOMPARE(unsignedNumber, 7u);
    QCOMPARE(real, 7.0);
    QCOMPARE(text, QStringLiteral("keep"));
    QCOMPARE(bytes, QByteArray("keep"));
    // The current value is still that of s, selected above. The form without a pointer differs:
    // there an absent key reads as empty.
    QCOMPARE(options.toString(), QStringLiteral("text"));
}

void TestOptionString::toInt_readsPrefixesAndBase_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("expected");
    // The prefix decides over the base passed in: 1F is read as hexadecimal, 16 + 15 = 31,
    // although the base is 10.
    QTest::newRow("0x1F") << "0x1F" << 10 << 31;
    QTest::newRow("0b101") << "0b101" << 10 << 5;
    // The prefix is recognised in small letters only; with a capital X the text is tried as a
    // decimal number, fails and gives 0.
    QTest::newRow("0X1F is no number") << "0X1F" << 10 << 0;
    QTest::newRow("12 base 10") << "12" << 10 << 12;
    // Without a prefix the base applies: 1 * 16 + 2 = 18.
    QTest::newRow("12 base 16") << "12" << 16 << 18;
    QTest::newRow("negative") << "-7" << 10 << -7;
    QTest::newRow("0b2 is no number") << "0b2" << 10 << 0;
    QTest::newRow("word") << "abc" << 10 << 0;
    // The number does not fit into 32 bits and gives 0, neither cut off nor limited to the largest
    // int.
    QTest::newRow("too large") << "99999999999" << 10 << 0;
    QTest::newRow("empty") << "" << 10 << 0;
    // An unusable base also ends in 0, even though the text is a number.
    QTest::newRow("base out of range") << "12" << 99 << 0;
}

void TestOptionString::toInt_readsPrefixesAndBase()
{
    QFETCH(QString, value);
    QFETCH(int, base);
    QFETCH(int, expected);
    OptionString options(QStringLiteral("v=") + value);
    QCOMPARE(options.value(QStringLiteral("v")).toInt(base), expected);
}

void TestOptionString::toBool_readsDigitsAndTrue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");
    // The sign comes first, so this is false, although -1 as a number is not zero.
    QTest::newRow("-1 starts with no digit") << "-1" << false;
    QTest::newRow("2") << "2" << true;
    QTest::newRow("0") << "0" << false;
    // The word true is matched in any mix of cases; other words, such as yes below, are false.
    QTest::newRow("tRuE") << "tRuE" << true;
    QTest::newRow("FALSE") << "FALSE" << false;
    QTest::newRow("yes") << "yes" << false;
    QTest::newRow("empty") << "" << false;
}

void TestOptionString::toBool_readsDigitsAndTrue()
{
    QFETCH(QString, value);
    QFETCH(bool, expected);
    OptionString options(QStringLiteral("v=") + value);
    QCOMPARE(options.value(QStringLiteral("v")).toBool(), expected);
}

void TestOptionString::toBytes_ignoresBlanks()
{
    // The pair separator is left at its default, so h= is still split off while the blanks stay
    // inside the value.
    OptionString options(QStringLiteral("h=0a 1B ff"), QStringLiteral(";"));
    QCOMPARE(options.value(QStringLiteral("h")).toBytes(), QByteArray("\x0a\x1b\xff"));
    // Converting to bytes leaves the current value untouched: the text keeps its blanks and its
    // mixed case.
    QCOMPARE(options.toString(), QStringLiteral("0a 1B ff"));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestOptionString)
#include "tst_optionstring.moc"
