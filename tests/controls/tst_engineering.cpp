// Covers the number helpers of the controls: engineering prefixes written and read, with round
// trips, the safe conversion of doubles to integers, and the reading of typed numbers.
#include "engineering.h"
#include "numberconvert.h"
#include "typednumber.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace Engineering = CustomControls::Engineering;

// The helpers under test are free functions, so each table row is one call and its expected
// result; no state is carried from row to row.
class TestEngineering : public QObject
{
    Q_OBJECT

private slots:
    void format_choosesPrefix_data();
    void format_choosesPrefix();
    void parse_readsPrefix_data();
    void parse_readsPrefix();
    void format_thenParse_roundTrips_data();
    void format_thenParse_roundTrips();
    void toInt64_truncatesAndSaturates_data();
    void toInt64_truncatesAndSaturates();
    void toInt_saturatesToInt_data();
    void toInt_saturatesToInt();
    void toIntChecked_refusesWhatDoesNotFit_data();
    void toIntChecked_refusesWhatDoesNotFit();
    void toShownInt_cutsTheNumberAsShown_data();
    void toShownInt_cutsTheNumberAsShown();
    void toUInt32Bits_keepsLowBits_data();
    void toUInt32Bits_keepsLowBits();
    void readTypedNumber_readsWhatIsTyped_data();
    void readTypedNumber_readsWhatIsTyped();
};

// The prefix index counts down from the largest: 0 for G, 1 for M, 2 for k, 3 for none, 4 for m, 5
// for u, 6 for n and 7 for p.
void TestEngineering::format_choosesPrefix_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("prefix");
    QTest::newRow("4.7e3") << 4.7e3 << "4.7k" << 2;
    QTest::newRow("0.0022") << 0.0022 << "2.2m" << 4;
    // A number without prefix keeps a blank in the place of the letter, so "5 " ends in a space,
    // and parse() has to accept that.
    QTest::newRow("5") << 5.0 << "5 " << 3;
    QTest::newRow("2.5e9") << 2.5e9 << "2.5G" << 0;
    QTest::newRow("1.5e6") << 1.5e6 << "1.5M" << 1;
    QTest::newRow("negative") << -4.7e3 << "-4.7k" << 2;
    QTest::newRow("4.7u") << 4.7e-6 << "4.7u" << 5;
    QTest::newRow("100n") << 1e-7 << "100n" << 6;
    QTest::newRow("1p") << 1e-12 << "1p" << 7;
    // Below the smallest prefix the number is written without one, in exponent form, and reports
    // index 3 just as zero does.
    QTest::newRow("below 1p") << 1e-13 << "1e-13 " << 3;
    QTest::newRow("zero") << 0.0 << "0 " << 3;
    // G is the largest prefix, so bigger numbers simply grow in front of it: 4.7e12 / 1e9 = 4700.
    QTest::newRow("beyond G") << 4.7e12 << "4700G" << 0;
}

void TestEngineering::format_choosesPrefix()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(int, prefix);
    // -1 is no prefix index, so a call that never wrote its output would be noticed.
    int used = -1;

    QCOMPARE(Engineering::format(value, &used), text);
    QCOMPARE(used, prefix);
}

// parse() looks for a prefix letter anywhere in the text and uses the same indexes as format().
// Text that holds no number reads as 0 and not as an error.
void TestEngineering::parse_readsPrefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("prefix");
    QTest::newRow("4.7k") << "4.7k" << 4.7e3 << 2;
    QTest::newRow("100m") << "100m" << 0.1 << 4;
    QTest::newRow("12") << "12" << 12.0 << 3;
    QTest::newRow("1.5M") << "1.5M" << 1.5e6 << 1;
    QTest::newRow("trailing blank") << "5 " << 5.0 << 3;
    // The letter does not act as a decimal point: taking it out of "4u7" leaves 47, and 47 times
    // 1e-6 is 47e-6.
    QTest::newRow("letter removed: 4u7 reads 47u") << "4u7" << 47e-6 << 5;
    QTest::newRow("no number") << "abc" << 0.0 << 3;
    // With both k and m present, m is the prefix, index 4. The k still left in the text makes it
    // no number, so the value is 0 although a prefix is reported.
    QTest::newRow("finest letter wins") << "1k2m" << 0.0 << 4;
    QTest::newRow("empty") << "" << 0.0 << 3;
}

