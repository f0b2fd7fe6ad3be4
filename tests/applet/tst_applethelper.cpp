// The browser and help window on the test applet: help pages, Get/Set/Fill, Run, Find, and the
// register-set files (Export, Import, Configurations) with their failures; Escape closes it as it
// closes a dialog, and a wheel turn on its way past chooses nothing.
#include "applethelper.h"
#include "fakeappletshell.h"
#include "fieldedits.h"
#include "logtype.h"
#include "register.h"
#include "scriptedprompter.h"
#include "testapplet.h"
#include "ui_applethelper.h"
#include "wheel.h"

#include "lineedit.h"
#include "realedit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>
#include <memory>

namespace {

// The test applet with a wide variable and a function that returns bytes.
class BrowserApplet : public TestApplet
{
public:
    // Big starts at 1234567, which the six digits of the help page can't show in full though an
    // exported file must, and its description holds markup characters to prove that the page
    // escapes them. The range of 0 to 1e9 is why a test that needs negative or huge values widens
    // it first.
    BrowserApplet()
        : big(1234567.0, QStringLiteral("Big"), QStringLiteral("A wide counter <n> & more"), 0.0,
              1e9)
    { }
    // Adds Big after the registers and variables of the base class. The returned result is that of
    // the base class alone; whether Big was added shows when the name list is compared.
    bool init() override
    {
        const bool ok = TestApplet::init();
        addVariable(&big);
        return ok;
    }
    // Answers "Bytes" itself and passes every other name on to TestApplet. The help entry is
    // inserted before the name is looked at, so a call with any function name is enough to make
    // "Bytes" known. A "Bytes" call returns before TestApplet::run sees it.
    QVariant run(const QString &function, const QVariant &a1, const QVariant &a2,
                 const QVariant &a3, const QVariant &a4, const QVariant &a5) override
    {
        functionHelp.insert(QStringLiteral("Bytes"),
                            {QStringLiteral("Two <bytes>"), QString(), QStringLiteral("01 ab")});
        // The length is given, so exactly two bytes are returned; the result field shows them as
        // the hex text "01ab".
        if (function == QLatin1String("Bytes"))
            return QByteArray("\x01\xab", 2);
        return TestApplet::run(function, a1, a2, a3, a4, a5);
    }
    Variable big;
};

// What a register-set file may hold for an applet: a register CTRL of four bits, a status
// register STAT whose field is read-only (beside an unused bit), a count of whole pulses from 1 to
// 1000 and a read-only variable. It records the names a bulk write takes to the board.
class ImportApplet : public Applet
{
public:
    // The layouts add up to four bits each: CTRL has 1 + 2 + 1 and STAT has 3 + 1. The expected
    // values and the "has 4 bits" messages of the import tests rest on these widths, and on Count
    // starting at 7 and Fixed at 3.
    ImportApplet()
        : ctrl(QStringLiteral("@register=CTRL;A;B[2];C"), QString()),
          stat(QStringLiteral("@register=STAT;@field=REV[3] @readonly=1;UNUSED"), QString()),
          count(7.0, QStringLiteral("Count"), QString(), 1, 1000),
          fixed(3.0, QStringLiteral("Fixed"), QString(), 0, 10)
    {
        setObjectName(QStringLiteral("ImportApplet"));
        // This is what makes "Count::1.5" a refused line although 1.5 lies between 1 and 1000.
        count.setWholeNumbersOnly(true);
        fixed.setReadOnly(true);
    }
    // The chain stops at the first add that fails, so init reports failure if any of the four is
    // not taken.
    bool init() override
    {
        return addRegister(&ctrl, 4) && addRegister(&stat, 4) && addVariable(&count) &&
                addVariable(&fixed);
    }
    // Notes only writes, in the order they come, and reports success for every access. Reads pass
    // unrecorded, so an empty list means that nothing was written.
    bool accessParameter(int direction, const QString &name) override
    {
        if (direction == Write)
            writes << name;
        return true;
    }

    Register ctrl;
    Register stat;
    Variable count;
    Variable fixed;
    QStringList writes;
};

// Returns the whole file, or the text "<missing>" if it can't be opened, so that a comparison
// tells a file that is absent from one that is empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Counts the scans of the directory list, each of which reads the settings file in the program.
class CountingShell : public FakeAppletShell
{
public:
    // Counts first and then gives the list of the base class, so the window sees the same
    // directories as with the plain fake shell.
    QStringList paths() override
    {
        ++scans;
        return FakeAppletShell::paths();
    }
    int scans = 0;
};

// Replaces what the file held, since WriteOnly truncates. True means that every byte was accepted;
// the file is closed on return, so the window can read it straight afterwards.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each row
// starts with a new shell, prompter, applet, window and empty directory. A slot ending in _data
// supplies the rows of the slot with the same name. Logs and dialogs are read back from the shell
// and the prompter; for the import tests that build their own applet and window, the logs still
// arrive in this shell.
class TestAppletHelper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nodes_namesAndPage();
    void nodes_followAppletChanges();
    void getSet_fieldByName();
    void getThenSet_realVariable_showsItAsThePipeAndWritesItBack_data();
    void getThenSet_realVariable_showsItAsThePipeAndWritesItBack();
    void getEditSet_decimalInAHexField_readAsShown_data();
    void getEditSet_decimalInAHexField_readAsShown();
    void set_readsTheTextAsAFieldReadsIt_data();
    void set_readsTheTextAsAFieldReadsIt();
    void valueField_takesNoArrayText_getShowsTheValue();
    void fill_data();
    void fill();
    void run_parameters_data();
    void run_parameters();
    void run_resultFields_data();
    void run_resultFields();
    void functions_pageListsEveryFunction();
    void find_highlightsLatestSearchOnly();
    void export_import_roundTripExactText();
    void export_cancelledChoiceEndsTheExport();
    void export_unwritableLocationIsReported_data();
    void export_unwritableLocationIsReported();
    void import_missingFileIsReported();
    void import_skipsLinesItCannotUse();
    void import_takesWhatATypedValueWouldTake_data();
    void import_takesWhatATypedValueWouldTake();
    void import_statusRegisterAndManyBadLines_data();
    void import_statusRegisterAndManyBadLines();
    void import_manyBadLines_countLineNamesAFileWithPlaceholders_data();
    void import_manyBadLines_countLineNamesAFileWithPlaceholders();
    void configurations_listEveryDirectoryAndApplyOnce();
    void configurations_hiddenWindowRescansWhenShownNotPerWrite();
    void escape_closesTheWindowUnlessAFieldTakesIt_data();
    void escape_closesTheWindowUnlessAFieldTakesIt();
    void strayWheel_choosesNoNameFunctionOrFile();

private:
    // Looks the form up through helper each time, so it may be used only between init() and
    // cleanup().
    Ui::AppletHelper *form() const { return helper->form(); }
    // The name must be in the list: findText gives -1 for an unknown one, which would clear the
    // choice. Tests of unknown functions set the edit text instead.
    void selectFunction(const QString &name)
    {
        form()->cbFunction->setCurrentIndex(form()->cbFunction->findText(name));
    }

