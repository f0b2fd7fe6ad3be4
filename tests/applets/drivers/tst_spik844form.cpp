// Covers the form of the KDM20844 panel: every bound control resolves to a field, variable or
// function of the panel and every field, variable and function has its control, the widget classes
// and their start states, combo items, the read-only status controls, the stacking of the window
// and the pictures.
#include "applet.h"
#include "fakeappletshell.h"
#include "pushbutton.h"
#include "register.h"
#include "spik844.h"
#include "universalcontrol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// The constructor alone already builds the form, which is why several tests create SpiK844
// directly. Tests that look at bindings, field values or control states take the panel from here,
// after initialize(). Callers create their FakeAppletShell first, so the panel is destroyed before
// the shell.
std::unique_ptr<SpiK844> makePanel()
{
    auto panel = std::make_unique<SpiK844>();
    panel->initialize();
    return panel;
}

// Counts all descendants of root at any depth, but only those whose own class has exactly this
// name. A CustomControls::CheckBox is not counted as a QCheckBox, so swapping a custom control for
// its plain Qt base changes the count.
int countOf(QWidget *root, const char *className)
{
    int count = 0;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (qstrcmp(widget->metaObject()->className(), className) == 0)
            ++count;
    }
    return count;
}

// The walk starts at the parent, so a combo box itself gives false and only widgets somewhere
// beneath one give true. A widget without a parent gives false.
bool inComboBox(const QWidget *widget)
{
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<const QComboBox *>(parent))
            return true;
    return false;
}

} // namespace

// Each test builds its own shell and panel, so no state passes from one test to the next. The
// expected values are written out as literals: a deliberate change to the form means changing the
// matching counts, rows or lists here as well. Several totals depend on each other, for instance
// the widget counts, the number of collected controls and the number of bindings.
class TestSpiK844Form : public QObject
{
    Q_OBJECT

private slots:
    void widgets_areTheFormsClassesAndStates()
    {
        FakeAppletShell shell;
        // No initialize() here: the counts and start states are those the constructor leaves,
        // before any binding is set up.
        SpiK844 panel;
        QCOMPARE(panel.size(), QSize(1122, 748));
        // The four custom classes add up to 68 + 34 + 10 + 8 = 120, the number of collected
        // controls that the binding test expects. A control added to the form changes both places.
        QCOMPARE(countOf(&panel, "CustomControls::CheckBox"), 68);
        QCOMPARE(countOf(&panel, "CustomControls::PushButton"), 34);
        QCOMPARE(countOf(&panel, "CustomControls::LineEdit"), 10);
        QCOMPARE(countOf(&panel, "CustomControls::ComboBox"), 8);
        QCOMPARE(countOf(&panel, "QGroupBox"), 21);
        QCOMPARE(countOf(&panel, "QLabel"), 27);
        // nothing checked, every combo on its first item, every edit empty
        for (QCheckBox *box : panel.findChildren<QCheckBox *>())
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        for (QComboBox *combo : panel.findChildren<QComboBox *>())
            QCOMPARE(combo->currentIndex(), 0);
        for (QLineEdit *edit : panel.findChildren<QLineEdit *>())
            QVERIFY(edit->text().isEmpty());
        // only the controls of bank A's groups start disabled
        const QStringList bankA {"groupBox_6", "groupBox_18", "groupBox_20"};
        // Counted as well as compared, because the comparison in the loop would also pass if the
        // three groups had been renamed or emptied.
        int disabled = 0;
        for (QWidget *widget : panel.findChildren<QWidget *>()) {
            // a combo box's popup list (made when the combo gets its font) is the combo's, not
            // the form's
            if (inComboBox(widget))
                continue;
            // Only the direct parent decides. The three group boxes themselves are therefore
            // expected to be enabled, while everything placed directly in them, labels included,
            // is expected to be disabled in its own right.
            QWidget *group = widget->parentWidget();
            const bool inBankA = group && bankA.contains(group->objectName());
            QCOMPARE(widget->isEnabled(), !inBankA);
            disabled += inBankA ? 1 : 0;
        }
        QCOMPARE(disabled, 24);
        auto *title = panel.findChild<QLabel *>(QStringLiteral("label_5"));
        QCOMPARE(title->text(), QStringLiteral("KDM20844"));
        QCOMPARE(title->font().pointSize(), 20);
        QVERIFY(title->font().bold());
    }

