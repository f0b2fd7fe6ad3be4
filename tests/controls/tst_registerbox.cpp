// Covers the register panel: group boxes and rows built by bank and from a register list (kinds,
// captions, bindings, colours, titles), split fields, buddies, the Ctrl+F search and rebuilding.
#include "checkbox.h"
#include "lineedit.h"
#include "register.h"
#include "registerbit.h"
#include "registerbox.h"
#include "scriptedprompter.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using CustomControls::RegisterBox;
using CustomControls::RegisterBoxControl;

namespace {

// The colours are looked for as plain text inside the style sheets, so digits, commas and blanks
// must match what the panel writes. The first two take turns from box to box; grey is used for
// every box when alternation is off.
const QString AlternateFirst = "rgba(255, 202, 156, 162)";
const QString AlternateSecond = "rgba(142, 203, 255, 162)";
const QString Grey = "rgba(202, 202, 202, 162)";

// REG01: A on bits 0..3 (value 5), B on bit 4 (set), C on bits 5..15
std::unique_ptr<Register> makeReg01()
{
    auto reg = std::make_unique<Register>();
    // Fields fill the register from bit 0 in the order written, and their ranges count within the
    // field: 4 + 1 + 11 = 16 bits, so C[10:0] lies on bits 5 to 15. B has no range and takes one
    // bit.
    reg->setDefinition("@register=REG01;A[3:0]=5#alpha;B=1#beta;C[10:0]#gamma;");
    return reg;
}

// REG01 of three fields whose middle field F (bits 4..11, read-only) is split over two banks
std::unique_ptr<Register> makeSplitReg()
{
    auto reg = std::make_unique<Register>();
    // A single number in brackets is a width: LOW takes bits 0 to 3, F bits 4 to 11 and HIGH bits
    // 12 to 15.
    reg->setDefinition("@register=REG01;LOW[4]#low;@field=F[8] @readonly=1 @descr=split field;"
                       "HIGH[4]#high;");
    // The border between the banks, at bit 8, cuts F after its lower four bits; LOW and HIGH each
    // stay whole within one bank.
    for (int i = 0; i < reg->width(); ++i)
        reg->bit(i)->setAttribute("bank", i < 8 ? "0" : "1");
    // The two halves differ, 5 below and 10 above, so swapped halves would be noticed. F being
    // read-only does not stop this write.
    reg->setFieldValue("REG01[F]", 0xA5);
    return reg;
}

QPoint cellOf(const QGroupBox *box, QWidget *row)
{
    // The cast is unchecked: it relies on each box being laid out by a grid.
    auto *grid = static_cast<QGridLayout *>(box->layout());
    int line = -1, column = -1, lines = 0, columns = 0;
    // For a row that is not in this box the index is -1 and the position stays at (-1, -1), which
    // matches no expected cell. The result is in x, y order, so the column comes first.
    grid->getItemPosition(grid->indexOf(row), &line, &column, &lines, &columns);
    return QPoint(column, line);
}

QStringList captions(const QGroupBox *box)
{
    QStringList texts;
    for (RegisterBoxControl *row : RegisterBox::rowsOf(box))
        texts << row->caption();
    return texts;
}

// The bits an applet binds a control to for a "NAME[hi:lo]" binding: the bit range lo to hi.
Register *bitsOfRange(Register *reg, const QString &binding)
{
    // The whole binding must match and both bounds must be digits. "REG01[7:4]" passes, while a
    // binding by field name such as "REG01[A]" does not and yields null.
    const QRegularExpression range(
            QRegularExpression::anchoredPattern("([\\w_]+)\\[(\\d+):(\\d+)\\]"));
    const QRegularExpressionMatch match = range.match(binding);
    if (!match.hasMatch())
        return nullptr;
    // The binding names the high bit first but the slice wants the low one first, so the captures
    // are swapped: "REG01[7:4]" asks for bits 4 to 7.
    return reg->sliceByRange(match.captured(3).toInt(), match.captured(2).toInt());
}

QString rowValueText(RegisterBoxControl *row)
{
    // A row has either a line edit or a check box, and a missing line edit marks the second kind.
    // A check box is written as "1" or "0" so that it compares with a register value turned into
    // text.
    return row->lineEdit() ? row->lineEdit()->text()
                           : QString::number(row->checkBox()->isChecked() ? 1 : 0);
}

} // namespace

