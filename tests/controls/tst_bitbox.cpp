// Covers the bit box: box names and grid cells for registers and field specifications under each
// layout mode, and clearing.
#include "bitbox.h"
#include "checkbox.h"
#include "register.h"

#include <QGridLayout>
#include <QRegularExpression>
#include <QTest>

using CustomControls::BitBox;

namespace {

// Fills a bit box from registers, field specifications or plain names and reads the result back
// through two helpers: boxNames() lists the object names in index order, and cellOf() gives the
// grid cell of one box. Index order is the order of adding, with the highest bit of a register or
// field first. The data-driven tests take their expected names and cells from the matching _data()
// functions.
QStringList boxNames(const BitBox &bits)
{
    QStringList names;
    for (int i = 0; i < bits.count(); ++i)
        names << bits.box(i)->objectName();
    return names;
}

// The column comes back as x and the row as y, so QPoint(3, 0) is the fourth box of the first row.
QPoint cellOf(const BitBox &bits, int index)
{
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    bits.grid()->getItemPosition(bits.grid()->indexOf(bits.box(index)), &row, &column, &rowSpan,
                                 &columnSpan);
    return QPoint(column, row);
}

} // namespace

class TestBitBox : public QObject
{
    Q_OBJECT

private slots:
    void addRegister_oneRow_namesHighestBitFirst();
    void addRegister_rowsOfEight_splitsRows();
    void addField_namesBitsOfSpecification_data();
    void addField_namesBitsOfSpecification();
    void layoutModeChange_countsEarlierBoxes_data();
    void layoutModeChange_countsEarlierBoxes();
    void clearThenAdd_rebuildsFromScratch();
};

void TestBitBox::addRegister_oneRow_namesHighestBitFirst()
{
    Register reg(8, "REG01");
    BitBox bits;
    bits.addRegister(&reg);

    QCOMPARE(boxNames(bits),
             QStringList({"cbREG01_7", "cbREG01_6", "cbREG01_5", "cbREG01_4", "cbREG01_3",
                          "cbREG01_2", "cbREG01_1", "cbREG01_0"}));
    // No layout mode has been set, so this also pins the default: box i sits in column i of row 0.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(cellOf(bits, i), QPoint(i, 0));
    QCOMPARE(bits.box(0)->parent(), &bits);
    QVERIFY(bits.box(0)->accessibleName().isEmpty());
}

void TestBitBox::addRegister_rowsOfEight_splitsRows()
{
    Register reg(16, "R");
    BitBox bits;
    bits.setLayoutMode(BitBox::RowsOfEight);
    bits.addRegister(&reg);

    QCOMPARE(bits.count(), 16);
    QCOMPARE(bits.box(0)->objectName(), QString("cbR_15"));
    QCOMPARE(cellOf(bits, 0), QPoint(0, 0));
    QCOMPARE(cellOf(bits, 7), QPoint(7, 0));
    // Index 8 is bit 15 - 8 = 7 and opens the second row, as 8 / 8 = 1 and 8 % 8 = 0.
    QCOMPARE(bits.box(8)->objectName(), QString("cbR_7"));
    QCOMPARE(cellOf(bits, 8), QPoint(0, 1));
    QCOMPARE(cellOf(bits, 15), QPoint(7, 1));
}

void TestBitBox::addField_namesBitsOfSpecification_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("range") << "X[7:4]" << QStringList({"cbX_7", "cbX_6", "cbX_5", "cbX_4"});
    // The order of the two bounds makes no difference; the highest bit still comes first.
    QTest::newRow("range low first")
            << "X[4:7]" << QStringList({"cbX_7", "cbX_6", "cbX_5", "cbX_4"});
    QTest::newRow("single bit") << "X[3]" << QStringList({"cbX_3"});
    QTest::newRow("no brackets") << "X" << QStringList({"cbX_0"});
    // A name in the brackets instead of a number gives the single bit 0, just as having no
    // brackets does.
    QTest::newRow("field name") << "X[MODE]" << QStringList({"cbX_0"});
    // The empty list stands for no boxes and also tells the test to expect a parse warning.
    QTest::newRow("does not parse") << "A:B[3]" << QStringList();
    QStringList everyBit;
    // Empty brackets give bits 10000 down to 0, which makes 10001 boxes.
    for (int bit = 10000; bit >= 0; --bit)
        everyBit << QString("cbX_%1").arg(bit);
    QTest::newRow("empty brackets") << "X[]" << everyBit;
}

void TestBitBox::addField_namesBitsOfSpecification()
{
    QFETCH(QString, spec);
    QFETCH(QStringList, names);
    BitBox bits;
    // This has to be set up before addField() runs. QtTest fails the test if the announced warning
    // does not come, so the row checks the warning as well.
    if (names.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ERROR parsing field"));
    bits.addField(spec);
    QCOMPARE(boxNames(bits), names);
}

void TestBitBox::layoutModeChange_countsEarlierBoxes_data()
{
    QTest::addColumn<int>("firstMode");
    QTest::addColumn<int>("earlier");
    QTest::addColumn<int>("nextMode");
    QTest::addColumn<QPoint>("cell");
    QTest::newRow("row then column") << 0 << 3 << 1 << QPoint(0, 3);
    QTest::newRow("column then row") << 1 << 3 << 0 << QPoint(3, 0);
    // The added box has index 17; with sixteen to a row that is row 17 / 16 = 1 and column 17 % 16
    // = 1.
    QTest::newRow("row then sixteen") << 0 << 17 << 4 << QPoint(1, 1);
    QTest::newRow("row then eight") << 0 << 9 << 3 << QPoint(1, 1);
    // An unknown mode puts the new box in cell (0, 0), although box 0 is already there.
    QTest::newRow("unknown mode") << 0 << 5 << 7 << QPoint(0, 0);
}

void TestBitBox::layoutModeChange_countsEarlierBoxes()
{
    QFETCH(int, firstMode);
    QFETCH(int, earlier);
    QFETCH(int, nextMode);
    QFETCH(QPoint, cell);
    BitBox bits;
    bits.setLayoutMode(firstMode);
    for (int i = 0; i < earlier; ++i)
        bits.addBox(QString("b%1").arg(i));
    // Box 1 is the one to watch: box 0 is at (0, 0) in a row and in a column alike, so it could
    // not show a move.
    const QPoint firstCell = cellOf(bits, 1);

    bits.setLayoutMode(nextMode);
    bits.addCheckBox("next");

    QCOMPARE(cellOf(bits, earlier), cell);
    QCOMPARE(cellOf(bits, 1), firstCell);
}

void TestBitBox::clearThenAdd_rebuildsFromScratch()
{
    Register reg(4, "R");
    BitBox bits;
    bits.addRegister(&reg);
    // Adding the same register again appends four more boxes with the same names; nothing is
    // merged.
    bits.addRegister(&reg);
    QCOMPARE(bits.count(), 8);

    bits.clear();
    QCOMPARE(bits.count(), 0);
    // No event loop runs between clear() and this line, so the boxes must be deleted at once; with
    // deleteLater() they would still be found here.
    QCOMPARE(bits.findChildren<CustomControls::CheckBox *>().size(), 0);

    bits.addRegister(&reg);
    QCOMPARE(boxNames(bits), QStringList({"cbR_3", "cbR_2", "cbR_1", "cbR_0"}));
    // The cell count starts over too, or the first new box would land behind the eight cleared
    // ones.
    QCOMPARE(cellOf(bits, 0), QPoint(0, 0));
}

QTEST_MAIN(TestBitBox)
#include "tst_bitbox.moc"
