// Covers set, get and run by "applet.item": the name forms, the board check, the exact failure
// lines, "UpdateUi", and interactiveMode around nested requests.
#include "appletshell.h"
#include "boardhold.h"
#include "logtype.h"
#include "mainapp.h"
#include "scriptedprompter.h"
#include "shellfixture.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace ShellFixture;

// Calls set(), get() and run() on one started controller that all tests share, and compares the
// returned flag, the answer and the exact log lines with a table. initTestCase() starts the
// controller once; init() then gives each test or row a fresh log spy and empty call lists, and
// cleanup() disconnects the board. Register and variable values in the applets outlive a test, so
// tests preset what they check or put it back afterwards. interactiveMode is a shared flag that
// requests clear while they run, and it must be true again when a test ends.
class TestMainAppDispatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void set_nameForms_data();
    void set_nameForms();
    void set_variableValueThatIsNoNumber_refusedWithOneLine_data();
    void set_variableValueThatIsNoNumber_refusedWithOneLine();
    void set_commandTheBoardRefused_answersFalse_data();
    void set_commandTheBoardRefused_answersFalse();
    void get_nameForms_data();
    void get_nameForms();
    void run_nameForms_data();
    void run_nameForms();
    void run_updateUi_refreshesAndAnswersFalse_data();
    void run_updateUi_refreshesAndAnswersFalse();
    void nestedRequest_keepsOuterModeUntilItEnds();
    void nestedRequest_eachKeepsItsOwnOutcome_data();
    void nestedRequest_eachKeepsItsOwnOutcome();

private:
    QStringList failures() const;

    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<QSignalSpy> m_log;
};

void TestMainAppDispatch::initTestCase()
{
    m_dir = std::make_unique<WorkingDirectory>();
    m_prompter = std::make_unique<ScriptedPrompter>();
    mainApp = MainApp::instance();
    mainApp->setAppletSlots(testTable());
    QVERIFY(mainApp->init());
    mainApp->start();
}

void TestMainAppDispatch::cleanupTestCase()
{
    // The controller shuts down while the prompter and the working directory still exist.
    mainApp->shutdown();
    m_prompter.reset();
    m_dir.reset();
}

// Runs before each data row too. A new spy starts with no entries, so a row sees only its own log
// lines, and cleared call lists keep one row's function calls out of the next.
void TestMainAppDispatch::init()
{
    m_log = std::make_unique<QSignalSpy>(mainApp, &MainApp::signal_log);
    for (const char *name : {"SpiK847", "SpiK846", "SpiRaw"})
        testApplet(QString::fromLatin1(name))->calls.clear();
}

void TestMainAppDispatch::cleanup()
{
    // Rows with connected set to false count on this: they connect nothing themselves and would
    // otherwise inherit the board of the row before.
    mainApp->disconnectBoard();
    // Catches a request that left the flag cleared, which would otherwise show up only in a later
    // test.
    QVERIFY(interactiveMode);
}

// Turns the spied log entries into text, in the order they were emitted. Entries of other types
// are listed too, with their type number, so an expected empty list means that nothing at all was
// logged.
QStringList TestMainAppDispatch::failures() const
{
    QStringList lines;
    for (const QList<QVariant> &entry : *m_log) {
        // a refusal is an error line; a function's own failure the failure that it is
        if (entry.at(0).toInt() == LogType::Error)
            lines << entry.at(1).toString();
        else if (entry.at(0).toInt() == LogType::Failure)
            lines << QStringLiteral("failure: %1").arg(entry.at(1).toString());
        else
            lines << QStringLiteral("type %1: %2")
                             .arg(entry.at(0).toInt())
                             .arg(entry.at(1).toString());
    }
    return lines;
}

