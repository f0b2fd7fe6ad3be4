// Covers the forms of the KDM20847 and KDM20846 panels: every bound control resolves to a field,
// variable or function of its panel, every function has its button, the captions, combo items and
// bindings that users and scripts rely on, and the read-only status controls; and that all four
// driver forms are what their source, scripts/driverforms.py, writes, with every check box's square
// taking its clicks.
#include "applet.h"
#include "fakeappletshell.h"
#include "paritypanels.h"
#include "pushbutton.h"
#include "register.h"
#include "spik841.h"
#include "spik844.h"
#include "spik846.h"
#include "spik847.h"
#include "universalcontrol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A control is reached through the interface UniversalControl, which leads to the Qt widget by
// widget(). The object name is the one the form gives, and it is what the tables in this test
// refer to.
QString nameOf(const CustomControls::UniversalControl *control)
{
    return control->widget()->objectName();
}

// Where a picture label shows its image: the image, scaled down to fit when it is larger,
// centred in the label; a null image for a label without a picture.
QImage placedPicture(const QLabel *label, QRect *rect)
{
    // The capture is the resource path between the brackets: "url(:/board/images/a.png)" gives
    // ":/board/images/a.png". The expression is static so that it is compiled once, although the
    // function is called for many labels.
    static const QRegularExpression url(QStringLiteral("url\\((:/board/images/[^)]+)\\)"));
    const QRegularExpressionMatch match = url.match(label->styleSheet());
    // Without a picture, rect is left untouched, so a caller must look at the returned image
    // before using the rectangle.
    if (!match.hasMatch())
        return QImage();
    QImage image(match.captured(1));
    // An image that fits keeps its size and is not enlarged. A larger one keeps its proportions:
    // 200 by 100 in a label of 100 by 100 becomes 100 by 50.
    if (image.width() > label->width() || image.height() > label->height())
        image = image.scaled(label->size(), Qt::KeepAspectRatio);
    *rect = QRect(QPoint(), image.size());
    // geometry() is in the coordinates of the label's parent, and so is the resulting rectangle.
    // Two placed pictures can be compared directly as long as their labels share a parent.
    rect->moveCenter(label->geometry().center());
    return image;
}

// True when the picture paints anything inside area (in the parent's coordinates).
bool paintsInto(const QImage &image, const QRect &placed, const QRect &area)
{
    // When the two rectangles do not meet, the intersection is empty and its bottom lies above its
    // top, so the loops do not run and the answer is false.
    const QRect overlap = placed.intersected(area);
    // The overlap lies inside the placed picture, so subtracting the picture's corner gives valid
    // image coordinates: with the left edge at 50, x 53 reads column 3. Pixels with alpha 0 do not
    // count, which lets transparent margins cover other things.
    for (int y = overlap.top(); y <= overlap.bottom(); ++y)
        for (int x = overlap.left(); x <= overlap.right(); ++x)
            if (qAlpha(image.pixel(x - placed.left(), y - placed.top())) > 0)
                return true;
    return false;
}

// The background is known by the file name in its style sheet, so renaming that image means
// changing this test too.
bool isBackground(const QLabel *label)
{
    return label->styleSheet().contains(QLatin1String("/white"));
}

// The program's style sheet on the application while this lives.
class ProgramStyleSheet
{
public:
    // The sheet in force is saved before a new one is set, so that the destructor can put it back.
    ProgramStyleSheet() : m_before(qApp->styleSheet())
    {
        QFile file(QStringLiteral(":/stylesheet/stylesheet"));
        // A resource that does not open gives an empty text, which is treated the same as an empty
        // sheet.
        const QString sheet =
                file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        // With nothing to set, the application keeps its sheet and isOn() says false. The tests
        // check that first, as measuring without the program's sheet would prove nothing.
        m_on = !sheet.isEmpty();
        if (m_on)
            qApp->setStyleSheet(sheet);
    }
    // Restoring in the destructor also covers a failed check, which returns from the test early.
    // The tests declare this object before the panel, so the panel is gone before the sheet
    // changes back.
    ~ProgramStyleSheet() { qApp->setStyleSheet(m_before); }
    // A copy would restore the sheet a second time, at the end of its own life, so copying is
    // ruled out.
    ProgramStyleSheet(const ProgramStyleSheet &) = delete;
    ProgramStyleSheet &operator=(const ProgramStyleSheet &) = delete;
    bool isOn() const { return m_on; }

private:
    QString m_before;
    bool m_on = false;
};