    std::unique_ptr<CountingShell> shell;
    std::unique_ptr<ScriptedPrompter> prompter;
    std::unique_ptr<BrowserApplet> applet;
    std::unique_ptr<AppletHelper> helper;
    std::unique_ptr<QTemporaryDir> dir;
};

// Order matters here. The shell and prompter stand before the applet and window that report to
// them, the directory list is filled before the window first scans it, and the applet is
// initialized before the window lists its names. The window is not shown; tests that depend on
// visibility or focus show it themselves.
void TestAppletHelper::init()
{
    shell = std::make_unique<CountingShell>();
    prompter = std::make_unique<ScriptedPrompter>();
    dir = std::make_unique<QTemporaryDir>();
    shell->directories = {dir->path()};
    applet = std::make_unique<BrowserApplet>();
    QVERIFY(applet->initialize());
    helper = std::make_unique<AppletHelper>(applet.get(), QStringLiteral("HELP:Test Applet"));
    // Builds both pages, the names and the functions, so that tests can read either without
    // pressing anything first.
    helper->updateHelp(QStringLiteral("functions+nodes"));
}

// Takes things down from the user to the used: the window holds a plain pointer to the applet, so
// it goes first, and the shell goes last.
void TestAppletHelper::cleanup()
{
    helper.reset();
    applet.reset();
    dir.reset();
    prompter.reset();
    shell.reset();
}

// Checks the state right after init(): the name list, the text of the page and which result field
// is there. The names are sorted as a whole, but the fields of REG01 are not alphabetical among
// themselves: MOTEN stands before MODE, and the entry for the whole register, "REG01[]", comes
// after its fields.
void TestAppletHelper::nodes_namesAndPage()
{
    QCOMPARE(helper->windowTitle(), QStringLiteral("HELP:Test Applet"));
    QCOMPARE(form()->tabWidget->currentIndex(), 0);
    QStringList entries;
    for (int i = 0; i < form()->cbName->count(); ++i)
        entries << form()->cbName->itemText(i);
    // sorted by name; the name bound only by a control (Orphan) is left out
    QCOMPARE(entries,
             (QStringList {"Big", "Freq", "Level", "REG01[MOTEN]", "REG01[MODE]", "REG01[REV]",
                           "REG01[SPARE]", "REG01[]", "STAT[FLAGS]", "STAT[]"}));
    const QString page = form()->teHelp->toPlainText();
    QVERIFY(page.contains(QLatin1String("REG01[15..0]")));
    QVERIFY(page.contains(QLatin1String("STAT[7..0]")));
    QVERIFY(page.contains(QLatin1String("Step mode")));
    QVERIFY(page.contains(QLatin1String("=2.5")));
    QVERIFY(page.contains(QLatin1String("=1.23457e+06"))); // the page keeps six digits
    // descriptions are text, not markup
    QVERIFY(page.contains(QLatin1String("A wide counter <n> & more")));
    QVERIFY(!page.contains(QLatin1String("Orphan")));
    QVERIFY(form()->teHelp->isReadOnly());
    // isHidden() asks whether the widget itself was hidden. isVisible() would be false for all
    // three fields here, because the window has not been shown yet.
    QVERIFY(!form()->leResultText->isHidden());
    QVERIFY(form()->leResultInt->isHidden());
    QVERIFY(form()->leResultReal->isHidden());
}

// A value changed elsewhere must reach the page of a shown window, and rebuilding the name list
// for it must not lose the name the user has in the box.
void TestAppletHelper::nodes_followAppletChanges()
{
    helper->show();
    form()->cbName->setEditText(QStringLiteral("Freq"));
    // Written before the applet is active, so this change is not announced. The value the page is
    // checked for is the 7 written after activate().
    applet->set(QStringLiteral("Freq"), 42.0);
    applet->activate(); // only an active applet announces its writes
    applet->freq.setValue(7.0);
    QVERIFY(form()->teHelp->toPlainText().contains(QLatin1String("=7")));
    QCOMPARE(form()->cbName->currentText(), QStringLiteral("Freq"));
}

// Goes through Get and Set with one field name. MODE is set to 9 behind the window's back, Get
// must show 9, and Set must carry 5 back into the register and onto the page.
void TestAppletHelper::getSet_fieldByName()
{
    applet->reg01.setFieldValue(QStringLiteral("REG01[MODE]"), 9);
    form()->cbName->setEditText(QStringLiteral("REG01[MODE]"));
    form()->pbGet->click();
    QCOMPARE(form()->leValue->value(), 9.0);

    form()->leValue->setValue(5);
    form()->pbSet->click();
    QCOMPARE(applet->reg01.fieldValue(QStringLiteral("REG01[MODE]")), 5u);
    // The page is up to date after Set although nothing in this test has shown the window or
    // activated the applet.
    QVERIFY(form()->teHelp->toPlainText().contains(QLatin1String("MODE[4] = 5")));

    // A name the applet doesn't have gives 0. The field held 5 until now, so an old value left
    // standing would be noticed.
    form()->cbName->setEditText(QStringLiteral("Nothing"));
    form()->pbGet->click();
    QCOMPARE(form()->leValue->value(), 0.0);
}

// Each row gives a value, the base the field is set to and the text Get must show. A whole number
// follows the base, so 255 in base 16 is "FF". A fraction or a negative number can't, so 1500.7 in
// base 16 becomes "0d1500.7", where the prefix marks it as decimal.
void TestAppletHelper::getThenSet_realVariable_showsItAsThePipeAndWritesItBack_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fraction") << 1500.7 << 10 << "1500.7";
    QTest::newRow("negative") << -5.0 << 10 << "-5";
    QTest::newRow("beyond 32 bits") << 1e300 << 10 << "1e+300";
    QTest::newRow("small") << 0.001 << 10 << "0.001";
    // what the base has no digits for is shown in decimal, saying so
    QTest::newRow("fraction, field in hex") << 1500.7 << 16 << "0d1500.7";
    QTest::newRow("negative, field in binary") << -5.0 << 2 << "0d-5";
    QTest::newRow("whole, field in hex") << 255.0 << 16 << "FF";
}