    // Checks the link in both directions. The loop follows each control's accessible name to a
    // function, field or variable and collects what it finds; the second half builds the full
    // lists from the panel and compares them. The results are lists and not sets, so a second
    // control on the same name fails just as a missing one does.
    void everyBinding_resolvesAndEveryNameHasItsControl()
    {
        FakeAppletShell shell;
        auto panel = makePanel();
        // These are object names, not field names. The check box named STEP1pin has no binding,
        // while the field REG1EK844[STEP1pin] belongs to checkBox_57.
        const QStringList unbound {"DIRpin", "RHBpin", "STEP0pin", "STEP1pin", "NXText_2"};
        QStringList functions;
        QStringList fields;
        QStringList variables;
        int bound = 0;
        for (CustomControls::UniversalControl *control : panel->collectedControls()) {
            const QString name = control->widget()->objectName();
            const QString binding = control->widget()->accessibleName();
            if (unbound.contains(name)) {
                QVERIFY2(binding.isEmpty(), qPrintable(name));
                continue;
            }
            QVERIFY2(!binding.isEmpty(), qPrintable(name));
            ++bound;
            if (auto *button = dynamic_cast<CustomControls::PushButton *>(control)) {
                // A button's accessible name is its function name followed by brackets, so a
                // button for ReadAll carries "ReadAll()".
                QCOMPARE(binding, button->functionName() + QStringLiteral("()"));
                QVERIFY2(panel->functionHelpMap().contains(button->functionName()),
                         qPrintable(binding));
                functions << button->functionName();
                continue;
            }
            const Binding *entry = panel->binding(Applet::specName(binding));
            QVERIFY2(entry, qPrintable(binding));
            // The entry must list this very control. Finding the name alone would not show that
            // the panel connected the two.
            QVERIFY2(entry->controls.contains(control), qPrintable(binding));
            if (entry->kind == Binding::RegisterKind) {
                // Takes what follows the first bracket and drops the closing one:
                // "REG01K844[RHBP]" gives "RHBP]" and then "RHBP". A register binding must
                // therefore have a bracketed field, since chopped(1) needs at least one character.
                const QString field = binding.section(QLatin1Char('['), 1).chopped(1);
                QVERIFY2(entry->reg->hasField(field), qPrintable(binding));
                fields << binding;
            } else {
                QCOMPARE(entry->kind, int(Binding::VariableKind));
                variables << binding;
            }
        }
        // The sum of the three kinds: 34 buttons, 77 register fields and 4 variables. With the 5
        // unbound controls this gives the 120 collected ones.
        QCOMPARE(bound, 115);
        QCOMPARE(panel->collectedControls().size(), 120);
        // every function but ReadERRBext has exactly one button
        QStringList all = panel->functionHelpMap().keys();
        all.removeOne(QStringLiteral("ReadERRBext"));
        // The names were gathered in the order of the controls, so they are sorted before the
        // comparison. The expected list is used as keys() returns it, which relies on the map
        // handing out its keys in ascending order.
        std::sort(functions.begin(), functions.end());
        QCOMPARE(functions, all);
        // every field of every register but UNUSED has exactly one control
        QStringList allFields;
        for (const QString &name : panel->bindingNames()) {
            const Binding *entry = panel->binding(name);
            if (entry->kind != Binding::RegisterKind)
                continue;
            for (const QString &field : entry->reg->fieldNames()) {
                // Builds the name in the same form as the controls' accessible names, register and
                // then field in brackets, so that the two sorted lists can be compared as text.
                if (field != QLatin1String("UNUSED"))
                    allFields << QStringLiteral("%1[%2]").arg(name, field);
            }
        }
        QCOMPARE(allFields.size(), 77);
        std::sort(allFields.begin(), allFields.end());
        std::sort(fields.begin(), fields.end());
        QCOMPARE(fields, allFields);
        std::sort(variables.begin(), variables.end());
        QCOMPARE(variables, QStringList({"BurstVal", "ERRBext", "NXTFreqVal", "NXTPulse"}));
    }

