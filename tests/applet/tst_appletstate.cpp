// Covers the applet's state text: its exact form, reading it back, and damaged or foreign lines.
#include "fakeappletshell.h"
#include "logtype.h"
#include "testapplet.h"

#include "realedit.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The smallest applet with a writable register, a read-only register and a writable variable.
class StateApplet : public Applet
{
public:
    // The four names after CTRL give its bits 0 to 3, so the register holds 0 to 15. Freq has a
    // range of plus or minus 1e30, wide enough to store 1e20 in the save test and still refuse
    // 1e31 in the load test.
    StateApplet()
        : ctrl(QStringLiteral("@register=CTRL;A;B;C;D"), QString()),
          stat(4, QStringLiteral("STAT")), freq(2.5, QStringLiteral("Freq"), QString(), -1e30, 1e30)
    {
        // The log lines checked below begin with this name, so changing it breaks their expected
        // texts.
        setObjectName(QStringLiteral("StateApplet"));
        // Read-only is about loading and saving here: a direct setValue() on stat still takes
        // effect, and the tests use that to give it a known value.
        stat.setReadOnly(true);
    }
    bool init() override
    {
        // The chain stops at the first item that cannot be added and returns false. CTRL goes in
        // before Freq, which is also the order the tests expect in the saved text and in the
        // announcements.
        return addRegister(&ctrl, 4) && addRegister(&stat, 4) && addVariable(&freq);
    }
    // Stands in for the board: it notes each call and reports success. Direction 0 is a write.
    bool accessParameter(int direction, const QString &name) override
    {
        accesses.append({direction, name});
        return true;
    }

    Register ctrl;
    Register stat;
    Variable freq;
    // Direction and name of each hook call, in call order. A test that activates the applet clears
    // the list before the step it wants to look at.
    QList<QPair<int, QString>> accesses;
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of its _data()
// table, so no register value or log line carries over from one row to the next.
class TestAppletState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void save_writesItemAndValueLines();
    void save_variableTextRestoresTheSameNumber_data();
    void save_variableTextRestoresTheSameNumber();
    void load_roundTripAnnouncesEachItem();
    void load_readsRegisterForms_data();
    void load_readsRegisterForms();
    void load_skipsLinesItCannotUse_data();
    void load_skipsLinesItCannotUse();
    void load_unusableValueIsListedAndKept_data();
    void load_unusableValueIsListedAndKept();
    void load_readOnlyRegisterLeftAsItIs_saidInOneLine();
    void load_damagedFileNamesFirstFailuresOnly();
    void load_windowsLineEnds();
    void load_reachesBoardOnlyThroughAnnouncedWrites();
    void testApplet_stateCoversFormBindings();

private:
    // Declared ahead of the applet, so it is also destroyed after it if cleanup() has not already
    // released both.
    std::unique_ptr<FakeAppletShell> shell;
    std::unique_ptr<StateApplet> applet;
};

// The shell has to exist first because the applet's log lines are collected there. If initialize()
// fails, Qt Test does not run the test function.
void TestAppletState::init()
{
    shell = std::make_unique<FakeAppletShell>();
    applet = std::make_unique<StateApplet>();
    QVERIFY(applet->initialize());
}

// Reverse order of init(): the applet goes while the shell it reports to still exists.
void TestAppletState::cleanup()
{
    applet.reset();
    shell.reset();
}

void TestAppletState::save_writesItemAndValueLines()
{
    // 5 has bits 0 and 2 set. Bit texts are written bit 0 first, so the file shows 0b1010 and not
    // 0b0101. STAT holds 0xf but, being read-only, contributes neither name nor value; just an
    // empty line stands between CTRL and Freq.
    applet->ctrl.setValue(5);
    applet->stat.setValue(0xf);
    QCOMPARE(applet->saveState(), QByteArray("CTRL:0b1010\n0b1010\n\nFreq:2.500000\n2.500000\n"));
    // reading changes nothing and asks nothing of the board
    applet->activate();
    applet->saveState();
    QVERIFY(applet->accesses.isEmpty());
}

