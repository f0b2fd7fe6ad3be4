// Covers the warning box of the running program's prompter: what the user sees without a click.
#include "firmwareidentity.h"
#include "messageboxprompter.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

#include <algorithm>

class TestMessageBoxPrompter : public QObject
{
    Q_OBJECT

private slots:
    void warningBox_detailsStandUnderTheText_noDetailsButton_data();
    void warningBox_detailsStandUnderTheText_noDetailsButton();
    void warningBox_shown_tableKeepsItsLinesWhole_paragraphWraps_data();
    void warningBox_shown_tableKeepsItsLinesWhole_paragraphWraps();
};

namespace {

QString firmwareDetails()
{
    return FirmwareIdentity::warningDetails("STEPPER", 0x1044B,
                                            QDateTime(QDate(2024, 8, 26), QTime(10, 0)));
}

} // namespace

void TestMessageBoxPrompter::warningBox_detailsStandUnderTheText_noDetailsButton_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("buttons");
    // the box a board with an old build brings up: its Yes and No answer the details' question
    QTest::newRow("incompatible firmware")
            << "QUORVEXMCU FW version not compatible!" << firmwareDetails()
            << int(Prompter::Yes | Prompter::No);
    QTest::newRow("names of failed parameters")
            << "SpiK847 Parameters A, B, C, D, E, F and 2 more fail to write"
            << "A, B, C, D, E, F, G, H" << int(Prompter::Ok);
    QTest::newRow("no details") << "Board is not connected" << QString() << int(Prompter::Ok);
}

void TestMessageBoxPrompter::warningBox_detailsStandUnderTheText_noDetailsButton()
{
    QFETCH(QString, text);
    QFETCH(QString, details);
    QFETCH(int, buttons);
    const std::unique_ptr<QMessageBox> box = MessageBoxPrompter::warningBox(
            QStringLiteral("Marovik"), text, details, buttons, Prompter::NoButton);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->informativeText(), details);
    QVERIFY2(box->detailedText().isEmpty(), qPrintable(box->detailedText()));
    QCOMPARE(int(box->standardButtons()), buttons);
    // a details button would hide the text behind a click, and Yes and No would answer a
    // question the user cannot see
    for (const QAbstractButton *button : box->findChildren<QAbstractButton *>())
        QVERIFY2(!button->text().contains(QLatin1String("Details")), qPrintable(button->text()));
}

void TestMessageBoxPrompter::warningBox_shown_tableKeepsItsLinesWhole_paragraphWraps_data()
{
    QTest::addColumn<QString>("details");
    QTest::addColumn<bool>("linesWhole");
    // the firmware warning's version table is laid out with tabs: a line broken at a tab puts
    // the current version under the required one's label
    QTest::newRow("table") << firmwareDetails() << true;
    QStringList names;
    for (int i = 0; i < 60; ++i)
        names << QStringLiteral("REG%1K847").arg(i, 2, 10, QLatin1Char('0'));
    // sixty names on one line would make the box far wider than the screen
    QTest::newRow("paragraph") << names.join(QStringLiteral(", ")) << false;
}

void TestMessageBoxPrompter::warningBox_shown_tableKeepsItsLinesWhole_paragraphWraps()
{
    QFETCH(QString, details);
    QFETCH(bool, linesWhole);
    const std::unique_ptr<QMessageBox> box = MessageBoxPrompter::warningBox(
            QStringLiteral("Marovik"), QStringLiteral("Text"), details, Prompter::Ok, Prompter::Ok);
    // shown without waiting for an answer: the box sizes its labels as it is shown
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QList<QLabel *> labels = box->findChildren<QLabel *>();
    const auto found = std::find_if(labels.cbegin(), labels.cend(),
                                    [&details](QLabel *label) { return label->text() == details; });
    QVERIFY(found != labels.cend());
    const QLabel *label = *found;
    // the size of the text laid out with no line broken
    QLabel unbroken(details);
    unbroken.setFont(label->font());
    const int wholeWidth = unbroken.sizeHint().width();
    if (linesWhole) {
        QVERIFY2(label->width() >= wholeWidth,
                 qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(wholeWidth)));
        QVERIFY(box->width() <= box->screen()->availableGeometry().width());
    } else {
        QVERIFY(label->width() < wholeWidth);
        QVERIFY(label->height() > unbroken.sizeHint().height());
    }
}

QTEST_MAIN(TestMessageBoxPrompter)
#include "tst_messageboxprompter.moc"
