// The log's message list: the newest rows kept up to its limit, rows shown in batches, the newest
// row followed only while the user is at the bottom with nothing selected, the user's place kept
// while old rows drop off the top, long rows readable whole.
#include "loglist.h"
#include "loglistmodel.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// A shown list holding rows short lines, all flushed and laid out: rows as wide as the view.
bool fill(LogList &list, int rows)
{
    // The list is kept small so that the 200 rows several tests ask for overflow it and leave a
    // range to scroll. It has to be shown as well, because rows appended to a hidden list stay out
    // of the model until it is shown or flushed.
    list.resize(300, 200);
    list.show();
    for (int i = 0; i < rows; ++i)
        list.appendRow(QStringLiteral("line %1").arg(i));
    // Flushing puts the waiting rows into the model at once, so index(0, 0) below names a real
    // row. Call this with at least one row: with none the index is invalid, its rectangle is
    // empty, and the wait runs into its timeout.
    list.flush();
    // The view lays its rows out on a later turn of the event loop, so this spins until row 0
    // spans the viewport. A timeout comes back as false, which is why callers wrap the call in
    // QVERIFY.
    return QTest::qWaitFor([&list] {
        return list.visualRect(list.logModel()->index(0, 0)).width() == list.viewport()->width();
    });
}

} // namespace

// Each test builds its own LogList, so no rows, scroll place or selection carry over from one to
// the next. A slot ending in _data supplies the table for the slot of the same name without that
// ending.
class TestLogList : public QObject
{
    Q_OBJECT

private slots:
    void append_batchesRowsIntoOneInsertion();
    void append_hiddenListWaitsUntilShown();
    void flush_makesLastRowCurrent();
    void clear_removesEveryRow();
    void rowText_outsideListIsEmpty();
    void limit_keepsTheNewestRows_data();
    void limit_keepsTheNewestRows();
    void limit_defaultIsAHundredThousandRows();
    void oldRowsDropping_userKeepsTheRowsInView_data();
    void oldRowsDropping_userKeepsTheRowsInView();
    void selectedRowDropped_nothingSelected_followsAgainAtTheBottom();
    void newRows_followOnlyAtTheBottomWithNothingSelected_data();
    void newRows_followOnlyAtTheBottomWithNothingSelected();
    void escape_letsGoOfTheSelection();
    void newRows_userAtTheBottomRightAfterABatch_followsAgain();
    void longRow_widensTheRowsToItsWholeText();
    void sideways_arrowAndWheel_stepAFewCharacters();
    void resize_rowsFillTheWiderList();
};

void TestLogList::append_batchesRowsIntoOneInsertion()
{
    LogList list;
    list.show();
    // The spy has to be attached before the event loop runs again, or the single insertion could
    // pass unseen.
    QSignalSpy inserted(list.logModel(), &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 500; ++i)
        list.appendRow(QStringLiteral("line %1").arg(i));
    // The list's own count includes rows still waiting for the next batch, while the model's count
    // covers just what the view has been told about. No event loop has run yet, so the two read
    // 500 and 0.
    QCOMPARE(list.rowCount(), 500);
    QCOMPARE(list.logModel()->rowCount(), 0); // nothing shown per line
    // The retry turns the event loop, which lets the pending batch go through without a call to
    // flush().
    QTRY_COMPARE(list.logModel()->rowCount(), 500);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(list.rowText(499), QStringLiteral("line 499"));
}

void TestLogList::append_hiddenListWaitsUntilShown()
{
    LogList list;
    list.appendRow(QStringLiteral("a"));
    list.appendRow(QStringLiteral("b"));
    // Three intervals leave ample time for a batch to have been delivered if the hidden list were
    // delivering any. The waiting rows can still be read through rowText().
    QTest::qWait(3 * LogList::FlushIntervalMs);
    QCOMPARE(list.logModel()->rowCount(), 0);
    QCOMPARE(list.rowText(1), QStringLiteral("b"));
    list.show();
    QTRY_COMPARE(list.logModel()->rowCount(), 2);
    QCOMPARE(list.currentRow(), 1);
}