// Builds panels from small register definitions in both ways, by bank from one register or from a
// list of registers, and inspects the boxes and rows that result. Boxes are fetched by key, which
// is the bank or the register name, and their rows by rowsOf(). Options and columns are set before
// a build, and changing them calls for another build. Panels get bare pointers, so the tests
// declare each register before its panel and it is destroyed after it.
class TestRegisterBox : public QObject
{
    Q_OBJECT

private slots:
    void buildByBank_makesRowsPerField();
    void buildByBank_captionsByOption_data();
    void buildByBank_captionsByOption();
    void buildByBank_titles();
    void buildByBank_splitField_rowsBoundHighFirst();
    void splitFieldRow_bindsToFieldDescriptionAndReadOnly();
    void colours_alternateOrGrey_data();
    void colours_alternateOrGrey();
    void buildFromRegisters_groupsInListOrder();
    void buildFromRegisters_hidesUnderscoreFields();
    void buildFromRegisters_styleAndStretch();
    void buddy_followsRegisterWrites();
    void ctrlF_marksMatchingRows();
    void ctrlF_afterBankBuild_marksNothing();
    void checkedGroups_listsCheckedKeys();
    void rebuild_deletesEveryBoxOfPreviousBuild();
};

void TestRegisterBox::buildByBank_makesRowsPerField()
{
    auto reg = makeReg01();
    RegisterBox panel;
    panel.setColumns(2);
    panel.buildByBank(reg.get());

    // The bits carry no bank here, so all fields land in one box under the empty key.
    QCOMPARE(panel.groupKeys(), QStringList({QString()}));
    QGroupBox *box = panel.groupBox(QString());
    QVERIFY(box);
    // Boxes built by bank are reached by key alone; the list of boxes belongs to the build from
    // registers and stays empty.
    QVERIFY(panel.groupBoxes().isEmpty());
    QCOMPARE(box->property("bank").toString(), QString());
    const QList<RegisterBoxControl *> rows = RegisterBox::rowsOf(box);
    QCOMPARE(rows.size(), 3);

    // The width of a field picks its control: several bits get a line edit, a single bit a check
    // box.
    QCOMPARE(rows.at(0)->kind(), int(RegisterBoxControl::LineEditKind));
    QCOMPARE(rows.at(0)->caption(), QString("A[3:0]"));
    // A field that lies whole in its box is bound by name, although its caption shows the bit
    // range.
    QCOMPARE(rows.at(0)->binding(), QString("REG01[A]"));
    QCOMPARE(rows.at(0)->lineEdit()->text(), QString("5"));
    QCOMPARE(cellOf(box, rows.at(0)), QPoint(0, 0));

    QCOMPARE(rows.at(1)->kind(), int(RegisterBoxControl::CheckBoxKind));
    QCOMPARE(rows.at(1)->caption(), QString("B"));
    QCOMPARE(rows.at(1)->binding(), QString("REG01[B]"));
    QVERIFY(rows.at(1)->checkBox()->isChecked());
    QCOMPARE(cellOf(box, rows.at(1)), QPoint(1, 0));

    QCOMPARE(rows.at(2)->caption(), QString("C[10:0]"));
    QCOMPARE(rows.at(2)->binding(), QString("REG01[C]"));
    // Rows fill the grid from left to right: with two columns the third one wraps to the start of
    // the next line.
    QCOMPARE(cellOf(box, rows.at(2)), QPoint(0, 1));

    QCOMPARE(box->minimumHeight(), 70);
    QCOMPARE(box->layout()->contentsMargins(), QMargins(10, 5, 10, 5));
    QVERIFY(box->title().isEmpty());
    QVERIFY(!box->isCheckable());
}

void TestRegisterBox::buildByBank_captionsByOption_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("positions") << 0 << QStringList({"A[3:0]", "B", "C[10:0]"});
    // Captions now count in register bits: C[10:0] starts at bit 5 and becomes C[15:5]. B, bare so
    // far, gets its bit number as well.
    QTest::newRow("absolute") << int(RegisterBox::AbsoluteBitNumbers)
                              << QStringList({"A[3:0]", "B[4]", "C[15:5]"});
    // Reversing changes the order of the rows but not the numbers in their captions.
    QTest::newRow("reversed") << int(RegisterBox::ReverseFieldOrder)
                              << QStringList({"C[10:0]", "B", "A[3:0]"});
}

void TestRegisterBox::buildByBank_captionsByOption()
{
    QFETCH(int, options);
    QFETCH(QStringList, expected);
    auto reg = makeReg01();
    RegisterBox panel;
    panel.setOptions(options);
    panel.buildByBank(reg.get());
    QCOMPARE(captions(panel.groupBox(QString())), expected);
}