// Get shows a variable's value as a pipe client's get gives it, its fraction and sign kept;
// Set then writes the very same value back.
void TestAppletHelper::getThenSet_realVariable_showsItAsThePipeAndWritesItBack()
{
    QFETCH(double, value);
    QFETCH(int, base);
    QFETCH(QString, shown);
    // The range Big is built with starts at 0 and ends at 1e9, so -5 and 1e300 would be refused
    // and setValue would fail the test before Get is pressed.
    constexpr double unbounded = std::numeric_limits<double>::max();
    applet->big.setRange(-unbounded, unbounded);
    QVERIFY(applet->big.setValue(value));
    // The base has to be chosen before Get, which writes the text in the form the field has at
    // that moment.
    form()->leValue->setBase(base);
    form()->cbName->setEditText(QStringLiteral("Big"));

    form()->pbGet->click();
    QCOMPARE(form()->leValue->text(), shown);
    // An empty style sheet means that the field carries no colour or other mark of its own after
    // Get.
    QCOMPARE(form()->leValue->styleSheet(), QString());
    // the base the user chose stays, for the next value shown and what is typed
    QCOMPARE(form()->leValue->base(), base);
    // Moves the variable away from the value, so that the comparison below can pass only if Set
    // wrote it.
    QVERIFY(applet->big.setValue(0));
    form()->pbSet->click();

    QCOMPARE(applet->big.value(), value);
    QCOMPARE(shell->logTexts(LogType::Error), QStringList());
}

// The rows tell how the edited text must be read. What is left of "0d1500.7" after an edit stays
// decimal: cut to 1500 it is 1500, where a reading in hex would give 5376. A text typed over it
// has no prefix any more, so "10" is hex and means 16, unless the user types "0d10".
void TestAppletHelper::getEditSet_decimalInAHexField_readAsShown_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("written");
    QTest::newRow("fraction cut off") << "cut" << "" << 1500.0;
    QTest::newRow("digits added") << "append" << "25" << 1500.725;
    // a text without a prefix is in the base the field shows whole numbers in
    QTest::newRow("typed over") << "type over" << "10" << 16.0;
    QTest::newRow("typed over with its own prefix") << "type over" << "0d10" << 10.0;
    QTest::newRow("copied and pasted back") << "paste" << "" << 1500.7;
}

// A fraction Get shows in a HEX value field says it is decimal ("0d1500.7"): Set reads the text
// as it stands after the user's edit, as the field itself would.
void TestAppletHelper::getEditSet_decimalInAHexField_readAsShown()
{
    QFETCH(QString, way);
    QFETCH(QString, typed);
    QFETCH(double, written);
    QVERIFY(applet->big.setValue(1500.7));
    CustomControls::LineEdit *field = form()->leValue;
    field->setBase(16);
    form()->cbName->setEditText(QStringLiteral("Big"));
    form()->pbGet->click();
    // The start text is checked first, because the expected numbers hold only for edits made to
    // exactly this text.
    QCOMPARE(field->text(), QString("0d1500.7"));

    // The edit is made by keys, not by setText, so the field goes through the same steps as with a
    // user before Set reads it.
    QVERIFY(editByKeys(field, way, typed));
    form()->pbSet->click();

    QCOMPARE(applet->big.value(), written);
    QCOMPARE(shell->logTexts(LogType::Error), QStringList());
}

// MODE has four bits and takes 0 to 15. So "0xA" and "1e1" both give 10, while 16, -1 and 1.5 are
// refused and leave the 3 that was there. None of the accepted rows gives 3, so a held 3 always
// means refused.
void TestAppletHelper::set_readsTheTextAsAFieldReadsIt_data()
{
    QTest::addColumn<QString>("text");
    // what REG01[MODE] (four bits, at 3) holds afterwards
    QTest::addColumn<uint>("held");
    QTest::newRow("decimal") << "9" << 9u;
    QTest::newRow("hex prefix") << "0xA" << 10u;
    QTest::newRow("binary prefix") << "0b101" << 5u;
    QTest::newRow("exponent") << "1e1" << 10u;
    QTest::newRow("blanks around") << " 7 " << 7u;
    QTest::newRow("fraction") << "1.5" << 3u;
    QTest::newRow("beyond the field") << "16" << 3u;
    QTest::newRow("negative") << "-1" << 3u;
    QTest::newRow("letters") << "abc" << 3u;
    QTest::newRow("an array text") << "#5" << 3u;
}

// The help window's Set and the field bound to the same name read a typed text alike: what one
// takes, the other takes as the same number, and what one refuses, the other refuses.
void TestAppletHelper::set_readsTheTextAsAFieldReadsIt()
{
    QFETCH(QString, text);
    QFETCH(uint, held);
    const QString mode = QStringLiteral("REG01[MODE]");
    auto *field = applet->findChild<CustomControls::LineEdit *>(QStringLiteral("leMode"));
    // A field that is missing or not bound would make the first half of the test meaningless, so
    // this ends the test at once.
    QVERIFY(field && field->isBound());

    // First half: the text is typed into the applet's own field and committed with Return.
    applet->reg01.setFieldValue(mode, 3);
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(applet->reg01.fieldValue(mode), held);

    // Back to 3 before the second half, or the result of the bound field would still stand there
    // and pass for that of Set.
    applet->reg01.setFieldValue(mode, 3);
    form()->cbName->setEditText(mode);
    // No Return follows here: Set has to read the text as it stands in the field.
    form()->leValue->setText(text);
    form()->pbSet->click();
    QCOMPARE(applet->reg01.fieldValue(mode), held);
}

// The value field shows the value Get read and Set writes, which no array text is: its menu's ARRAY
// is greyed, so a "#" typed into it stays a text that Get replaces with the value.
void TestAppletHelper::valueField_takesNoArrayText_getShowsTheValue()
{
    helper->show();
    CustomControls::LineEdit *field = form()->leValue;
    QAction *array = nullptr;
    for (QAction *action : field->modeMenu()->actions()) {
        if (action->text() == QLatin1String("ARRAY"))
            array = action;
    }
    // Without the entry there would be nothing to test, and the calls on it below would go through
    // a null pointer.
    QVERIFY(array);
    // The event makes the field open its menu as a right click does. The entry is examined after
    // that, with the menu in the state in which the user meets it.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
    QApplication::sendEvent(field, &menu);
    QVERIFY(!array->isEnabled());
    // as a click on the entry would
    array->trigger();
    // An open popup menu grabs mouse and keyboard, so it is closed before the keys and the click
    // that follow.
    field->modeMenu()->hide();

    field->setFocus();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("#5"));
    applet->reg01.setFieldValue(QStringLiteral("REG01[MODE]"), 6);
    form()->cbName->setEditText(QStringLiteral("REG01[MODE]"));
    QTest::mouseClick(form()->pbGet, Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("6"));
}

// Each row names the entry to fill, the bit to fill with, and a name whose value shows the effect.
// Filling REG01[MOTEN] with 1 is checked on SPARE, another field of the register: its nine bits
// all become one, which is 511.
void TestAppletHelper::fill_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("check");
    QTest::addColumn<double>("expected");

    // a field entry fills the whole register
    QTest::newRow("fill 1 on a field") << "REG01[MOTEN]" << 1 << "REG01[SPARE]" << 511.0;
    QTest::newRow("fill 0 on the register") << "REG01[]" << 0 << "REG01[MODE]" << 0.0;
    // 268435455 is 2^28 - 1, that is 28 one bits, and lies within Big's maximum of 1e9.
    QTest::newRow("fill 1 on a wide variable") << "Big" << 1 << "Big" << 268435455.0;
    QTest::newRow("fill 0 on a variable") << "Big" << 0 << "Big" << 0.0;
    // A fill that would pass the maximum is refused as a whole and not cut down to it: Freq keeps
    // its 2.5.
    QTest::newRow("fill 1 above the maximum") << "Freq" << 1 << "Freq" << 2.5;
    QTest::newRow("unknown name") << "Nothing[X]" << 1 << "Freq" << 2.5;
}