void TestLogList::flush_makesLastRowCurrent()
{
    // This list is never shown, so the test also fixes that an explicit flush() delivers rows
    // while hidden, unlike the timed batches.
    LogList list;
    QCOMPARE(list.currentRow(), -1);
    list.appendRow(QStringLiteral("<b>x</b>"));
    list.appendRow(QStringLiteral("y"));
    list.flush();
    QCOMPARE(list.currentRow(), 1);
    list.selectRow(0);
    QCOMPARE(list.currentRow(), 0);
    // With two rows, 5 is out of range. Such a request drops the current row and gives -1; it
    // neither keeps row 0 nor settles on the last row.
    list.selectRow(5);
    QCOMPARE(list.currentRow(), -1);
}

void TestLogList::clear_removesEveryRow()
{
    LogList list;
    list.show();
    list.appendRow(QStringLiteral("a"));
    list.flush();
    // At this point "a" is in the model and "b" is still waiting, so clear() has to empty both
    // places. The wait further down would reveal a batch that was already scheduled and brought
    // "b" back.
    list.appendRow(QStringLiteral("b")); // still waiting
    list.clear();
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.currentRow(), -1);
    QTest::qWait(2 * LogList::FlushIntervalMs);
    QCOMPARE(list.logModel()->rowCount(), 0);
}

void TestLogList::rowText_outsideListIsEmpty()
{
    LogList list;
    QCOMPARE(list.rowText(0), QString());
    QCOMPARE(list.rowText(-1), QString());
}

void TestLogList::limit_keepsTheNewestRows_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("batch"); // rows appended between two flushes
    QTest::addColumn<bool>("shown");

    QTest::newRow("up to the limit") << 100 << 100 << 100 << true;
    QTest::newRow("one past the limit, one batch") << 100 << 101 << 101 << true;
    // 1050 rows in batches of 7 make 150 flushes. The limit is crossed in the 15th, when the total
    // goes from 98 to 105, and from then on every flush both removes and inserts.
    QTest::newRow("past the limit in many batches") << 100 << 1050 << 7 << true;
    QTest::newRow("a batch longer than the limit") << 100 << 350 << 250 << true;
    // while hidden nothing is shown, yet the rows kept stay bounded
    QTest::newRow("hidden") << 100 << 5000 << 5000 << false;
}

void TestLogList::limit_keepsTheNewestRows()
{
    QFETCH(int, limit);
    QFETCH(int, rows);
    QFETCH(int, batch);
    QFETCH(bool, shown);

    LogList list;
    list.resize(300, 200);
    if (shown)
        list.show();
    LogListModel *model = list.logModel();
    // The limit is set while the model is still empty, so the spies below record just what the
    // appended rows cause.
    model->setMaxRows(limit);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    int flushes = 0;
    for (int i = 0; i < rows; ++i) {
        list.appendRow(QStringLiteral("line %1").arg(i));
        // Checked after every append, not after every flush: rows that are waiting count towards
        // the limit too, so memory stays bounded however late the next batch comes.
        QVERIFY(list.rowCount() <= limit);
        if (shown && (i + 1) % batch == 0) {
            list.flush();
            ++flushes;
        }
    }
    const int kept = qMin(rows, limit);
    QCOMPARE(list.rowCount(), kept);
    QCOMPARE(list.rowText(0), QStringLiteral("line %1").arg(rows - kept));
    QCOMPARE(list.rowText(kept - 1), QStringLiteral("line %1").arg(rows - 1));
    QCOMPARE(list.rowText(kept), QString());

    if (!shown) {
        QCOMPARE(model->rowCount(), 0);
        list.show();
    }
    // This takes in whatever the loop left waiting, such as the last 100 rows of the 350 case. If
    // nothing waits, it must leave the rows as they are.
    list.flush();
    QCOMPARE(model->rowCount(), kept);
    // While droppedRows() is above zero, the view still counts rows the list has already let go,
    // and row numbers in the two differ. Back at zero, the same number means the same row in both,
    // which the comparisons below rely on.
    QCOMPARE(model->droppedRows(), 0);
    QCOMPARE(model->index(0, 0).data().toString(), list.rowText(0));
    QCOMPARE(model->index(kept - 1, 0).data().toString(), list.rowText(kept - 1));
    QCOMPARE(list.currentRow(), kept - 1);
    // the rows that went leave in one removal per batch, never one per line
    QVERIFY2(removed.count() <= flushes, qPrintable(QString::number(removed.count())));
    // The extra one is the flush after the loop, which the counter leaves out. In the hidden case
    // the counter is 0, so no removal at all is allowed: rows the view never saw must go without a
    // signal.
    QVERIFY(inserted.count() <= flushes + 1);
    if (rows <= limit)
        QCOMPARE(removed.count(), 0);
}