// What the style lays a check box out by: its indicator beside its caption.
QStyleOptionButton checkBoxOption(const QCheckBox *box)
{
    QStyleOptionButton option;
    // initFrom() takes over the widget's rectangle, font metrics and state but knows nothing of a
    // caption, so the text is added by hand. The style's answers are then in the check box's own
    // coordinates.
    option.initFrom(box);
    option.text = box->text();
    return option;
}

} // namespace

// The tests draw on two sets of rows: addChips() names the two chips that makeParityPanel()
// builds, and addAllPanels() passes along functions that build the panels, including the KDM20844
// and KDM20841. Tests that measure or click put the program's style sheet on first, then create
// the shell and the panel, and show the panel before they ask for sizes. Whatever was built goes
// away in the reverse order when the slot returns.
class TestDriverForms : public QObject
{
    Q_OBJECT

private:
    void addChips()
    {
        QTest::addColumn<QString>("suffix");
        // These controls are meant to have no binding. Naming them here lets everyBinding_resolves
        // treat an empty binding on another control as a mistake.
        QTest::addColumn<QStringList>("unbound");
        QTest::addColumn<int>("controls");
        // The number counts the controls the panel collects, the two unbound ones included, so
        // adding a control to the form means raising it here.
        QTest::newRow("KDM20847") << "K847" << QStringList {"NXText", "DIRPulse"} << 99;
        QTest::newRow("KDM20846") << "K846" << QStringList {"NXText_1", "DIRPulse_1"} << 71;
    }

    static void addAllPanels()
    {
        using Make = std::function<std::unique_ptr<Applet>()>;
        // A row holds a function and not a finished panel, so that the panel is built inside the
        // test, after the style sheet and the shell are in place. The tests fetch the column with
        // the same std::function type.
        QTest::addColumn<Make>("make");
        QTest::newRow("KDM20847") << Make([] { return makeParityPanel(QStringLiteral("K847")); });
        QTest::newRow("KDM20846") << Make([] { return makeParityPanel(QStringLiteral("K846")); });
        QTest::newRow("KDM20844") << Make([]() -> std::unique_ptr<Applet> {
            auto panel = std::make_unique<SpiK844>();
            // The factory initializes the panel before handing it out, so the tests can treat the
            // panels of the four rows alike.
            panel->initialize();
            return panel;
        });
        QTest::newRow("KDM20841") << Make([]() -> std::unique_ptr<Applet> {
            auto panel = std::make_unique<SpiK841>();
            panel->initialize();
            return panel;
        });
    }

private slots:
    void everyBinding_resolves_data() { addChips(); }

    void everyBinding_resolves()
    {
        QFETCH(QString, suffix);
        QFETCH(QStringList, unbound);
        QFETCH(int, controls);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        // The names follow from the suffix: "K847" gives the object name SpiK847 and, without its
        // first letter, the window title KDM20847.
        QCOMPARE(panel->objectName(), "Spi" + suffix);
        QCOMPARE(panel->windowTitle(), "KDM20" + suffix.mid(1));
        const auto &found = panel->collectedControls();
        // The count comes first because the loop below can judge just the controls that were
        // collected; one that was dropped would otherwise go unnoticed.
        QCOMPARE(found.size(), controls);
        QStringList functions;
        for (CustomControls::UniversalControl *control : found) {
            const QString name = nameOf(control);
            const QString binding = control->widget()->accessibleName();
            if (unbound.contains(name)) {
                QVERIFY2(binding.isEmpty(), qPrintable(name));
                continue;
            }
            QVERIFY2(!binding.isEmpty(), qPrintable(name));
            // Buttons are told apart before the bindings are looked up, since they call a function
            // of the panel, such as "UpdateAll()", and have no register or variable behind them.
            if (auto *button = dynamic_cast<CustomControls::PushButton *>(control)) {
                QVERIFY2(binding.endsWith(QLatin1String("()")), qPrintable(binding));
                QVERIFY2(panel->functionHelpMap().contains(button->functionName()),
                         qPrintable(binding));
                // The name is noted again for every button that calls it, which is what lets the
                // comparison at the end find duplicates.
                functions << button->functionName();
                continue;
            }
            const QString bound = Applet::specName(binding);
            const Binding *entry = panel->binding(bound);
            QVERIFY2(entry, qPrintable(binding));
            // The link must hold in both directions: the control names the entry, and the entry
            // lists the control.
            QVERIFY2(entry->controls.contains(control), qPrintable(binding));
            if (entry->kind == Binding::RegisterKind) {
                const QString field = binding.section(QLatin1Char('['), 1).chopped(1);
                // The register alone is not enough: for "REG01K847[IMOT]" the field IMOT must
                // exist in REG01K847 too.
                QVERIFY2(entry->reg->hasField(field), qPrintable(binding));
            } else {
                // What is neither a button nor a register field must be a variable, and a variable
                // is bound whole, without a field in brackets.
                QCOMPARE(entry->kind, int(Binding::VariableKind));
                QVERIFY2(!binding.contains(QLatin1Char('[')), qPrintable(binding));
            }
        }
        // every function of the panel has its button, and only one
        QStringList all = panel->functionHelpMap().keys();
        // The names are sorted to match the order of keys(). A function with two buttons is in the
        // list twice and one without a button is absent, so either case fails the comparison.
        std::sort(functions.begin(), functions.end());
        QCOMPARE(functions, all);
    }