void TestMainAppDispatch::set_nameForms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("result");
    QTest::addColumn<uint>("regValue");
    QTest::addColumn<QStringList>("log");
    // Each row sets the value 5. IMOT starts at bit 1, so 5 shifted left by one gives 0xA in the
    // whole register.
    QTest::newRow("field, connected")
            << "SpiK847.REG01[IMOT]" << true << true << 0xAu << QStringList();
    // Empty brackets address the register as a whole, so the 5 is stored unshifted.
    QTest::newRow("whole register") << "SpiK847.REG01[]" << true << true << 5u << QStringList();
    QTest::newRow("no board") << "SpiK847.REG01[IMOT]" << false << false << 0u
                              << QStringList {
                                         "Error SET:SpiK847.REG01[IMOT] (no board is connected)"};
    QTest::newRow("applet name differs in case")
            << "spik847.REG01[IMOT]" << true << false << 0u
            << QStringList {
                       "Error SET:spik847.REG01[IMOT] (no applet is named &quot;spik847&quot;)"};
    // A name must have exactly one dot. Without one, or with two, the request is refused with no
    // log line, whereas "SpiK847." below has its one dot and gets as far as the applet.
    QTest::newRow("no dot") << "SpiK847" << true << false << 0u << QStringList();
    QTest::newRow("two dots") << "SpiK847.REG01.x" << true << false << 0u << QStringList();
    // a name the applet does not carry says so, in quotes
    QTest::newRow("empty item")
            << "SpiK847." << true << false << 0u
            << QStringList {
                       "Error SET:SpiK847. (SpiK847 has no register or variable &quot;&quot;)"};
    QTest::newRow("unknown item")
            << "SpiK847.Nothing" << true << false << 0u
            << QStringList {"Error SET:SpiK847.Nothing (SpiK847 has no register or variable "
                            "&quot;Nothing&quot;)"};
    // a client's value that the field cannot hold is refused, not cut to the field's bits
    QTest::newRow("value wider than the field")
            << "SpiK847.REG01[MOTEN]" << true << false << 0u
            << QStringList {"Error SET:SpiK847.REG01[MOTEN] (REG01[MOTEN] holds 0 to 1, not 5)"};
    QTest::newRow("field the register lacks")
            << "SpiK847.REG01[junk]" << true << false << 0u
            << QStringList {"Error SET:SpiK847.REG01[junk] (REG01 has no field or bit [junk])"};
    QTest::newRow("markup in the name is shown as text")
            << "<i>x</i>.y" << true << false << 0u
            << QStringList {"Error SET:&lt;i&gt;x&lt;/i&gt;.y (no applet is named "
                            "&quot;&lt;i&gt;x&lt;/i&gt;&quot;)"};
}

void TestMainAppDispatch::set_nameForms()
{
    QFETCH(QString, name);
    QFETCH(bool, connected);
    QFETCH(bool, result);
    QFETCH(uint, regValue);
    QFETCH(QStringList, log);
    if (connected)
        QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    ShellTestApplet *panel = testApplet(QStringLiteral("SpiK847"));
    // Zeroed directly on the applet, not through the controller, so a regValue of 0 in the refused
    // rows shows that the request changed nothing.
    panel->reg.setFieldValue(QStringLiteral("REG01[]"), 0);

    QCOMPARE(mainApp->set(name, 5), result);
    QCOMPARE(panel->reg.fieldValue(QStringLiteral("REG01[]")), regValue);
    QCOMPARE(failures(), log);
    QVERIFY(interactiveMode);
}

void TestMainAppDispatch::set_variableValueThatIsNoNumber_refusedWithOneLine_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("result");
    QTest::addColumn<double>("held");
    QTest::addColumn<QStringList>("log");
    // The placeholder takes the refused bytes as an x and two hex digits per byte: a line feed
    // becomes x0a, and no bytes at all leave a bare x.
    const QString refused =
            QStringLiteral("Error SET:SpiK847.NXTFreqVal (NXTFreqVal takes a number, not %1)");
    // a client's bytes are read as the same text typed into the field
    QTest::newRow("bytes of a line feed")
            << QVariant(QByteArray("\n")) << false << 1000.0 << QStringList {refused.arg("x0a")};
    QTest::newRow("bytes of a blank")
            << QVariant(QByteArray(" ")) << false << 1000.0 << QStringList {refused.arg("x20")};
    QTest::newRow("bytes of a tab")
            << QVariant(QByteArray("\t")) << false << 1000.0 << QStringList {refused.arg("x09")};
    QTest::newRow("no bytes") << QVariant(QByteArray("")) << false << 1000.0
                              << QStringList {refused.arg("x")};
    QTest::newRow("bytes of a number") << QVariant(QByteArray("12.5")) << true << 12.5
                                       << QStringList();
    // Blanks around a number are accepted, while a blank alone is refused above.
    QTest::newRow("text of a number") << QVariant(QStringLiteral(" 7 ")) << true << 7.0
                                      << QStringList();
}

