// Covers the HTML list box and its delegate: rows, current row, clearing, row size after a
// resize, rich-text painting and the absence of an editor.
#include "htmllistbox.h"
#include "htmltextitemdelegate.h"

#include <QImage>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTest>

using CustomControls::HtmlListBox;
using CustomControls::HtmlTextItemDelegate;

namespace {

// Looks for one clearly red pixel. The limits leave room for smoothed glyph edges, and white does
// not count because its green and blue are high as well.
bool containsRed(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    }
    return false;
}

} // namespace

class TestHtmlListBox : public QObject
{
    Q_OBJECT

private slots:
    void construct_oneEmptyRowThenAppend();
    void construct_withRows();
    void construct_rowWidthFromOwnWidth();
    void clear_leavesNoRowsAndAppendStartsAtZero();
    void noCurrentRow_readsMinusOneAndEmptyText();
    void rowText_returnsHtmlUnchanged();
    void setRows_replacesRows_data();
    void setRows_replacesRows();
    void setRowText_outsideList_changesNothing();
    void selectRow_makesRowCurrent();
    void resize_setsRowWidth_data();
    void resize_setsRowWidth();
    void setItemSize_setsDelegateSize();
    void paint_drawsHtml();
    void paint_longRow_isClippedNotWrapped();
    void doubleClick_opensNoEditor();
};

// A list built with a parent alone already has one empty row, so the first appended text lands in
// row 1. Other tests clear the list first or count from 1 for this reason.
void TestHtmlListBox::construct_oneEmptyRowThenAppend()
{
    QWidget parent;
    HtmlListBox list(&parent);
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.rowText(0), QString());

    list.appendRow("first");

    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.rowText(1), QString("first"));
}

void TestHtmlListBox::construct_withRows()
{
    HtmlListBox list(5, nullptr);
    QCOMPARE(list.rowCount(), 5);
}

// The row width is taken from the widget's own width at construction, by the same rule as after a
// resize: (100 - 20) / 2 = 40.
void TestHtmlListBox::construct_rowWidthFromOwnWidth()
{
    QWidget parent;
    auto *list = new HtmlListBox(&parent);
    // a child widget starts 100 pixels wide
    QCOMPARE(list->htmlDelegate()->itemSize(), QSize(40, 20));
    QCOMPARE(list->itemDelegate(), list->htmlDelegate());
}

void TestHtmlListBox::clear_leavesNoRowsAndAppendStartsAtZero()
{
    HtmlListBox list(3, nullptr);

    list.clear();
    QCOMPARE(list.rowCount(), 0);
    list.appendRow("<b>x</b>");

    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.rowText(0), QString("<b>x</b>"));
    // Clearing must not cost the model its single column once rows are appended again.
    QCOMPARE(list.model()->columnCount(), 1);
}

void TestHtmlListBox::noCurrentRow_readsMinusOneAndEmptyText()
{
    HtmlListBox list(nullptr);
    list.appendRow("line");
    // Row 0 is the empty one from the constructor, so "line" is row 1.
    list.selectRow(1);
    QCOMPARE(list.currentRow(), 1);

    list.clear();

    QCOMPARE(list.currentRow(), -1);
    // rowText() answers -1 and rows past the end with an empty string, so a caller may pass
    // currentRow() on without testing it first.
    QCOMPARE(list.rowText(list.currentRow()), QString());
    QCOMPARE(list.rowText(5), QString());
}

// The markup comes back as it was stored, with tags and entities such as &lt; neither rendered nor
// decoded.
void TestHtmlListBox::rowText_returnsHtmlUnchanged()
{
    HtmlListBox list(nullptr);
    list.clear();
    const QString html = "<font color=red>Error</font> <b>x</b> &lt;cr&gt;";

    list.appendRow(html);

    QCOMPARE(list.rowText(0), html);
}

// The new list is shorter than, longer than or empty compared with the old one, so setRows() has
// to remove rows as well as add them.
void TestHtmlListBox::setRows_replacesRows_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("three on five") << 5 << QStringList {"a", "b", "c"};
    QTest::newRow("three on one") << 1 << QStringList {"a", "b", "c"};
    QTest::newRow("none") << 4 << QStringList {};
}

