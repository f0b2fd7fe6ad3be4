// The choice dialog's three modes and "=1"/"=0" items, and the progress dialog.
#include "dialogcheckboxes.h"
#include "dialogprogressbar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void setItems_initialStates_data();
    void setItems_initialStates();
    void setItems_buttonKindAndText();
    void allOnThenOk_returnsEveryTextInOrder();
    void cancel_rejectsButKeepsStates();
    void radioMode_clickClearsOthersAndNoAllButtons();
    void checkedIndexes_appends();
    void unknownMode_addsNoRows();
    void progress_withAndWithoutPicture();
    void progress_setProgressAndText();
};

void TestDialogs::setItems_initialStates_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("ticked");

    // Covers the three forms of an item: "=1" ticks it, "=0" and no suffix leave a check box
    // clear.
    const QStringList abc {"A=1", "B", "C=0"};
    QTest::newRow("check boxes") << 0 << abc << QStringList {"A"};
    // The first radio button is ticked unless its item says "=0", as the next row shows. That
    // default is also why "A" without a suffix counts as ticked in the row with two.
    QTest::newRow("radio, first ticked") << 1 << abc << QStringList {"A"};
    QTest::newRow("radio, =1 on the second")
            << 1 << QStringList {"A=0", "B=1", "C"} << QStringList {"B"};
    // states are set before the buttons are placed, so two may be ticked at first
    QTest::newRow("radio, two ticked") << 1 << QStringList {"A", "B=1"} << QStringList {"A", "B"};
    QTest::newRow("push buttons never tick") << 2 << QStringList {"A=1", "B"} << QStringList();
    // With more than one equals sign the state is not taken over, so the box stays clear although
    // both values are 1.
    QTest::newRow("two equals signs") << 0 << QStringList {"X=1=1"} << QStringList();
    QTest::newRow("not a number") << 0 << QStringList {"Y=on"} << QStringList();
}

void TestDialogs::setItems_initialStates()
{
    QFETCH(int, mode);
    QFETCH(QStringList, items);
    QFETCH(QStringList, ticked);

    DialogCheckBoxes dialog(mode);
    dialog.setItems(items);
    QCOMPARE(dialog.count(), items.size());
    // The old entry must disappear: checkedTexts() replaces the content of the list, unlike
    // checkedIndexes(), which appends to it.
    QStringList texts {"stale"};
    QCOMPARE(dialog.checkedTexts(texts), ticked.size());
    QCOMPARE(texts, ticked);
}

void TestDialogs::setItems_buttonKindAndText()
{
    DialogCheckBoxes boxes(DialogCheckBoxes::CheckBoxes);
    // The second item has two equals signs; its button text is still only the part before the
    // first one, "X".
    boxes.setItems({"A=1", "X=1=0"});
    QVERIFY(qobject_cast<QCheckBox *>(boxes.button(0)));
    QCOMPARE(boxes.button(0)->styleSheet(),
             QStringLiteral("QCheckBox:checked{background-color: rgb(255, 170, 0);}"));
    QCOMPARE(boxes.button(0)->text(), QStringLiteral("A"));
    QCOMPARE(boxes.button(1)->text(), QStringLiteral("X"));
    QCOMPARE(boxes.button(0)->size(), QSize(150, 15));

    DialogCheckBoxes radios(DialogCheckBoxes::RadioButtons);
    radios.setItems({"A"});
    QVERIFY(qobject_cast<QRadioButton *>(radios.button(0)));

    DialogCheckBoxes pushes(DialogCheckBoxes::PushButtons);
    pushes.setItems({"A"});
    QVERIFY(qobject_cast<QPushButton *>(pushes.button(0)));

    // a second call appends
    boxes.setItems({"C"});
    QCOMPARE(boxes.count(), 3);
}