void TestEngineering::parse_readsPrefix()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(int, prefix);
    int used = -1;

    QCOMPARE(Engineering::parse(text, &used), value);
    QCOMPARE(used, prefix);
}

void TestEngineering::format_thenParse_roundTrips_data()
{
    QTest::addColumn<double>("value");
    // The values take in several prefixes, a negative number, zero, and 999 and 1, the two ends of
    // the range written without a prefix.
    for (double v : {4.7e3, 0.0022, 5.0, 2.5e9, -1.5e6, 3.3e-9, 220e-12, 0.0, 999.0, 1.0})
        QTest::newRow(qPrintable(QString::number(v))) << v;
}

void TestEngineering::format_thenParse_roundTrips()
{
    QFETCH(double, value);
    // QCOMPARE compares doubles with a small relative tolerance, so a last-digit difference from
    // scaling up and down again passes. Zero has to come back as zero.
    QCOMPARE(Engineering::parse(Engineering::format(value)), value);
}

// Fractions are cut toward zero, so -2.9 gives -2 and not -3. NaN becomes 0, and what lies outside
// the range becomes the nearest limit.
void TestEngineering::toInt64_truncatesAndSaturates_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("result");
    QTest::newRow("2.9") << 2.9 << qint64(2);
    QTest::newRow("-2.9") << -2.9 << qint64(-2);
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity()
                          << std::numeric_limits<qint64>::max();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity()
                          << std::numeric_limits<qint64>::min();
    // The largest qint64, 2^63 - 1, has no exact double; converted to one it rounds up to 2^63.
    // This is therefore the first double that must saturate, and a limit test that lets equality
    // through would miss it.
    QTest::newRow("2^63") << 9223372036854775808.0 << std::numeric_limits<qint64>::max();
    // The lower limit is a power of two and exact as a double, so this value is converted and not
    // cut off.
    QTest::newRow("-2^63") << -9223372036854775808.0 << std::numeric_limits<qint64>::min();
    QTest::newRow("2^40") << 1099511627776.0 << qint64(1099511627776);
}

void TestEngineering::toInt64_truncatesAndSaturates()
{
    QFETCH(double, value);
    QFETCH(qint64, result);
    QCOMPARE(CustomControls::toInt64(value), result);
}

// Same rules as for 64 bits but with the limits of int: 2147483648 is one too large and becomes
// 2147483647. NaN is again 0 and not a limit.
void TestEngineering::toInt_saturatesToInt_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("result");
    QTest::newRow("2.9") << 2.9 << 2;
    QTest::newRow("-1") << -1.0 << -1;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0;
    QTest::newRow("2^31") << 2147483648.0 << std::numeric_limits<int>::max();
    QTest::newRow("-2^31 - 1") << -2147483649.0 << std::numeric_limits<int>::min();
    QTest::newRow("1e300") << 1e300 << std::numeric_limits<int>::max();
}

void TestEngineering::toInt_saturatesToInt()
{
    QFETCH(double, value);
    QFETCH(int, result);
    QCOMPARE(CustomControls::toInt(value), result);
}

// Unlike toInt(), this conversion reports a number that does not fit instead of replacing it by a
// limit.
void TestEngineering::toIntChecked_refusesWhatDoesNotFit_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("result");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("fraction truncated") << 12.7 << true << 12;
    QTest::newRow("negative fraction toward zero") << -12.7 << true << -12;
    // The fraction goes first and the range is judged on what is left, so anything strictly
    // between -2147483649 and 2147483648 fits. Comparing the double with the largest int directly
    // would wrongly refuse 2147483647.9.
    QTest::newRow("largest int with a fraction") << 2147483647.9 << true << 2147483647;
    // The literal 2147483648 does not fit an int, so the smallest int is written as a subtraction
    // that stays within the type.
    QTest::newRow("smallest int with a fraction") << -2147483648.9 << true << int(-2147483647 - 1);
    QTest::newRow("one past the largest") << 2147483648.0 << false << 0;
    QTest::newRow("one past the smallest") << -2147483649.0 << false << 0;
    QTest::newRow("huge") << 1e300 << false << 0;
    QTest::newRow("infinity") << inf << false << 0;
    QTest::newRow("minus infinity") << -inf << false << 0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false << 0;
}