void TestRegisterBox::buildByBank_titles()
{
    auto reg = makeReg01();
    RegisterBox panel;
    panel.setOptions(RegisterBox::Titles | RegisterBox::CheckableGroups);
    panel.buildByBank(reg.get());

    QGroupBox *box = panel.groupBox(QString());
    // The bank goes between the parentheses, and it is empty for this register.
    QCOMPARE(box->title(), QString("BANK ()"));
    // Compared with the untitled box, the top margin grows from 5 to 15 and the side margins
    // shrink from 10 to 0.
    QCOMPARE(box->layout()->contentsMargins(), QMargins(0, 15, 0, 5));
    QVERIFY(box->isCheckable());
}

void TestRegisterBox::buildByBank_splitField_rowsBoundHighFirst()
{
    auto reg = makeSplitReg();
    RegisterBox panel;
    panel.setColumns(3);
    panel.buildByBank(reg.get());

    QCOMPARE(panel.groupKeys(), QStringList({"0", "1"}));
    const QList<RegisterBoxControl *> low = RegisterBox::rowsOf(panel.groupBox("0"));
    const QList<RegisterBoxControl *> high = RegisterBox::rowsOf(panel.groupBox("1"));
    // Bank 0 holds LOW and the lower half of F, bank 1 the upper half of F and HIGH, so F has a
    // row in both.
    QCOMPARE(low.size(), 2);
    QCOMPARE(high.size(), 2);
    // The name F would mean all eight bits, so half a field is bound by its bits in the register,
    // high bit first. The caption still counts within the field: register bits 7 to 4 are F[3:0].
    QCOMPARE(low.at(1)->binding(), QString("REG01[7:4]"));
    QCOMPARE(low.at(1)->caption(), QString("F[3:0]"));
    QCOMPARE(low.at(1)->lineEdit()->text(), QString("5"));
    QCOMPARE(high.at(0)->binding(), QString("REG01[11:8]"));
    QCOMPARE(high.at(0)->caption(), QString("F[7:4]"));
    // The upper half of 0xA5 is 0xA, and the row shows it in decimal as a number of its own, not
    // shifted by four bits.
    QCOMPARE(high.at(0)->lineEdit()->text(), QString("10"));
    QCOMPARE(low.at(0)->binding(), QString("REG01[LOW]"));
    QCOMPARE(panel.groupBox("1")->property("bank").toString(), QString("1"));

    // Options take effect with a build, so the panel is built again; the caption then shows the
    // same register bits as the binding, 11 to 8.
    panel.setOptions(RegisterBox::AbsoluteBitNumbers);
    panel.buildByBank(reg.get());
    QCOMPARE(RegisterBox::rowsOf(panel.groupBox("1")).at(0)->caption(), QString("F[11:8]"));
}

void TestRegisterBox::splitFieldRow_bindsToFieldDescriptionAndReadOnly()
{
    auto reg = makeSplitReg();
    RegisterBox panel;
    panel.buildByBank(reg.get());

    for (const QString &bank : {QString("0"), QString("1")}) {
        RegisterBoxControl *row = nullptr;
        for (RegisterBoxControl *candidate : RegisterBox::rowsOf(panel.groupBox(bank))) {
            // Found by caption and not by index, because the F row comes second in bank 0 but
            // first in bank 1.
            if (candidate->caption().startsWith("F["))
                row = candidate;
        }
        QVERIFY(row);
        const QString binding = row->binding();
        const QString shown = rowValueText(row);
        // Reading the register through the row's own binding must give the number the row shows, 5
        // for bank 0 and 10 for bank 1. This ties the bit range in the binding to the right half.
        QCOMPARE(QString::number(reg->fieldValue(binding)), shown);
        // Takes the binding apart into a bit range and looks up those bits, to show that a control
        // bound to half a field still gets the description and read-only state of the whole field.
        Register *bits = bitsOfRange(reg.get(), binding);
        // Stops here with the binding in the message if it is no bit range; the next line would
        // otherwise go through a null pointer.
        QVERIFY2(bits, qPrintable(binding));
        QCOMPARE(bits->width(), 4);
        QCOMPARE(bits->bit(0)->description(), QString("split field"));
        QVERIFY(bits->bit(0)->readOnly);
    }
}

