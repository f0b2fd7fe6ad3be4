// Covers the warning box of the running program's prompter: what the user sees without a click.
#include "firmwareidentity.h"
#include "messageboxprompter.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QMessageBox>
#include <QtTest>

class TestMessageBoxPrompter : public QObject
{
    Q_OBJECT

private slots:
    void warningBox_detailsStandUnderTheText_noDetailsButton_data();
    void warningBox_detailsStandUnderTheText_noDetailsButton();
};

void TestMessageBoxPrompter::warningBox_detailsStandUnderTheText_noDetailsButton_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("buttons");
    // the box a board with an old build brings up: its Yes and No answer the details' question
    QTest::newRow("incompatible firmware")
            << "QUORVEXMCU FW version not compatible!"
            << FirmwareIdentity::warningDetails("STEPPER", 0x1044B,
                                                QDateTime(QDate(2024, 8, 26), QTime(10, 0)))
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

QTEST_MAIN(TestMessageBoxPrompter)
#include "tst_messageboxprompter.moc"
