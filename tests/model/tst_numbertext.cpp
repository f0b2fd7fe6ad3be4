// Covers the text a message names a number by: the fewest digits that give the number back, so
// that two different numbers never read alike; and the number as every field shows it.
#include "numbertext.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void exactNumberText_readsBackAsTheSameNumber_data();
    void exactNumberText_readsBackAsTheSameNumber();
    void shownNumber_isTheNumberTheFieldsShow_data();
    void shownNumber_isTheNumberTheFieldsShow();
};

void TestNumberText::exactNumberText_readsBackAsTheSameNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("fewest");
    QTest::addColumn<QString>("text");
    // as the messages always gave them
    QTest::newRow("whole") << 300.0 << 15 << "300";
    QTest::newRow("fraction") << 300.9 << 15 << "300.9";
    QTest::newRow("every digit of a limit") << 10000000.0 << 15 << "10000000";
    QTest::newRow("large") << 1e30 << 15 << "1e+30";
    QTest::newRow("small") << 1e-5 << 15 << "1e-05";
    // the digits that tell it from its neighbour
    QTest::newRow("just below 1") << 0.99999999999999994 << 15 << "0.9999999999999999";
    QTest::newRow("just above 7") << 7.000000000000001 << 15 << "7.000000000000001";
    QTest::newRow("17 digits") << 16.000000000000004 << 15 << "16.000000000000004";
    QTest::newRow("2^32") << 4294967296.0 << 15 << "4294967296";
    QTest::newRow("beyond 15 digits") << 123456789012345678.0 << 15 << "1.2345678901234568e+17";
    // a register-set file's six digits, with more only where they are needed
    QTest::newRow("six digits") << 0.5 << 6 << "0.5";
    QTest::newRow("seven digits") << 1234567.0 << 6 << "1234567";
    QTest::newRow("a third") << 1.0 / 3.0 << 6 << "0.3333333333333333";
    QTest::newRow("smallest") << std::numeric_limits<double>::denorm_min() << 15
                              << "4.94065645841247e-324";
}

void TestNumberText::exactNumberText_readsBackAsTheSameNumber()
{
    QFETCH(double, value);
    QFETCH(int, fewest);
    QFETCH(QString, text);
    QCOMPARE(exactNumberText(value, fewest), text);
    QCOMPARE(text.toDouble(), value);
}

void TestNumberText::shownNumber_isTheNumberTheFieldsShow_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("shown");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("whole") << 1500.0 << "1500" << 1500.0;
    QTest::newRow("a hair under 1500") << 1499.9999999999998 << "1500" << 1500.0;
    QTest::newRow("a hair under 32000") << 31999.999999999996 << "32000" << 32000.0;
    QTest::newRow("a hair under 1") << 0.99999999999999994 << "1" << 1.0;
    QTest::newRow("4.35 × 100") << 4.35 * 100 << "435" << 435.0;
    QTest::newRow("a hair over 0.3") << 0.1 + 0.2 << "0.3" << 0.3;
    // 15 digits show it as it is
    QTest::newRow("fifteen nines") << 0.999999999999999 << "0.999999999999999" << 0.999999999999999;
    QTest::newRow("fraction") << 1500.7 << "1500.7" << 1500.7;
    QTest::newRow("negative") << -2.9999999999999996 << "-3" << -3.0;
    QTest::newRow("large") << 1e300 << "1e+300" << 1e300;
    QTest::newRow("infinity") << inf << "inf" << inf;
}

void TestNumberText::shownNumber_isTheNumberTheFieldsShow()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(double, shown);
    QCOMPARE(shownNumberText(value), text);
    QCOMPARE(shownNumber(value), shown);
    QCOMPARE(shownNumber(shown), shown);
    QVERIFY(std::isnan(shownNumber(std::numeric_limits<double>::quiet_NaN())));
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