void TestRegisterBox::colours_alternateOrGrey_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("alternate") << int(RegisterBox::AlternateColors) << AlternateFirst
                               << AlternateSecond;
    QTest::newRow("grey") << 0 << Grey << Grey;
}

void TestRegisterBox::colours_alternateOrGrey()
{
    QFETCH(int, options);
    QFETCH(QString, first);
    QFETCH(QString, second);
    auto reg = makeSplitReg();
    RegisterBox panel;
    panel.setOptions(options);
    panel.buildByBank(reg.get());

    const QString sheet0 = panel.groupBox("0")->styleSheet();
    const QString sheet1 = panel.groupBox("1")->styleSheet();
    // The colour has to appear in two places, as a stop of the background gradient and as the
    // border, so one without the other fails.
    QVERIFY2(sheet0.contains("stop:0.1875 " + first) && sheet0.contains("solid " + first),
             qPrintable(sheet0));
    QVERIFY2(sheet1.contains("stop:0.1875 " + second) && sheet1.contains("solid " + second),
             qPrintable(sheet1));
    QVERIFY(sheet0.startsWith("QGroupBox{font-weight: bold; color: grey;"));

    // a second build starts the turns again
    panel.buildByBank(reg.get());
    QVERIFY(panel.groupBox("0")->styleSheet().contains("solid " + first));
}

void TestRegisterBox::buildFromRegisters_groupsInListOrder()
{
    auto config = std::make_unique<Register>();
    config->setDefinition("@register=REG02 @caption=Config @bank=0;MODE[2:0]#mode;EN#enable;");
    auto status = makeReg01();
    // A colour of the register's own takes precedence over the turn: the second box would
    // otherwise get the second alternate colour.
    status->setAttribute("color", "rgb(1, 2, 3)");
    RegisterBox panel;
    panel.setOptions(RegisterBox::Titles | RegisterBox::AlternateColors);
    // REG02 comes first in the list, so the checks by position tell list order from an order by
    // name.
    panel.buildFromRegisters({config.get(), status.get()});

    QCOMPARE(panel.groupBoxes().size(), 2);
    QCOMPARE(panel.groupBoxAt(0), panel.groupBox("REG02"));
    QCOMPARE(panel.groupBoxAt(1), panel.groupBox("REG01"));
    // The title is made of bank, register name and caption: "0", "(REG02)" and "- Config".
    QCOMPARE(panel.groupBoxAt(0)->title(), QString("0 (REG02) - Config"));
    // This register has neither bank nor caption; both parts drop out, but the blanks around the
    // name remain.
    QCOMPARE(panel.groupBoxAt(1)->title(), QString(" (REG01) "));
    QCOMPARE(panel.groupBoxAt(0)->property("bank").toString(), QString("0"));
    QVERIFY(panel.groupBoxAt(0)->styleSheet().contains("solid " + AlternateFirst));
    QVERIFY(panel.groupBoxAt(1)->styleSheet().contains("solid rgb(1, 2, 3)"));

    QCOMPARE(captions(panel.groupBoxAt(0)), QStringList({"MODE[2:0]", "EN"}));
    const QList<RegisterBoxControl *> rows = RegisterBox::rowsOf(panel.groupBoxAt(0));
    QCOMPARE(rows.at(0)->binding(), QString("REG02[MODE]"));
    QCOMPARE(rows.at(1)->binding(), QString("REG02[EN]"));
    QCOMPARE(captions(panel.groupBoxAt(1)), QStringList({"A[3:0]", "B", "C[10:0]"}));
}

void TestRegisterBox::buildFromRegisters_hidesUnderscoreFields()
{
    auto reg = std::make_unique<Register>();
    reg->setDefinition("@register=REG03;A[2];_RES[3];B;");
    RegisterBox panel;
    panel.setOptions(RegisterBox::HideUnderscoreFields);

    panel.buildFromRegisters({reg.get()});
    // The hidden field leaves no gap in the rows. A[2] is two bits wide, hence the caption A[1:0].
    QCOMPARE(captions(panel.groupBox("REG03")), QStringList({"A[1:0]", "B"}));

    // The option does not apply to a build by bank, where the same field shows up between the
    // others with its three bits.
    panel.buildByBank(reg.get());
    QCOMPARE(captions(panel.groupBox(QString())), QStringList({"A[1:0]", "_RES[2:0]", "B"}));
}