void TestAppletHelper::fill()
{
    QFETCH(QString, entry);
    QFETCH(int, bit);
    QFETCH(QString, check);
    QFETCH(double, expected);

    // Gives the rows that fill with 0 something to clear; without it MODE might be 0 from the
    // start.
    applet->reg01.setFieldValue(QStringLiteral("REG01[MODE]"), 3);
    form()->cbName->setEditText(entry);
    (bit ? form()->pbFill1 : form()->pbFill0)->click();
    // QCOMPARE allows doubles a small relative difference. Where 0 is expected that leaves no room
    // at all, so the filled value must be exactly 0.
    QCOMPARE(applet->get(check).toDouble(), expected);
}

// The text is split at the commas and padded to the five arguments run() takes. The pieces are not
// trimmed, so " a , b" gives " a " and " b".
void TestAppletHelper::run_parameters_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QVariantList>("arguments");

    // An invalid QVariant stands for an argument that was not given. It differs from an empty
    // string: the text "1," gives an empty second argument and three that are not given, while an
    // empty text gives no argument at all.
    const QVariant none;
    QTest::newRow("empty") << "" << QVariantList {none, none, none, none, none};
    QTest::newRow("one") << "5" << QVariantList {"5", none, none, none, none};
    QTest::newRow("two") << "1,2" << QVariantList {"1", "2", none, none, none};
    QTest::newRow("trailing comma") << "1," << QVariantList {"1", "", none, none, none};
    QTest::newRow("untrimmed") << " a , b" << QVariantList {" a ", " b", none, none, none};
    QTest::newRow("five") << "1,2,3,4,5" << QVariantList {"1", "2", "3", "4", "5"};
}

void TestAppletHelper::run_parameters()
{
    QFETCH(QString, parameters);
    QFETCH(QVariantList, arguments);

    selectFunction(QStringLiteral("WriteREG01"));
    form()->leParameters->setText(parameters);
    form()->pbRun->click();
    // Exactly one run is recorded, so pressing Run calls the function once, and building the
    // window left no run behind in the list.
    QCOMPARE(applet->runs.size(), 1);
    QCOMPARE(applet->runs.at(0).first, QStringLiteral("WriteREG01"));
    QCOMPARE(applet->runs.at(0).second, arguments);
    QVERIFY(form()->lbElapsed->text().endsWith(QLatin1String(" [ms]")));
    QVERIFY(prompter->asked.isEmpty());
}

// The type of the result picks the field: bytes go to the text field as hex, a double to the real
// field (1.5 + 2 = 3.5) and a bool to the integer field, where true reads 1. The text column
// counts only for "Bytes" and "Nope"; in the other rows it is empty and not compared.
void TestAppletHelper::run_resultFields_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");

    QTest::newRow("bytes") << "Bytes"
                           << ""
                           << "leResultText"
                           << "01ab";
    QTest::newRow("double") << "Sum"
                            << "1.5,2"
                            << "leResultReal"
                            << "";
    QTest::newRow("bool") << "WriteREG01"
                          << ""
                          << "leResultInt"
                          << "";
    QTest::newRow("unknown function") << "Nope"
                                      << ""
                                      << "leResultText"
                                      << "";
    QTest::newRow("six parameters") << "Sum"
                                    << "1,2,3,4,5,6"
                                    << "leResultText"
                                    << "";
}

void TestAppletHelper::run_resultFields()
{
    QFETCH(QString, function);
    QFETCH(QString, parameters);
    QFETCH(QString, field);
    QFETCH(QString, text);

    // The name is typed and not selected, because "Nope" is not in the list.
    form()->cbFunction->setEditText(function);
    form()->leParameters->setText(parameters);
    form()->pbRun->click();
    // One and only one of the three fields may be there after a run: a field must be unhidden
    // exactly if its name is the expected one.
    for (QWidget *result :
         {static_cast<QWidget *>(form()->leResultInt), static_cast<QWidget *>(form()->leResultReal),
          static_cast<QWidget *>(form()->leResultText)})
        QCOMPARE(!result->isHidden(), result->objectName() == field);
    if (function == QLatin1String("Bytes") || function == QLatin1String("Nope"))
        QCOMPARE(form()->leResultText->text(), text);
    if (field == QLatin1String("leResultReal"))
        QCOMPARE(form()->leResultReal->value(), 3.5);
    if (field == QLatin1String("leResultInt"))
        QCOMPARE(form()->leResultInt->value(), 1.0);
    // Five commas make six parameters, one more than run() takes. The window must say so in a
    // critical message and must not call the function at all, which the empty list of runs shows.
    if (parameters.count(QLatin1Char(',')) >= 5) {
        QCOMPARE(prompter->asked.size(), 1);
        QCOMPARE(prompter->asked.at(0).kind, QStringLiteral("critical"));
        QCOMPARE(prompter->asked.at(0).title, QStringLiteral("HELP:Test Applet"));
        QCOMPARE(prompter->asked.at(0).text, QStringLiteral("Wrong number of parameters"));
        QVERIFY(applet->runs.isEmpty());
    }
}

// "Bytes" is expected without a press on Run, so its help entry must have been collected while the
// window or the applet was set up. The list and the page both have to be in alphabetical order.
void TestAppletHelper::functions_pageListsEveryFunction()
{
    QStringList functions;
    for (int i = 0; i < form()->cbFunction->count(); ++i)
        functions << form()->cbFunction->itemText(i);
    QCOMPARE(functions, (QStringList {"Bytes", "Sum", "WriteREG01"}));
    const QString page = form()->teFunctions->toPlainText();
    QVERIFY(page.contains(QLatin1String("TestApplet.Sum()")));
    QVERIFY(page.contains(QLatin1String("Adds its arguments")));
    QVERIFY(page.contains(QLatin1String("Two <bytes>")));
    // Compares positions on the page, which shows the order without fixing the text between the
    // two entries.
    QVERIFY(page.indexOf(QLatin1String("TestApplet.Bytes()")) <
            page.indexOf(QLatin1String("TestApplet.WriteREG01()")));
}