void TestEngineering::toIntChecked_refusesWhatDoesNotFit()
{
    QFETCH(double, value);
    QFETCH(bool, fits);
    QFETCH(int, result);
    int converted = 0;
    QCOMPARE(CustomControls::toIntChecked(value, &converted), fits);
    QCOMPARE(converted, result);
}

// A product such as 4.35 * 100 comes out in binary just under 435, and a plain cut would give 434.
// The rows agree with rounding the product to fifteen significant digits before the fraction is
// dropped.
void TestEngineering::toShownInt_cutsTheNumberAsShown_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("result");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("a hair under 1500") << 1499.9999999999998 << 1.0 << true << 1500;
    QTest::newRow("a hair under 32000") << 31999.999999999996 << 1.0 << true << 32000;
    QTest::newRow("a hair under 1") << 0.99999999999999994 << 1.0 << true << 1;
    QTest::newRow("a client's 4.35 × 100") << 4.35 * 100 << 1.0 << true << 435;
    // The product is just under 96 and would be cut to 95 without the rounding.
    QTest::newRow("a hair under 3, times 32") << 2.9999999999999996 << 32.0 << true << 96;
    // the product as shown: 1.001 × 1000 comes out a hair under 1001
    QTest::newRow("1.001 kHz in Hz") << 1.001 << 1000.0 << true << 1001;
    QTest::newRow("fraction truncated") << 12.7 << 2.0 << true << 25;
    QTest::newRow("negative toward zero") << -2.9999999999999996 << 1.0 << true << -3;
    // Fifteen nines are still shown as less than 1 at fifteen digits, so the cut gives 0. The row
    // above with a hair under 1 has more nines than that and rounds up.
    QTest::newRow("fifteen nines stay below 1") << 0.999999999999999 << 1.0 << true << 0;
    QTest::newRow("largest int with a fraction") << 2147483647.9 << 1.0 << true << 2147483647;
    // shown as 2147483648, which no int holds
    QTest::newRow("a hair under one past the largest")
            << 2147483647.9999998 << 1.0 << false << 0;
    // The value alone fits an int, but 7e7 * 32 = 2.24e9 exceeds 2147483647, so the range has to
    // be tested after the multiplication.
    QTest::newRow("past an int once times the factor") << 7e7 << 32.0 << false << 0;
    QTest::newRow("infinity") << inf << 1.0 << false << 0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 1.0 << false << 0;
}

void TestEngineering::toShownInt_cutsTheNumberAsShown()
{
    QFETCH(double, value);
    QFETCH(double, factor);
    QFETCH(bool, fits);
    QFETCH(int, result);
    int converted = 0;
    QCOMPARE(CustomControls::toShownInt(value, &converted, factor), fits);
    QCOMPARE(converted, result);
}

// Here numbers wrap instead of saturating: the result is the value modulo 2^32. So 2^32 + 5 gives
// 5, and -1 gives 32 set bits.
void TestEngineering::toUInt32Bits_keepsLowBits_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<quint32>("result");
    QTest::newRow("-1") << -1.0 << quint32(0xFFFFFFFFu);
    QTest::newRow("2^32") << 4294967296.0 << quint32(0);
    QTest::newRow("2^32 + 5") << 4294967301.0 << quint32(5);
    QTest::newRow("2^31") << 2147483648.0 << quint32(0x80000000u);
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << quint32(0);
}

void TestEngineering::toUInt32Bits_keepsLowBits()
{
    QFETCH(double, value);
    QFETCH(quint32, result);
    QCOMPARE(CustomControls::toUInt32Bits(value), result);
}