void TestAppletState::save_variableTextRestoresTheSameNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("six decimals suffice") << 2.5 << QByteArray("2.500000");
    QTest::newRow("negative") << -0.1 << QByteArray("-0.100000");
    QTest::newRow("zero") << 0.0 << QByteArray("0.000000");
    QTest::newRow("large whole number") << 1e20 << QByteArray("100000000000000000000.000000");
    QTest::newRow("below half a millionth") << 4e-7 << QByteArray("4e-07");
    QTest::newRow("more digits") << 0.1234567 << QByteArray("0.1234567");
    QTest::newRow("a third") << 1.0 / 3.0 << QByteArray("0.3333333333333333");
}

void TestAppletState::save_variableTextRestoresTheSameNumber()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QVERIFY(applet->freq.setValue(value));
    const QByteArray state = applet->saveState();
    // The text appears twice, once behind the name and once alone on the next line. This
    // comparison pins the exact digits; QCOMPARE on two doubles below allows a tiny relative
    // difference.
    QVERIFY2(state.contains("Freq:" + text + '\n' + text + '\n'), state.constData());

    // A second applet does the loading, so the value found there can only have come from the text.
    StateApplet fresh;
    fresh.initialize();
    fresh.loadState(state);
    QCOMPARE(fresh.freq.value(), value);
}

void TestAppletState::load_roundTripAnnouncesEachItem()
{
    applet->ctrl.setValue(5);
    applet->freq.setValue(42.125);
    const QByteArray state = applet->saveState();

    StateApplet fresh;
    fresh.initialize();
    // The spies are attached after initialize(), so they count the signals of loadState() alone.
    QSignalSpy changed(&fresh, &Applet::signal_RegisterChanged);
    QSignalSpy refreshAll(&fresh, &Applet::signal_updateAllControls);
    QVERIFY(fresh.loadState(state));
    QCOMPARE(fresh.ctrl.value(), 5u);
    QCOMPARE(fresh.freq.value(), 42.125);
    // The controls are refreshed once for the whole file, while the names below show one
    // announcement per loaded item, in file order, and a closing one with an empty name.
    QCOMPARE(refreshAll.count(), 1);
    QStringList names;
    for (const QList<QVariant> &args : std::as_const(changed))
        names << args.first().toString();
    QCOMPARE(names, QStringList({"CTRL", "Freq", ""}));
    // Saving what was loaded must give the same bytes, so repeated saving and loading does not
    // alter a file.
    QCOMPARE(fresh.saveState(), state);
}

void TestAppletState::load_readsRegisterForms_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<uint>("ctrl"); // from 0b1110 (14)
    // a bit text of another width is taken as it always was, and said
    QTest::addColumn<bool>("told");
    QTest::newRow("hexadecimal") << QByteArray("CTRL:0x5") << 5u << false;
    QTest::newRow("decimal") << QByteArray("CTRL:5") << 5u << false;
    QTest::newRow("largest") << QByteArray("CTRL:0xF") << 15u << false;
    // the other forms a field reads
    QTest::newRow("decimal prefix") << QByteArray("CTRL:0d7") << 7u << false;
    QTest::newRow("blanks around") << QByteArray("CTRL: 0x6 ") << 6u << false;
    QTest::newRow("hexadecimal in lower case") << QByteArray("CTRL:0xa") << 10u << false;
    QTest::newRow("bit text") << QByteArray("CTRL:0b1010") << 5u << false;
    // One character sets bit 0 and leaves bits 1 to 3 at their old 1, so 14 becomes 15.
    QTest::newRow("short bit text keeps the rest") << QByteArray("CTRL:0b1") << 15u << true;
    // The first four characters, 1010, fill bits 0 to 3 and give 5; the other four have no bit to
    // go to.
    QTest::newRow("long bit text") << QByteArray("CTRL:0b10100000") << 5u << true;
}

