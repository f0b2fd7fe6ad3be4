// Covers the applet base: initialisation, the binding table and set/get/run by name.
#include "fakeappletshell.h"
#include "scriptedprompter.h"
#include "testapplet.h"

#include "checkbox.h"
#include "dial.h"
#include "lineedit.h"
#include "pushbutton.h"
#include "realedit.h"

#include <QAction>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Tests how an applet sets itself up and how it answers by name. QtTest runs init() and cleanup()
// around every data row, so each row gets a new shell and applet and sees no writes of another.
// Tests that need the form call initialize() first, which binds the controls, then go through
// set(), get() or runWithArguments() and compare the data, the controls and the recorded calls.
// Tests of the binding table itself add their own data to a bare Applet, so that no name is in it
// beforehand.
class TestAppletBase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initialize_runsStepsAndReturnsInitResult_data();
    void initialize_runsStepsAndReturnsInitResult();
    void initialize_connectsLogToShell();
    void baseApplet_defaultsAnswerNothing();

    void addRegister_checksSize_data();
    void addRegister_checksSize();
    void addData_refusesNullNamelessAndDuplicates();
    void addRegister_fillsRecordOfControlsAlready();

    void specName_findsTheName_data();
    void specName_findsTheName();

    void set_writesOrRefuses_data();
    void set_writesOrRefuses();
    void set_refreshesControlsEvenWhenRefused();
    void get_readsByName_data();
    void get_readsByName();
    void get_asksTheHookFirst();
    void setGet_survivesHookDroppingTheName();

    void run_dispatchesWithArguments_data();
    void run_dispatchesWithArguments();

private:
    CustomControls::CheckBox *checkBox(const char *name) const
    {
        return applet->child<CustomControls::CheckBox>(name);
    }
    CustomControls::LineEdit *lineEdit(const char *name) const
    {
        return applet->child<CustomControls::LineEdit>(name);
    }
    CustomControls::RealEdit *realEdit(const char *name) const
    {
        return applet->child<CustomControls::RealEdit>(name);
    }
    CustomControls::PushButton *button(const char *name) const
    {
        return applet->child<CustomControls::PushButton>(name);
    }

    std::unique_ptr<FakeAppletShell> shell;
    std::unique_ptr<TestApplet> applet;
};

void TestAppletBase::init()
{
    // The shell is built first and, in cleanup(), dropped last, so it is there for the applet's
    // whole life; initialize() connects the applet's log signal to it.
    shell = std::make_unique<FakeAppletShell>();
    applet = std::make_unique<TestApplet>();
}

void TestAppletBase::cleanup()
{
    applet.reset();
    shell.reset();
}

void TestAppletBase::initialize_runsStepsAndReturnsInitResult_data()
{
    QTest::addColumn<bool>("initResult");
    QTest::newRow("init succeeds") << true;
    QTest::newRow("init fails") << false;
}

void TestAppletBase::initialize_runsStepsAndReturnsInitResult()
{
    QFETCH(bool, initResult);
    applet->initResult = initResult;
    applet->reg01.setFieldValue(QStringLiteral("REG01[MOTEN]"), 1);

    QCOMPARE(applet->initialize(), initResult);

    QCOMPARE(applet->initCalls, 1);
    // the "__" call filled the help before the buttons were bound
    QCOMPARE(applet->functionHelpMap().keys(), QStringList({"Sum", "WriteREG01"}));
    // Filling the help goes through run() too but is not recorded, so an empty list shows that
    // binding the buttons ran none of their functions.
    QVERIFY(applet->runs.isEmpty());
    QCOMPARE(button("pbWrite")->descriptionText(),
             QStringLiteral("Write REG01 to the chip<br>See F1 help"));
    // bound and refreshed from the data whatever init() said
    QVERIFY(checkBox("cbMoten")->isBound());
    QVERIFY(checkBox("cbMoten")->isChecked());
    QCOMPARE(realEdit("reFreq")->value(), 2.5);
    // connected by name
    applet->child<QPushButton>("pbLocal")->click();
    QCOMPARE(applet->localClicks, 1);
    // Setting up does not activate: the action is already there but disabled, and tests that need
    // announcements to reach the controls call activate() themselves.
    QVERIFY(!applet->isActive());
    QVERIFY(applet->action());
    QVERIFY(!applet->action()->isEnabled());
}