void TestLogList::limit_defaultIsAHundredThousandRows()
{
    LogList list;
    QCOMPARE(list.logModel()->maxRows(), 100000);
    for (int i = 0; i < 100010; ++i)
        list.appendRow(QString::number(i));
    QCOMPARE(list.rowCount(), 100000);
    QCOMPARE(list.rowText(0), QStringLiteral("10"));
}

void TestLogList::oldRowsDropping_userKeepsTheRowsInView_data()
{
    QTest::addColumn<int>("scrollBack"); // rows above the bottom
    QTest::addColumn<int>("selected");   // counted from the top row in view; -1: none

    QTest::newRow("scrolled back") << 40 << -1;
    QTest::newRow("scrolled back and selected") << 40 << 3;
    QTest::newRow("selected at the bottom") << 0 << 2;
}

// The list is full: every new row pushes the oldest one out above the user's place.
void TestLogList::oldRowsDropping_userKeepsTheRowsInView()
{
    QFETCH(int, scrollBack);
    QFETCH(int, selected);

    LogList list;
    // The limit equals the number of rows filled in, so each further append drops exactly one row
    // from the top.
    list.logModel()->setMaxRows(200);
    QVERIFY(fill(list, 200));
    QScrollBar *bar = list.verticalScrollBar();
    bar->setValue(bar->maximum() - scrollBack);
    const QModelIndex top = list.indexAt(QPoint(2, 2));
    QVERIFY(top.isValid());
    const QString topText = list.rowText(top.row());
    // The pixel position is kept as well, so that a view which holds the right row but jumps by
    // part of a row also fails.
    const int topY = list.visualRect(top).top();
    QString selectedText;
    if (selected >= 0) {
        list.selectRow(top.row() + selected);
        selectedText = list.rowText(list.currentRow());
    }
    QVERIFY(!list.isFollowing());

    // batches as the poll brings them, and a larger one
    for (const int batch : {1, 2, 25}) {
        const int before = list.rowCount();
        for (int i = 0; i < batch; ++i)
            list.appendRow(QStringLiteral("new %1").arg(i));
        // The list swaps old for new at once, so its count stays the same even before the view has
        // taken the batch.
        QCOMPARE(list.rowCount(), before);
        // Both conditions are needed before looking at the view: the dropped rows must have been
        // taken out of it and the new ones put in.
        QTRY_COMPARE(list.logModel()->droppedRows(), 0);
        QTRY_VERIFY(list.logModel()->waiting() == 0);

        const QModelIndex nowTop = list.indexAt(QPoint(2, 2));
        QCOMPARE(list.rowText(nowTop.row()), topText);
        QCOMPARE(list.visualRect(nowTop).top(), topY);
        if (selected >= 0) {
            QCOMPARE(list.rowText(list.currentRow()), selectedText);
            // The current row and the selection are separate in Qt, and both have to move up with
            // the text they belong to.
            QVERIFY(list.selectionModel()->isRowSelected(list.currentRow(), QModelIndex()));
        }
        QVERIFY(!list.isFollowing());
    }
}