void TestAppletState::load_readsRegisterForms()
{
    QFETCH(QByteArray, line);
    QFETCH(uint, ctrl);
    QFETCH(bool, told);
    // 14 has bit 0 clear and the rest set, and it differs from the expected result in each row, so
    // a line that was silently dropped would be noticed.
    applet->ctrl.setValue(14);
    QSignalSpy changed(applet.get(), &Applet::signal_RegisterChanged);
    QVERIFY(applet->loadState(line + '\n'));
    QCOMPARE(applet->ctrl.value(), ctrl);
    // One announcement for CTRL and the closing one with an empty name.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("CTRL"));
    const QStringList errors = shell->logTexts(LogType::Error);
    QCOMPARE(errors.size(), told ? 1 : 0);
    // The form of the message follows from the length: "CTRL:0b" takes 7 characters and four bits
    // 4 more, so a line longer than 11 has bits to spare and a shorter one leaves bits untouched.
    if (told)
        QCOMPARE(errors.first(),
                 QStringLiteral("StateApplet: line 1, %1 taken in part: CTRL has 4 bits, %2")
                         .arg(QString::fromLatin1(line),
                              line.size() > 11 ? "the characters beyond bit 3 are ignored"
                                               : "bits 1 to 3 are kept as they were"));
}

void TestAppletState::load_skipsLinesItCannotUse_data()
{
    QTest::addColumn<QByteArray>("text");
    // why the line was left, the line's number and the applet's name before it; none for a line
    // the program writes itself
    QTest::addColumn<QString>("told");
    QTest::newRow("empty text") << QByteArray() << QString();
    QTest::newRow("value line") << QByteArray("0b1010\n") << QString();
    QTest::newRow("number value line") << QByteArray("2.500000\n") << QString();
    QTest::newRow("empty line") << QByteArray("\n\n") << QString();
    QTest::newRow("blank line") << QByteArray(" \t\r\n") << QString();
    QTest::newRow("three parts") << QByteArray("CTRL:1:2\n")
                                 << "line 1 skipped: no name:value pair: CTRL:1:2";
    QTest::newRow("no pair") << QByteArray("\nCTRL 5\n")
                             << "line 2 skipped: no name:value pair: CTRL 5";
    // The first placeholder takes the whole line, the second the name as it was read from the
    // line.
    const QString noName = QStringLiteral("line 1, %1 skipped: StateApplet has no register or "
                                          "variable \"%2\"");
    QTest::newRow("no name") << QByteArray(":5\n") << noName.arg(":5", "");
    QTest::newRow("other applet's register")
            << QByteArray("REG01:5\n") << noName.arg("REG01:5", "REG01");
    QTest::newRow("name in another case") << QByteArray("ctrl:5\n") << noName.arg("ctrl:5", "ctrl");
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The 10 bytes include the line break; the 9 in the expected text leave it out. The name found
    // is XX, so CTRL behind the zero byte must not be written.
    QTest::newRow("name cut at a zero byte")
            << QByteArray("XX\0CTRL:5\n", 10)
            << noName.arg(QString::fromLatin1("XX\0CTRL:5", 9), "XX");
    QTest::newRow("blanks around the name") << QByteArray(" CTRL :5\n")
                                            << noName.arg(" CTRL :5", " CTRL ") +
                    QStringLiteral(" (the blanks around CTRL count as part of the name)");
}

void TestAppletState::load_skipsLinesItCannotUse()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, told);
    applet->ctrl.setValue(14);
    QSignalSpy changed(applet.get(), &Applet::signal_RegisterChanged);
    // A line that cannot be used does not make loadState() fail; the caller learns of it from the
    // log.
    QVERIFY(applet->loadState(text));
    QCOMPARE(applet->ctrl.value(), 14u);
    // only the closing announcement with an empty name
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().first().toString(), QString());
    // listed as an error is, so that it is seen with Log clear
    QCOMPARE(shell->logTexts(LogType::Error),
             told.isEmpty()
                     ? QStringList()
                     : QStringList {(QStringLiteral("StateApplet: ") + told).toHtmlEscaped()});
    // Counts log entries of every type, so a second message under another type would show up as
    // well.
    QCOMPARE(shell->logs.size(), told.isEmpty() ? 0 : 1);
}