void TestAppletBase::initialize_connectsLogToShell()
{
    applet->initialize();
    emit applet->signal_log(2, QStringLiteral("boom"));
    QCOMPARE(shell->logs.size(), 1);
    QCOMPARE(shell->logs.first().first, 2);
    QCOMPARE(shell->logs.first().second, QStringLiteral("boom"));
}

void TestAppletBase::baseApplet_defaultsAnswerNothing()
{
    // Shows what a subclass gets if it overrides nothing: init() succeeds, while run() gives an
    // invalid QVariant and accessParameter() answers false, so a caller can tell that nothing
    // handled the request.
    Applet plain;
    QVERIFY(plain.init());
    QVERIFY(!plain.run(QStringLiteral("Anything")).isValid());
    QVERIFY(!plain.accessParameter(Applet::Read, QStringLiteral("X")));
    QCOMPARE(plain.windowMode(), 0);
    QVERIFY(!plain.isActive());
    QVERIFY(!plain.container());
    QCOMPARE(plain.shortcutKey(), 0);
    QVERIFY(plain.initialize());
    QVERIFY(plain.bindingNames().isEmpty());
}

void TestAppletBase::addRegister_checksSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("bound");
    // An expected size of -1 or 0 turns the check off; with 16 expected, a width of 16 is bound
    // and one of 8 is refused.
    QTest::newRow("any width with -1") << 8 << -1 << true;
    QTest::newRow("any width with 0") << 12 << 0 << true;
    QTest::newRow("matching width") << 16 << 16 << true;
    QTest::newRow("wrong width") << 8 << 16 << false;
}

void TestAppletBase::addRegister_checksSize()
{
    QFETCH(int, width);
    QFETCH(int, expected);
    QFETCH(bool, bound);
    Applet plain;
    Register reg(width, QStringLiteral("REG"));
    // The text can be fixed because one row alone is refused, 8 against 16. ignoreMessage() also
    // fails the test when the message does not come, so it is set for that row only, and before
    // the call.
    if (!bound)
        QTest::ignoreMessage(QtWarningMsg, "Register size control fail : REG .size 8 != 16");
    QCOMPARE(plain.addRegister(&reg, expected), bound);
    QCOMPARE(plain.binding(QStringLiteral("REG")) != nullptr, bound);
    if (bound) {
        QCOMPARE(plain.binding(QStringLiteral("REG"))->kind, int(Binding::RegisterKind));
        QCOMPARE(plain.binding(QStringLiteral("REG"))->reg, &reg);
    }
}

void TestAppletBase::addData_refusesNullNamelessAndDuplicates()
{
    Applet plain;
    plain.setObjectName(QStringLiteral("Plain"));
    Register nameless(4, QString());
    Variable unnamed(1, QString(), QString(), 0, 10);
    QVERIFY(!plain.addRegister(nullptr, -1));
    QVERIFY(!plain.addRegister(&nameless, -1));
    QVERIFY(!plain.addVariable(nullptr));
    QVERIFY(!plain.addVariable(&unnamed));
    QVERIFY(plain.bindingNames().isEmpty());

    Register reg(4, QStringLiteral("CTRL"));
    Variable same(1, QStringLiteral("CTRL"), QString(), 0, 10);
    Register again(4, QStringLiteral("CTRL"));
    QVERIFY(plain.addRegister(&reg, -1));
    // Registers and variables share one table of names, so the variable CTRL collides with the
    // register CTRL. Each ignoreMessage() swallows a single message, hence one before each refused
    // call.
    QTest::ignoreMessage(QtWarningMsg, "\"Applet Plain already contains CTRL\"");
    QVERIFY(!plain.addVariable(&same));
    QTest::ignoreMessage(QtWarningMsg, "\"Applet Plain already contains CTRL\"");
    QVERIFY(!plain.addRegister(&again, -1));
    QCOMPARE(plain.binding(QStringLiteral("CTRL"))->reg, &reg);
    QCOMPARE(plain.binding(QStringLiteral("CTRL"))->var, nullptr);
}

