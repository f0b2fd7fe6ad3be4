// The log's message list: every row kept, rows shown in batches, the last row made current.
#include "loglist.h"
#include "loglistmodel.h"

#include <QSignalSpy>
#include <QTest>

class TestLogList : public QObject
{
    Q_OBJECT

private slots:
    void append_batchesRowsIntoOneInsertion();
    void append_hiddenListWaitsUntilShown();
    void flush_makesLastRowCurrent();
    void clear_removesEveryRow();
    void rowText_outsideListIsEmpty();
};

void TestLogList::append_batchesRowsIntoOneInsertion()
{
    LogList list;
    list.show();
    QSignalSpy inserted(list.logModel(), &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 500; ++i)
        list.appendRow(QStringLiteral("line %1").arg(i));
    QCOMPARE(list.rowCount(), 500);
    QCOMPARE(list.logModel()->rowCount(), 0); // nothing shown per line
    QTRY_COMPARE(list.logModel()->rowCount(), 500);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(list.rowText(499), QStringLiteral("line 499"));
}

void TestLogList::append_hiddenListWaitsUntilShown()
{
    LogList list;
    list.appendRow(QStringLiteral("a"));
    list.appendRow(QStringLiteral("b"));
    QTest::qWait(3 * LogList::FlushIntervalMs);
    QCOMPARE(list.logModel()->rowCount(), 0);
    QCOMPARE(list.rowText(1), QStringLiteral("b"));
    list.show();
    QTRY_COMPARE(list.logModel()->rowCount(), 2);
    QCOMPARE(list.currentRow(), 1);
}

void TestLogList::flush_makesLastRowCurrent()
{
    LogList list;
    QCOMPARE(list.currentRow(), -1);
    list.appendRow(QStringLiteral("<b>x</b>"));
    list.appendRow(QStringLiteral("y"));
    list.flush();
    QCOMPARE(list.currentRow(), 1);
    list.selectRow(0);
    QCOMPARE(list.currentRow(), 0);
    list.selectRow(5);
    QCOMPARE(list.currentRow(), -1);
}

void TestLogList::clear_removesEveryRow()
{
    LogList list;
    list.show();
    list.appendRow(QStringLiteral("a"));
    list.flush();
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

QTEST_MAIN(TestLogList)
#include "tst_loglist.moc"