void TestAppletState::load_unusableValueIsListedAndKept_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");
    const QString unreadable = QStringLiteral("not readable");
    QTest::newRow("hexadecimal") << QByteArray("CTRL:0xZZ") << unreadable;
    QTest::newRow("capital X") << QByteArray("CTRL:0X5") << unreadable;
    QTest::newRow("decimal") << QByteArray("CTRL:five") << unreadable;
    QTest::newRow("empty value") << QByteArray("CTRL:") << unreadable;
    QTest::newRow("variable") << QByteArray("Freq:fast") << unreadable;
    QTest::newRow("variable empty") << QByteArray("Freq:") << unreadable;
    // no number in a field either
    QTest::newRow("variable infinite") << QByteArray("Freq:inf") << unreadable;
    QTest::newRow("variable NaN") << QByteArray("Freq:nan") << unreadable;
    QTest::newRow("hexadecimal without digits") << QByteArray("CTRL:0x") << unreadable;
    // what a typed value of the name would be refused for
    QTest::newRow("bit text") << QByteArray("CTRL:0b10x1")
                              << "refused (CTRL takes only the characters 0 and 1, bit 0 first)";
    QTest::newRow("empty bit text")
            << QByteArray("CTRL:0b")
            << "refused (CTRL takes only the characters 0 and 1, bit 0 first)";
    // 0x10 is 16, one more than the 15 that four bits hold. The value is refused whole and not cut
    // down to its low bits, which would store 0.
    QTest::newRow("hexadecimal, too wide")
            << QByteArray("CTRL:0x10") << "refused (CTRL[] holds 0 to 15, not 16)";
    QTest::newRow("decimal, too wide")
            << QByteArray("CTRL:99999") << "refused (CTRL[] holds 0 to 15, not 99999)";
    QTest::newRow("variable above")
            << QByteArray("Freq:1e31") << "refused (Freq holds -1e+30 to 1e+30, not 1e+31)";
    // read as the field reads it, then refused as it would be there
    QTest::newRow("negative") << QByteArray("CTRL:-1") << "refused (CTRL[] holds 0 to 15, not -1)";
    QTest::newRow("fraction")
            << QByteArray("CTRL:1.5") << "refused (CTRL[] takes a whole number, not 1.5)";
}

void TestAppletState::load_unusableValueIsListedAndKept()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    applet->ctrl.setValue(14);
    QSignalSpy changed(applet.get(), &Applet::signal_RegisterChanged);
    // The good second line shows that loading goes on after a refused one. In the Freq rows it
    // also overwrites the same variable, so there the count of announcements at the end tells that
    // the first line had no effect.
    QVERIFY(applet->loadState(line + "\nFreq:7.5\n"));
    QCOMPARE(applet->ctrl.value(), 14u);
    QCOMPARE(applet->freq.value(), 7.5);
    // listed as an error is, so that it is seen with Log clear
    QCOMPARE(shell->logTexts(LogType::Error),
             QStringList {QStringLiteral("StateApplet: line 1, %1 %2; kept as it was")
                                  .arg(QString::fromLatin1(line), why)
                                  .toHtmlEscaped()});
    QCOMPARE(shell->logs.size(), 1);
    // the line that loaded still announces itself
    QCOMPARE(changed.count(), 2);
}

