#pragma once

#include "applet.h"
#include "lineedit.h"

#include <QtTest>

// The chip panels' frequency edit, lineEdit_NXTfreq bound to NXTFreqVal (1000 at start): what a
// typed text and Return leave in the variable and show in the edit. The edit keeps the frequency
// within 1 to 32000 and a fraction as typed; a text that is no number stays red and writes nothing.
inline void addFrequencyEditData(const QStringList &suffixes)
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("kept");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");
    struct Case
    {
        const char *name;
        const char *typed;
        double kept;
        const char *shown;
        bool refused;
    };
    const Case cases[] = {
            {"0", "0", 1, "1", false},
            {"negative", "-20", 1, "1", false},
            {"1", "1", 1, "1", false},
            {"inside", "1500", 1500, "1500", false},
            {"32000", "32000", 32000, "32000", false},
            {"above", "50000", 32000, "32000", false},
            {"fraction", "1500.7", 1500.7, "1500.7", false},
            {"fraction below 1", "0.5", 1, "1", false},
            {"fraction above 32000", "32000.5", 32000, "32000", false},
            {"letters", "abc", 1000, "abc", true},
            {"number and letters", "12abc", 1000, "12abc", true},
            {"empty", "", 1000, "", true},
    };
    for (const QString &suffix : suffixes) {
        for (const Case &c : cases)
            QTest::addRow("%s %s", qPrintable(suffix), c.name)
                    << suffix << QString::fromLatin1(c.typed) << c.kept
                    << QString::fromLatin1(c.shown) << c.refused;
    }
}

// Types the row's text into the active panel's frequency edit, presses Return and checks the row.
inline void checkFrequencyEdit(Applet *panel)
{
    QFETCH(QString, typed);
    QFETCH(double, kept);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    auto *edit = panel->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_NXTfreq"));
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(panel->get(QStringLiteral("NXTFreqVal")).toDouble(), kept);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->styleSheet(), refused ? QStringLiteral("color:red") : QString());
}

// Up and Down in the frequency edit from a value the variable holds: what the edit shows after
// the keys, and what Return then leaves in the variable.
inline void addFrequencyStepData(const QStringList &suffixes)
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("shown");
    struct Case
    {
        const char *name;
        double start;
        Qt::Key key;
        int presses;
        const char *shown;
    };
    const Case cases[] = {
            {"inside, Up", 1000, Qt::Key_Up, 2, "1002"},
            {"below 32000, Up past it", 31999, Qt::Key_Up, 3, "32000"},
            {"above 1, Down past it", 2, Qt::Key_Down, 3, "1"},
            {"at 32000, Up", 32000, Qt::Key_Up, 1, "32000"},
            {"a fraction, Up", 1500.5, Qt::Key_Up, 1, "1501.5"},
            {"a fraction near 32000, Up", 31999.5, Qt::Key_Up, 2, "32000"},
            // set from elsewhere, where nothing clamps it: a step brings it within the limits
            {"above 32000, Down", 40000, Qt::Key_Down, 1, "32000"},
            {"below 1, Up", 0.25, Qt::Key_Up, 1, "1.25"},
    };
    for (const QString &suffix : suffixes) {
        for (const Case &c : cases)
            QTest::addRow("%s %s", qPrintable(suffix), c.name)
                    << suffix << c.start << int(c.key) << c.presses << QString::fromLatin1(c.shown);
    }
}

// Sets the row's start, presses its key and checks the edit, then takes the text with Return.
inline void checkFrequencyStep(Applet *panel)
{
    QFETCH(double, start);
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(QString, shown);
    auto *edit = panel->findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_NXTfreq"));
    QVERIFY(edit);
    QVERIFY(panel->set(QStringLiteral("NXTFreqVal"), start));
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(edit, Qt::Key(key));
    QCOMPARE(edit->text(), shown);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(panel->get(QStringLiteral("NXTFreqVal")).toDouble(), shown.toDouble());
    QCOMPARE(edit->text(), shown);
}
