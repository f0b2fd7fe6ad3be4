// Covers the field table: layout figures per view mode, the settings it reads and writes, rows
// made from registers, and marking.
#include "register.h"
#include "settingspath.h"
#include "superbox.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using CustomControls::SuperBox;

// Each test runs in a temporary directory of its own, so a settings file written by one table
// cannot change the layout figures of the next.
class TestSuperBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newTable_isBriefWithDefaults();
    void relayout_placesRowsAndSizesContent_data();
    void relayout_placesRowsAndSizesContent();
    void bitGrid_numbersRowsAndSkipsGaps();
    void bitGrid_lastRowLabelWithoutBoxes();
    void briefRowsSetting_belowOneOrNoNumber_takesDefault_data();
    void briefRowsSetting_belowOneOrNoNumber_takesDefault();
    void existingSettingsFile_isNotWritten();
    void addRegister_makesRowsFromBits();
    void rightClick_togglesMarkKeepsCheck();
    void markMatching_marksAndKeepsEarlierMarks();
    void clear_removesRows();

private:
    // Set only between init and cleanup, which QTest calls around each test and each data row.
    QTemporaryDir *m_dir = nullptr;
    QString m_oldCurrent;
};

// The directory has to change before any table is made, because the table reads its settings from
// there, and writes them when no file exists yet.
void TestSuperBox::init()
{
    m_oldCurrent = QDir::currentPath();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QDir::setCurrent(m_dir->path());
}

void TestSuperBox::cleanup()
{
    // The process leaves the directory before it is deleted, since some platforms refuse to remove
    // the current directory.
    QDir::setCurrent(m_oldCurrent);
    delete m_dir;
    m_dir = nullptr;
}

void TestSuperBox::newTable_isBriefWithDefaults()
{
    QVERIFY(!QFile::exists(settingsFilePath()));
    SuperBox table;

    QCOMPARE(table.viewMode(), int(SuperBox::Brief));
    QCOMPARE(table.columns(), 1);
    QCOMPARE(table.rows(), 40);
    table.relayout();
    // The width is 5 left + 50 label + 120 box + 8 right = 183, and the height is 40 rows of 18 =
    // 720. The height covers all 40 rows even though the table is empty.
    QCOMPARE(table.widget()->geometry(), QRect(0, 0, 183, 720));

    // There was no file before, so these values can only come from the table writing its defaults.
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(settings.value("CONTROLS/SuperBox/BriefRows").toInt(), 40);
    QCOMPARE(settings.value("CONTROLS/SuperBox/LabelWidth").toInt(), 50);
    QCOMPARE(settings.value("CONTROLS/SuperBox/BriefCheckBoxWidth").toInt(), 120);
}