void TestLogList::selectedRowDropped_nothingSelected_followsAgainAtTheBottom()
{
    LogList list;
    list.logModel()->setMaxRows(200);
    QVERIFY(fill(list, 200));
    list.selectRow(5);
    QVERIFY(!list.isFollowing());

    // the selected row and those above it go
    for (int i = 0; i < 10; ++i)
        list.appendRow(QStringLiteral("new %1").arg(i));
    list.flush();
    QCOMPARE(list.rowText(0), QStringLiteral("line 10"));
    // Qt's item views move the current index to a neighbour when the current row is removed. Here
    // that would quietly select a line the user never chose and keep the list from following.
    QVERIFY(!list.selectionModel()->hasSelection());
    QCOMPARE(list.currentRow(), -1);

    // no row was picked in its place: back at the bottom, the list follows the newest line
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    QVERIFY(list.isFollowing());
    list.appendRow(QStringLiteral("newest"));
    // The list is at its limit, so the new line takes the last place, row 199, and the count does
    // not grow.
    QTRY_COMPARE(list.currentRow(), 199);
    QCOMPARE(list.rowText(199), QStringLiteral("newest"));
    QCOMPARE(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
    QVERIFY(!list.selectionModel()->hasSelection());
}

void TestLogList::newRows_followOnlyAtTheBottomWithNothingSelected_data()
{
    QTest::addColumn<int>("scrollBack"); // rows above the bottom
    QTest::addColumn<int>("selected");   // counted from the top row in view; -1: none
    QTest::addColumn<bool>("follows");

    QTest::newRow("at the bottom") << 0 << -1 << true;
    QTest::newRow("scrolled back") << 30 << -1 << false;
    QTest::newRow("selected at the bottom") << 0 << 2 << false;
    QTest::newRow("scrolled back and selected") << 30 << 2 << false;
}

void TestLogList::newRows_followOnlyAtTheBottomWithNothingSelected()
{
    QFETCH(int, scrollBack);
    QFETCH(int, selected);
    QFETCH(bool, follows);

    LogList list;
    QVERIFY(fill(list, 200));
    QScrollBar *bar = list.verticalScrollBar();
    // If the rows all fitted, the maximum would be 0 and the scrolled-back cases would test
    // nothing.
    QVERIFY(bar->maximum() > scrollBack);
    bar->setValue(bar->maximum() - scrollBack);
    if (selected >= 0)
        list.selectRow(list.indexAt(QPoint(2, 2)).row() + selected);
    // These 200 rows are far below the default limit, so nothing drops off the top, and the scroll
    // value and row number can be compared directly before and after.
    const int place = bar->value();
    const int current = list.currentRow();
    QCOMPARE(list.isFollowing(), follows);

    // two batches, as the poll brings them
    for (int batch = 0; batch < 2; ++batch) {
        list.appendRow(QStringLiteral("new %1").arg(batch));
        // Waiting inside the loop makes the two lines arrive as two separate batches, so the
        // second one shows that following survives the first.
        QTRY_COMPARE(list.logModel()->rowCount(), 201 + batch);
    }
    if (follows) {
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(list.currentRow(), 201);
        QVERIFY(!list.selectionModel()->hasSelection());
        QVERIFY(list.isFollowing());
    } else {
        QCOMPARE(bar->value(), place);
        QCOMPARE(list.currentRow(), current);
        QCOMPARE(list.selectionModel()->hasSelection(), selected >= 0);
    }
}

void TestLogList::newRows_userAtTheBottomRightAfterABatch_followsAgain()
{
    LogList list;
    QVERIFY(fill(list, 200));
    QScrollBar *bar = list.verticalScrollBar();
    bar->setValue(bar->maximum() - 30);
    // a batch arrives while the user reads further up
    for (int i = 0; i < 4; ++i)
        list.appendRow(QStringLiteral("poll %1").arg(i));
    list.flush();
    QVERIFY(!list.isFollowing());
    // and the user goes to the bottom at once, before the view's next pass
    bar->setValue(bar->maximum());
    // No event loop turn lies between the flush and this check. The list must therefore recognise
    // the bottom without waiting for the view to lay out the four new rows.
    QVERIFY(list.isFollowing());
    list.appendRow(QStringLiteral("newest"));
    QTRY_COMPARE(list.logModel()->rowCount(), 205);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(list.currentRow(), 204);
}

void TestLogList::escape_letsGoOfTheSelection()
{
    LogList list;
    QVERIFY(fill(list, 200));
    // The last row is selected, so the view is at the bottom and the selection alone holds the
    // list back. Escape must be enough to resume, with no scrolling needed.
    list.selectRow(199);
    QVERIFY(!list.isFollowing());
    QTest::keyClick(&list, Qt::Key_Escape);
    QVERIFY(!list.selectionModel()->hasSelection());
    QVERIFY(list.isFollowing());
    list.appendRow(QStringLiteral("newest"));
    QTRY_COMPARE(list.currentRow(), 200);
    QCOMPARE(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
}

void TestLogList::longRow_widensTheRowsToItsWholeText()
{
    LogList list;
    QVERIFY(fill(list, 5));
    QCOMPARE(list.horizontalScrollBar()->maximum(), 0);
    const QString tail = QStringLiteral("END");
    list.appendRow(QStringLiteral("<font color=green>RX(+1ms):SPI0CS0DATA=02") +
                   QString(300, QLatin1Char('A')) + tail + QStringLiteral("</font>"));
    // the rows grow once the long one has been painted, and still follow the newest
    QTRY_VERIFY(list.horizontalScrollBar()->maximum() > 0);
    const QRect row = list.visualRect(list.logModel()->index(5, 0));
    // The 300 letters alone are a lower bound; the text before them and the END mark make the real
    // row wider still.
    QVERIFY2(row.width() >
                     QFontMetrics(list.font()).horizontalAdvance(QString(300, QLatin1Char('A'))),
             qPrintable(QString::number(row.width())));
    QCOMPARE(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
    QCOMPARE(list.currentRow(), 5);
    // scrolled to the right end, the row's end is in view
    list.horizontalScrollBar()->setValue(list.horizontalScrollBar()->maximum());
    // A row ending exactly at the viewport's edge has right() equal to the width minus 1, so this
    // bound leaves two pixels of slack.
    QVERIFY(list.visualRect(list.logModel()->index(5, 0)).right() <= list.viewport()->width() + 1);

    list.clear();
    // Clearing must also forget the widest row seen, or an empty list would keep its sideways
    // scroll range.
    QTRY_COMPARE(list.horizontalScrollBar()->maximum(), 0);
}

void TestLogList::sideways_arrowAndWheel_stepAFewCharacters()
{
    LogList list;
    QVERIFY(fill(list, 5));
    list.appendRow(QString(2000, QLatin1Char('A')));
    QScrollBar *bar = list.horizontalScrollBar();
    // A range of more than ten view widths leaves room to step either way from the middle without
    // meeting an end, which would cut the measured step short.
    QTRY_VERIFY(bar->maximum() > 10 * list.viewport()->width());
    const int character = QFontMetrics(list.font()).horizontalAdvance(QLatin1Char('A'));

    // one click on the right-hand arrow
    QCOMPARE(bar->value(), 0);
    // Three pixels in from the right edge is meant to hit the arrow and not the groove, where a
    // click would move by a whole page.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
    QVERIFY2(bar->value() > 0 && bar->value() <= 3 * character,
             qPrintable(QString::number(bar->value())));

    // one notch of a sideways wheel over the rows, each way
    for (const int notch : {-120, 120}) {
        // Starting from the middle gives both directions room. The distance is taken without its
        // sign, so this checks the size of the step and not its direction.
        bar->setValue(bar->maximum() / 2);
        // Qt reports one notch of an ordinary wheel as an angle of 120. The pixel delta is left
        // empty, so the list has to work from the angle alone.
        QWheelEvent wheel(QPointF(20, 20), list.viewport()->mapToGlobal(QPointF(20, 20)),
                          QPoint(), QPoint(notch, 0), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &wheel);
        const int moved = qAbs(bar->value() - bar->maximum() / 2);
        QVERIFY2(moved > 0 && moved <= 10 * character, qPrintable(QString::number(moved)));
    }
}

void TestLogList::resize_rowsFillTheWiderList()
{
    LogList list;
    QVERIFY(fill(list, 5));
    // The rows were laid out for a width of 300. They must grow with the view and must not leave a
    // sideways range behind.
    list.resize(600, 200);
    QTRY_COMPARE(list.visualRect(list.logModel()->index(0, 0)).width(), list.viewport()->width());
    QCOMPARE(list.horizontalScrollBar()->maximum(), 0);
}

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestLogList)
#include "tst_loglist.moc"
