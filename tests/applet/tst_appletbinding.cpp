// Covers how an applet finds its form's controls and binds them: descriptions, editability and
// ranges taken from the data, function buttons, the search depth and dropping a binding.
#include "fakeappletshell.h"
#include "testapplet.h"

#include "checkbox.h"
#include "dial.h"
#include "lineedit.h"
#include "pushbutton.h"
#include "realedit.h"
#include "registerbit.h"

#include <QHelpEvent>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

#include <memory>

// Tests what a control takes from the data it is bound to. A test names the data in a control's
// accessible name, lets initialize(), bindAllControls() or bindControl() look it up, and checks
// the description, editability, limits and table record that follow. The shared TestApplet brings
// a ready form, while plain Applet objects and MarkupApplet work with data and controls made for
// one test. Data are added and controls created before the binding call, since that is when texts
// and limits are taken over.
class TestAppletBinding : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form_takesDescriptionAndEditabilityFromData_data();
    void form_takesDescriptionAndEditabilityFromData();
    void registerText_selectsBitsByForm_data();
    void registerText_selectsBitsByForm();
    void markupInDescriptions_showsInRichTooltips_data();
    void markupInDescriptions_showsInRichTooltips();
    void variable_givesItsLimits();
    void edit_isRealValuedOnlyForAVariableOfReals();
    void pushButton_getsFunctionHelp();
    void emptyName_isNotBound();
    void search_stopsElevenLevelsDown();
    void bindAll_bindsOnlyNewControlsAndAnnounces();
    void removeBinding_disconnectsControls();

private:
    std::unique_ptr<FakeAppletShell> shell;
    std::unique_ptr<TestApplet> applet;
};

void TestAppletBinding::init()
{
    shell = std::make_unique<FakeAppletShell>();
    applet = std::make_unique<TestApplet>();
}

void TestAppletBinding::cleanup()
{
    applet.reset();
    shell.reset();
}

void TestAppletBinding::form_takesDescriptionAndEditabilityFromData_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("editable");
    QTest::newRow("one-bit field") << "cbMoten"
                                   << "Motor enable" << true;
    // The bits shown count from the field's own lowest bit: MODE lies at bits 4 to 1 of REG01 but
    // is four bits wide, hence 3:0. A one-bit field gets no such line.
    QTest::newRow("four-bit field") << "leMode"
                                    << "Step mode<p>REG01[3:0]</p>" << true;
    QTest::newRow("read-only bit") << "cbBit5"
                                   << "Revision" << false;
    // The range spans more than one field and takes its text from its lowest bit, here MOTEN at
    // bit 0.
    QTest::newRow("range") << "leWord"
                           << "Motor enable<p>REG01[15:0]</p>" << true;
    QTest::newRow("bare register untouched") << "leWhole"
                                             << "" << true;
    // "[]" names the bits called "", which no register has
    QTest::newRow("read-only register") << "leStat"
                                        << "" << false;
    QTest::newRow("variable") << "reFreq"
                              << "Step frequency" << true;
    QTest::newRow("read-only variable") << "leLevel"
                                        << "Current level" << false;
    // A dial stays editable over the read-only Level, while the line edit on the same variable in
    // the row above does not.
    QTest::newRow("dial of a variable") << "dialLevel"
                                        << "Current level" << true;
    QTest::newRow("name nothing carries") << "leOrphan"
                                          << "" << true;
}

void TestAppletBinding::form_takesDescriptionAndEditabilityFromData()
{
    QFETCH(QString, objectName);
    QFETCH(QString, description);
    QFETCH(bool, editable);
    applet->initialize();
    auto *widget = applet->findChild<QWidget *>(objectName);
    auto *control = dynamic_cast<CustomControls::UniversalControl *>(widget);
    QVERIFY(control);
    QVERIFY(control->isBound());
    // some controls keep the text, others show it as their tooltip straight away
    const QString shown =
            control->descriptionText().isEmpty() ? widget->toolTip() : control->descriptionText();
    QCOMPARE(shown, description);
    QCOMPARE(control->isEditable(), editable);
    // The record is found by the name part of the spec, without the brackets. Even leOrphan has
    // one, because a control is listed whether or not data of that name exist.
    const Binding *record = applet->binding(control->bindingName(1));
    QVERIFY(record);
    QVERIFY(record->controls.contains(control));
}