void TestMainAppDispatch::set_variableValueThatIsNoNumber_refusedWithOneLine()
{
    QFETCH(QVariant, value);
    QFETCH(bool, result);
    QFETCH(double, held);
    QFETCH(QStringList, log);
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    ShellTestApplet *panel = testApplet(QStringLiteral("SpiK847"));
    // Preset for each row, because an accepted row leaves its own value behind; a refused row must
    // still find 1000 afterwards.
    QVERIFY(panel->freq.setValue(1000));
    // Drops whatever connecting and presetting logged, so that only lines from the set() below are
    // compared.
    m_log->clear();

    QCOMPARE(mainApp->set(QStringLiteral("SpiK847.NXTFreqVal"), value), result);
    QCOMPARE(panel->freq.value(), held);
    QCOMPARE(failures(), log);
}

void TestMainAppDispatch::set_commandTheBoardRefused_answersFalse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");
    // the test applet's generator switch sends its command, which the held board refuses
    QTest::newRow("generator switch") << "SpiK847.NXTPulse" << false;
    // a value that only the program holds reaches no board
    QTest::newRow("frequency") << "SpiK847.NXTFreqVal" << true;
}

void TestMainAppDispatch::set_commandTheBoardRefused_answersFalse()
{
    QFETCH(QString, name);
    QFETCH(bool, result);
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    ShellTestApplet *panel = testApplet(QStringLiteral("SpiK847"));
    panel->boardActions.clear();
    // With the board held by someone else, a command sent to it is refused although the board is
    // connected.
    QVERIFY(holdBoard(*mainApp->board(), QStringLiteral("a test holds the board")));
    // Runs even when a failed check returns early. The board is released first, because resetting
    // the switch sends a command that the held board would refuse. The frequency must go back to
    // 1000, since get_nameForms() expects that value without setting it, and the number rows of
    // the test before leave 12.5 or 7.
    const auto restore = qScopeGuard([panel] {
        mainApp->board()->release();
        panel->pulse.setValue(0);
        panel->freq.setValue(1000);
    });

    QCOMPARE(mainApp->set(name, 1), result);
    // One flag serves both checks: the switch row must have tried a board action and answers
    // false, the frequency row must have tried none and answers true.
    QCOMPARE(panel->boardActions.isEmpty(), result);
    // the board's own line tells why; the controller adds none
    QCOMPARE(failures(), QStringList());
    QVERIFY(interactiveMode);
}

// The value column tells two kinds of refusal apart. "untouched" means the request was stopped
// before the applet was asked, so the answer was never written; an invalid variant means the
// applet was found but has no such item, and the answer was cleared.
void TestMainAppDispatch::get_nameForms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("variable") << "SpiK847.NXTFreqVal" << true << true << QVariant(1000.0)
                              << QStringList();
    // The test stores 6 in the register, binary 110; IMOT starts at bit 1, so it reads 3.
    QTest::newRow("field") << "SpiK847.REG01[IMOT]" << true << true << QVariant(3u)
                           << QStringList();
    QTest::newRow("no board") << "SpiK847.NXTFreqVal" << false << false << QVariant("untouched")
                              << QStringList {
                                         "Error GET SpiK847.NXTFreqVal (no board is connected)"};
    QTest::newRow("applet name differs in case")
            << "spik847.NXTFreqVal" << true << false << QVariant("untouched")
            << QStringList {
                       "Error GET spik847.NXTFreqVal (no applet is named &quot;spik847&quot;)"};
    QTest::newRow("no dot") << "NXTFreqVal" << true << false << QVariant("untouched")
                            << QStringList();
    QTest::newRow("unknown item")
            << "SpiK847.Nothing" << true << false << QVariant()
            << QStringList {"Error GET SpiK847.Nothing (SpiK847 has no register or variable "
                            "&quot;Nothing&quot;)"};
    // a register reads 0 for a field it does not have; that is no value
    QTest::newRow("field the register lacks")
            << "SpiK847.REG01[junk]" << true << false << QVariant()
            << QStringList {"Error GET SpiK847.REG01[junk] (REG01 has no field or bit [junk])"};
    QTest::newRow("bit above the register")
            << "SpiK847.REG01[4]" << true << false << QVariant()
            << QStringList {"Error GET SpiK847.REG01[4] (REG01 has no field or bit [4])"};
}

void TestMainAppDispatch::get_nameForms()
{
    QFETCH(QString, name);
    QFETCH(bool, connected);
    QFETCH(bool, result);
    QFETCH(QVariant, value);
    QFETCH(QStringList, log);
    if (connected)
        QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    testApplet(QStringLiteral("SpiK847"))->reg.setFieldValue(QStringLiteral("REG01[]"), 6);

    QVariant answer(QStringLiteral("untouched"));
    QCOMPARE(mainApp->get(name, &answer), result);
    // Valid answers are compared as text, so the check covers the value and not the type inside
    // the variant. An invalid one would turn into empty text and is therefore checked apart.
    if (value.isValid())
        QCOMPARE(answer.toString(), value.toString());
    else
        QVERIFY(!answer.isValid());
    QCOMPARE(failures(), log);
    QVERIFY(interactiveMode);
}