    void bindings_areTheDocumentedNames_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("caption");
        // A row holds the object name, the binding and the caption. The caption stays empty for
        // combo boxes and line edits, where it is not compared.
        const QList<QStringList> k847 {
                {"comboBox", "REG01K847[IMOT]", ""},
                {"checkBox_5", "REG01K847[NXTfilter]", "NXTfilter"},
                {"checkBox_8", "REG02K847[OpenHiZ]", "OpenHiz"},
                {"comboBox_5", "REG03K847[StThr]", ""},
                {"lineEdit", "REG04K847[MSP]", ""},
                {"lineEdit_3", "REG0BK847[EMC]", ""},
                {"lineEdit_4", "REG0CK847[SpThr]", ""},
                {"checkBox_23", "REG05K847[Stall]", "Stall"},
                {"checkBox_25", "REG06K847[SHRTXPB]", "SHRTXPB"},
                {"checkBox_36", "REG07K847[DIRpin]", "DIRpin"},
                {"lineEdit_7", "REG08K847[DEVID]", ""},
                {"lineEdit_9", "REG09K847[Bemf]", ""},
                {"checkBox_48", "REG09K847[BemfRes]", "BemfRes"},
                {"lineEdit_10", "REG0AK847[Sp]", ""},
                {"checkBox_40", "InfoRWK847[SPIERR]", "SPIERR"},
                {"lineEdit_6", "InfoRWK847[DATA]", ""},
                {"NXTPulse", "NXTPulse", "MCU"},
                {"Errbext_2", "ERRBext", "ERRB "},
                {"lineEdit_NXTfreq", "NXTFreqVal", ""},
                {"lineEdit_BurstVal", "BurstVal", ""},
                {"pushButton_NXTfreq_3", "OpenChar()", "BEMF characterization..."},
                {"pushButton_NXTfreq_4", "MotionProfile()", "NXT frequency profile..."},
                {"pushButton_22", "UpdateAll()", "UPDATE ALL and ENABLE MOTOR"},
                {"pushButton_13", "ReadREG00K847()", "Read"},
                {"pushButton_19", "ReadREG0AK847()", "Read"},
                {"pushButton_11", "WriteREG0CK847()", "Write"},
        };
        // The chip's number in the row name keeps rows apart that share an object name, such as
        // lineEdit, which stands on both panels.
        for (const QStringList &row : k847)
            QTest::addRow("847 %s", qPrintable(row[0])) << "K847" << row[0] << row[1] << row[2];
        const QList<QStringList> k846 {
                {"checkBox_7", "REG01K846[ACTBR]", "ACTBR"},
                {"comboBox_3", "REG02K846[OpenDet]", ""},
                {"lineEdit", "REG04K846[MSP]", ""},
                {"checkBox_32", "REG05K846[SPI]", "SPI"},
                {"checkBox_21", "REG06K846[HR]", "HR"},
                {"checkBox_38", "REG07K846[SHRTYNT]", "SHRTYNT"},
                {"lineEdit_8", "REG08K846[REVID]", ""},
                {"checkBox_51", "InfoRWK846[TW]", "TW"},
                {"Errbext_2", "ERRBext", "ERRB "},
                {"pushButton_NXTburst_1", "SendBurst()", "Send burst"},
                {"pushButton_5", "MotionProfile()", "NXT frequency profile..."},
                {"pushButton_20", "WriteREG00K846()", "Write"},
                {"pushButton_7", "ReadREG04K846()", "Read"},
        };
        for (const QStringList &row : k846)
            QTest::addRow("846 %s", qPrintable(row[0])) << "K846" << row[0] << row[1] << row[2];
    }

    void bindings_areTheDocumentedNames()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, object);
        QFETCH(QString, binding);
        QFETCH(QString, caption);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        auto *widget = panel->findChild<QWidget *>(object);
        // The object names are part of what is tested: a control renamed in the form is not found
        // and fails here.
        QVERIFY(widget);
        QCOMPARE(widget->accessibleName(), binding);
        // QAbstractButton covers check boxes as well as push buttons. The caption must match
        // exactly, so the trailing blank of "ERRB " counts.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            QCOMPARE(button->text(), caption);
    }

    void groupsAndPictures_areInPlace_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("title");
        // The rectangles are left, top, width and height, measured from the group's parent and not
        // from the panel as a whole.
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("847 motion") << "K847"
                                    << "groupBox"
                                    << "Motion parameters" << QRect(300, 10, 421, 601);
        QTest::newRow("847 diagnostics") << "K847"
                                         << "groupBox_4"
                                         << "Diagnostics" << QRect(720, 10, 411, 541);
        QTest::newRow("847 response")
                << "K847"
                << "groupBox_24"
                << "SPI frame response of read or write command:" << QRect(720, 560, 411, 51);
        QTest::newRow("847 generator") << "K847"
                                       << "groupBox_11"
                                       << "NXT pulse generator" << QRect(12, 47, 251, 151);
        QTest::newRow("847 CR5") << "K847"
                                 << "groupBox_7"
                                 << "Control Register 5 [0x0B]" << QRect(200, 360, 201, 80);
        // Titles are compared exactly, so the two blanks before the bracket in some of them belong
        // to the expected text.
        QTest::newRow("846 CR3") << "K846"
                                 << "groupBox_5"
                                 << "Control Register 3  [0x04]" << QRect(10, 260, 391, 80);
        QTest::newRow("846 SR2") << "K846"
                                 << "groupBox_8"
                                 << "Status Register 2  [0x06]" << QRect(10, 120, 391, 80);
        QTest::newRow("846 generator") << "K846"
                                       << "groupBox_12"
                                       << "NXT generator" << QRect(12, 47, 251, 151);
    }

    void groupsAndPictures_areInPlace()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, object);
        QFETCH(QString, title);
        QFETCH(QRect, geometry);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        auto *group = panel->findChild<QGroupBox *>(object);
        QVERIFY(group);
        QCOMPARE(group->title(), title);
        QCOMPARE(group->geometry(), geometry);
    }

    void pictures_areEmbedded_data() { addChips(); }

    void pictures_areEmbedded()
    {
        QFETCH(QString, suffix);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        const QRegularExpression url(QStringLiteral("url\\((:/board/images/[^)]+)\\)"));
        int pictures = 0;
        for (QLabel *label : panel->findChildren<QLabel *>()) {
            const QRegularExpressionMatch match = url.match(label->styleSheet());
            // Labels without a picture are plain text and are passed over, which is why the
            // pictures are counted as well.
            if (!match.hasMatch())
                continue;
            ++pictures;
            const QImage image(match.captured(1));
            // A null image means that the path in the style sheet does not lead to a readable
            // image among the embedded resources.
            QVERIFY2(!image.isNull(), qPrintable(match.captured(1)));
            // drawn to fit the label it stands in
            QVERIFY2(image.width() <= label->width() && image.height() <= label->height(),
                     qPrintable(label->objectName()));
        }
        // Both panels show nine pictures. Without this count, a label whose style sheet no longer
        // matched the pattern would just be skipped.
        QCOMPARE(pictures, 9);
        // These images are loaded by their paths because the loop above sees just the pictures
        // that the labels hold at that moment.
        for (const char *name :
             {"img_signal_high", "img_signal_pwm", "img_signal_ext", "img_signal_burst"})
            QVERIFY(!QImage(QStringLiteral(":/board/images/%1.png").arg(QLatin1String(name)))
                             .isNull());
    }

    void comboBoxes_holdTheFieldValues_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QStringList>("items");
        // Sixteen items fill the four bits of IMOT, so the values 0 to 15 have one item each.
        const QStringList imot {"IMOT 59 mA",  "IMOT 71 mA",  "IMOT 84 mA",  "IMOT 100 mA",
                                "IMOT 119 mA", "IMOT 141 mA", "IMOT 168mA",  "IMOT 200 mA",
                                "IMOT 238 mA", "IMOT 283 mA", "IMOT 336 mA", "IMOT 400 mA",
                                "IMOT 476 mA", "IMOT 566 mA", "IMOT 673 mA", "IMOT 800 mA"};
        // SM is three bits wide but has five items, so the values 5 to 7 cannot be chosen in the
        // combo box.
        const QStringList sm {"SM 1/16", "SM 1/8", "SM 1/4", "SM 1/2", "SM Full Step"};
        const QStringList openDet {"OpenDet 5 ms", "OpenDet 25 ms", "OpenDet 50 ms",
                                   "OpenDet 200 ms"};
        // Item 0 switches the detection off, and the 15 levels after it rise in steps of 0.24 V:
        // item 10 is 2.4 V and item 15 is 3.6 V.
        QStringList stall {"Stall level 0 - Disabled"};
        for (const char *volts : {"0.24", "0.48", "0.72", "0.96", "1.2", "1.44", "1.68", "1.92",
                                  "2.16", "2.4", "2.64", "2.88", "3.12", "3.36", "3.6"})
            stall << QStringLiteral("Stall level %1 V").arg(QLatin1String(volts));
        // The two chips share these three lists and the object names they stand under. The lists
        // for UVtime and StThr are for the KDM20847 alone.
        for (const char *suffix : {"K847", "K846"}) {
            QTest::addRow("%s IMOT", suffix) << suffix << "comboBox" << imot;
            QTest::addRow("%s SM", suffix) << suffix << "comboBox_2" << sm;
            QTest::addRow("%s OpenDet", suffix) << suffix << "comboBox_3" << openDet;
        }
        QTest::newRow("K847 UVtime")
                << "K847"
                << "comboBox_4"
                << QStringList {"UV time 0 ms", "UV time 5 ms", "UV time 10 ms", "UV time 30 ms"};
        QTest::newRow("K847 StThr") << "K847"
                                    << "comboBox_5" << stall;
    }

    void comboBoxes_holdTheFieldValues()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, object);
        QFETCH(QStringList, items);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        panel->activate();
        auto *combo = panel->findChild<QComboBox *>(object);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        QCOMPARE(shown, items);
        // the item index is the field value, both ways
        const QString binding = combo->accessibleName();
        // The last index is the largest value with an item: 15 for IMOT, 4 for SM. Starting from
        // it also makes the step back to 0 a real change.
        QVERIFY(panel->set(binding, items.size() - 1));
        QCOMPARE(combo->currentIndex(), items.size() - 1);
        combo->setCurrentIndex(0);
        // Qt sends activated() when a user picks an item and not when setCurrentIndex() is called,
        // so the signal is emitted by hand to play the user's part.
        emit combo->activated(0);
        QCOMPARE(panel->get(binding).toUInt(), 0u);
    }

    void captions_fitUnderTheProgramsStyleSheet_data() { addChips(); }

    void captions_fitUnderTheProgramsStyleSheet()
    {
        QFETCH(QString, suffix);
        const ProgramStyleSheet sheet;
        QVERIFY(sheet.isOn());
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        // Showing the panel polishes its widgets, so the fonts measured below are those of the
        // style sheet.
        panel->show();
        // the controls inside the group boxes get the form's font, not the application's
        auto *deep = panel->findChild<QCheckBox *>(QStringLiteral("checkBox_17"));
        QVERIFY(deep);
        // QFontInfo tells which font is really in use, whereas QFont gives the one asked for.
        // Comparing the former shows that box and panel draw with the same family.
        QCOMPARE(QFontInfo(deep->font()).family(), QFontInfo(panel->font()).family());
        QCOMPARE(deep->font().pointSize(), 8);
        for (QAbstractButton *button : panel->findChildren<QAbstractButton *>()) {
            // A check box needs 18 pixels beside its caption for the indicator, another button 6
            // for its borders. A caption of 60 pixels thus needs a check box of 78.
            const int room = qobject_cast<QCheckBox *>(button) ? 18 : 6;
            // a trailing blank of a caption shows nothing
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text().trimmed()) + room <=
                             button->width(),
                     qPrintable(button->objectName()));
            // and no control reaches past the right edge of the group it sits in
            if (auto *group = qobject_cast<QGroupBox *>(button->parentWidget()))
                QVERIFY2(button->geometry().right() < group->width(),
                         qPrintable(button->objectName()));
        }
        for (QWidget *edit : panel->findChildren<QLineEdit *>()) {
            // right() is the last column inside the widget, left plus width less one. In a group
            // 391 wide an edit may end at column 390 but not at 391.
            if (auto *group = qobject_cast<QGroupBox *>(edit->parentWidget()))
                QVERIFY2(edit->geometry().right() < group->width(), qPrintable(edit->objectName()));
        }
        panel->hide();
    }

    // Every panel, under the program's style sheet: a check box is as wide as its own size hint
    // (the indicator, its spacing and the whole caption), and a group box's title fits its frame.
    void captions_showWholeInTheirBoxes_data() { addAllPanels(); }

    void captions_showWholeInTheirBoxes()
    {
        using Make = std::function<std::unique_ptr<Applet>()>;
        QFETCH(Make, make);
        const ProgramStyleSheet sheet;
        QVERIFY(sheet.isOn());
        FakeAppletShell shell;
        auto panel = make();
        panel->show();
        // Captions that do not fit are collected and reported together, so one run names them all
        // instead of stopping at the first.
        QStringList cut;
        for (QCheckBox *box : panel->findChildren<QCheckBox *>()) {
            // the caption is drawn in what the style leaves beside the indicator
            const QStyleOptionButton option = checkBoxOption(box);
            // The room comes from the style itself and not from a fixed allowance, so it follows
            // the indicator size and spacing that the style sheet sets.
            const int room =
                    box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
            const int needs = box->fontMetrics().horizontalAdvance(box->text().trimmed());
            if (needs > room)
                cut << QStringLiteral("%1 \"%2\" %3 < %4")
                                .arg(box->objectName(), box->text())
                                .arg(room)
                                .arg(needs);
        }
        for (QGroupBox *group : panel->findChildren<QGroupBox *>()) {
            // The minimum size hint of a group box takes in the width of its title, so it tells
            // whether the frame is wide enough.
            const int needs = group->minimumSizeHint().width();
            // A group without a title has no caption that could be cut and is left out.
            if (!group->title().trimmed().isEmpty() && needs > group->width())
                cut << QStringLiteral("%1 \"%2\" %3 < %4")
                                .arg(group->objectName(), group->title())
                                .arg(group->width())
                                .arg(needs);
        }
        // The panel is hidden before the result is checked, because a failed check returns at
        // once.
        panel->hide();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // Every panel, under the program's style sheet: a click anywhere on a check box's square (its
    // middle and its four corners) reaches that box, not a neighbour or a picture lying over it.
    void checkBoxSquare_clickedAnywhere_reachesTheBox_data() { addAllPanels(); }

    void checkBoxSquare_clickedAnywhere_reachesTheBox()
    {
        using Make = std::function<std::unique_ptr<Applet>()>;
        QFETCH(Make, make);
        const ProgramStyleSheet sheet;
        QVERIFY(sheet.isOn());
        FakeAppletShell shell;
        auto panel = make();
        panel->show();
        QStringList covered;
        int squares = 0;
        for (QCheckBox *box : panel->findChildren<QCheckBox *>()) {
            // A box that would stay hidden even with the panel shown cannot be clicked and is left
            // out. The question is put relative to the panel, so it does not depend on the
            // window's own state.
            if (!box->isVisibleTo(panel.get()))
                continue;
            const QStyleOptionButton option = checkBoxOption(box);
            const QRect square =
                    box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            // An empty rectangle would make the five points meaningless, so the style has to
            // report a real square first.
            QVERIFY2(!square.isEmpty(), qPrintable(box->objectName()));
            ++squares;
            // The corners of a QRect lie on its last pixels, not past them: a square 13 wide that
            // starts at 0 has its right corner at 12. So the five points are inside the square.
            for (const QPoint &point : {square.center(), square.topLeft(), square.topRight(),
                                        square.bottomLeft(), square.bottomRight()}) {
                // The points are in the box's coordinates and childAt() expects the panel's, hence
                // the mapping. childAt() passes over widgets that are transparent for mouse
                // events, so such a picture may lie over a box.
                const QWidget *hit = panel->childAt(box->mapTo(panel.get(), point));
                if (hit != box) {
                    covered << QStringLiteral("%1 at %2,%3 takes no click: %4 lies over it")
                                       .arg(box->objectName())
                                       .arg(point.x())
                                       .arg(point.y())
                                       .arg(hit ? hit->objectName() : QStringLiteral("nothing"));
                    // One covered point is enough to report the box, so the loop over the points
                    // ends and the next box is tried.
                    break;
                }
            }
        }
        panel->hide();
        // This guards against a pass with next to nothing tested, for example when the boxes were
        // all hidden.
        QVERIFY(squares > 10);
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QStringLiteral("; "))));
    }

    void pictures_leaveCaptionsAndPadNamesInSight_data() { addChips(); }

    void pictures_leaveCaptionsAndPadNamesInSight()
    {
        QFETCH(QString, suffix);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        // Direct children alone are looked at. They share one coordinate system and one stacking
        // order, which the comparisons of places and of indexes below both rely on.
        const QObjectList stack = panel->children(); // bottom to top
        for (int i = 0; i < stack.size(); ++i) {
            auto *label = qobject_cast<QLabel *>(stack.at(i));
            QRect placed;
            // placed is filled in just when there is a picture, so it is not used before the test
            // for a null image.
            const QImage picture = label ? placedPicture(label, &placed) : QImage();
            if (picture.isNull())
                continue;
            for (int j = 0; j < stack.size(); ++j) {
                // the visible caption of a check box under a picture stacked above it
                auto *box = qobject_cast<QCheckBox *>(stack.at(j));
                // A lower index is lower in the stack, so j < i picks the check boxes that the
                // picture may cover. Boxes above it are drawn over it and stay visible.
                if (box && j < i) {
                    const QFontMetrics metrics = box->fontMetrics();
                    QRect caption(0, 0, metrics.horizontalAdvance(box->text().trimmed()),
                                  metrics.height());
                    // The caption starts 18 pixels in, past the indicator, and is centred in
                    // height: in a box 20 high at y 100, a caption 14 high begins at 103.
                    caption.moveTopLeft(QPoint(box->x() + 18,
                                               box->y() + (box->height() - caption.height()) / 2));
                    // The test is for painted pixels, not for rectangles that meet, so the
                    // transparent part of a picture may reach over a caption.
                    QVERIFY2(!paintsInto(picture, placed, caption),
                             qPrintable(box->objectName() + " under " + label->objectName()));
                }
                // the white background lies under every picture it meets (the board's pad
                // names reach over its edge)
                auto *other = qobject_cast<QLabel *>(stack.at(j));
                QRect otherPlaced;
                if (other && other != label && isBackground(label) && !isBackground(other) &&
                    !placedPicture(other, &otherPlaced).isNull() && otherPlaced.intersects(placed))
                    QVERIFY2(j > i,
                             qPrintable(other->objectName() + " under " + label->objectName()));
            }
        }
    }

    // The script writes the forms; a form edited by hand, or a table changed without writing the
    // forms again, shows here.
    void forms_areWhatTheirScriptWrites()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // Without Python the test fails and is not skipped, so a machine that lacks it cannot
        // report the forms as checked.
        QVERIFY2(!python.isEmpty(), "python3 writes the driver forms and is needed to check them");
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        // a folder that is not there yet: the script makes it
        const QDir out(temporary.filePath(QStringLiteral("new/forms")));
        // The build has to define the macro as a string literal holding the root of the source
        // tree, as both the script and the committed forms are found from there.
        const QString source = QStringLiteral(MAROVIK_SOURCE_DIR);
        QProcess script;
        // The program and its arguments are passed apart, without a shell, so blanks in the paths
        // need no quoting.
        script.start(python, {source + QStringLiteral("/scripts/driverforms.py"), out.path()});
        // The limit is 120000 ms, two minutes. The call also returns false when the process could
        // not be started.
        QVERIFY2(script.waitForFinished(120000), "the form script did not finish");
        // The exit code has a meaning just after a normal exit, so a crash is ruled out first. The
        // script's own error text becomes the message.
        QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0,
                 script.readAllStandardError().constData());
        const QStringList forms = out.entryList({QStringLiteral("*.ui")}, QDir::Files);
        // entryList() sorts by name, so the order is fixed. A form that is missing and one that is
        // new both fail, and a new one has to be added to this list.
        QCOMPARE(forms, QStringList({"spik841.ui", "spik844.ui", "spik846.ui", "spik847.ui"}));
        for (const QString &form : forms) {
            QFile written(out.filePath(form));
            QFile committed(source + QStringLiteral("/applets/drivers/") + form);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY2(committed.open(QIODevice::ReadOnly), qPrintable(committed.fileName()));
            // The files are compared byte for byte and opened without text mode, so a difference
            // in line endings counts too. The message tells what to do instead of printing two
            // whole forms.
            QVERIFY2(written.readAll() == committed.readAll(),
                     qPrintable(form + QStringLiteral(" is not what scripts/driverforms.py "
                                                      "writes: change the form there and run it")));
        }
    }

    void statusControls_areReadOnly_data() { addChips(); }

    void statusControls_areReadOnly()
    {
        QFETCH(QString, suffix);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        int readOnly = 0;
        for (CustomControls::UniversalControl *control : panel->collectedControls()) {
            const QString binding = control->widget()->accessibleName();
            // Check boxes are abstract buttons as well, so they are let through explicitly; the
            // push buttons show no value and are passed over.
            if (qobject_cast<QAbstractButton *>(control->widget()) &&
                !qobject_cast<QCheckBox *>(control->widget()))
                continue;
            // What has no field in brackets is a variable or one of the unbound controls, and
            // neither belongs to a status register.
            if (binding.isEmpty() || !binding.contains(QLatin1Char('[')))
                continue;
            // "REG0AK847[Sp]" gives "0A", which is 10 and so still status, while "0B" gives 11.
            // For the info register the two characters are no number and give 0, which is why it
            // is recognised by its prefix.
            const int address = binding.mid(3, 2).toInt(nullptr, 16);
            const bool status =
                    binding.startsWith(QLatin1String("InfoRW")) || (address >= 5 && address <= 10);
            // The check works both ways: a status field must refuse edits, and a configuration
            // field must accept them.
            QCOMPARE(control->isEditable(), !status);
            readOnly += status ? 1 : 0;
        }
        // More than 20 read-only controls must have been met, so the test cannot pass on a panel
        // whose status fields were not collected.
        QVERIFY(readOnly > 20);
    }

    void fieldEdits_refuseWhatTheFieldCannotHold_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        // The column holds the field's value after the edit, so 5 stands for a refused edit and
        // another number for an accepted one.
        QTest::addColumn<uint>("stored");
        // every field holds 5 before the edit
        QTest::newRow("KDM20846 MSP 300") << "K846" << "lineEdit" << "300" << 5u;
        // MSP has six bits and holds 0 to 63, so 64 is the first value too large, and the row with
        // 63 shows that the largest one still goes in.
        QTest::newRow("KDM20846 MSP 64") << "K846" << "lineEdit" << "64" << 5u;
        QTest::newRow("KDM20846 MSP -1") << "K846" << "lineEdit" << "-1" << 5u;
        QTest::newRow("KDM20846 MSP 63") << "K846" << "lineEdit" << "63" << 63u;
        QTest::newRow("KDM20847 MSP 300") << "K847" << "lineEdit" << "300" << 5u;
        // StTo has eight bits. 0x100 is 256, one more than fits, and it is typed in hexadecimal to
        // show that the limit applies to that notation too.
        QTest::newRow("KDM20847 StTo 0x100") << "K847" << "lineEdit_2" << "0x100" << 5u;
        QTest::newRow("KDM20847 StTo 255") << "K847" << "lineEdit_2" << "255" << 255u;
    }

    void fieldEdits_refuseWhatTheFieldCannotHold()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(uint, stored);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        auto *field = panel->findChild<QLineEdit *>(edit);
        const QString spec = field->accessibleName();
        Register *reg = panel->binding(Applet::specName(spec))->reg;
        QVERIFY(reg->setFieldValue(spec, 5));
        // The register was changed directly, so the controls are brought up to date before the
        // typing starts.
        panel->slot_updateControls(QString());
        // The spy is set up after the 5 is stored, so that write is not counted among the edit's
        // own.
        QSignalSpy written(reg, &Register::changed);

        field->clear();
        QTest::keyClicks(field, typed);
        // The Return key finishes the edit; typing the characters alone is not yet the commit that
        // is being tested.
        QTest::keyClick(field, Qt::Key_Return);

        QCOMPARE(reg->fieldValue(spec), stored);
        // The starting value doubles as the mark of a refusal, so a row in which 5 itself is
        // accepted would be judged by the wrong branch.
        if (stored == 5u) {
            // A refused edit must not reach the register at all, not even by writing the old value
            // again.
            QCOMPARE(written.count(), 0);
            // The refused text stays in the edit, in red, so that the user can see and correct it.
            QCOMPARE(field->text(), typed);
            QCOMPARE(field->styleSheet(), QStringLiteral("color:red"));
        } else {
            // An accepted value is shown in decimal, and an empty style sheet means that no red is
            // left over.
            QCOMPARE(field->text(), QString::number(stored));
            QCOMPARE(field->styleSheet(), QString());
        }
    }
};

// The forms and their widgets need the application object that this macro creates before the slots
// run. The generated moc code follows because the class is declared in this source file.
QTEST_MAIN(TestDriverForms)
#include "tst_driverforms.moc"