void TestRegisterBox::buildFromRegisters_styleAndStretch()
{
    auto reg = std::make_unique<Register>();
    reg->setDefinition("@register=REG04;@field=A @style=color:green;B;C;");
    RegisterBox panel;
    panel.setColumns(2);
    panel.setOptions(RegisterBox::StretchColumns);
    panel.buildFromRegisters({reg.get()});

    QGroupBox *box = panel.groupBox("REG04");
    const QList<RegisterBoxControl *> rows = RegisterBox::rowsOf(box);
    QCOMPARE(rows.at(0)->captionStyleSheet(), QString("color:green"));
    // The style belongs to the one field that defines it and does not carry over to the fields
    // after it.
    QCOMPARE(rows.at(1)->captionStyleSheet(), QString());
    int spacers = 0;
    for (int i = 0; i < box->layout()->count(); ++i) {
        // spacerItem() returns null for a cell that holds a widget, so this counts the stretching
        // items alone. Two columns give two of them, and the third row, on the second line, adds
        // none.
        if (box->layout()->itemAt(i)->spacerItem())
            ++spacers;
    }
    // only the cells of the first grid line
    QCOMPARE(spacers, 2);
    QCOMPARE(cellOf(box, rows.at(2)), QPoint(0, 1));
}

void TestRegisterBox::buddy_followsRegisterWrites()
{
    auto reg = std::make_unique<Register>();
    reg->setDefinition("@register=REG05;@field=IMOT[4] @buddy=%1 mA;EN;");
    RegisterBox panel;
    // The lambda captures a plain pointer by value; it is called again on later writes, while the
    // register is still alive.
    Register *source = reg.get();
    // The function gets the field's buddy template and its binding and returns the finished text.
    // For a value of 3 it fills 3 * 10 into "%1 mA" and returns "30 mA".
    panel.buildFromRegisters({reg.get()}, [source](const QString &templ, const QString &binding) {
        return templ.arg(source->fieldValue(binding) * 10);
    });
    const QList<RegisterBoxControl *> rows = RegisterBox::rowsOf(panel.groupBox("REG05"));
    QVERIFY(rows.at(0)->hasBuddy());
    // A field without a template gets no buddy, even though a function was passed in.
    QVERIFY(!rows.at(1)->hasBuddy());

    // The write comes after the build and nothing is built again: the row has to follow the
    // register by itself, and the second write shows that it keeps doing so.
    reg->setFieldValue("REG05[IMOT]", 3);
    QCOMPARE(rows.at(0)->buddyText(), QString("30 mA"));
    reg->setFieldValue("REG05[IMOT]", 7);
    QCOMPARE(rows.at(0)->buddyText(), QString("70 mA"));

    // rows built by bank get no buddy
    panel.buildByBank(reg.get());
    QVERIFY(!RegisterBox::rowsOf(panel.groupBox(QString())).at(0)->hasBuddy());
}

void TestRegisterBox::ctrlF_marksMatchingRows()
{
    auto first = std::make_unique<Register>();
    first->setDefinition("@register=REG01;IMOT[3];IMOTX;MODE[2];");
    auto second = std::make_unique<Register>();
    second->setDefinition("@register=REG02;XIMOT;IMOT;");
    RegisterBox panel;
    panel.buildFromRegisters({first.get(), second.get()});
    ScriptedPrompter prompter;
    // Queued before the key is sent, because the search asks for its text while the key press is
    // being handled.
    prompter.answerText("IMOT");
    QTest::keyClick(&panel, Qt::Key_F, Qt::ControlModifier);

    QCOMPARE(prompter.asked.size(), 1);
    QCOMPARE(prompter.asked.at(0).kind, QString("text"));
    QCOMPARE(prompter.asked.at(0).title, QString("found"));
    QCOMPARE(prompter.asked.at(0).text, QString());
    QCOMPARE(panel.searchText(), QString("IMOT"));
    const QList<RegisterBoxControl *> rows1 = RegisterBox::rowsOf(panel.groupBox("REG01"));
    const QList<RegisterBoxControl *> rows2 = RegisterBox::rowsOf(panel.groupBox("REG02"));
    // The search matches the start of a field name and spans both boxes: IMOT and IMOTX are
    // marked, XIMOT is not, although it contains the text.
    QCOMPARE(rows1.at(0)->captionStyleSheet(), QString("background-color:red"));
    QCOMPARE(rows1.at(1)->captionStyleSheet(), QString("background-color:red"));
    QCOMPARE(rows1.at(2)->captionStyleSheet(), QString());
    QCOMPARE(rows2.at(0)->captionStyleSheet(), QString());
    QCOMPARE(rows2.at(1)->captionStyleSheet(), QString("background-color:red"));

    prompter.answerText(QString()); // cancel
    QTest::keyClick(&panel, Qt::Key_F, Qt::ControlModifier);
    // The question offers the previous search text as a starting value; on the first search it was
    // empty.
    QCOMPARE(prompter.asked.last().text, QString("IMOT"));
    // Cancelling is not a way to keep the old search: it clears the stored text and takes the
    // marks off the rows in both boxes.
    QVERIFY(panel.searchText().isEmpty());
    for (RegisterBoxControl *row : rows1 + rows2)
        QCOMPARE(row->captionStyleSheet(), QString());

    // a plain F is no search
    QTest::keyClick(&panel, Qt::Key_F);
    // Still the two questions from before, so F without Ctrl asked nothing.
    QCOMPARE(prompter.asked.size(), 2);
}