void TestSuperBox::relayout_placesRowsAndSizesContent_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<int>("probe");
    QTest::addColumn<QRect>("label");
    QTest::addColumn<QRect>("box");
    // Row 31 is at y = 31 * 18 = 558.
    QTest::newRow("brief 32") << 0 << 32 << 1 << 40 << QSize(183, 720) << 31
                              << QRect(5, 558, 50, 17) << QRect(55, 558, 120, 17);
    // The column count is rowCount / 40 + 1, so exactly 40 rows already give 40 / 40 + 1 = 2
    // columns. The second adds 50 + 120 + 8 = 178 to the width: 183 + 178 = 361.
    QTest::newRow("brief 40, second column empty")
            << 0 << 40 << 2 << 40 << QSize(361, 720) << 39 << QRect(5, 702, 50, 17)
            << QRect(55, 702, 120, 17);
    // Index 40 is column 40 / 40 = 1, row 0, so its label starts at 5 + 178 = 183.
    QTest::newRow("brief 41st row") << 0 << 41 << 2 << 40 << QSize(361, 720) << 40
                                    << QRect(183, 0, 50, 17) << QRect(233, 0, 120, 17);
    // Full mode keeps one column with as many rows as there are entries, and the box is 500 wide:
    // 5 + 50 + 500 + 8 = 563.
    QTest::newRow("full 8") << 1 << 8 << 1 << 8 << QSize(563, 144) << 3 << QRect(5, 54, 50, 17)
                            << QRect(55, 54, 500, 17);
    // Boxes start at x = 82 and are 17 apart, ten to a row. Their own labels shrink to width 0 at
    // the same place.
    QTest::newRow("bit grid 16, first") << 2 << 16 << 10 << 2 << QSize(345, 36) << 0
                                        << QRect(82, 0, 0, 17) << QRect(82, 0, 17, 17);
    // After five boxes comes a gap of 10: 82 + 5 * 17 + 10 = 177.
    QTest::newRow("bit grid 16, gap before 5") << 2 << 16 << 10 << 2 << QSize(345, 36) << 5
                                               << QRect(177, 0, 0, 17) << QRect(177, 0, 17, 17);
    QTest::newRow("bit grid 16, last of row") << 2 << 16 << 10 << 2 << QSize(345, 36) << 9
                                              << QRect(245, 0, 0, 17) << QRect(245, 0, 17, 17);
    QTest::newRow("bit grid 16, second row") << 2 << 16 << 10 << 2 << QSize(345, 36) << 10
                                             << QRect(82, 18, 0, 17) << QRect(82, 18, 17, 17);
    // Item 15 is row 15 / 10 = 1, column 15 % 10 = 5, so it has the x of item 5 and y = 18.
    QTest::newRow("bit grid 16, item 15") << 2 << 16 << 10 << 2 << QSize(345, 36) << 15
                                          << QRect(177, 18, 0, 17) << QRect(177, 18, 17, 17);
}

void TestSuperBox::relayout_placesRowsAndSizesContent()
{
    QFETCH(int, mode);
    QFETCH(int, rowCount);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QSize, content);
    QFETCH(int, probe);
    QFETCH(QRect, label);
    QFETCH(QRect, box);
    SuperBox table;
    for (int i = 0; i < rowCount; ++i)
        table.addRow(0, QString("R[%1]").arg(i), "F", QString(), QString());
    table.setViewMode(mode);

    table.relayout();

    QCOMPARE(table.columns(), columns);
    QCOMPARE(table.rows(), rows);
    QCOMPARE(table.widget()->geometry(), QRect(QPoint(0, 0), content));
    QCOMPARE(table.rowLabel(probe)->geometry(), label);
    QCOMPARE(table.checkBox(probe)->geometry(), box);
    // The table is never shown, so isVisible would be false for every child. isVisibleTo tells
    // whether a child would appear together with the content widget.
    QCOMPARE(table.rowLabel(probe)->isVisibleTo(table.widget()), mode != SuperBox::BitGrid);
    QVERIFY(table.checkBox(probe)->isVisibleTo(table.widget()));
}

void TestSuperBox::bitGrid_numbersRowsAndSkipsGaps()
{
    SuperBox table;
    for (int i = 0; i < 16; ++i)
        table.addRow(0, QString("R[%1]").arg(i), "F", QString(), QString());
    table.setViewMode(SuperBox::BitGrid);
    table.relayout();

    const QList<QLabel *> labels = table.gridRowLabels();
    QCOMPARE(labels.size(), 2);
    // Both numbers are padded to four places. The range always spans ten, so the second label ends
    // at 19 although the last entry is 15.
    QCOMPARE(labels.at(0)->text(), QString("   0:   9"));
    QCOMPARE(labels.at(0)->geometry(), QRect(5, 0, 55, 17));
    QCOMPARE(labels.at(1)->text(), QString("  10:  19"));
    QCOMPARE(labels.at(1)->geometry(), QRect(5, 18, 55, 17));
    QList<int> xs;
    for (int i = 0; i < 10; ++i)
        xs << table.checkBox(i)->x();
    QCOMPARE(xs, QList<int>({82, 99, 116, 133, 150, 177, 194, 211, 228, 245}));

    // a relayout replaces the row labels instead of adding more
    table.relayout();
    QCOMPARE(table.gridRowLabels().size(), 2);
    // The 16 row labels still exist in this mode, only hidden. The count is taken right after the
    // relayout, so the old grid labels have to be gone at once.
    QCOMPARE(table.widget()->findChildren<QLabel *>().size(), 16 + 2);
}