void TestHtmlListBox::setRows_replacesRows()
{
    QFETCH(int, before);
    QFETCH(QStringList, rows);
    HtmlListBox list(before, nullptr);

    list.setRows(rows);

    QCOMPARE(list.rowCount(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(list.rowText(i), rows.at(i));
}

// Row 2 is just past the end of a two-row list. Writing there adds no row; growing the list is
// left to appendRow() and setRows().
void TestHtmlListBox::setRowText_outsideList_changesNothing()
{
    HtmlListBox list(2, nullptr);

    list.setRowText(1, "second");
    list.setRowText(2, "beyond");
    list.setRowText(-1, "before");

    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.rowText(0), QString());
    QCOMPARE(list.rowText(1), QString("second"));
}

void TestHtmlListBox::selectRow_makesRowCurrent()
{
    HtmlListBox list(nullptr);
    list.resize(200, 60);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < 20; ++i) {
        list.appendRow(QString("line %1").arg(i));
        list.selectRow(list.rowCount() - 1);
    }

    // Twenty rows were appended after the empty first one, so the last index is 20 and not 19.
    QCOMPARE(list.currentRow(), 20);
    // The widget is 60 pixels high and cannot show 21 rows at once, so the last one is in view
    // because selecting it also scrolled to it.
    QVERIFY(list.viewport()->rect().intersects(list.visualRect(list.model()->index(20, 0))));
    // A row outside the list removes the current row and does not leave the previous one selected.
    list.selectRow(99);
    QCOMPARE(list.currentRow(), -1);
}

// The width follows (width - 20) / 2 in whole numbers: 300 gives 140, 301 gives 140.5 cut to 140,
// and 21 gives 0.5 cut to 0.
void TestHtmlListBox::resize_setsRowWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("size");
    QTest::newRow("300") << 300 << QSize(140, 20);
    QTest::newRow("21") << 21 << QSize(0, 20);
    QTest::newRow("301 truncates") << 301 << QSize(140, 20);
}

void TestHtmlListBox::resize_setsRowWidth()
{
    QFETCH(int, width);
    QFETCH(QSize, size);
    HtmlListBox list(nullptr);
    // The width 10 set here matches no expected width, so a passing row got its width from the
    // resize. The height 20 has to survive it.
    list.setItemSize(10, 20);
    // The list is shown first because Qt holds back the resize event of a hidden widget until it
    // is shown.
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    list.resize(width, 100);
    QTest::qWait(0);

    QCOMPARE(list.htmlDelegate()->sizeHint(QStyleOptionViewItem(), QModelIndex()), size);
}

void TestHtmlListBox::setItemSize_setsDelegateSize()
{
    HtmlListBox list(nullptr);
    list.setItemSize(77, 33);
    QCOMPARE(list.htmlDelegate()->itemSize(), QSize(77, 33));
    HtmlTextItemDelegate delegate;
    // A delegate on its own has no size yet, and -1 by -1 is Qt's invalid size; the list supplies
    // one.
    QCOMPARE(delegate.itemSize(), QSize(-1, -1));
}

void TestHtmlListBox::paint_drawsHtml()
{
    HtmlListBox list(nullptr);
    list.resize(300, 100);
    list.setRows({"<font color=#ff0000><b>XXXXXXXX</b></font>"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(containsRed(list.grab().toImage()));

    // The same letters without markup must show no red, which proves that the colour came from the
    // HTML and not from the style or the selection.
    list.setRows({"XXXXXXXX"});
    QVERIFY(!containsRed(list.grab().toImage()));
}

// 400 letters are far wider than 300 pixels. Wrapped text would run down into the empty second
// row, so red there would betray wrapping or a missing clip.
void TestHtmlListBox::paint_longRow_isClippedNotWrapped()
{
    HtmlListBox list(nullptr);
    list.resize(300, 100);
    list.setRows({"<font color=#ff0000>" + QString(400, 'X') + "</font>", QString()});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QRect first = list.visualRect(list.model()->index(0, 0));
    const QRect second = list.visualRect(list.model()->index(1, 0));
    // visualRect() uses viewport coordinates, so the viewport is grabbed and not the whole list,
    // whose frame would shift the rectangles.
    const QImage shown = list.viewport()->grab().toImage();

    QVERIFY(containsRed(shown.copy(first)));
    QVERIFY(!containsRed(shown.copy(second)));
}

void TestHtmlListBox::doubleClick_opensNoEditor()
{
    HtmlListBox list(nullptr);
    list.setRows({"a", "b"});
    list.resize(300, 100);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QPoint row = list.visualRect(list.model()->index(0, 0)).center();

    // An item view receives its mouse events through the viewport, and the row centre is given in
    // that widget's coordinates.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, row);

    QVERIFY(list.findChildren<QLineEdit *>().isEmpty());
    // The delegate itself refuses to create an editor, so none can appear by another trigger such
    // as a key press either.
    QCOMPARE(list.htmlDelegate()->createEditor(&list, QStyleOptionViewItem(), QModelIndex()),
             nullptr);
}

QTEST_MAIN(TestHtmlListBox)
#include "tst_htmllistbox.moc"