    // One row per control, each holding object name, binding and caption. An empty binding means
    // the control must have none. The caption stays empty for combo boxes and edits, where the
    // test does not look at it.
    void bindings_areTheDocumentedNames_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("caption");
        const QList<QStringList> rows {
                {"checkBox_2", "REG01K844[RHBP]", "RHBP"},
                {"comboBox_5", "REG01K844[StThr]", ""},
                {"comboBox_8", "REG02K844[IHOLD]", ""},
                {"comboBox_6", "REG02K844[IRUN]", ""},
                {"checkBox_62", "REG03K844[EnhBemfEn]", "EnhBemfEn"},
                {"lineEdit_2", "REG04K844[StTo]", ""},
                {"checkBox_8", "REG14K844[OpenHiZ]", "OpenHiz"},
                {"comboBox_3", "REG14K844[OpenDet]", ""},
                {"lineEdit_4", "REG05K844[SpThr]", ""},
                {"comboBox_11", "REG06K844[UV1Thr]", ""},
                {"checkBox_53", "REG07K844[AD4]", "AD4"},
                {"checkBox_22", "REG08K844[HR]", "HR"},
                {"checkBox_24", "REG09K844[ORErr]", "ORErr"},
                {"lineEdit_3", "REG0AK844[MSP]", ""},
                {"lineEdit_6", "REG0BK844[Bemf]", ""},
                {"lineEdit_7", "REG0CK844[Sp]", ""},
                {"lineEdit_8", "REG0DK844[Sl]", ""},
                {"checkBox_37", "REG0EK844[TBX]", "T/BX"},
                {"checkBox_41", "REG0FK844[TBY]", "T/BY"},
                {"lineEdit_10", "REG0FK844[PWMY]", ""},
                {"checkBox_57", "REG1EK844[STEP1pin]", "STEP1pin"},
                {"checkBox_59", "REG1FK844[DIRpin]", "DIRpin"},
                {"NXTPulse", "NXTPulse", "MCU"},
                {"NXText_2", "", "External generator"},
                {"Errbext", "ERRBext", "ERRB"},
                {"STEP1pin", "", "STEP1 "},
                {"lineEdit_NXTfreq", "NXTFreqVal", ""},
                {"lineEdit_BurstVal", "BurstVal", ""},
                {"pushButton_NXTfreq", "NXTFreq()", "Set Freq"},
                {"pushButton_NXTburst", "SendBurst()", "Send burst"},
                {"pushButton_NXTfreq_3", "OpenChar()", "BEMF characterization..."},
                {"pushButton_NXTfreq_4", "MotionProfile()", "NXT frequency profile..."},
                {"pushButton_24", "Sleep()", "SLEEP"},
                {"pushButton_23", "DisableMotor()", "DISABLE MOTOR"},
                {"pushButton_22", "UpdateAll()", "UPDATE ALL and ENABLE MOTOR"},
                {"pushButton_21", "ReadAll()", "Read All"},
                {"pushButton_26", "WriteREG14K844()", "Write"},
                {"pushButton_25", "ReadREG14K844()", "Read"},
                {"pushButton_30", "WriteREG07K844()", "Write"},
                {"pushButton_31", "ReadREG1EK844()", "Read"},
                {"pushButton_32", "ReadREG1FK844()", "Read"},
        };
        // The object name also serves as the row's tag, so a failure names the control. It goes in
        // through "%s" because addRow() treats its first argument as a format.
        for (const QStringList &row : rows)
            QTest::addRow("%s", qPrintable(row[0])) << row[0] << row[1] << row[2];
    }

    void bindings_areTheDocumentedNames()
    {
        QFETCH(QString, object);
        QFETCH(QString, binding);
        QFETCH(QString, caption);
        FakeAppletShell shell;
        auto panel = makePanel();
        auto *widget = panel->findChild<QWidget *>(object);
        QVERIFY(widget);
        QCOMPARE(widget->accessibleName(), binding);
        // Check boxes and push buttons are both abstract buttons, so both have their caption
        // compared. The match is exact, down to the space at the end of "STEP1 ".
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            QCOMPARE(button->text(), caption);
    }

    // Geometries are relative to each group's own parent, so the rows cannot all be compared with
    // one another. The two large groups share a parent: "motion" starts at x 310 and is 401 wide,
    // so its last column is 710, which is also the first column of "diagnostics".
    void groups_areInPlace_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("motion") << "groupBox"
                                << "Motion parameters" << QRect(310, 10, 401, 731);
        QTest::newRow("diagnostics") << "groupBox_11"
                                     << "Diagnostics" << QRect(710, 10, 401, 731);
        QTest::newRow("generator") << "groupBox_21"
                                   << "NXT generator" << QRect(10, 53, 251, 151);
        QTest::newRow("CR1") << "groupBox_2"
                             << "Control register 1 [0x01]" << QRect(10, 30, 381, 80);
        QTest::newRow("CR4A") << "groupBox_6"
                              << "Control Register 4A [0x14]" << QRect(10, 370, 381, 80);
        QTest::newRow("CR6") << "groupBox_8"
                             << "Control Register 6 [0x06]" << QRect(200, 460, 191, 80);
        QTest::newRow("SR3") << "groupBox_13"
                             << "Status Register 3 [0x0A]" << QRect(10, 170, 381, 51);
        QTest::newRow("SR7A") << "groupBox_18"
                              << "Status Register 7A [0x1E]" << QRect(10, 470, 381, 71);
        QTest::newRow("SR8A") << "groupBox_20"
                              << "Status Register 8A [0x1F]" << QRect(10, 630, 381, 71);
    }

    void groups_areInPlace()
    {
        QFETCH(QString, object);
        QFETCH(QString, title);
        QFETCH(QRect, geometry);
        FakeAppletShell shell;
        SpiK844 panel;
        auto *group = panel.findChild<QGroupBox *>(object);
        QVERIFY(group);
        QCOMPARE(group->title(), title);
        QCOMPARE(group->geometry(), geometry);
        // every child lies inside its group
        for (QWidget *child : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Nested groups are left out of the containment check; those with a row of their own
            // have their exact geometry compared instead.
            if (qobject_cast<QGroupBox *>(child))
                continue;
            // A child's geometry is in its parent's coordinates, so the group's rectangle is taken
            // from 0, 0 and not from its place in the window. A child may touch the edge: in a
            // group 381 wide, columns 0 to 380 are inside.
            QVERIFY2(QRect(QPoint(0, 0), group->size()).contains(child->geometry()),
                     qPrintable(child->objectName()));
        }
    }

    // Qt keeps sibling widgets in children() from bottom to top, so this list is the drawing order
    // where widgets overlap. Creating them in another order, or calling raise() or lower(),
    // changes it. Only direct children of the panel are listed; objects that are not widgets are
    // passed over.
    void window_isStackedAsDrawn()
    {
        FakeAppletShell shell;
        SpiK844 panel;
        QStringList stacking;
        for (QObject *child : panel.children()) {
            if (child->isWidgetType())
                stacking << child->objectName();
        }
        QCOMPARE(stacking,
                 QStringList({"label_7",
                              "label_6",
                              "label",
                              "DIRpin",
                              "Errbext",
                              "label_5",
                              "RHBpin",
                              "STEP0pin",
                              "STEP1pin",
                              "groupBox",
                              "groupBox_11",
                              "groupBox_21",
                              "label_29",
                              "label_27",
                              "label_26",
                              "label_28",
                              "label_30",
                              "label_31",
                              "label_32",
                              "label_33",
                              "label_34",
                              "label_35",
                              "pushButton_NXTfreq_3",
                              "label_2"}));
        auto *generator = panel.findChild<QGroupBox *>(QStringLiteral("groupBox_21"));
        // label_17 must be the very first child object of the group, which puts it beneath all of
        // the group's other widgets.
        QCOMPARE(generator->children().first()->objectName(), QStringLiteral("label_17"));
    }

    // The texts are compared exactly, so uneven spacing such as the two blanks in "IRUN  800 mA"
    // belongs to the expected value. The first and last item together with the count catch a list
    // that is shifted or cut short.
    void comboBoxes_holdTheFieldValues_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("StThr") << "comboBox_5" << 16 << "Stall level 0 - Disabled"
                               << "Stall level 7.2 V";
        QTest::newRow("IHOLD") << "comboBox_8" << 16 << "IHOLD 0 mA"
                               << "IHOLD 673 mA";
        QTest::newRow("IRUN") << "comboBox_6" << 16 << "IRUN 59 mA"
                              << "IRUN  800 mA";
        QTest::newRow("UV1Thr") << "comboBox_11" << 16 << "UV1  5.98 V"
                                << "UV1  10.96 V";
        QTest::newRow("UV2Thr") << "comboBox_12" << 16 << "UV2  5.98 V"
                                << "UV2  10.96 V";
        QTest::newRow("SM") << "comboBox_2" << 8 << "SM 1/32"
                            << "SM Full Step 2";
        QTest::newRow("EMC") << "comboBox_9" << 3 << "EMC slope  FAST"
                             << "EMC slope  SLOW";
        QTest::newRow("OpenDet") << "comboBox_3" << 4 << "OpenDet 5 ms"
                                 << "OpenDet 200 ms";
    }

    void comboBoxes_holdTheFieldValues()
    {
        QFETCH(QString, object);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        FakeAppletShell shell;
        auto panel = makePanel();
        panel->activate();
        auto *combo = panel->findChild<QComboBox *>(object);
        QCOMPARE(combo->count(), count);
        QCOMPARE(combo->itemText(0), first);
        QCOMPARE(combo->itemText(count - 1), last);
        // the item index is the field value, both ways
        const QString binding = combo->accessibleName();
        // Writing the highest value first moves the field away from 0. Otherwise the final check
        // for 0 could pass without the combo box having written anything.
        QVERIFY(panel->set(binding, count - 1));
        QCOMPARE(combo->currentIndex(), count - 1);
        // Combo boxes in the bank A groups start disabled, so the box is enabled before a choice
        // is made in it.
        combo->setEnabled(true);
        combo->setCurrentIndex(0);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
        // user. The signal is sent by hand to stand for that choice.
        emit combo->activated(0);
        QCOMPARE(panel->get(binding).toUInt(), 0u);
    }

    void comboBoxes_ofShortLists()
    {
        FakeAppletShell shell;
        auto panel = makePanel();
        panel->activate();
        auto *sm = panel->findChild<QComboBox *>(QStringLiteral("comboBox_2"));
        // Items 5 and 6 carry the same text, so the text cannot tell them apart. Choosing item 6
        // must store 6; a lookup by text would find 5 first.
        QCOMPARE(sm->itemText(5), QStringLiteral("SM Full Step 1"));
        QCOMPARE(sm->itemText(6), QStringLiteral("SM Full Step 1"));
        sm->setCurrentIndex(6);
        emit sm->activated(6);
        QCOMPARE(panel->get(QStringLiteral("REG03K844[SM]")).toUInt(), 6u);
        // an EMC value without an item shows none
        auto *emc = panel->findChild<QComboBox *>(QStringLiteral("comboBox_9"));
        QVERIFY(panel->set(QStringLiteral("REG03K844[EMC]"), 3));
        QCOMPARE(emc->currentIndex(), -1);
        // After the value without an item, a value that has one must bring the selection back from
        // -1.
        QVERIFY(panel->set(QStringLiteral("REG03K844[EMC]"), 1));
        QCOMPARE(emc->currentText(), QStringLiteral("EMC slope  AVG"));
    }

    void statusControls_areReadOnly()
    {
        FakeAppletShell shell;
        auto panel = makePanel();
        int readOnly = 0;
        for (CustomControls::UniversalControl *control : panel->collectedControls()) {
            const QString binding = control->widget()->accessibleName();
            if (dynamic_cast<CustomControls::PushButton *>(control) || !binding.contains('['))
                continue;
            // Characters 3 and 4 of the binding are the register address in hexadecimal:
            // "REG0AK844[MSP]" gives "0A", which is 10. This relies on each register name starting
            // with "REG" and two digits.
            const int address = binding.mid(3, 2).toInt(nullptr, 16);
            // Addresses from 0x08 upwards are status registers, apart from 0x14, which is Control
            // Register 4A and stays editable. A new control register above 0x08 would need its own
            // exception here.
            const bool status = address >= 8 && address != 0x14;
            QCOMPARE(control->isEditable(), !status);
            // the field's description is its tooltip
            QVERIFY2(!control->descriptionText().isEmpty(), qPrintable(binding));
            readOnly += status ? 1 : 0;
        }
        // Of the 77 field controls, 49 are read-only, which leaves 28 that can be edited.
        QCOMPARE(readOnly, 49);
    }

    void captions_fitUnderTheProgramsStyleSheet()
    {
        QFile sheet(QStringLiteral(":/stylesheet/stylesheet"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        const QString before = qApp->styleSheet();
        // Set before the panel is made, so that the whole form is styled by it. The sheet belongs
        // to the application and not to the panel, so the earlier one is put back at the end for
        // the tests that follow.
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        FakeAppletShell shell;
        auto panel = makePanel();
        // Qt finishes applying style sheet fonts to a widget by the time it is shown, so the
        // captions are measured only after this.
        panel->show();
        // the controls inside the group boxes get the form's font, not the application's
        auto *deep = panel->findChild<QCheckBox *>(QStringLiteral("checkBox_14"));
        // QFontInfo gives the family really in use, which can differ from the one asked for when
        // that font is not installed.
        QCOMPARE(QFontInfo(deep->font()).family(), QFontInfo(panel->font()).family());
        QCOMPARE(deep->font().pointSize(), 8);
        for (QAbstractButton *button : panel->findChildren<QAbstractButton *>()) {
            // Pixels kept free beside the text, more for a check box because its indicator takes
            // up width too. A caption 60 pixels wide needs a check box of at least 78 pixels or a
            // push button of at least 66.
            const int room = qobject_cast<QCheckBox *>(button) ? 18 : 6;
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + room <=
                             button->width(),
                     qPrintable(button->objectName()));
        }
        panel->hide();
        qApp->setStyleSheet(before);
    }

    void pictures_areEmbedded()
    {
        FakeAppletShell shell;
        SpiK844 panel;
        // Captures the resource path between the brackets, for example
        // ":/board/images/img_signal_low.png", which QImage can load directly. A null image then
        // means that the picture is missing from the resources or cannot be decoded.
        const QRegularExpression url(QStringLiteral("url\\((:/board/images/[^)]+)\\)"));
        int pictures = 0;
        for (QLabel *label : panel.findChildren<QLabel *>()) {
            const QRegularExpressionMatch match = url.match(label->styleSheet());
            if (!match.hasMatch())
                continue;
            ++pictures;
            QVERIFY(label->text().isEmpty());
            const QImage image(match.captured(1));
            QVERIFY2(!image.isNull(), qPrintable(match.captured(1)));
            // drawn to fit its label; the shared logo is scaled down by the style
            if (label->objectName() != QLatin1String("label_2"))
                QVERIFY2(image.width() <= label->width() && image.height() <= label->height(),
                         qPrintable(label->objectName()));
        }
        // Labels whose style sheet names no board image were skipped, so this total catches a
        // picture label that has lost its style. Of the form's 27 labels, 11 carry no picture.
        QCOMPARE(pictures, 16);
        // These six labels must share one picture, and the style sheet is compared as a whole
        // string, so even a change of spacing in it fails.
        for (const char *name :
             {"label_16", "label_26", "label_29", "label_33", "label_34", "label_35"})
            QCOMPARE(panel.findChild<QLabel *>(QLatin1String(name))->styleSheet(),
                     QStringLiteral("image: url(:/board/images/img_signal_low.png)"));
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. A slot
// ending in _data is not a test itself but supplies the rows for the slot of the same name. The
// .moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSpiK844Form)
#include "tst_spik844form.moc"