void TestSuperBox::bitGrid_lastRowLabelWithoutBoxes()
{
    SuperBox table;
    for (int i = 0; i < 20; ++i)
        table.addRow(0, QString("R[%1]").arg(i), "F", QString(), QString());
    table.setViewMode(SuperBox::BitGrid);
    table.relayout();

    // 20 / 10 + 1 = 3 rows, although 20 boxes fill just two. The third row has a label and no box,
    // and box 19 stays in the second row at y = 18.
    QCOMPARE(table.rows(), 3);
    QCOMPARE(table.gridRowLabels().size(), 3);
    QCOMPARE(table.gridRowLabels().at(2)->text(), QString("  20:  29"));
    QCOMPARE(table.checkBox(19)->y(), 18);
}

void TestSuperBox::briefRowsSetting_belowOneOrNoNumber_takesDefault_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("zero") << "0" << 40 << 1;
    QTest::newRow("negative") << "-3" << 40 << 1;
    QTest::newRow("not a number") << "many" << 40 << 1;
    // With 10 rows per column, 25 entries need 25 / 10 + 1 = 3 columns.
    QTest::newRow("ten") << "10" << 10 << 3;
}

void TestSuperBox::briefRowsSetting_belowOneOrNoNumber_takesDefault()
{
    QFETCH(QString, stored);
    QFETCH(int, rows);
    QFETCH(int, columns);
    {
        // The block ends the life of this QSettings before the table is made; its destructor
        // writes the value to the file.
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.setValue("CONTROLS/SuperBox/BriefRows", stored);
    }
    SuperBox table;
    for (int i = 0; i < 25; ++i)
        table.addRow(0, QString("R[%1]").arg(i), "F", QString(), QString());

    table.relayout();

    QCOMPARE(table.rows(), rows);
    QCOMPARE(table.columns(), columns);
}

void TestSuperBox::existingSettingsFile_isNotWritten()
{
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.setValue("General/python_path", "python3");
        settings.setValue("CONTROLS/SuperBox/LabelWidth", 30);
    }
    SuperBox table;
    table.relayout();

    QCOMPARE(table.labelWidth(), 30);
    QCOMPARE(table.boxWidth(), 120);
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    // An existing file is left as it is: a missing key takes its default in memory, as the box
    // width of 120 does, and is not added to the file.
    QVERIFY(!settings.contains("CONTROLS/SuperBox/BriefRows"));
    QCOMPARE(settings.value("General/python_path").toString(), QString("python3"));
}

