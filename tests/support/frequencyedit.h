#pragma once

#include "applet.h"
#include "lineedit.h"

#include <QtTest>

// The chip panels' frequency edit, lineEdit_NXTfreq bound to NXTFreqVal (1000 at start): what a
// typed text and Return leave in the variable and show in the edit. The edit keeps the frequency
// within 1 to 32000 and drops a fraction, so it shows the whole hertz the board is sent; a text
// that is no number stays red and writes nothing.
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
            {"fraction", "1500.7", 1500, "1500", false},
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