void TestMainAppDispatch::run_nameForms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");
    // The answer as flattened by run_nameForms(). Echo returns five places, so the arguments "a"
    // and 2 give "a|2|||", with three empty parts at the end.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("called");
    QTest::addColumn<QStringList>("log");
    // no board needed for a function that does not talk to it
    QTest::newRow("function") << "SpiK847.Echo" << true << "a|2|||" << QStringList {"Echo"}
                              << QStringList();
    // a function the applet does not know runs nothing and is no success
    QTest::newRow("unknown function")
            << "SpiRaw.Nothing" << false << "untouched" << QStringList()
            << QStringList {"Error RUN:SpiRaw.Nothing (SpiRaw has no function Nothing)"};
    QTest::newRow("function name with brackets")
            << "SpiRaw.Echo()" << false << "untouched" << QStringList()
            << QStringList {"Error RUN:SpiRaw.Echo() (SpiRaw has no function Echo())"};
    // Unlike the refused rows, this function did run: it is in the call list, the answer was
    // overwritten with false, and the log entry is of type Failure instead of Error.
    QTest::newRow("function that failed")
            << "SpiK847.Fail" << false << "false" << QStringList {"Fail"}
            << QStringList {"failure: Error RUN:SpiK847.Fail (Fail failed)"};
    QTest::newRow("unknown applet")
            << "Nobody.Echo" << false << "untouched" << QStringList()
            << QStringList {"Error RUN:Nobody.Echo (no applet is named &quot;Nobody&quot;)"};
    // one that talks to the board does not start without one, as a set or get does not
    QTest::newRow("function that talks to the board, no board")
            << "SpiK847.Board" << false << "untouched" << QStringList()
            << QStringList {"Error RUN:SpiK847.Board (no board is connected)"};
    QTest::newRow("no dot") << "Echo" << false << "untouched" << QStringList() << QStringList();
    QTest::newRow("two dots") << "SpiK847.Echo.x" << false << "untouched" << QStringList()
                              << QStringList();
}

void TestMainAppDispatch::run_nameForms()
{
    QFETCH(QString, name);
    QFETCH(bool, result);
    QFETCH(QString, answer);
    QFETCH(QStringList, called);
    QFETCH(QStringList, log);

    QVariant value(QStringLiteral("untouched"));
    QCOMPARE(mainApp->run(name, &value, QStringLiteral("a"), 2), result);
    QString text;
    if (!value.isValid()) {
        // A word of its own, since an invalid variant would otherwise read as empty text and look
        // like an empty answer.
        text = QStringLiteral("invalid");
    } else if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &item : value.toList())
            parts << item.toString();
        text = parts.join(QLatin1Char('|'));
    } else {
        text = value.toString();
    }
    QCOMPARE(text, answer);
    QStringList calls;
    // Both applets are collected, so a call that reached the wrong one, or was made despite a
    // refusal, shows up in the list.
    for (const char *applet : {"SpiK847", "SpiRaw"})
        calls << testApplet(QString::fromLatin1(applet))->calls;
    QCOMPARE(calls, called);
    QCOMPARE(failures(), log);
    QVERIFY(interactiveMode);
}

void TestMainAppDispatch::run_updateUi_refreshesAndAnswersFalse_data()
{
    QTest::addColumn<QVariant>("target");
    QTest::addColumn<QStringList>("refreshed");
    QTest::newRow("every applet") << QVariant(QString()) << QStringList {"SpiK847", "SpiRaw"};
    // An invalid target counts like an empty name: every applet is refreshed.
    QTest::newRow("no argument") << QVariant() << QStringList {"SpiK847", "SpiRaw"};
    QTest::newRow("one applet") << QVariant(QStringLiteral("SpiRaw")) << QStringList {"SpiRaw"};
    QTest::newRow("no such applet") << QVariant(QStringLiteral("Nobody")) << QStringList();
}