void TestSuperBox::addRegister_makesRowsFromBits()
{
    Register reg;
    // A[3:0] gives four bits, and B, C and D one each, so the register has 7 bits and the two
    // calls below make 14 rows. Both description forms, with # and with @descr, are used.
    reg.setDefinition("@register=REG01;A[3:0]#alpha;@field=B @color=red @descr=beta;"
                      "@field=C @group=3 @descr=gamma <C>;D");
    SuperBox table;
    table.addRegister(&reg);
    // This overload puts the given name in place of the register's own, so row 7 is OTHER[0] where
    // row 0 is REG01[0].
    table.addRegister("OTHER", &reg);

    QCOMPARE(table.rowCount(), 14);
    QCOMPARE(table.checkBox(0)->accessibleName(), QString("REG01[0]"));
    QCOMPARE(table.checkBox(0)->text(), QString("A"));
    QCOMPARE(table.checkBox(0)->descriptionText(), QString("alpha"));
    QCOMPARE(table.checkBox(4)->styleSheet(), QString("background-color :red;"));
    QCOMPARE(table.checkBox(4)->color(), QString("red"));
    // The label is the group, a dot and the row's index in the whole table. Row 7 therefore reads
    // 0.7, although it is bit 0 of the second register.
    QCOMPARE(table.rowLabel(4)->text(), QString("0.4"));
    QCOMPARE(table.rowLabel(5)->text(), QString("3.5"));
    QCOMPARE(table.rowLabel(5)->font().pointSize(), 7);
    // The angle brackets come back escaped, so rich text shows them as characters instead of
    // reading them as a tag.
    QCOMPARE(table.checkBox(5)->descriptionText(), QString("gamma &lt;C&gt;"));
    QCOMPARE(table.checkBox(6)->styleSheet(), QString());
    QCOMPARE(table.checkBox(7)->accessibleName(), QString("OTHER[0]"));
    QCOMPARE(table.rowLabel(7)->text(), QString("0.7"));
}

void TestSuperBox::rightClick_togglesMarkKeepsCheck()
{
    SuperBox table;
    table.addRow(0, "R[0]", "A", "red", QString());
    table.relayout();
    SuperBox::CheckBoxForSuperBox *box = table.checkBox(0);

    QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(box->isMarked());
    // The mark colour replaces the row's own style sheet. The second click has to bring red back,
    // so the row's colour must be kept apart from the style sheet.
    QCOMPARE(box->styleSheet(), QString("background-color: rgb(255, 170, 0);"));
    QVERIFY(!box->isChecked());

    QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(!box->isMarked());
    QCOMPARE(box->styleSheet(), QString("background-color :red;"));
}

void TestSuperBox::markMatching_marksAndKeepsEarlierMarks()
{
    SuperBox table;
    table.addRow(0, "R[0]", "IMOT", QString(), QString());
    table.addRow(0, "R[1]", "imot", QString(), QString());
    table.addRow(0, "R[2]", "MODE", QString(), QString());
    table.addRow(0, "R[3]", "XIMOTX", QString(), QString());

    // Mode 1 compares with the binding, mode 0 with the field name. Mode 0 is case-sensitive and
    // accepts a part of the name, so XIMOTX is marked and imot is not.
    table.markMatching(1, "R[2]");
    table.markMatching(0, "IMOT");

    QVERIFY(table.checkBox(0)->isMarked());
    QVERIFY(!table.checkBox(1)->isMarked());
    QVERIFY(table.checkBox(2)->isMarked());
    QVERIFY(table.checkBox(3)->isMarked());
    // 5 is neither of the modes used above. Nothing is checked about what it marks; the call just
    // has to return, and unmarkAll must leave no mark behind.
    table.markMatching(5, "MODE");
    table.unmarkAll();
    for (int i = 0; i < 4; ++i)
        QVERIFY(!table.checkBox(i)->isMarked());
}

void TestSuperBox::clear_removesRows()
{
    Register reg(12, "R");
    SuperBox table;
    table.setViewMode(SuperBox::BitGrid);
    table.addRegister(&reg);
    // No relayout is called in this test, so the grid labels show that addRegister lays out the
    // table itself.
    QVERIFY(!table.gridRowLabels().isEmpty());

    table.clear();

    QCOMPARE(table.rowCount(), 0);
    // An index past the last row gives null, here even for row 0.
    QVERIFY(!table.checkBox(0));
    QVERIFY(table.gridRowLabels().isEmpty());
    // The search finds widgets at any depth right after clear, so rows and grid labels have to be
    // deleted at once and not left to the event loop.
    QCOMPARE(table.widget()->findChildren<QWidget *>().size(), 0);
}

QTEST_MAIN(TestSuperBox)
#include "tst_superbox.moc"