// Returns null when no button has this text, which the radio test uses to show that "All On" and
// "All Off" are missing.
static QPushButton *findButton(QDialogButtonBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

void TestDialogs::allOnThenOk_returnsEveryTextInOrder()
{
    DialogCheckBoxes dialog(DialogCheckBoxes::CheckBoxes);
    dialog.setItems({"REG1", "REG2=0", "Freq"});
    QPushButton *allOn = findButton(dialog.buttonBox(), QStringLiteral("All On"));
    QVERIFY(allOn);
    // "All On" overrides the "=0" that REG2 started with, so all three texts come back, in the
    // order of the items.
    allOn->click();
    // A click on Ok accepts the dialog without exec() having run, so the test never blocks in a
    // modal loop.
    dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QStringList texts;
    QCOMPARE(dialog.checkedTexts(texts), 3);
    QCOMPARE(texts, (QStringList {"REG1", "REG2", "Freq"}));

    findButton(dialog.buttonBox(), QStringLiteral("All Off"))->click();
    QCOMPARE(dialog.checkedTexts(texts), 0);
}

void TestDialogs::cancel_rejectsButKeepsStates()
{
    DialogCheckBoxes dialog(DialogCheckBoxes::CheckBoxes);
    dialog.setItems({"A=1", "B"});
    // Rejected is also the result a new QDialog starts with, so the result alone proves little.
    // Showing the dialog first lets the visibility check confirm that Cancel closed it.
    dialog.show();
    dialog.buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QStringList texts;
    QCOMPARE(dialog.checkedTexts(texts), 1);
    QCOMPARE(texts, QStringList {"A"});
}

void TestDialogs::radioMode_clickClearsOthersAndNoAllButtons()
{
    DialogCheckBoxes radios(DialogCheckBoxes::RadioButtons);
    radios.setItems({"A", "B", "C"});
    // "A" was ticked at first as the first radio button; the click on "C" must clear it, leaving
    // one text.
    radios.button(2)->click();
    QStringList texts;
    QCOMPARE(radios.checkedTexts(texts), 1);
    QCOMPARE(texts, QStringList {"C"});
    QVERIFY(!findButton(radios.buttonBox(), QStringLiteral("All On")));
    QVERIFY(!findButton(radios.buttonBox(), QStringLiteral("All Off")));
    DialogCheckBoxes pushes(DialogCheckBoxes::PushButtons);
    QVERIFY(findButton(pushes.buttonBox(), QStringLiteral("All On")));
}

void TestDialogs::checkedIndexes_appends()
{
    DialogCheckBoxes dialog(DialogCheckBoxes::CheckBoxes);
    dialog.setItems({"A", "B=1", "C=1"});
    QList<int> indexes;
    QCOMPARE(dialog.checkedIndexes(indexes), 2);
    // The second call adds 1 and 2 again and returns the length of the whole list, 4, not the two
    // it has just found. A caller that wants only the current state has to pass an empty list.
    QCOMPARE(dialog.checkedIndexes(indexes), 4);
    QCOMPARE(indexes, (QList<int> {1, 2, 1, 2}));
}

void TestDialogs::unknownMode_addsNoRows()
{
    // 7 is none of the three modes. The items are dropped without a row, so the count stays 0 and
    // button() has nothing to give.
    DialogCheckBoxes dialog(7);
    dialog.setItems({"A", "B"});
    QCOMPARE(dialog.count(), 0);
}

void TestDialogs::progress_withAndWithoutPicture()
{
    // A null pixmap stands for "no picture": the label stays empty and is not given the fixed size
    // of the picture.
    DialogProgressBar plain(nullptr, QPixmap());
    QVERIFY(plain.isModal());
    QVERIFY(plain.pictureLabel()->pixmap().isNull());
    QVERIFY(plain.pictureLabel()->minimumSize() != QSize(200, 200));

    QPixmap logo(50, 30);
    // A new QPixmap has undefined content until it is filled.
    logo.fill(Qt::red);
    DialogProgressBar pictured(nullptr, logo);
    // Equal minimum and maximum pin the label to 200 by 200, whatever the size of the picture,
    // here 50 by 30.
    QCOMPARE(pictured.pictureLabel()->minimumSize(), QSize(200, 200));
    QCOMPARE(pictured.pictureLabel()->maximumSize(), QSize(200, 200));
    QVERIFY(!pictured.pictureLabel()->pixmap().isNull());
}

void TestDialogs::progress_setProgressAndText()
{
    DialogProgressBar dialog;
    bool ranPending = false;
    // A queued call runs only when events are processed. If the flag is set once setProgress()
    // returns, the dialog has processed pending events itself, which also means that other queued
    // code can run inside that call.
    QMetaObject::invokeMethod(
            this, [&ranPending] { ranPending = true; }, Qt::QueuedConnection);
    dialog.setProgress(20, 100);
    QVERIFY(ranPending); // the splash repaints while start-up goes on
    QCOMPARE(dialog.value(), 20);
    QCOMPARE(dialog.progressBar()->maximum(), 100);

    // Cleared and queued afresh, so that setText() has to process events on its own account.
    ranPending = false;
    QMetaObject::invokeMethod(
            this, [&ranPending] { ranPending = true; }, Qt::QueuedConnection);
    dialog.setText(QStringLiteral("Initializing ..."));
    QVERIFY(ranPending);
    QCOMPARE(dialog.text(), QStringLiteral("Initializing ..."));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