void TestAppletBase::addRegister_fillsRecordOfControlsAlready()
{
    // the Orphan line edit made a record of kind 0; a register of that name takes it over
    applet->initialize();
    // The pointer is used again after addRegister(): the checks through it show that the existing
    // record is filled in place and not replaced, which would lose the control already listed.
    Binding *record = applet->binding(QStringLiteral("Orphan"));
    QVERIFY(record);
    QCOMPARE(record->kind, int(Binding::None));
    QCOMPARE(record->controls.size(), 1);

    Register orphan(8, QStringLiteral("Orphan"));
    QVERIFY(applet->addRegister(&orphan, 8));
    QCOMPARE(record->kind, int(Binding::RegisterKind));
    QCOMPARE(record->controls.size(), 1);
    // the control names the bare register, which is its bit 0
    QVERIFY(applet->set(QStringLiteral("Orphan[]"), 0x5b));
    // 0x5b is 0101 1011, so bit 0 is 1 and the edit shows 1 rather than 91.
    QCOMPARE(lineEdit("leOrphan")->value(), 1.0);
}

void TestAppletBase::specName_findsTheName_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("name");
    QTest::newRow("field") << "REG01K847[MOTEN]"
                           << "REG01K847";
    QTest::newRow("range") << "SpiIn[15:8]"
                           << "SpiIn";
    QTest::newRow("bit") << "SpiIn[3]"
                         << "SpiIn";
    QTest::newRow("empty brackets") << "REG0BK844[]"
                                    << "REG0BK844";
    QTest::newRow("bare name") << "SpiIn"
                               << "SpiIn";
    QTest::newRow("underscore") << "_x"
                                << "_x";
    // The split is at the last opening bracket, so the first pair stays part of the name.
    QTest::newRow("last bracket decides") << "A[1][2]"
                                          << "A[1]";
    // A leading digit rules out a bare name only: 1ABC gives nothing, while 1A[0] gives 1A, since
    // the text before the brackets is taken as it is.
    QTest::newRow("digit first") << "1ABC"
                                 << "";
    QTest::newRow("digit first with brackets") << "1A[0]"
                                               << "1A";
    QTest::newRow("unclosed bracket") << "REG[3"
                                      << "REG[3";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("line break") << "REG\n[3]"
                                << "";
}

void TestAppletBase::specName_findsTheName()
{
    QFETCH(QString, spec);
    QFETCH(QString, name);
    QCOMPARE(Applet::specName(spec), name);
}

void TestAppletBase::set_writesOrRefuses_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("result");
    QTest::addColumn<uint>("reg01");  // REG01 afterwards, from 0
    QTest::addColumn<double>("freq"); // Freq afterwards, from 2.5

    // MOTEN is bit 0 and MODE the four bits above it, so 5 written to MODE leaves 5 << 1 = 10 in
    // the register, and 0xab written to bits 15:8 leaves 0xab00.
    QTest::newRow("field") << "REG01[MOTEN]" << QVariant(1) << true << 1u << 2.5;
    QTest::newRow("field from text") << "REG01[MODE]" << QVariant("5") << true << 10u << 2.5;
    QTest::newRow("range") << "REG01[15:8]" << QVariant(0xab) << true << 0xab00u << 2.5;
    QTest::newRow("bit") << "REG01[3]" << QVariant(true) << true << 8u << 2.5;
    QTest::newRow("whole register") << "REG01[]" << QVariant(0x1234) << true << 0x1234u << 2.5;
    QTest::newRow("bare register is bit 0") << "REG01" << QVariant(1) << true << 1u << 2.5;
    // -1 has all bits set; the field keeps four of them, and 1111 shifted left by one is 30.
    QTest::newRow("negative keeps the low bits")
            << "REG01[MODE]" << QVariant(-1) << true << 30u << 2.5;
    // 2.9 becomes 3, not 2, and 3 << 1 is 6.
    QTest::newRow("real rounds as Qt converts")
            << "REG01[MODE]" << QVariant(2.9) << true << 6u << 2.5;
    QTest::newRow("unknown field") << "REG01[NOPE]" << QVariant(1) << false << 0u << 2.5;
    QTest::newRow("register text no number")
            << "REG01[MODE]" << QVariant("abc") << false << 0u << 2.5;
    QTest::newRow("register empty text")
            << "REG01[MODE]" << QVariant(QString()) << false << 0u << 2.5;
    // As text, 2.5 is refused although the real 2.9 above is rounded: text has to read as a whole
    // number for a register.
    QTest::newRow("register real text") << "REG01[MODE]" << QVariant("2.5") << false << 0u << 2.5;
    QTest::newRow("register NaN") << "REG01[MODE]" << QVariant(qQNaN()) << false << 0u << 2.5;
    QTest::newRow("register infinity") << "REG01[MODE]" << QVariant(qInf()) << false << 0u << 2.5;
    // 1e20 is above the largest unsigned 64-bit number, about 1.8e19, so it is refused instead of
    // being cut to its low bits as -1 is.
    QTest::newRow("register beyond 64 bits") << "REG01[]" << QVariant(1e20) << false << 0u << 2.5;
    QTest::newRow("invalid value") << "REG01[MOTEN]" << QVariant() << false << 0u << 2.5;
    QTest::newRow("empty spec") << "" << QVariant(1) << false << 0u << 2.5;
    QTest::newRow("digit first") << "1ABC" << QVariant(1) << false << 0u << 2.5;
    QTest::newRow("unbound name") << "REG99[MOTEN]" << QVariant(1) << false << 0u << 2.5;
    // Orphan has a record, since a control names it, but no register or variable behind it, so
    // there is nothing to write.
    QTest::newRow("controls only") << "Orphan" << QVariant(1) << false << 0u << 2.5;

    QTest::newRow("variable") << "Freq" << QVariant(42.25) << true << 0u << 42.25;
    QTest::newRow("variable from text") << "Freq" << QVariant("7.5") << true << 0u << 7.5;
    // Out of limits means refused, not clamped: Freq stays at 2.5.
    QTest::newRow("variable out of limits") << "Freq" << QVariant(150) << false << 0u << 2.5;
    QTest::newRow("variable text no number") << "Freq" << QVariant("fast") << false << 0u << 2.5;
    QTest::newRow("variable empty text") << "Freq" << QVariant(QString()) << false << 0u << 2.5;
    QTest::newRow("variable NaN") << "Freq" << QVariant(qQNaN()) << false << 0u << 2.5;
    QTest::newRow("read-only variable") << "Level" << QVariant(20) << false << 0u << 2.5;
}