void TestRegisterBox::ctrlF_afterBankBuild_marksNothing()
{
    auto reg = makeReg01();
    RegisterBox panel;
    panel.buildByBank(reg.get());
    ScriptedPrompter prompter;
    // A field named A exists and would match; it stays unmarked because the search does not reach
    // boxes built by bank.
    prompter.answerText("A");

    QTest::keyClick(&panel, Qt::Key_F, Qt::ControlModifier);

    for (RegisterBoxControl *row : RegisterBox::rowsOf(panel.groupBox(QString())))
        QCOMPARE(row->captionStyleSheet(), QString());
}

void TestRegisterBox::checkedGroups_listsCheckedKeys()
{
    auto a = std::make_unique<Register>();
    a->setDefinition("@register=RA;X;");
    auto b = std::make_unique<Register>();
    b->setDefinition("@register=RB;Y;");
    RegisterBox panel;
    panel.setOptions(RegisterBox::CheckableGroups);
    panel.buildFromRegisters({a.get(), b.get()});
    // Both states are set explicitly, so the result does not depend on how a new box starts out. A
    // key without a box is passed over silently.
    panel.setGroupChecked("RA", false);
    panel.setGroupChecked("RB", true);
    panel.setGroupChecked("nobody", true);
    QCOMPARE(panel.checkedGroups(), QStringList({"RB"}));

    panel.setOptions(0);
    panel.buildFromRegisters({a.get(), b.get()});
    // Without the option the boxes cannot be checked, so this request has no effect and RB is not
    // listed.
    panel.setGroupChecked("RB", true);
    QVERIFY(panel.checkedGroups().isEmpty());
}

void TestRegisterBox::rebuild_deletesEveryBoxOfPreviousBuild()
{
    auto a = std::make_unique<Register>();
    a->setDefinition("@register=REG01;X;");
    auto twin = std::make_unique<Register>();
    // Two registers with the same name share one key. Both boxes are built and can be reached by
    // position, but the key leads to the later one, so a cleanup that went by keys would leave the
    // first box behind.
    twin->setDefinition("@register=REG01;Y;");
    RegisterBox panel;
    panel.buildFromRegisters({a.get(), twin.get()});
    QCOMPARE(panel.groupBoxes().size(), 2);
    // A QPointer turns null when its object is destroyed, so the boxes can be checked after the
    // rebuild without touching freed memory.
    QPointer<QGroupBox> shadowed = panel.groupBoxAt(0);
    QPointer<QGroupBox> kept = panel.groupBoxAt(1);
    QCOMPARE(panel.groupBox("REG01"), kept.data());

    panel.buildFromRegisters({a.get()});

    // No event loop runs between the build and this check, so the old boxes must be deleted at
    // once; a deferred deletion would still be pending.
    QVERIFY(shadowed.isNull());
    QVERIFY(kept.isNull());
    QCOMPARE(panel.widget()->findChildren<QGroupBox *>().size(), 1);
    // The control's accessible name carries its binding. It names field X, so the remaining box
    // was built from the register just passed in and is not the twin's box with Y.
    QCOMPARE(panel.widget()
                     ->findChildren<QGroupBox *>()
                     .first()
                     ->findChildren<CustomControls::CheckBox *>()
                     .first()
                     ->accessibleName(),
             QString("REG01[X]"));

    panel.clearGroups();
    // Clearing removes the widgets as well as the keys, so no empty box stays behind in the panel.
    QCOMPARE(panel.widget()->findChildren<QGroupBox *>().size(), 0);
    QVERIFY(panel.groupKeys().isEmpty());
}

QTEST_MAIN(TestRegisterBox)
#include "tst_registerbox.moc"