void TestAppletBinding::registerText_selectsBitsByForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("registerReadOnly");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("editable");
    QTest::newRow("bit") << "R[1]" << false << "Low field" << true;
    QTest::newRow("read-only bit") << "R[4]" << false << "Locked" << false;
    // R has nine bits, so there is no bit 20. Like the other specs that select nothing, it leaves
    // the control bound and editable with an empty description.
    QTest::newRow("bit beyond the width") << "R[20]" << false << "" << true;
    QTest::newRow("field") << "R[LOW]" << false << "Low field<p>R[3:0]</p>" << true;
    QTest::newRow("empty field name") << "R[]" << false << "" << true;
    QTest::newRow("unknown field") << "R[NOPE]" << false << "" << true;
    QTest::newRow("range") << "R[7:4]" << false << "Locked<p>R[7:4]</p>" << false;
    // A range has to be written high bit first: 7:4 above selects the locked bits, 0:7 selects
    // nothing.
    QTest::newRow("range lower bound first") << "R[0:7]" << false << "" << true;
    QTest::newRow("no pattern") << "R[A:B]" << false << "" << true;
    QTest::newRow("field name with a slash") << "R[T/B]" << false << "Top is 1" << false;
    QTest::newRow("read-only register") << "R[LOW]" << true << "Low field<p>R[3:0]</p>" << false;
}

void TestAppletBinding::registerText_selectsBitsByForm()
{
    QFETCH(QString, text);
    QFETCH(bool, registerReadOnly);
    QFETCH(QString, description);
    QFETCH(bool, editable);
    Applet plain;
    // Fields fill the register from bit 0 up: LOW is 3:0, HIGH is 7:4 and T/B is bit 8. That makes
    // nine bits, the size addRegister() checks below.
    Register reg(QStringLiteral("@register=R;LOW[4]#Low field;@field=HIGH[4] @readonly=1 "
                                "@descr=Locked;@field=T/B @readonly=1 @descr=Top is 1"),
                 QString());
    reg.setReadOnly(registerReadOnly);
    QVERIFY(plain.addRegister(&reg, 9));
    auto *edit = new CustomControls::LineEdit(&plain);
    edit->setAccessibleName(text);
    // With a text already there, an empty result shows that binding replaced the form's
    // description and did not just leave it unset.
    edit->setDescription(QStringLiteral("from the form"));

    QVERIFY(plain.bindControl(edit));
    QCOMPARE(edit->descriptionText(), description);
    QCOMPARE(edit->isEditable(), editable);
}

namespace {

// An applet whose one function and whose data carry descriptions with markup characters.
class MarkupApplet : public Applet
{
public:
    MarkupApplet()
    {
        // RHBP is bit 0 and T/B bits 2:1, three bits together, which is the size given to
        // addRegister().
        reg.setDefinition(
                QStringLiteral("@register=M;@field=RHBP @descr=Hold is NOT(RHB XOR <RHBP>);"
                               "@field=T/B[2] @readonly=1 @descr=Top & Bottom <T/B>"));
        addRegister(&reg, 3);
        addVariable(&level);
    }
    QVariant run(const QString &function, const QVariant &, const QVariant &, const QVariant &,
                 const QVariant &, const QVariant &) override
    {
        // Whatever function is asked for, the help gets filled, so the call initialize() makes
        // before it binds the buttons is enough for Start() to find its text.
        if (!functionHelp.contains(QStringLiteral("Start")))
            functionHelp.insert(QStringLiteral("Start"),
                                {QStringLiteral("Sets <MOTEN> & starts"), {}, {}});
        return function == QLatin1String("Start");
    }
    Register reg;
    Variable level {1, QStringLiteral("Level"), QStringLiteral("Level in <mV>"), 0, 10};
};

} // namespace

void TestAppletBinding::markupInDescriptions_showsInRichTooltips_data()
{
    QTest::addColumn<QString>("binding");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one-bit field") << "M[RHBP]"
                                   << "Hold is NOT(RHB XOR <RHBP>)";
    QTest::newRow("field with a slash") << "M[T/B]"
                                        << "Top & Bottom <T/B>";
    QTest::newRow("bit") << "M[0]"
                         << "Hold is NOT(RHB XOR <RHBP>)";
    QTest::newRow("range") << "M[2:1]"
                           << "Top & Bottom <T/B>";
    QTest::newRow("variable") << "Level"
                              << "Level in <mV>";
    QTest::newRow("function") << "Start()"
                              << "Sets <MOTEN> & starts";
}