void TestAppletBase::set_writesOrRefuses()
{
    QFETCH(QString, spec);
    QFETCH(QVariant, value);
    QFETCH(bool, result);
    QFETCH(uint, reg01);
    QFETCH(double, freq);
    applet->initialize();
    // Made after initialize(), so it counts only the writes set() causes. Comparing the value
    // alone would miss a refused call that wrote the old value again.
    QSignalSpy writes(&applet->reg01, &Register::signal_updateSet);

    if (!result)
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("Request fail:  \"%1\"").arg(spec)));
    QCOMPARE(applet->set(spec, value), result);
    QCOMPARE(applet->reg01.value(), reg01);
    QCOMPARE(applet->freq.value(), freq);
    QCOMPARE(applet->level.value(), 10.0);
    if (spec.startsWith(QLatin1String("REG01")) && !result)
        QCOMPARE(writes.count(), 0);
}

void TestAppletBase::set_refreshesControlsEvenWhenRefused()
{
    applet->initialize();
    applet->freq.setValue(3.0); // inactive: the announcement does not refresh
    QCOMPARE(realEdit("reFreq")->value(), 2.5);
    QTest::ignoreMessage(QtDebugMsg, "Request fail:  \"Freq\"");
    QVERIFY(!applet->set(QStringLiteral("Freq"), 500));
    // The refused write leaves Freq at 3 and still refreshes, so the edit moves from the stale 2.5
    // to what the variable holds, not to the 500 that was asked for.
    QCOMPARE(realEdit("reFreq")->value(), 3.0);

    QVERIFY(applet->set(QStringLiteral("REG01[MOTEN]"), 1));
    QVERIFY(checkBox("cbMoten")->isChecked());
}

void TestAppletBase::get_readsByName_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QVariant>("value");
    // The register rows read 0x800d: its low bits 1101 give MODE 110 = 6 and bit 2 = 1, and its
    // high byte is 0x80.
    QTest::newRow("field") << "REG01[MODE]" << QVariant(uint(6));
    QTest::newRow("bit") << "REG01[2]" << QVariant(uint(1));
    QTest::newRow("range") << "REG01[15:8]" << QVariant(uint(0x80));
    QTest::newRow("whole register") << "REG01[]" << QVariant(uint(0x800d));
    QTest::newRow("variable") << "Freq" << QVariant(2.5);
    QTest::newRow("unbound") << "REG99[MODE]" << QVariant();
    QTest::newRow("digit first") << "1ABC" << QVariant();
    QTest::newRow("controls only") << "Orphan" << QVariant();
}