// The search follows every change of the text in the find box, with no Return needed. Matches get
// a blue background, and a new or emptied search has to take the old colour away again.
void TestAppletHelper::find_highlightsLatestSearchOnly()
{
    QTextDocument *document = form()->teHelp->document();
    const auto highlighted = [document](const QString &word) {
        // The search ignores case by default. A null cursor means that the word isn't on the page,
        // which counts as not highlighted.
        const QTextCursor at = document->find(word);
        if (at.isNull())
            return false;
        // QTextCursor::charFormat() describes the character before the cursor. One step behind the
        // start of the match it therefore gives the format of the first matched letter; at the
        // start itself it would give that of the text in front.
        QTextCursor inside(document);
        inside.setPosition(at.selectionStart() + 1);
        return inside.charFormat().background().color() == QColor(Qt::blue);
    };

    form()->leFind->setText(QStringLiteral("step"));
    QVERIFY(highlighted(QStringLiteral("Step mode")));
    QVERIFY(form()->teHelp->textCursor().hasSelection());
    // The selection holds the text as the page spells it, "Step", hence toLower().
    QCOMPARE(form()->teHelp->textCursor().selectedText().toLower(), QStringLiteral("step"));

    form()->leFind->setText(QStringLiteral("counter"));
    QVERIFY(highlighted(QStringLiteral("counter")));
    QVERIFY(!highlighted(QStringLiteral("Step mode")));

    form()->leFind->setText(QString());
    QVERIFY(!highlighted(QStringLiteral("counter")));
}

// Saves three names, changes them all, and loads the file again. The file must hold the full
// values, and the import must restore what may be written and leave alone what may not.
void TestAppletHelper::export_import_roundTripExactText()
{
    // 0x8005 has bits 0, 2 and 15 set. The file lists bit 0 first, so it reads 1010000000000001,
    // the reverse of the usual notation.
    applet->reg01.setValue(0x8005);
    applet->freq.setValue(12.5);
    const QString path = dir->filePath(QStringLiteral("bench.101.TestApplet"));
    // The answers are queued before the click, because the dialogs open and return inside it:
    // first the choice of names, then the file. The names come out in the file in the order given
    // here.
    prompter->answerChoice({"REG01", "Big", "Freq"});
    prompter->answerFile(path);
    form()->pbExport->click();

    QCOMPARE(prompter->asked.at(0).kind, QStringLiteral("choose"));
    QCOMPARE(prompter->asked.at(0).title, QStringLiteral("REGISTER"));
    QCOMPARE(prompter->asked.at(0).details, QStringLiteral("0"));
    QCOMPARE(prompter->asked.at(1).kind, QStringLiteral("save"));
    QCOMPARE(prompter->asked.at(1).title, QStringLiteral("Save file"));
    QCOMPARE(prompter->asked.at(1).text, QStringLiteral("Files (*.101.TestApplet)"));
    // Here Big is written as 1234567 with all its digits, unlike on the help page, where
    // 1.23457e+06 would lose the end of the number.
    QCOMPARE(readFile(path), QByteArray("REG01::1010000000000001\nBig::1234567\nFreq::12.5\n"));
    QCOMPARE(form()->cbConfigurations->count(), 2); // the new file is listed

    // All three values are changed, so each comparison after the import shows whether the file was
    // used.
    applet->reg01.setValue(0);
    applet->big.setValue(1);
    applet->freq.setValue(1);
    // Drops the accesses made so far, so the list checked below holds only those of the import.
    applet->accesses.clear();
    applet->accessResult = true;
    prompter->answerFile(path);
    form()->pbImport->click();
    QCOMPARE(prompter->asked.last().kind, QStringLiteral("open"));
    QCOMPARE(prompter->asked.last().title, QStringLiteral("Load file"));
    QCOMPARE(applet->big.value(), 1234567.0);
    QCOMPARE(applet->freq.value(), 12.5);
    // REG01 holds a read-only field, which only the chip sets: the file leaves it, and says so
    QCOMPARE(applet->reg01.value(), 0u);
    QCOMPARE(shell->logTexts(LogType::Warning),
             QStringList {"bench.101.TestApplet: read-only, left as they are: REG01"});
    QVERIFY(shell->logTexts(LogType::Error).isEmpty());
    // every writable name went to the board
    QStringList written;
    for (const auto &access : std::as_const(applet->accesses))
        if (access.first == Applet::Write)
            written << access.second;
    // REG01 is written although the file left its value as it was: the write covers the writable
    // names of the applet, not just those whose line was taken.
    QVERIFY(written.contains(QStringLiteral("REG01")));
    QVERIFY(written.contains(QStringLiteral("Freq")));
    QVERIFY(!written.contains(QStringLiteral("STAT")));
}

// The cancelled dialog still has REG01 chosen, so the export has to heed the cancel and not the
// list. The file answer is queued too; if a save dialog did open, it would get a path and a file
// would appear.
void TestAppletHelper::export_cancelledChoiceEndsTheExport()
{
    const QString path = dir->filePath(QStringLiteral("none.101.TestApplet"));
    prompter->answerChoice({"REG01"}, false);
    prompter->answerFile(path);
    form()->pbExport->click();
    // no save dialog follows
    QCOMPARE(prompter->asked.size(), 1);
    QCOMPARE(prompter->asked.first().kind, QStringLiteral("choose"));
    QVERIFY(!QFile::exists(path));
}

// Both rows must log the error. Only the interactive one may also open a message box, since under
// automation nobody is there to close it.
void TestAppletHelper::export_unwritableLocationIsReported_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::newRow("interactive") << true;
    QTest::newRow("automation") << false;
}

void TestAppletHelper::export_unwritableLocationIsReported()
{
    QFETCH(bool, interactive);
    // "plain" is a file, so a path that uses it as a directory can't be opened for writing,
    // whatever rights the user running the test has.
    QVERIFY(writeFile(dir->filePath(QStringLiteral("plain")), "x"));
    const QString path = dir->filePath(QStringLiteral("plain/set.101.TestApplet"));
    prompter->answerChoice({"Freq"});
    prompter->answerFile(path);
    {
        // The pointer lets the scope object be made on a condition and still live until the end of
        // the block, around the whole click.
        std::unique_ptr<NonInteractiveScope> automation;
        if (!interactive)
            automation = std::make_unique<NonInteractiveScope>();
        form()->pbExport->click();
    }
    const QStringList errors = shell->logTexts(LogType::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.at(0).startsWith(QStringLiteral("Could not save ") + path));
    // Without a message box the last thing asked is still the save dialog.
    QCOMPARE(prompter->asked.last().kind,
             interactive ? QStringLiteral("warning") : QStringLiteral("save"));
    // A directory in which saving failed must not join the list that is scanned for register sets.
    QVERIFY(!shell->directories.contains(dir->filePath(QStringLiteral("plain"))));
}

// applyFile returns false where no file could be read: for a missing one with a logged error and a
// warning box, for an empty path silently.
void TestAppletHelper::import_missingFileIsReported()
{
    const QString path = dir->filePath(QStringLiteral("gone.101.TestApplet"));
    QVERIFY(!helper->applyFile(path));
    QCOMPARE(shell->logTexts(LogType::Error).size(), 1);
    QVERIFY(shell->logTexts(LogType::Error).at(0).startsWith(QStringLiteral("Could not open")));
    QCOMPARE(prompter->asked.last().kind, QStringLiteral("warning"));
    QVERIFY(!helper->applyFile(QString())); // an empty path is a cancelled dialog: no message
    QCOMPARE(shell->logTexts(LogType::Error).size(), 1);
}