void TestAppletBinding::markupInDescriptions_showsInRichTooltips()
{
    QFETCH(QString, binding);
    QFETCH(QString, shown);
    MarkupApplet markup;
    QWidget *widget = nullptr;
    if (binding.endsWith(QLatin1String("()"))) {
        auto *button = new CustomControls::PushButton(&markup);
        button->setAccessibleName(binding);
        widget = button;
    } else {
        auto *edit = new CustomControls::LineEdit(&markup);
        edit->setAccessibleName(binding);
        widget = edit;
    }
    markup.initialize();

    // the tooltip is built when it is asked for, as a rich text
    QHelpEvent ask(QEvent::ToolTip, QPoint(1, 1), widget->mapToGlobal(QPoint(1, 1)));
    // Sending the event directly avoids waiting for the mouse and the tooltip delay; afterwards
    // toolTip() holds the text that was built.
    QApplication::sendEvent(widget, &ask);
    // Qt shows a tooltip as HTML only if it looks like rich text. Rendering it then tests the
    // escaping from the reader's side: an unescaped <RHBP> would be parsed as an unknown tag and
    // be missing from the plain text.
    QVERIFY(Qt::mightBeRichText(widget->toolTip()));
    QTextDocument rendered;
    rendered.setHtml(widget->toolTip());
    QVERIFY2(rendered.toPlainText().contains(shown), qPrintable(rendered.toPlainText()));
    // the data keep their descriptions as written
    QCOMPARE(markup.reg.bit(0)->description(), QStringLiteral("Hold is NOT(RHB XOR <RHBP>)"));
    QCOMPARE(markup.level.description(), QStringLiteral("Level in <mV>"));
    QCOMPARE(markup.functionHelpMap().value(QStringLiteral("Start")).description,
             QStringLiteral("Sets <MOTEN> & starts"));
}

void TestAppletBinding::variable_givesItsLimits()
{
    applet->initialize();
    // Level runs from 0 to 100 and stands at 10; the dial has to get all three from initialize()
    // alone, without activate().
    auto *dial = applet->child<CustomControls::Dial>("dialLevel");
    QCOMPARE(dial->minimum(), 0);
    QCOMPARE(dial->maximum(), 100);
    QCOMPARE(dial->value(), 10);
}

void TestAppletBinding::edit_isRealValuedOnlyForAVariableOfReals()
{
    auto *freq = new CustomControls::LineEdit(applet.get());
    freq->setAccessibleName(QStringLiteral("Freq"));
    applet->initialize();
    // An inactive applet would not refresh the edit when the write to Freq is announced.
    applet->activate();
    QVERIFY(freq->isRealValued());
    // Level is a variable too, yet its edit is not real-valued, and neither is the one on a
    // register field.
    QVERIFY(!applet->child<CustomControls::LineEdit>("leLevel")->isRealValued());
    QVERIFY(!applet->child<CustomControls::LineEdit>("leMode")->isRealValued());

    QCOMPARE(freq->text(), QStringLiteral("2.5"));
    freq->clear();
    QTest::keyClicks(freq, QStringLiteral("12.75"));
    QTest::keyClick(freq, Qt::Key_Return);
    QCOMPARE(applet->freq.value(), 12.75);
    QCOMPARE(freq->text(), QStringLiteral("12.75"));
}

void TestAppletBinding::pushButton_getsFunctionHelp()
{
    applet->initialize();
    auto *write = applet->child<CustomControls::PushButton>("pbWrite");
    auto *plain = applet->child<CustomControls::PushButton>("pbPlain");
    QVERIFY(write->isBound());
    QCOMPARE(write->descriptionText(), QStringLiteral("Write REG01 to the chip<br>See F1 help"));
    QVERIFY(plain->isBound());
    // A function without help leaves the button bound, with no description and with the tooltip it
    // had in the form.
    QCOMPARE(plain->descriptionText(), QString());
    QCOMPARE(plain->toolTip(), QStringLiteral("Designed tip"));
    // buttons join no binding
    QVERIFY(!applet->binding(QStringLiteral("WriteREG01")));
    QVERIFY(!applet->binding(QStringLiteral("Undocumented")));

    // The click runs the function although the applet is not active. The arguments arrive as text,
    // and only the first two are compared because run() is always given five.
    applet->child<CustomControls::PushButton>("pbSum")->click();
    QCOMPARE(applet->runs.size(), 1);
    QCOMPARE(applet->runs.first().first, QStringLiteral("Sum"));
    QCOMPARE(applet->runs.first().second.mid(0, 2), QVariantList({"1", "2"}));
}

