// Covers the warning and error boxes of the running program's prompter: what the user sees without
// a click.
#include "firmwareidentity.h"
#include "messageboxprompter.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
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
    void warningBox_firmwareTable_valuesStandUnderTheirHeadings_data();
    void warningBox_firmwareTable_valuesStandUnderTheirHeadings();
    void criticalBox_showsItsTextAsItStands_data();
    void criticalBox_showsItsTextAsItStands();
};

namespace {

QString firmwareDetails()
{
    return FirmwareIdentity::warningDetails("STEPPER", 0x1044B,
                                            QDateTime(QDate(2024, 8, 26), QTime(10, 0)));
}

// The label of the box that shows the details.
QLabel *detailsLabel(const QMessageBox &box)
{
    return box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
}

// The label's text laid out as the label lays it out, in its font.
std::unique_ptr<QTextDocument> laidOut(const QLabel &label)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(label.font());
    const bool rich = label.textFormat() == Qt::RichText ||
            (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (rich)
        document->setHtml(label.text());
    else
        document->setPlainText(label.text());
    return document;
}

// The words the user reads, whatever the layout.
QStringList words(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

// Where the n-th (from 0) occurrence of the whole text starts, in the document's coordinates.
qreal leftOf(QTextDocument &document, const QString &text, int n)
{
    QTextCursor cursor(&document);
    for (int i = 0; i <= n; ++i) {
        cursor = document.find(text, cursor, QTextDocument::FindCaseSensitively);
        if (cursor.isNull())
            return -1;
    }
    // asking for the size lays the whole document out
    document.documentLayout()->documentSize();
    const int start = cursor.selectionStart();
    const QTextBlock block = document.findBlock(start);
    const QTextLine line = block.layout()->lineForTextPosition(start - block.position());
    if (!line.isValid())
        return -1;
    return document.documentLayout()->blockBoundingRect(block).left() +
            line.cursorToX(start - block.position());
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
    if (details.isEmpty()) {
        QVERIFY(box->informativeText().isEmpty());
    } else {
        // the details' words as they stand, however they are laid out
        const QLabel *label = detailsLabel(*box);
        QVERIFY(label);
        QCOMPARE(words(laidOut(*label)->toPlainText()), words(details));
    }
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
    const QLabel *label = detailsLabel(*box);
    QVERIFY(label);
    // the size of the text laid out with no line broken
    QLabel unbroken(label->text());
    unbroken.setTextFormat(label->textFormat());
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

void TestMessageBoxPrompter::warningBox_firmwareTable_valuesStandUnderTheirHeadings_data()
{
    QTest::addColumn<QString>("details");
    // a build date wider than one tab stop pushed the current values a stop further right
    QTest::newRow("old build") << firmwareDetails();
    QTest::newRow("no answer") << FirmwareIdentity::warningDetails(FirmwareIdentity::resetType(), 0,
                                                                   FirmwareIdentity::resetDate());
    QTest::newRow("long type") << FirmwareIdentity::warningDetails(
            QStringLiteral("STEPPER_WITH_A_LONG_NAME"), 0x1044B,
            QDateTime(QDate(2024, 8, 26), QTime(10, 0)));
}

void TestMessageBoxPrompter::warningBox_firmwareTable_valuesStandUnderTheirHeadings()
{
    QFETCH(QString, details);
    const std::unique_ptr<QMessageBox> box = MessageBoxPrompter::warningBox(
            QStringLiteral("Marovik"), QStringLiteral("QUORVEXMCU FW version not compatible!"),
            details, Prompter::Yes | Prompter::No, Prompter::No);
    const QLabel *label = detailsLabel(*box);
    QVERIFY(label);
    const std::unique_ptr<QTextDocument> document = laidOut(*label);
    // the table's rows as the details give them: label, required value, current value
    const QStringList lines = details.split(QLatin1Char('\n')).filter(QLatin1String("\t"));
    QCOMPARE(lines.size(), 4);
    QList<QStringList> rows;
    for (const QString &line : lines)
        rows.append(line.split(QLatin1Char('\t'), Qt::SkipEmptyParts));
    // "Current" stands in the first line too, and equal values in one row are found in turn
    const qreal required = leftOf(*document, QStringLiteral("Required"), 0);
    const qreal current = leftOf(*document, QStringLiteral("Current"), 1);
    QVERIFY(required > 0 && current > required);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        QCOMPARE(row.size(), 3);
        const int same = row.at(1) == row.at(2) ? 1 : 0;
        const qreal labelAt = leftOf(*document, row.at(0), 0);
        const qreal requiredAt = leftOf(*document, row.at(1), 0);
        const qreal currentAt = leftOf(*document, row.at(2), same);
        QVERIFY2(qAbs(requiredAt - required) < 1 && qAbs(currentAt - current) < 1,
                 qPrintable(QStringLiteral("%1: %2 under %3, %4 under %5")
                                    .arg(row.at(0))
                                    .arg(requiredAt)
                                    .arg(required)
                                    .arg(currentAt)
                                    .arg(current)));
        QVERIFY(labelAt >= 0 && labelAt < required);
    }
}

void TestMessageBoxPrompter::criticalBox_showsItsTextAsItStands_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a tag first") << "<b>x</b> & \"y\"";
    QTest::newRow("a link") << "<a href=\"file:///tmp\">open</a>";
    QTest::newRow("an entity") << "holds no value of DIO21: &lt;";
    QTest::newRow("plain") << "Wrong number of parameters";
}

void TestMessageBoxPrompter::criticalBox_showsItsTextAsItStands()
{
    QFETCH(QString, text);
    const std::unique_ptr<QMessageBox> box = MessageBoxPrompter::criticalBox(
            QStringLiteral("Error"), text, Prompter::Ok, Prompter::Ok);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->windowTitle(), QStringLiteral("Error"));
    QCOMPARE(int(box->standardButtons()), int(Prompter::Ok));
    const QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QCOMPARE(laidOut(*label)->toPlainText(), text);
}

QTEST_MAIN(TestMessageBoxPrompter)
#include "tst_messageboxprompter.moc"