void TestAppletBase::get_readsByName()
{
    QFETCH(QString, spec);
    QFETCH(QVariant, value);
    applet->initialize();
    applet->reg01.setValue(0x800d);
    const QVariant result = applet->get(spec);
    QCOMPARE(result, value);
    // QVariant's comparison converts between number types, so an int 6 would equal a uint 6; the
    // type needs a check of its own.
    QCOMPARE(result.metaType(), value.metaType());
}

void TestAppletBase::get_asksTheHookFirst()
{
    applet->initialize();
    // MODE starts at 1 and the hook's 0x4 makes it 2, so an answer of 2 proves that the hook runs
    // before the register is read.
    applet->reg01.setValue(0x2);
    // the hook stands for a board read that changes the register, then answers done
    applet->accessResult = true;
    applet->onAccess = [this](int, const QString &) { applet->reg01.setValue(0x4); };
    QCOMPARE(applet->get(QStringLiteral("REG01[MODE]")), QVariant(uint(2)));
    QCOMPARE(applet->accesses.size(), 1);
    QCOMPARE(applet->accesses.first(), qMakePair(int(Applet::Read), QStringLiteral("REG01")));
    // the answer was done, so the controls show what the board gave, active or not
    QCOMPARE(lineEdit("leMode")->value(), 2.0);

    // When the hook answers false, get() still returns the register's value, 0x8 >> 1 = 4, but
    // does not refresh the controls of this inactive applet, so the edit stays at 2.
    applet->accessResult = false;
    applet->reg01.setValue(0x8);
    applet->onAccess = nullptr;
    QCOMPARE(applet->get(QStringLiteral("REG01[MODE]")), QVariant(uint(4)));
    QCOMPARE(lineEdit("leMode")->value(), 2.0);
}

void TestAppletBase::setGet_survivesHookDroppingTheName()
{
    applet->initialize();
    applet->activate();
    applet->accessResult = true;
    applet->onAccess = [this](int, const QString &name) { applet->removeBinding(name); };
    // The record vanishes while get() is at work; get() has to notice this and answer with an
    // invalid value instead of using a record it found before the hook ran.
    QVERIFY(!applet->get(QStringLiteral("REG01[MODE]")).isValid());
    QVERIFY(!applet->binding(QStringLiteral("REG01")));
    // the write's announcement reaches the hook, which drops the variable's record
    QVERIFY(applet->set(QStringLiteral("Freq"), 4.0));
    // The value was written before the record went, so set() still reports success and Freq holds
    // 4.
    QVERIFY(!applet->binding(QStringLiteral("Freq")));
    QCOMPARE(applet->freq.value(), 4.0);
}

void TestAppletBase::run_dispatchesWithArguments_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<int>("runs");
    QTest::newRow("no arguments") << "WriteREG01" << QVariantList() << QVariant(true) << 1;
    QTest::newRow("two arguments") << "Sum" << QVariantList({2, 3.5}) << QVariant(5.5) << 1;
    // Sum adds its first two arguments only, so 1 to 5 give 3; five is the most that a call can
    // carry, and the next row shows a sixth refusing the whole call.
    QTest::newRow("five arguments") << "Sum" << QVariantList({1, 2, 3, 4, 5}) << QVariant(3.0) << 1;
    QTest::newRow("six arguments run nothing")
            << "Sum" << QVariantList({1, 2, 3, 4, 5, 6}) << QVariant() << 0;
    QTest::newRow("unknown function") << "Nope" << QVariantList() << QVariant() << 0;
}

void TestAppletBase::run_dispatchesWithArguments()
{
    QFETCH(QString, function);
    QFETCH(QVariantList, arguments);
    QFETCH(QVariant, result);
    QFETCH(int, runs);
    applet->initialize();
    QCOMPARE(applet->runWithArguments(function, arguments), result);
    QCOMPARE(applet->runs.size(), runs);
    if (runs) {
        // run() takes exactly five values, so shorter lists are padded: for Sum with 2 and 3.5 the
        // recorded list is 2, 3.5 and three invalid QVariants.
        QVariantList passed = applet->runs.first().second;
        QCOMPARE(passed.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(passed.at(i), i < arguments.size() ? arguments.at(i) : QVariant());
    }
}

QTEST_MAIN(TestAppletBase)
#include "tst_applet.moc"