void TestAppletBinding::emptyName_isNotBound()
{
    auto *edit = new CustomControls::LineEdit(applet.get());
    applet->initialize();
    QVERIFY(!edit->isBound());
    // Without an accessible name there is nothing to look up, so binding the control directly is
    // refused as well, and no record is made under the empty name.
    QVERIFY(!applet->bindControl(edit));
    QVERIFY(!applet->binding(QString()));
}

void TestAppletBinding::search_stopsElevenLevelsDown()
{
    Applet plain;
    Variable deep(1, QStringLiteral("Deep"), QString(), 0, 10);
    Variable deeper(1, QStringLiteral("Deeper"), QString(), 0, 10);
    QVERIFY(plain.addVariable(&deep));
    QVERIFY(plain.addVariable(&deeper));
    QWidget *parent = &plain;
    // Ten nested widgets put a child of the last one on level eleven, the deepest the search
    // reaches. The extra widget around the second edit moves that one to level twelve.
    for (int level = 1; level <= 10; ++level)
        parent = new QWidget(parent);
    auto *eleventh = new CustomControls::LineEdit(parent);
    eleventh->setAccessibleName(QStringLiteral("Deep"));
    auto *twelfth = new CustomControls::LineEdit(new QWidget(parent));
    twelfth->setAccessibleName(QStringLiteral("Deeper"));

    plain.initialize();
    QVERIFY(eleventh->isBound());
    QVERIFY(!twelfth->isBound());
    QCOMPARE(plain.boundSpecs(), QStringList({"Deep"}));
}

void TestAppletBinding::bindAll_bindsOnlyNewControlsAndAnnounces()
{
    // The spy has to exist before initialize(), which already announces each control it binds.
    QSignalSpy announced(applet.get(), &Applet::signal_RegisterChanged);
    applet->initialize();
    // every control with a name, buttons included, in search order
    QCOMPARE(announced.count(), applet->boundSpecs().size());
    QVERIFY(applet->boundSpecs().contains(QStringLiteral("WriteREG01()")));
    QCOMPARE(applet->binding(QStringLiteral("REG01"))->controls.size(), 5);

    announced.clear();
    auto *late = new CustomControls::CheckBox(applet.get());
    late->setAccessibleName(QStringLiteral("REG01[MOTEN]"));
    // A second pass skips the controls bound before: only the late one is announced, and REG01's
    // list grows from five to six instead of doubling.
    applet->bindAllControls();
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.first().first().toString(), QStringLiteral("REG01[MOTEN]"));
    QCOMPARE(applet->binding(QStringLiteral("REG01"))->controls.size(), 6);
}

void TestAppletBinding::removeBinding_disconnectsControls()
{
    applet->initialize();
    auto *moten = applet->child<CustomControls::CheckBox>("cbMoten");
    applet->removeBinding(QStringLiteral("REG01"));
    QVERIFY(!applet->binding(QStringLiteral("REG01")));
    // isBound() stays true after the record is dropped, so it does not tell whether the control is
    // still connected to its data.
    QVERIFY(moten->isBound());

    // the control no longer writes, and a write of the register no longer shows in it
    moten->click();
    QCOMPARE(applet->reg01.value(), 0u);
    // Only an active applet refreshes its controls on an announcement, so a connection left over
    // would show from here on.
    applet->activate();
    applet->reg01.setFieldValue(QStringLiteral("REG01[MOTEN]"), 0);
    applet->reg01.setFieldValue(QStringLiteral("REG01[MOTEN]"), 1);
    QVERIFY(moten->isChecked()); // left as the click made it
    // Now the box starts unchecked and the register goes from 0 to 1; a control still connected
    // would become checked.
    moten->setChecked(false);
    applet->reg01.setValue(0);
    applet->reg01.setValue(1);
    QVERIFY(!moten->isChecked());

    // dropping twice, or a name nothing carries, changes nothing
    applet->removeBinding(QStringLiteral("REG01"));
    // A null pointer is accepted and ignored. removeVariable() is given the object rather than its
    // name, and dropping Freq leaves the record of Level alone.
    applet->removeVariable(nullptr);
    applet->removeVariable(&applet->freq);
    QVERIFY(!applet->binding(QStringLiteral("Freq")));
    QVERIFY(applet->binding(QStringLiteral("Level")));
}

// QTEST_MAIN defines main(), so this file builds into a test program of its own. The moc include
// has to follow the class, because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestAppletBinding)
#include "tst_appletbinding.moc"
