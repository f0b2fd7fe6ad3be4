// Covers the KDM20841 panel's form: every bound control resolves to a field, variable or function
// of the panel and each has exactly one control, the read-only status controls (the slashed field
// names included), captions, combo items, places, stacking and the pictures at start.
#include "applet.h"
#include "checkbox.h"
#include "combobox.h"
#include "fakeappletshell.h"
#include "pushbutton.h"
#include "register.h"
#include "registerbit.h"
#include "spik841.h"
#include "universalcontrol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Every named field of the register, UNUSED left out.
QStringList fieldsOf(const Register &reg)
{
    // Bits are read from 0 upward. A field that spans several bits gives the same name at each of
    // them, so the contains() check keeps it to one entry, placed by its lowest bit. StTo, which
    // takes values up to 255, comes out once and not eight times.
    QStringList fields;
    for (int bit = 0; bit < reg.width(); ++bit) {
        const QString name = reg.bit(bit)->name();
        if (name != QLatin1String("UNUSED") && !fields.contains(name))
            fields << name;
    }
    return fields;
}

} // namespace

// Qt Test runs each private slot as a test, except init(), cleanup() and the slots ending in
// _data, which feed the rows of the test they share a name with. Tests reach the controls by
// object name and read the accessible name as the binding: REGxx[field] for a register field, a
// plain name for a variable, a name with () for a function, empty for none.
class TestSpiK841Form : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and again before each data row, so values written by one row do not
    // reach the next. A failed QVERIFY here keeps that test's body from running.
    void init()
    {
        // The shell is made before the panel and has to outlive it, so cleanup() releases them in
        // the opposite order.
        shell = std::make_unique<FakeAppletShell>();
        panel = std::make_unique<SpiK841>();
        QVERIFY(panel->initialize());
    }
    void cleanup()
    {
        panel.reset();
        shell.reset();
    }

    void widgets_areThoseOfTheForm()
    {
        QCOMPARE(panel->size(), QSize(1121, 520));
        // Compares the exact class name from the meta object, so a derived class is not counted
        // under its base: a CustomControls::CheckBox adds nothing to a QCheckBox count. The search
        // goes down through the group boxes, and each comparison adds 0 or 1.
        const auto count = [this](const char *className) {
            int n = 0;
            for (QWidget *w : panel->findChildren<QWidget *>())
                n += QLatin1String(w->metaObject()->className()) == QLatin1String(className);
            return n;
        };
        // The four kinds of control make 42 + 23 + 7 + 5 = 77. That is the 74 bound ones counted
        // in the next test plus the three it lists as unbound, so adding a control to the form
        // means changing both tests.
        QCOMPARE(count("CustomControls::CheckBox"), 42);
        QCOMPARE(count("CustomControls::PushButton"), 23);
        QCOMPARE(count("CustomControls::LineEdit"), 7);
        QCOMPARE(count("CustomControls::ComboBox"), 5);
        QCOMPARE(count("QGroupBox"), 14);
        QCOMPARE(count("QLabel"), 19);
        // isEnabled() also depends on the parents, so a disabled group box would show up here
        // through everything inside it.
        for (QWidget *w : panel->findChildren<QWidget *>())
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }

    void everyBinding_resolves_andEveryItemHasOneControl()
    {
        // These three have no binding on purpose. They must have an empty accessible name and
        // report themselves unbound; any other control without a binding fails the test.
        const QStringList unbound {"DIRpin", "RHBpin", "NXText_3"};
        QStringList functions;
        QMap<QString, int> controlsOf;
        int bound = 0;
        for (CustomControls::UniversalControl *control : panel->collectedControls()) {
            const QString name = control->widget()->objectName();
            const QString binding = control->widget()->accessibleName();
            if (unbound.contains(name)) {
                QVERIFY2(binding.isEmpty() && !control->isBound(), qPrintable(name));
                continue;
            }
            QVERIFY2(control->isBound(), qPrintable(name));
            ++bound;
            // Buttons are bound to functions, which have no entry to look up through binding().
            // They are checked against the function help map and collected apart, and the continue
            // keeps them out of controlsOf.
            if (auto *button = dynamic_cast<CustomControls::PushButton *>(control)) {
                QVERIFY2(binding.endsWith(QLatin1String("()")), qPrintable(binding));
                QVERIFY2(panel->functionHelpMap().contains(button->functionName()),
                         qPrintable(binding));
                functions << button->functionName();
                continue;
            }
            // The panel keeps a register under its bare name, so the field part has to come off
            // before the lookup. The entry found must also list this very control, which proves
            // the link in both directions.
            const Binding *entry = panel->binding(Applet::specName(binding));
            QVERIFY2(entry && entry->controls.contains(control), qPrintable(binding));
            // section() returns what follows the first bracket and chopped(1) drops the closing
            // one: REG08K841[T/BX] gives T/BX] and then T/BX. Variables have no brackets and skip
            // this check.
            if (entry->kind == Binding::RegisterKind)
                QVERIFY2(entry->reg->hasField(binding.section(QLatin1Char('['), 1).chopped(1)),
                         qPrintable(binding));
            // Counted by the full binding, field included, so two controls on different fields of
            // one register do not add up.
            ++controlsOf[binding];
        }
        // 23 buttons plus 51 controls on fields and variables.
        QCOMPARE(bound, 74);
        // every function has its button, and only one
        std::sort(functions.begin(), functions.end());
        // The map holds each name once, while functions gets one entry per button. A second button
        // for a function makes the list longer, and a function without a button makes it shorter,
        // so either one breaks the equality.
        QCOMPARE(functions, panel->functionHelpMap().keys());
        // every field and variable has exactly one control
        QStringList items;
        // Builds the expected bindings from the panel's own entries: a variable stands for itself,
        // a register for one item per named field, spelled as in the accessible names so that the
        // two lists can be compared.
        for (const QString &name : panel->bindingNames()) {
            const Binding *entry = panel->binding(name);
            if (entry->kind == Binding::VariableKind) {
                items << name;
                continue;
            }
            for (const QString &field : fieldsOf(*entry->reg))
                items << name + QLatin1Char('[') + field + QLatin1Char(']');
        }
        // 47 register fields and 4 variables, which are ERRBext, NXTPulse, NXTFreqVal and
        // BurstVal.
        QCOMPARE(items.size(), 47 + 4);
        // The keys of a QMap come out sorted, so only items needs sorting. Keys also hide repeats,
        // which is why the counts are checked separately in the loop below.
        QStringList shown = controlsOf.keys();
        std::sort(items.begin(), items.end());
        QCOMPARE(shown, items);
        for (auto it = controlsOf.cbegin(); it != controlsOf.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }

    void statusControls_areReadOnlyAndDescribed()
    {
        for (CustomControls::UniversalControl *control : panel->collectedControls()) {
            const QString binding = control->widget()->accessibleName();
            // Leaves out variables, unbound controls and buttons. A button such as ReadREG01K841()
            // has REG in its name but does not start with it.
            if (!binding.startsWith(QLatin1String("REG")))
                continue;
            // The two characters after REG are the address in hexadecimal: REG04K841 gives 4,
            // which is editable, and REG0AK841 gives 10, which is not. Base 16 matters, because 0A
            // does not parse as decimal and would come back as 0, among the editable ones.
            const int address = binding.mid(3, 2).toInt(nullptr, 16);
            QCOMPARE(control->isEditable(), address <= 4);
            QVERIFY2(!control->descriptionText().isEmpty(), qPrintable(binding));
        }
        // the slashed names are found like the others: their boxes show their field and keep
        // their description
        auto *tbx = panel->findChild<CustomControls::CheckBox *>(QStringLiteral("checkBox_37"));
        QCOMPARE(tbx->accessibleName(), QStringLiteral("REG08K841[T/BX]"));
        QVERIFY(!tbx->isEditable());
        QCOMPARE(tbx->descriptionText(),
                 QStringLiteral("PWM Regulation mode on X coil (Top is 1 or Bottom is 0 "
                                "regulation)"));
        // A click on a read-only box must leave both the box and the register as they were. The
        // empty brackets in the next get() read the whole register, so a change to any other field
        // would show too.
        QTest::mouseClick(tbx, Qt::LeftButton);
        QVERIFY(!tbx->isChecked());
        QCOMPARE(panel->get(QStringLiteral("REG08K841[]")).toUInt(), 0u);
        panel->activate();
        // 0x40 is bit 6 alone. The box for T/BY becomes checked and the field reads as 1, not
        // 0x40, because a field's value is counted from its own lowest bit. Read-only applies to
        // the user's input: set() still writes the register.
        QVERIFY(panel->set(QStringLiteral("REG09K841[]"), 0x40));
        auto *tby = panel->findChild<CustomControls::CheckBox *>(QStringLiteral("checkBox_41"));
        QVERIFY(!tby->isEditable());
        QVERIFY(tby->isChecked());
        QCOMPARE(panel->get(QStringLiteral("REG09K841[T/BY]")).toUInt(), 1u);
        // a description with markup stays readable in its tooltip
        auto *rhbp = panel->findChild<CustomControls::CheckBox *>(QStringLiteral("checkBox_2"));
        // The angle brackets must stay written as entities. In rich text a bare name between angle
        // brackets is taken for a tag and would vanish from the tooltip.
        QVERIFY(rhbp->descriptionText().contains(QLatin1String("XOR &lt;RHBP&gt;")));
    }

    void bindings_areTheDocumentedNames_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("caption");
        // Each row holds object name, binding and caption, and the object name also serves as the
        // row's tag. An empty binding states that the control has none. For line edits and combo
        // boxes the caption is left empty and is not compared.
        const QList<QStringList> rows {
                {"DIRpin", "", "DIR"},
                {"RHBpin", "", "RHB"},
                {"Errbext", "ERRBext", "ERRB"},
                {"NXText_3", "", "External generator"},
                {"NXTPulse", "NXTPulse", "MCU"},
                {"lineEdit_NXTfreq", "NXTFreqVal", ""},
                {"lineEdit_BurstVal", "BurstVal", ""},
                {"pushButton_NXTfreq", "NXTFreq()", "Set Freq"},
                {"pushButton_NXTburst", "SendBurst()", "Send burst"},
                {"pushButton_NXTfreq_4", "MotionProfile()", "NXT frequency profile..."},
                {"pushButton_NXTfreq_3", "OpenChar()", "BEMF characterization..."},
                {"pushButton_22", "UpdateAll()", "UPDATE ALL and ENABLE MOTOR"},
                {"pushButton_23", "DisableMotor()", "DISABLE MOTOR"},
                {"pushButton_24", "Sleep()", "SLEEP"},
                {"pushButton_21", "ReadAll()", "Read All"},
                {"checkBox_5", "REG01K841[MOTEN]", "MOTEN"},
                {"pushButton", "ReadREG01K841()", "Read"},
                {"pushButton_2", "WriteREG01K841()", "Write"},
                {"comboBox_5", "REG01K841[StThr]", ""},
                {"comboBox_8", "REG02K841[IHOLD]", ""},
                {"comboBox_6", "REG02K841[IRUN]", ""},
                {"pushButton_3", "WriteREG02K841()", "Write"},
                {"comboBox_9", "REG03K841[EMC]", ""},
                {"comboBox_2", "REG03K841[SM]", ""},
                {"checkBox_50", "REG03K841[DIAGEN]", "DIAGEN"},
                {"lineEdit_2", "REG04K841[StTo]", ""},
                {"pushButton_8", "WriteREG04K841()", "Write"},
                {"checkBox_22", "REG05K841[HR]", "HR"},
                {"lineEdit_3", "REG06K841[MSP]", ""},
                {"lineEdit_6", "REG07K841[Bemf]", ""},
                {"checkBox_37", "REG08K841[T/BX]", "T/BX"},
                {"lineEdit_9", "REG08K841[PWMX]", ""},
                {"checkBox_41", "REG09K841[T/BY]", "T/BY"},
                {"pushButton_28", "ReadREG09K841()", "Read"},
                {"checkBox_52", "REG0AK841[OPENX]", "OPENX"},
                {"pushButton_31", "ReadREG0AK841()", "Read"},
                {"checkBox_61", "REG0BK841[PAR]", "PAR"},
                {"pushButton_32", "ReadREG0BK841()", "Read"},
        };
        for (const QStringList &row : rows)
            QTest::newRow(qPrintable(row[0])) << row[0] << row[1] << row[2];
    }

    void bindings_areTheDocumentedNames()
    {
        QFETCH(QString, object);
        QFETCH(QString, binding);
        QFETCH(QString, caption);
        auto *widget = panel->findChild<QWidget *>(object);
        QVERIFY(widget);
        QCOMPARE(widget->accessibleName(), binding);
        // Check boxes and push buttons both derive from QAbstractButton. For line edits and combo
        // boxes the cast gives null and the caption is skipped.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            QCOMPARE(button->text(), caption);
    }

    void comboItems_standForTheFieldValues_data()
    {
        // count is the number of items in the box, value is what gets written to the field, and
        // text is the item expected to show. Texts are compared character by character, spacing
        // included, so they must match the form exactly.
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("StThr 0") << "comboBox_5"
                                 << "REG01K841[StThr]" << 16 << 0 << "Stall level 0 - Disabled";
        QTest::newRow("StThr 15") << "comboBox_5"
                                  << "REG01K841[StThr]" << 16 << 15 << "Stall level 7.2 V";
        QTest::newRow("IHOLD 1") << "comboBox_8"
                                 << "REG02K841[IHOLD]" << 16 << 1 << "IHOLD59 mA";
        QTest::newRow("IHOLD 15") << "comboBox_8"
                                  << "REG02K841[IHOLD]" << 16 << 15 << "IHOLD 673 mA";
        QTest::newRow("IRUN 0") << "comboBox_6"
                                << "REG02K841[IRUN]" << 16 << 0 << "IRUN 59 mA";
        QTest::newRow("IRUN 6") << "comboBox_6"
                                << "REG02K841[IRUN]" << 16 << 6 << "IRUN  168mA";
        QTest::newRow("SM 0") << "comboBox_2"
                              << "REG03K841[SM]" << 8 << 0 << "SM 1/32";
        QTest::newRow("SM 5") << "comboBox_2"
                              << "REG03K841[SM]" << 8 << 5 << "SM Full Step 1";
        // Values 5 and 6 show the same text, so the text alone cannot tell them apart. The index
        // check in the test does.
        QTest::newRow("SM 6") << "comboBox_2"
                              << "REG03K841[SM]" << 8 << 6 << "SM Full Step 1";
        QTest::newRow("SM 7") << "comboBox_2"
                              << "REG03K841[SM]" << 8 << 7 << "SM Full Step 2";
        QTest::newRow("EMC 1") << "comboBox_9"
                               << "REG03K841[EMC]" << 3 << 1 << "EMC slope  AVG";
        // The field accepts 3, but the box has only the items 0 to 2. The box must then show
        // nothing instead of a neighbouring item.
        QTest::newRow("EMC 3 has no item") << "comboBox_9"
                                           << "REG03K841[EMC]" << 3 << 3 << "";
    }

    void comboItems_standForTheFieldValues()
    {
        QFETCH(QString, object);
        QFETCH(QString, field);
        QFETCH(int, count);
        QFETCH(int, value);
        QFETCH(QString, text);
        auto *combo = panel->findChild<CustomControls::ComboBox *>(object);
        QVERIFY(combo);
        QCOMPARE(combo->count(), count);
        QCOMPARE(combo->accessibleName(), field);
        panel->activate();
        QVERIFY(panel->set(field, value));
        QCOMPARE(combo->currentText(), text);
        // An item's index is the field's value, so the order of the items must not change. EMC
        // with 1 gives index 1; EMC with 3 is not below the count of 3 and gives -1.
        QCOMPARE(combo->currentIndex(), value < count ? value : -1);
        if (value >= count)
            return;
        // choosing the item writes its index
        QVERIFY(panel->set(field, 0));
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand. The field was put back to 0 just before; otherwise
        // a 15 left from the first half would pass without the box having written anything.
        combo->setCurrentIndex(value);
        emit combo->activated(value);
        QCOMPARE(panel->get(field).toInt(), value);
    }

    void places_andPictures_data()
    {
        QTest::addColumn<QString>("object");
        // Geometry is relative to the parent widget. That is why Control Register 1 and Status
        // Register 1 can both stand at (10, 20): neither is a direct child of the window.
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("title");
        QTest::newRow("motion") << "groupBox" << QRect(310, 10, 401, 501) << "Motion parameters";
        QTest::newRow("diagnostics") << "groupBox_6" << QRect(710, 10, 401, 501) << "Diagnostics";
        QTest::newRow("generator") << "groupBox_21" << QRect(10, 60, 251, 151) << "NXT generator";
        QTest::newRow("CR1") << "groupBox_2" << QRect(10, 20, 381, 80)
                             << "Control Register 1 [0x01]";
        QTest::newRow("CR4") << "groupBox_5" << QRect(10, 290, 381, 80)
                             << "Control Register 4 [0x04]";
        QTest::newRow("SR1") << "groupBox_7" << QRect(10, 20, 381, 61)
                             << "Status Register 1 [0x05]";
        QTest::newRow("SR2") << "groupBox_8" << QRect(10, 90, 381, 51)
                             << "Status Register 2 [0x06]";
        QTest::newRow("SR7") << "groupBox_13" << QRect(10, 430, 381, 61)
                             << "Status Register 7 [0x0B]";
        QTest::newRow("update all") << "pushButton_22" << QRect(530, 400, 171, 31) << "";
        QTest::newRow("read all") << "pushButton_21" << QRect(110, 440, 151, 31) << "";
        QTest::newRow("board") << "label" << QRect(230, 5, 101, 531) << "";
        // Reaches to x = 1381, beyond the window's width of 1121. The window clips the rest.
        QTest::newRow("background") << "label_6" << QRect(10, 10, 1371, 501) << "";
        QTest::newRow("title") << "label_5" << QRect(20, 10, 131, 41) << "";
        QTest::newRow("DIR level") << "label_26" << QRect(100, 224, 51, 41) << "";
        QTest::newRow("RHB arrow") << "label_30" << QRect(90, 340, 171, 31) << "";
        QTest::newRow("ERRB arrow") << "label_28" << QRect(90, 420, 171, 41) << "";
        QTest::newRow("SR6 read") << "pushButton_31" << QRect(300, 30, 75, 23) << "";
        QTest::newRow("CR4 write") << "pushButton_8" << QRect(300, 40, 75, 23) << "";
    }

    void places_andPictures()
    {
        QFETCH(QString, object);
        QFETCH(QRect, geometry);
        QFETCH(QString, title);
        auto *widget = panel->findChild<QWidget *>(object);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), geometry);
        // Only group boxes have a title to compare; the other rows leave it empty.
        if (auto *group = qobject_cast<QGroupBox *>(widget))
            QCOMPARE(group->title(), title);
    }

    void captions_fitUnderTheProgramsStyleSheet()
    {
        QFile sheet(QStringLiteral(":/stylesheet/stylesheet"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        const QString before = qApp->styleSheet();
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // A second panel is made once the sheet is in place and is then shown, so that the styles
        // and fonts are settled before any text is measured.
        SpiK841 shown;
        shown.initialize();
        shown.show();
        // the controls inside the group boxes get the form's font, not the application's
        auto *deep = shown.findChild<QCheckBox *>(QStringLiteral("checkBox_41"));
        // QFontInfo tells which font is really used, not which was asked for, so the comparison
        // also works where the requested family is not installed. The point size below is the
        // requested one.
        QCOMPARE(QFontInfo(deep->font()).family(), QFontInfo(shown.font()).family());
        QCOMPARE(deep->font().pointSize(), 8);
        for (QAbstractButton *button : shown.findChildren<QAbstractButton *>()) {
            // a check box's indicator and its spacing take 20 pixels under the X11 style
            const int room = qobject_cast<QCheckBox *>(button) ? 20 : 6;
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + room <=
                             button->width(),
                     qPrintable(button->objectName()));
        }
        // a combo box shows every item whole, beside its arrow
        for (QComboBox *combo : shown.findChildren<QComboBox *>()) {
            // Every item is measured, not just the current one, since a long text further down the
            // list would be cut off only once it was chosen. The 24 pixels are the room kept for
            // the arrow and the frame.
            for (int i = 0; i < combo->count(); ++i)
                QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 24 <=
                                 combo->width(),
                         qPrintable(combo->objectName() + QLatin1Char(' ') + combo->itemText(i)));
        }
        shown.hide();
        // The sheet belongs to the whole application and would otherwise style the panels of the
        // tests that follow.
        qApp->setStyleSheet(before);
    }

    void pictures_startLowAndLieBeneath()
    {
        const auto style = [this](const char *name) {
            return panel->findChild<QLabel *>(QLatin1String(name))->styleSheet();
        };
        // These four labels share the low level picture in a panel that has only been initialized.
        for (const char *name : {"label_16", "label_26", "label_33", "label_29"})
            QCOMPARE(style(name), QStringLiteral("image: url(:/board/images/img_signal_low.png)"));
        QCOMPARE(style("label"), QStringLiteral("image: url(:/board/images/board_841.png)"));
        QCOMPARE(style("label_6"), QStringLiteral("image: url(:/board/images/white_841.png)"));
        QCOMPARE(style("label_28"),
                 QStringLiteral("image: url(:/board/images/dir_big_reverse.png)"));
        // drawn at the size the label shows it
        QCOMPARE(QPixmap(QStringLiteral(":/board/images/board_841.png")).size(), QSize(62, 531));
        auto *title = panel->findChild<QLabel *>(QStringLiteral("label_5"));
        QCOMPARE(title->text(), QStringLiteral("KDM20841"));
        QCOMPARE(title->font().pointSize(), 18);
        QVERIFY(title->font().bold());

        // stacking of the window's own children, bottom to top
        QStringList stacking;
        // Qt keeps child widgets in stacking order, the first one at the bottom, and raise() or
        // lower() moves them within this list. label_6, the wide background, has to come first or
        // it would cover whatever lies below it. Children that are not widgets are passed over.
        for (QObject *child : panel->children()) {
            if (child->isWidgetType())
                stacking << child->objectName();
        }
        QCOMPARE(stacking,
                 QStringList({"label_6", "label", "DIRpin", "Errbext", "label_5", "RHBpin",
                              "groupBox", "groupBox_6", "pushButton_22", "label_26", "label_33",
                              "label_29", "label_27", "label_28", "pushButton_NXTfreq_3", "label_2",
                              "groupBox_21", "label_30"}));
        QStringList generator;
        for (QObject *child :
             panel->findChild<QGroupBox *>(QStringLiteral("groupBox_21"))->children()) {
            if (child->isWidgetType())
                generator << child->objectName();
        }
        // Only the bottom place matters here: label_17 must lie beneath the other widgets of the
        // generator box.
        QCOMPARE(generator.first(), QStringLiteral("label_17"));
        // the keyboard goes down the pins as they stand, not in the order they were made
        QCOMPARE(panel->findChild<QWidget *>(QStringLiteral("DIRpin"))->nextInFocusChain(),
                 panel->findChild<QWidget *>(QStringLiteral("RHBpin")));
        // The focus chain runs DIRpin, RHBpin, Errbext, whereas the stacking list above has
        // Errbext ahead of RHBpin. The two orders are independent, and changing one must not
        // disturb the other.
        QCOMPARE(panel->findChild<QWidget *>(QStringLiteral("RHBpin"))->nextInFocusChain(),
                 panel->findChild<QWidget *>(QStringLiteral("Errbext")));
    }

    void fieldEdits_refuseWhatTheFieldCannotHold_data()
    {
        QTest::addColumn<QString>("typed");
        // The value expected in the register after Return. 5 doubles as the sign that the edit was
        // refused, so an accepted 5 cannot be a row here. 255 and 256 stand on either side of the
        // upper limit, 0 and -1 on either side of the lower one.
        QTest::addColumn<uint>("stored");
        // StTo holds 5 before the edit
        QTest::newRow("300") << "300" << 5u;
        QTest::newRow("-1") << "-1" << 5u;
        QTest::newRow("256") << "256" << 5u;
        QTest::newRow("255") << "255" << 255u;
        QTest::newRow("0") << "0" << 0u;
    }

    void fieldEdits_refuseWhatTheFieldCannotHold()
    {
        QFETCH(QString, typed);
        QFETCH(uint, stored);
        const QString spec = QStringLiteral("REG04K841[StTo]");
        auto *field = panel->findChild<QLineEdit *>(QStringLiteral("lineEdit_2"));
        QCOMPARE(field->accessibleName(), spec);
        Register *reg = panel->binding(QStringLiteral("REG04K841"))->reg;
        // Writes the register directly and not through the panel's set(), so the controls are
        // brought up to date by the call that follows.
        QVERIFY(reg->setFieldValue(spec, 5));
        panel->slot_updateControls(QString());
        // Taken after the 5 is in place, so that a refused edit can be shown to have left the
        // neighbouring fields alone as well.
        const quint32 whole = reg->fieldValue(QStringLiteral("REG04K841[]"));

        // The 5 on show is cleared first, or the typed digits would join it. Return then commits
        // the text as a whole. The row 300 passes through 3 and 30, which both fit the field, so
        // an edit that stored each keystroke would leave 30 in the register instead of 5.
        field->clear();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);

        QCOMPARE(reg->fieldValue(spec), stored);
        if (stored == 5u) {
            // nothing of the register changed, and the typed text waits, red, to be mended
            QCOMPARE(reg->fieldValue(QStringLiteral("REG04K841[]")), whole);
            QCOMPARE(field->text(), typed);
            QCOMPARE(field->styleSheet(), QStringLiteral("color:red"));
        } else {
            // An accepted value is shown as a plain decimal number, and the edit carries no colour
            // of its own.
            QCOMPARE(field->text(), QString::number(stored));
            QCOMPARE(field->styleSheet(), QString());
        }
    }

private:
    // Declared before the panel, because members are destroyed in reverse order: the panel goes
    // first even when cleanup() has not run.
    std::unique_ptr<FakeAppletShell> shell;
    std::unique_ptr<SpiK841> panel;
};

// Supplies main() with the QApplication that widgets and the style sheet test need. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSpiK841Form)
#include "tst_spik841form.moc"