void TestAppletState::load_readOnlyRegisterLeftAsItIs_saidInOneLine()
{
    applet->stat.setValue(0x5);
    // Three STAT lines in two forms, with a usable CTRL line between them: the register is named
    // once in a single warning, and CTRL is still loaded.
    QVERIFY(applet->loadState("STAT:0x3\nSTAT:0b1111\nCTRL:0x9\nSTAT:12\n"));
    QCOMPARE(applet->stat.value(), 0x5u);
    QCOMPARE(applet->ctrl.value(), 0x9u);
    QCOMPARE(shell->logTexts(LogType::Warning),
             QStringList {"StateApplet: read-only, left as they are: STAT"});
    QCOMPARE(shell->logs.size(), 1);
}

void TestAppletState::load_damagedFileNamesFirstFailuresOnly()
{
    QByteArray text;
    for (int i = 0; i < 500; ++i)
        text += "CTRL:0x" + QByteArray(200, 'Z') + "\n";
    text += "Freq:8.5\n";
    QVERIFY(applet->loadState(text));
    QCOMPARE(applet->freq.value(), 8.5);
    const QStringList errors = shell->logTexts(LogType::Error);
    QCOMPARE(errors.size(), 11);
    // Shorter than the bad line itself, so the message quotes it shortened.
    QVERIFY(errors.first().size() < 200);
    QCOMPARE(errors.last(), QStringLiteral("StateApplet: 490 more lines not taken as they stand"));
}

void TestAppletState::load_windowsLineEnds()
{
    applet->ctrl.setValue(0);
    QVERIFY(applet->loadState("CTRL:0b1010\r\n0b1010\r\n\r\nFreq:12.000000\r\n12.000000\r\n"));
    QCOMPARE(applet->ctrl.value(), 5u);
    QCOMPARE(applet->freq.value(), 12.0);
    // The carriage return must not count as part of a value or turn an empty line or value line
    // into a reported one.
    QVERIFY(shell->logs.isEmpty());
    // The last line ends in a carriage return without a line feed and is still read. CTRL appears
    // twice, and the later line decides.
    QVERIFY(applet->loadState("CTRL:0x3\r\nCTRL:7\r"));
    QCOMPARE(applet->ctrl.value(), 7u);
}

void TestAppletState::load_reachesBoardOnlyThroughAnnouncedWrites()
{
    applet->activate();
    applet->ctrl.setValue(0);
    // Setting up an active applet may already have reached the hook, so the list is emptied here.
    applet->accesses.clear();
    // A bit text changes the register without a call to the hook, whereas the number forms loaded
    // next cause one write for each name.
    applet->loadState("CTRL:0b11\n");
    QVERIFY(applet->accesses.isEmpty());
    applet->loadState("CTRL:0x5\nFreq:3.5\n");
    QCOMPARE(applet->accesses,
             (QList<QPair<int, QString>> {{0, QStringLiteral("CTRL")},
                                          {0, QStringLiteral("Freq")}}));
    applet->deactivate();
    QCOMPARE(applet->ctrl.value(), 5u);
}

void TestAppletState::testApplet_stateCoversFormBindings()
{
    TestApplet form;
    form.initialize();
    form.reg01.setValue(0x8005);
    // Freq is the one item expected in the file; the others of this applet leave empty lines.
    form.freq.setValue(42.5);
    // REG01 holds a read-only field, which only the chip sets: no file holds that register
    QCOMPARE(form.saveState(), QByteArray("\n\nFreq:42.500000\n42.500000\n\n\n"));

    TestApplet other;
    other.initialize();
    other.loadState(form.saveState());
    // The register stays at 0 although the first form held 0x8005, because the file never carried
    // it.
    QCOMPARE(other.reg01.value(), 0u);
    QCOMPARE(other.freq.value(), 42.5);
    // The bound edit field shows the loaded number although this applet was not activated.
    QCOMPARE(other.child<CustomControls::RealEdit>("reFreq")->value(), 42.5);
}

// QTEST_MAIN supplies main() with the application object. The moc include has to follow because
// the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestAppletState)
#include "tst_appletstate.moc"