void TestAppletHelper::import_skipsLinesItCannotUse()
{
    const QString path = dir->filePath(QStringLiteral("mixed.101.TestApplet"));
    QVERIFY(writeFile(path,
                      "Freq::abc\nBig::<b>7</b>\nREG01::1\r\nUnknown::5\nno separator\n\n"
                      "Level::50\nFreq::1::2\n"));
    applet->reg01.setValue(0x10);
    applet->accesses.clear();
    // The result is true although no line could be used. It says that the file was read, not that
    // anything was taken from it.
    QVERIFY(helper->applyFile(path));
    QCOMPARE(applet->freq.value(), 2.5);
    QCOMPARE(applet->big.value(), 1234567.0);
    QCOMPARE(applet->level.value(), 10.0);
    // REG01 holds a read-only field, which only the chip sets
    QCOMPARE(applet->reg01.value(), 0x10u);
    // one line for each in the order of the file, listed also with Log clear; the empty line is
    // no damage; file text arrives escaped
    const QString file = QStringLiteral("mixed.101.TestApplet: ");
    QCOMPARE(shell->logTexts(LogType::Error),
             (QStringList {file + "line 1, Freq::abc refused (not a number); kept as it was",
                           file +
                                   "line 2, Big::&lt;b&gt;7&lt;/b&gt; refused (not a number); kept "
                                   "as it was",
                           file +
                                   "line 4, Unknown::5 skipped: TestApplet has no register or "
                                   "variable &quot;Unknown&quot;",
                           file + "line 5 skipped: no name::value pair: no separator",
                           file + "line 8 skipped: no name::value pair: Freq::1::2",
                           file + "no line of it could be used; nothing is written"}));
    // Read-only names are not errors. They are gathered into a single warning, in the order of the
    // file.
    QCOMPARE(shell->logTexts(LogType::Warning),
             QStringList {file + "read-only, left as they are: REG01, Level"});
    // nothing of it was taken, so nothing goes to the board
    QVERIFY(applet->accesses.isEmpty());
}

// Every row is a file of one line. The bits of CTRL are given with bit 0 first and start from
// 0b0110. So "1" sets bit 0 and keeps the rest, which gives 7, and "100" sets bits 0 to 2 and
// keeps bit 3, which gives 1. Of "000011" only the first four characters count, which gives 0.
void TestAppletHelper::import_takesWhatATypedValueWouldTake_data()
{
    QTest::addColumn<QByteArray>("line");
    // CTRL (4 bits) from 0b0110, Count from 7
    QTest::addColumn<uint>("ctrl");
    QTest::addColumn<double>("count");
    // the error line, empty for a line taken as it stands
    QTest::addColumn<QString>("told");

    QTest::newRow("full width") << QByteArray("CTRL::1001") << 0x9u << 7.0 << QString();
    // The CR of a Windows line end must not count as a character of the bit text, where anything
    // but 0 and 1 is refused.
    QTest::newRow("CR LF line end") << QByteArray("CTRL::1001\r") << 0x9u << 7.0 << QString();
    QTest::newRow("as it is") << QByteArray("CTRL::0110") << 0x6u << 7.0 << QString();
    QTest::newRow("whole number") << QByteArray("Count::12") << 0x6u << 12.0 << QString();
    QTest::newRow("largest") << QByteArray("Count::1000") << 0x6u << 1000.0 << QString();
    QTest::newRow("exponent form") << QByteArray("Count::1e2") << 0x6u << 100.0 << QString();
    // read as the same text typed into the variable's field is
    QTest::newRow("hexadecimal") << QByteArray("Count::0x10") << 0x6u << 16.0 << QString();
    QTest::newRow("binary") << QByteArray("Count::0b101") << 0x6u << 5.0 << QString();
    // Blanks around a number are accepted, while the blank in "CTRL::1001 " further down has the
    // line refused.
    QTest::newRow("blanks around") << QByteArray("Count:: 12 ") << 0x6u << 12.0 << QString();

    // bits as the file always gave them, but said
    QTest::newRow("short text keeps the rest")
            << QByteArray("CTRL::1") << 0x7u << 7.0
            << "line 1, CTRL::1 taken in part: CTRL has 4 bits, bits 1 to 3 are kept as they were";
    QTest::newRow("text one short")
            << QByteArray("CTRL::100") << 0x1u << 7.0
            << "line 1, CTRL::100 taken in part: CTRL has 4 bits, bit 3 is kept as it was";
    QTest::newRow("longer text is cut")
            << QByteArray("CTRL::000011") << 0x0u << 7.0
            << "line 1, CTRL::000011 taken in part: CTRL has 4 bits, the characters beyond bit 3 "
               "are ignored";

    // refused whole
    const auto refused = [](const QByteArray &line, const QString &why) {
        // Builds the message a refused line must give: the line as it stands in the file, then the
        // reason.
        return QStringLiteral("line 1, %1 refused (%2); kept as it was")
                .arg(QString::fromLatin1(line), why);
    };
    const QString noBits = QStringLiteral("CTRL takes only the characters 0 and 1, bit 0 first");
    // One wrong character refuses the whole text: "12" doesn't set bit 0 from its leading 1. An
    // empty text is refused as well and not treated as a short one that keeps all bits.
    for (const char *text : {"12", "0x1F", "-5", "1.5", "#5", "x0z0", "", "1001 "}) {
        const QByteArray line = "CTRL::" + QByteArray(text);
        QTest::newRow(line.constData()) << line << 0x6u << 7.0 << refused(line, noBits);
    }
    // A number that can't be held is named in the message with all its digits, so 1e12 appears as
    // 1000000000000. A text that is no number gets the plain reason, and that includes "inf",
    // "nan" and a hex prefix with no or wrong digits.
    const QList<QPair<QByteArray, QString>> counts {
            {"Count::1.5", "Count takes a whole number, not 1.5"},
            {"Count::-1", "Count holds 1 to 1000, not -1"},
            {"Count::1e12", "Count holds 1 to 1000, not 1000000000000"},
            // no number in a field either
            {"Count::inf", "not a number"},
            {"Count::nan", "not a number"},
            {"Count::7x", "not a number"},
            {"Count::0x", "not a number"},
            {"Count::0x1G", "not a number"},
    };
    for (const auto &[line, why] : counts)
        QTest::newRow(line.constData()) << line << 0x6u << 7.0 << refused(line, why);
}