void TestMainAppDispatch::run_updateUi_refreshesAndAnswersFalse()
{
    QFETCH(QVariant, target);
    QFETCH(QStringList, refreshed);
    // an inactive applet's boxes stay as they are until something refreshes them
    for (const char *name : {"SpiK847", "SpiRaw"}) {
        ShellTestApplet *applet = testApplet(QString::fromLatin1(name));
        // Box and value are made to disagree: the box is unticked, then the value becomes 1
        // without the box following. A ticked box after the run can then only come from the
        // refresh.
        applet->pulseBox->setChecked(false);
        QVERIFY(applet->pulse.setValue(1));
        QVERIFY(!applet->pulseBox->isChecked());
    }

    QVariant value(QStringLiteral("untouched"));
    // False is the expected answer even when applets were refreshed, and the value holder stays
    // unwritten.
    QVERIFY(!mainApp->run(QStringLiteral("UpdateUi"), &value, target));
    QCOMPARE(value, QVariant(QStringLiteral("untouched")));

    QStringList ticked;
    for (const char *name : {"SpiK847", "SpiRaw"}) {
        ShellTestApplet *applet = testApplet(QString::fromLatin1(name));
        if (applet->pulseBox->isChecked())
            ticked << applet->objectName();
        // The applets are shared with later tests, so the value goes back to 0; the box needs no
        // reset, as each row unticks it first.
        applet->pulse.setValue(0);
    }
    QCOMPARE(ticked, refreshed);
    QCOMPARE(failures(), QStringList());
}

// Checks that a request restores interactiveMode to what it found instead of simply setting it to
// true. Nested runs the request named in its argument while it is itself running, so the flag must
// still be false after the inner one returns, and true only once the outer one has ended.
void TestMainAppDispatch::nestedRequest_keepsOuterModeUntilItEnds()
{
    ShellTestApplet *outer = testApplet(QStringLiteral("SpiK847"));
    ShellTestApplet *inner = testApplet(QStringLiteral("SpiK846"));
    QVERIFY(interactiveMode);
    QVariant value;
    QVERIFY(mainApp->run(QStringLiteral("SpiK847.Nested"), &value, QStringLiteral("SpiK846.Echo")));
    QVERIFY(!outer->modeDuringCall);
    QVERIFY(!inner->modeDuringCall);
    // the inner request ended, the outer one still runs: no box may block its client
    QVERIFY(!outer->modeAfterInner);
    QVERIFY(interactiveMode);

    // a request made while the pipe server has the flag clear leaves it clear
    interactiveMode = false;
    QVERIFY(mainApp->run(QStringLiteral("SpiK846.Echo"), &value));
    QVERIFY(!interactiveMode);
    // Set back by hand, as the request rightly left it false and cleanup() requires true.
    interactiveMode = true;
}

// The outer column is Nested's second argument: empty lets the outer function succeed, "fail"
// makes it fail. The rows mix the outcomes both ways, so neither an inner failure may spoil the
// outer result nor an inner success hide an outer failure.
void TestMainAppDispatch::nestedRequest_eachKeepsItsOwnOutcome_data()
{
    QTest::addColumn<QString>("applet");
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("outer");
    QTest::addColumn<bool>("innerResult");
    QTest::addColumn<bool>("outerResult");
    // the inner request comes in while the outer one waits for the board, on the same applet or
    // another one
    QTest::newRow("inner fails, same applet") << "SpiK847"
                                              << "Fail"
                                              << "" << false << true;
    QTest::newRow("inner fails, other applet") << "SpiK846"
                                               << "Fail"
                                               << "" << false << true;
    QTest::newRow("outer fails, same applet") << "SpiK847"
                                              << "Echo"
                                              << "fail" << true << false;
    QTest::newRow("both fail") << "SpiK847"
                               << "Fail"
                               << "fail" << false << false;
}

void TestMainAppDispatch::nestedRequest_eachKeepsItsOwnOutcome()
{
    QFETCH(QString, applet);
    QFETCH(QString, inner);
    QFETCH(QString, outer);
    QFETCH(bool, innerResult);
    QFETCH(bool, outerResult);
    ShellTestApplet *outerApplet = testApplet(QStringLiteral("SpiK847"));

    QVariant value;
    // The second row, for example, passes "SpiK846.Fail" and an empty string: the outer run must
    // return true while innerResult on SpiK847 is false.
    QCOMPARE(mainApp->run(QStringLiteral("SpiK847.Nested"), &value,
                          applet + QLatin1Char('.') + inner, outer),
             outerResult);
    QCOMPARE(outerApplet->innerResult, innerResult);
    // and the next request starts clean
    QVERIFY(mainApp->run(QStringLiteral("SpiK847.Echo"), &value));
}

QTEST_MAIN(TestMainAppDispatch)
#include "tst_mainappdispatch.moc"