// base is the base assumed when the text names none; readIn is the one actually used. prefixEnd is
// the position just behind a base prefix, or 0 if there is none.
void TestEngineering::readTypedNumber_readsWhatIsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    // NaN where the text is no number
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("readIn");
    QTest::addColumn<int>("prefixEnd");
    const double none = std::numeric_limits<double>::quiet_NaN();
    const double beyond = std::numeric_limits<double>::infinity();
    QTest::newRow("decimal") << "42" << 10 << 42.0 << 10 << 0;
    QTest::newRow("hex digits") << "2A" << 16 << 42.0 << 16 << 0;
    QTest::newRow("binary digits") << "101" << 2 << 5.0 << 2 << 0;
    QTest::newRow("0x names the base") << "0x2A" << 10 << 42.0 << 16 << 2;
    // The prefix outranks the given base even where its letter is also a hex digit: in base 16
    // "0b101" still reads as binary 5, and "0d15" below as decimal 15.
    QTest::newRow("0b names the base") << "0b101" << 16 << 5.0 << 2 << 2;
    QTest::newRow("0d names the base") << "0d15" << 16 << 15.0 << 10 << 2;
    // The position counts the leading blank, so it is an index into the text as typed: one blank
    // plus two prefix characters is 3.
    QTest::newRow("blanks around") << " 0x2A " << 10 << 42.0 << 16 << 3;
    QTest::newRow("fraction") << "1500.7" << 10 << 1500.7 << 10 << 0;
    QTest::newRow("sign") << "-5" << 10 << -5.0 << 10 << 0;
    QTest::newRow("sign in hex") << "-1F" << 16 << -31.0 << 16 << 0;
    // an exponent in decimal, hex digits in hex
    QTest::newRow("1e1 in decimal") << "1e1" << 10 << 10.0 << 10 << 0;
    // In base 16 the e is a digit: 1 * 256 + 14 * 16 + 1 = 481.
    QTest::newRow("1e1 in hex") << "1e1" << 16 << 481.0 << 16 << 0;
    QTest::newRow("1e300") << "1e+300" << 10 << 1e300 << 10 << 0;
    QTest::newRow("more digits than 64 bits") << "99999999999999999999" << 10 << 1e20 << 10 << 0;
    // 300 hex digits F come close to 2^1200, past the largest double, and the result is infinity.
    // A decimal text that is too large, 1e400 in the last row, counts as no number instead.
    QTest::newRow("more hex digits than a double") << QString(300, QLatin1Char('F')) << 16
                                                   << beyond << 16 << 0;
    QTest::newRow("fraction in hex") << "1F.8" << 16 << none << 16 << 0;
    QTest::newRow("digit beyond the base") << "2" << 2 << none << 2 << 0;
    QTest::newRow("letters") << "abc" << 10 << none << 10 << 0;
    QTest::newRow("number and letters") << "3x" << 10 << none << 10 << 0;
    QTest::newRow("empty") << "" << 10 << none << 10 << 0;
    // The base is switched to 16 although no digits follow, so base and prefixEnd are valid even
    // when number is NaN.
    QTest::newRow("prefix alone") << "0x" << 10 << none << 16 << 2;
    // Prefixes are recognised in lower case alone; with a capital X the text stays decimal and is
    // no number.
    QTest::newRow("upper-case prefix") << "0X1F" << 10 << none << 10 << 0;
    QTest::newRow("array text") << "#5" << 10 << none << 10 << 0;
    QTest::newRow("a line feed") << "\n" << 10 << none << 10 << 0;
    QTest::newRow("infinity") << "inf" << 10 << none << 10 << 0;
    QTest::newRow("not a number") << "nan" << 10 << none << 10 << 0;
    QTest::newRow("beyond a double") << "1e400" << 10 << none << 10 << 0;
}

void TestEngineering::readTypedNumber_readsWhatIsTyped()
{
    QFETCH(QString, text);
    QFETCH(int, base);
    QFETCH(double, number);
    QFETCH(int, readIn);
    QFETCH(int, prefixEnd);

    const CustomControls::TypedNumber read = CustomControls::readTypedNumber(text, base);

    // NaN is not equal even to itself, so rows without a number are tested with isnan(), and the
    // message shows what was read instead.
    if (std::isnan(number))
        QVERIFY2(std::isnan(read.number), qPrintable(QString::number(read.number)));
    else
        QCOMPARE(read.number, number);
    QCOMPARE(read.base, readIn);
    QCOMPARE(read.prefixEnd, qsizetype(prefixEnd));
}

// No widgets are involved, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestEngineering)
#include "tst_engineering.moc"