void TestAppletHelper::import_takesWhatATypedValueWouldTake()
{
    QFETCH(QByteArray, line);
    QFETCH(uint, ctrl);
    QFETCH(double, count);
    QFETCH(QString, told);
    // This test needs an applet of its own. It is declared before the window, so it is destroyed
    // after the window that points to it.
    ImportApplet target;
    QVERIFY(target.initialize());
    // 0b0110, the state from which the rows reckon the expected bits.
    target.ctrl.setValue(0x6);
    AppletHelper window(&target, QStringLiteral("HELP:Import"));
    const QString path = dir->filePath(QStringLiteral("line.101.ImportApplet"));
    QVERIFY(writeFile(path, line + '\n'));
    QVERIFY(window.applyFile(path));
    QCOMPARE(target.ctrl.value(), ctrl);
    QCOMPARE(target.count.value(), count);

    const QString file = QStringLiteral("line.101.ImportApplet: ");
    // a file of which nothing was taken writes nothing to the board, and says so in the line of
    // its one refused line, which then says it all
    const bool refused = told.contains(QLatin1String(" refused "));
    // One error line at most is expected. A refused line gets the ending about nothing being
    // written; a line taken in part does not, because its bits do go to the board.
    QStringList expected;
    if (!told.isEmpty())
        expected << file +
                        (refused ? told + QStringLiteral("; nothing is written") : told)
                                .toHtmlEscaped();
    QCOMPARE(shell->logTexts(LogType::Error), expected);
    // As soon as one line is taken, all three writable names are written, whichever of them the
    // file held. STAT, with a bit not marked read-only, is among them, while the read-only
    // variable Fixed is not.
    QCOMPARE(target.writes, refused ? QStringList() : QStringList({"CTRL", "STAT", "Count"}));
}

// The rows mix read-only names, lines that are no pair at all, a NUL byte and an empty file. A
// read-only name that occurs twice, as STAT does in the first row, is reported once. In the NUL
// row CTRL is taken before the damage, so a write follows in spite of the two errors.
void TestAppletHelper::import_statusRegisterAndManyBadLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<bool>("written");
    const QString nothing = QStringLiteral("no line of it could be used; nothing is written");

    // what only the chip sets is left as it is, whatever the file holds; what else is in the file
    // is taken
    QTest::newRow("status register and read-only variable")
            << QByteArray("STAT::1111\nFixed::5\nSTAT::0000\n") << QStringList {nothing}
            << QStringList {"read-only, left as they are: STAT, Fixed"} << false;
    // STAT is left and reported, but CTRL is taken. That is enough for a write, and no error is
    // logged.
    QTest::newRow("status register beside a register")
            << QByteArray("STAT::1111\nCTRL::1111\n") << QStringList()
            << QStringList {"read-only, left as they are: STAT"} << true;

    // many lines that are no register set are named up to ten, then counted
    QStringList garbage;
    QByteArray many;
    // 25 bad lines give ten messages with their line number and one that counts the other 15. The
    // line saying that nothing is written comes last.
    for (int i = 1; i <= 25; ++i) {
        many += "x" + QByteArray::number(i) + "\n";
        if (i <= 10)
            garbage << QStringLiteral("line %1 skipped: no name::value pair: x%1").arg(i);
    }
    garbage << QStringLiteral("15 more lines not taken as they stand") << nothing;
    QTest::newRow("many bad lines") << many << garbage << QStringList() << false;

    // a NUL byte ends what is read, and the line that holds it says so
    QTest::newRow("NUL byte") << QByteArray("CTRL::1111\nCount::") + '\0' + "12\nCount::99\n"
                              << QStringList {"line 2, Count:: refused (not a number); kept as "
                                              "it was",
                                              "line 2 holds a NUL byte; nothing from there on is "
                                              "read"}
                              << QStringList() << true;
    QTest::newRow("empty file") << QByteArray() << QStringList {nothing} << QStringList() << false;
}

void TestAppletHelper::import_statusRegisterAndManyBadLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, warnings);
    QFETCH(bool, written);
    ImportApplet target;
    QVERIFY(target.initialize());
    // With STAT at 0x2, a file line taken by mistake would show: "1111" would make it 0xF and
    // "0000" would make it 0.
    target.stat.setValue(0x2);
    AppletHelper window(&target, QStringLiteral("HELP:Import"));
    const QString path = dir->filePath(QStringLiteral("lines.101.ImportApplet"));
    QVERIFY(writeFile(path, text));
    QVERIFY(window.applyFile(path));
    QCOMPARE(target.stat.value(), 0x2u);
    QCOMPARE(target.fixed.value(), 3.0);
    // Count keeps 7 in every row. In the NUL row this also proves that "Count::99", which stands
    // after the NUL byte, was not read.
    QCOMPARE(target.count.value(), 7.0);
    // Puts the file name before each expected message and escapes the message, as the log receives
    // it.
    const auto inFile = [](const QStringList &lines) {
        QStringList result;
        for (const QString &line : lines)
            result << QStringLiteral("lines.101.ImportApplet: ") + line.toHtmlEscaped();
        return result;
    };
    QCOMPARE(shell->logTexts(LogType::Error), inFile(errors));
    QCOMPARE(shell->logTexts(LogType::Warning), inFile(warnings));
    // Only whether anything was written is compared here; which names go to the board is checked
    // in import_takesWhatATypedValueWouldTake.
    QCOMPARE(target.writes.isEmpty(), !written);
}

// The names hold the markers QString::arg() replaces. If the name were put into the message before
// the count, the count would land in the "%1" of the name.
void TestAppletHelper::import_manyBadLines_countLineNamesAFileWithPlaceholders_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("%1") << "run%1.101.ImportApplet";
    QTest::newRow("%2") << "run%2.101.ImportApplet";
    QTest::newRow("%1 and %2") << "%2 of %1.101.ImportApplet";
}

// A file's name is text, whatever it holds: the line that counts the lines beyond the first few
// names the file as it is, and gives the count where it belongs.
void TestAppletHelper::import_manyBadLines_countLineNamesAFileWithPlaceholders()
{
    QFETCH(QString, name);
    ImportApplet target;
    QVERIFY(target.initialize());
    AppletHelper window(&target, QStringLiteral("HELP:Import"));
    QByteArray many;
    // 14 bad lines are four more than are named one by one, so the counting line appears and must
    // say 4.
    for (int i = 1; i <= 14; ++i)
        many += "x" + QByteArray::number(i) + "\n";
    const QString path = dir->filePath(name);
    QVERIFY(writeFile(path, many));
    QVERIFY(window.applyFile(path));

    const QStringList errors = shell->logTexts(LogType::Error);
    // Ten named lines, the line with the count and the line saying that nothing is written.
    QCOMPARE(errors.size(), 10 + 2);
    QCOMPARE(errors.at(0),
             (name + QStringLiteral(": line 1 skipped: no name::value pair: x1")).toHtmlEscaped());
    QCOMPARE(errors.at(10),
             (name + QStringLiteral(": 4 more lines not taken as they stand")).toHtmlEscaped());
}

// Two directories hold a file of the same name with different values, so the list must tell them
// apart by path and apply the one that was picked.
void TestAppletHelper::configurations_listEveryDirectoryAndApplyOnce()
{
    QTemporaryDir other;
    QVERIFY(writeFile(dir->filePath(QStringLiteral("x.101.TestApplet")), "Freq::11\n"));
    QVERIFY(writeFile(other.filePath(QStringLiteral("x.101.TestApplet")), "Freq::22\n"));
    // A register set of another applet, told by the end of its name, must not be listed.
    QVERIFY(writeFile(dir->filePath(QStringLiteral("x.101.SpiRaw")), "Freq::33\n"));
    // The third directory doesn't exist. The scan must pass over it without an entry.
    shell->directories = {dir->path(), other.path(), dir->filePath(QStringLiteral("missing"))};
    form()->pbUpdateAll->click();

    QComboBox *list = form()->cbConfigurations;
    // The two files plus the empty entry at the top, which stands for no choice.
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->itemText(0), QString());
    QCOMPARE(list->itemText(1), dir->path() + QStringLiteral("/x.101.TestApplet"));
    QCOMPARE(list->itemText(2), other.path() + QStringLiteral("/x.101.TestApplet"));
    QCOMPARE(list->currentIndex(), 0);

    list->setCurrentIndex(2);
    QCOMPARE(applet->freq.value(), 22.0);
    // The list returns to the empty entry after applying a file. A combo box signals only a change
    // of index, so without this the same file couldn't be picked twice in a row, as is done below.
    QCOMPARE(list->currentIndex(), 0);
    applet->freq.setValue(1);
    list->setCurrentIndex(2); // the same file again
    QCOMPARE(applet->freq.value(), 22.0);
}

// Each refresh of the window scans the directories, so a hidden window must not refresh on every
// write. It has to catch up once when it is shown again.
void TestAppletHelper::configurations_hiddenWindowRescansWhenShownNotPerWrite()
{
    applet->activate(); // only an active applet announces its writes
    helper->show();
    helper->hide(); // closed by the user
    // Showing the window may have scanned already; the count starts from here.
    shell->scans = 0;
    // Fifty writes, the last of them 49, which is the value the page has to show later.
    for (int i = 0; i <= 49; ++i)
        applet->freq.setValue(i);
    QCOMPARE(shell->scans, 0);

    // what changed meanwhile is there when the window is shown
    QVERIFY(writeFile(dir->filePath(QStringLiteral("late.101.TestApplet")), "Freq::3\n"));
    helper->show();
    // One scan makes up for all fifty writes, and it also finds the file that was added in the
    // meantime.
    QCOMPARE(shell->scans, 1);
    QCOMPARE(form()->cbConfigurations->count(), 2);
    QCOMPARE(form()->cbConfigurations->itemText(1),
             dir->filePath(QStringLiteral("late.101.TestApplet")));
    QVERIFY(form()->teHelp->toPlainText().contains(QLatin1String("=49")));

    // a shown window follows every change
    applet->freq.setValue(5);
    // The total goes from 1 to 2: a single change in a shown window costs a single scan.
    QCOMPARE(shell->scans, 2);
    QVERIFY(form()->teHelp->toPlainText().contains(QLatin1String("=5")));
}

// The typed text shows that a pending edit in the name, value or find box doesn't hold Escape
// back. Only a change typed into the real-number result uses up the first Escape, hence the one
// false row.
void TestAppletHelper::escape_closesTheWindowUnlessAFieldTakesIt_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("closes");
    QTest::newRow("name box") << "cbName" << "" << true;
    QTest::newRow("name box, a name typed") << "cbName" << "Fr" << true;
    QTest::newRow("value field, a value typed") << "leValue" << "12" << true;
    QTest::newRow("find box") << "leFind" << "step" << true;
    QTest::newRow("help page") << "teHelp" << "" << true;
    QTest::newRow("Configurations") << "cbConfigurations" << "" << true;
    QTest::newRow("real-number result") << "leResultReal" << "" << true;
    // there Escape first takes the typed change back, as it does in every real-number field
    QTest::newRow("real-number result, a change typed") << "leResultReal" << "7" << false;
}

void TestAppletHelper::escape_closesTheWindowUnlessAFieldTakesIt()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, closes);
    form()->leResultReal->setValue(1500);
    helper->show();
    // A widget gets the keyboard focus only in an active window, so the test waits until the
    // window system has made it active.
    QVERIFY(QTest::qWaitForWindowActive(helper.get()));
    auto *target = helper->findChild<QWidget *>(field);
    QVERIFY(target);
    // as after a function that returned a real number
    target->show();
    target->setFocus(Qt::TabFocusReason);
    QVERIFY(target->hasFocus());
    // Taken before typing, to check that Escape brings back exactly this text.
    const QString before = form()->leResultReal->text();
    if (!typed.isEmpty())
        QTest::keyClicks(target, typed);

    // The key goes to whichever widget holds the focus, as a real key press does, and not straight
    // to the window, which would miss a field that takes it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    QCOMPARE(helper->isVisible(), !closes);
    if (closes)
        return;
    // The first Escape restored the text and left the window open. With nothing more to take back,
    // the second one must close it.
    QCOMPARE(form()->leResultReal->text(), before);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!helper->isVisible());
}

// A wheel turn over a box without focus must not change it. For Configurations this matters most,
// because choosing an entry there applies the file at once.
void TestAppletHelper::strayWheel_choosesNoNameFunctionOrFile()
{
    // The file would set Freq to 11, so a wheel turn that chose it would show in the value checked
    // after the loop.
    QVERIFY(writeFile(dir->filePath(QStringLiteral("x.101.TestApplet")), "Freq::11\n"));
    form()->pbUpdateAll->click();
    QCOMPARE(form()->cbConfigurations->count(), 2);
    applet->freq.setValue(1);
    helper->show();
    QVERIFY(QTest::qWaitForWindowActive(helper.get()));
    // Puts the focus into a field that is none of the three boxes, so all of them meet the wheel
    // without having it.
    form()->leFind->setFocus(Qt::TabFocusReason);
    QVERIFY(form()->leFind->hasFocus());

    for (QComboBox *box : {form()->cbName, form()->cbConfigurations, form()->cbFunction}) {
        const QString before = box->currentText();
        // not taken, so it goes on to the window
        QVERIFY2(!turnWheel(box, -120), qPrintable(box->objectName()));
        QCOMPARE(box->currentText(), before);
    }
    QCOMPARE(applet->freq.value(), 1.0);

    // the box the user tabbed into takes the wheel
    form()->cbName->setFocus(Qt::TabFocusReason);
    const QString before = form()->cbName->currentText();
    QVERIFY(turnWheel(form()->cbName, -120));
    // With the focus the same turn must choose another name, which shows that the loop above
    // didn't pass merely because the turn had no effect.
    QVERIFY(form()->cbName->currentText() != before);
}

// Makes the application object, runs the private slots as tests and returns the number of failures
// as the exit code. The moc file is included below because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_MAIN(TestAppletHelper)
#include "tst_applethelper.moc"
