// Covers the update flow: control activation, refreshes, the board-access hook behind its re-entry
// guard, bulk reads and writes, activation and enable profiles.
#include "fakeappletshell.h"
#include "logtype.h"
#include "scriptedprompter.h"
#include "testapplet.h"

#include "checkbox.h"
#include "lineedit.h"
#include "pushbutton.h"
#include "realedit.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A bound control whose value the test sets directly, to reach values no real control produces.
class ProbeControl : public QWidget, public CustomControls::UniversalControl
{
    Q_OBJECT

public:
    // QWidget has to remain the first base, since moc requires the QObject side to come first. It
    // is also built first, so the pointer given to UniversalControl already has its widget part.
    explicit ProbeControl(QWidget *parent) : QWidget(parent), UniversalControl(this) { }

    bool isEditable() const override { return true; }
    void setEditable(bool) override { }
    // What the applet shows goes to one member and what it reads comes from another. A refresh
    // therefore cannot overwrite the value under test, and both directions can be checked
    // separately.
    void setValue(double value) override { shown = value; }
    double value() const override { return held; }
    void setDescription(const QString &) override { }
    // Tells the binding which signal means that the user has changed the control. The test emits
    // activated() itself.
    QMetaMethod activationSignal() const override
    {
        return QMetaMethod::fromSignal(&ProbeControl::activated);
    }

    double held = 0;
    // A start value that no register field can produce, so a refresh that did not happen is
    // noticed.
    double shown = -12345;

signals:
    void activated();
};

} // namespace

// Most tests drive the applet through its bound controls and then compare three things: the data
// in the register or variable, the calls recorded from the board-access hook, and what the
// controls show afterwards.
class TestAppletUpdate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void updateControls_refreshesNamedOrAll_data();
    void updateControls_refreshesNamedOrAll();
    void control_writesDataAndReachesHookOnlyWhenActive();
    void control_refusedWriteShowsDataAgain();
    void control_editRefusesWhatTheFieldCannotHold_data();
    void control_editRefusesWhatTheFieldCannotHold();
    void control_refusedTextLeft_showsDataAgainWithOneErrorLine_data();
    void control_refusedTextLeft_showsDataAgainWithOneErrorLine();
    void control_valueConvertsSafely_data();
    void control_valueConvertsSafely();
    void pushButton_runsWithItsArguments();
    void announcedRead_asksHookThenRefreshes();
    void guard_keepsNameFromEnteringHookTwice();
    void writeParameters_skipsReadOnlyAndWarnsOfFailure();
    void readParameters_keywordPassKeepsCallerResult();
    void bulk_failuresAreLoggedAndSummedUpInOneBox_data();
    void bulk_failuresAreLoggedAndSummedUpInOneBox();
    void bulk_boundNamedAllDoesNotRecurse_data();
    void bulk_boundNamedAllDoesNotRecurse();
    void activate_resumesUnlessDisabled();
    void enableProfile_switchesWidgets_data();
    void enableProfile_switchesWidgets();

private:
    std::unique_ptr<FakeAppletShell> shell;
    // Records the message boxes the applet asks for, so that bulk failures can be checked without
    // a user to answer them.
    std::unique_ptr<ScriptedPrompter> prompter;
    std::unique_ptr<TestApplet> applet;
};

// The shell and the prompter are in place before the applet is created and initialized, and each
// row of a data table gets a new set of all three.
void TestAppletUpdate::init()
{
    shell = std::make_unique<FakeAppletShell>();
    prompter = std::make_unique<ScriptedPrompter>();
    applet = std::make_unique<TestApplet>();
    applet->initialize();
}

// The applet goes first, while the shell and the prompter it reports to still exist.
void TestAppletUpdate::cleanup()
{
    applet.reset();
    prompter.reset();
    shell.reset();
}

void TestAppletUpdate::updateControls_refreshesNamedOrAll_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("registerShown");
    QTest::addColumn<bool>("variableShown");
    QTest::newRow("empty means all") << "" << true << true;
    // The star wins over the name in front of it: Freq is refreshed too, although just a field of
    // REG01 is named.
    QTest::newRow("star anywhere means all") << "REG01[MOTEN];*" << true << true;
    QTest::newRow("one name") << "REG01" << true << false;
    // An empty part between two semicolons is dropped; it does not mean "all" as a wholly empty
    // text does. This row cannot tell the two apart by itself, since both items are named.
    QTest::newRow("empty part skipped") << "Freq;;REG01" << true << true;
    QTest::newRow("unknown name skipped") << "Nope;Freq" << false << true;
}

void TestAppletUpdate::updateControls_refreshesNamedOrAll()
{
    QFETCH(QString, names);
    QFETCH(bool, registerShown);
    QFETCH(bool, variableShown);
    // inactive: the writes are not shown until asked for
    applet->reg01.setFieldValue(QStringLiteral("REG01[MOTEN]"), 1);
    applet->freq.setValue(7.0);
    auto *moten = applet->child<CustomControls::CheckBox>("cbMoten");
    auto *freq = applet->child<CustomControls::RealEdit>("reFreq");
    // Shows the starting point: the data has changed but the controls still have the old values.
    // Without it the rows that expect no refresh would prove nothing.
    QVERIFY(!moten->isChecked());
    QCOMPARE(freq->value(), 2.5);

    applet->slot_updateControls(names);
    QCOMPARE(moten->isChecked(), registerShown);
    QCOMPARE(freq->value(), variableShown ? 7.0 : 2.5);
    // Refreshing the controls takes the data as it is and asks nothing of the board.
    QVERIFY(applet->accesses.isEmpty());
}

void TestAppletUpdate::control_writesDataAndReachesHookOnlyWhenActive()
{
    auto *mode = applet->child<CustomControls::LineEdit>("leMode");
    QSignalSpy changed(applet.get(), &Applet::signal_RegisterChanged);
    // setText() alone does not count as an edit by the user; emitting the signal by hand completes
    // it.
    mode->setText(QStringLiteral("5"));
    emit mode->signal_activated();
    // While inactive, the edit still reaches the register, but neither the hook nor the change
    // signal follows.
    QCOMPARE(applet->reg01.fieldValue(QStringLiteral("REG01[MODE]")), 5u);
    QVERIFY(applet->accesses.isEmpty());
    QCOMPARE(changed.count(), 0);

    applet->activate();
    mode->setText(QStringLiteral("6"));
    emit mode->signal_activated();
    QCOMPARE(applet->reg01.fieldValue(QStringLiteral("REG01[MODE]")), 6u);
    // Exactly one write, under the name of the whole register and not of the field that was
    // edited.
    QCOMPARE(applet->accesses,
             (QList<QPair<int, QString>> {{int(Applet::Write), QStringLiteral("REG01")}}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("REG01"));
    // the other controls of the register show the write too
    QCOMPARE(applet->child<CustomControls::LineEdit>("leWord")->value(), 12.0);
}

void TestAppletUpdate::control_refusedWriteShowsDataAgain()
{
    auto *freq = applet->child<CustomControls::RealEdit>("reFreq");
    // 150 is outside the range of the variable. The write is refused and the control goes back to
    // 2.5, so it does not go on showing a number the applet does not hold.
    freq->setText(QStringLiteral("150"));
    emit freq->signal_activated();
    QCOMPARE(applet->freq.value(), 2.5);
    QCOMPARE(freq->value(), 2.5);

    // a read-only variable keeps its value and the control shows it
    auto *level = applet->child<CustomControls::LineEdit>("leLevel");
    level->setText(QStringLiteral("50"));
    emit level->signal_activated();
    QCOMPARE(applet->level.value(), 10.0);
    QCOMPARE(level->value(), 10.0);
}

void TestAppletUpdate::control_editRefusesWhatTheFieldCannotHold_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<uint>("stored");
    // every field holds 1 before the edit
    QTest::newRow("4-bit field, 15") << "leMode" << "15" << false << 15u;
    QTest::newRow("4-bit field, 16") << "leMode" << "16" << true << 1u;
    QTest::newRow("4-bit field, -1") << "leMode" << "-1" << true << 1u;
    // The prefix makes this 31, which four bits cannot hold; storing the low bits would have given
    // 15.
    QTest::newRow("4-bit field, 0x1F") << "leMode" << "0x1F" << true << 1u;
    // a text that is no whole number has no 0 to fall back on: nothing is written
    QTest::newRow("4-bit field, letters") << "leMode"
                                          << "zz" << true << 1u;
    QTest::newRow("4-bit field, fraction") << "leMode"
                                           << "1.9" << true << 1u;
    QTest::newRow("16-bit range, 65535") << "leWord" << "65535" << false << 65535u;
    QTest::newRow("16-bit range, 65536") << "leWord" << "65536" << true << 1u;
    // A register name without brackets addresses one bit, so 2 does not fit, although the register
    // itself is wider.
    QTest::newRow("bare name is bit 0, 2") << "leWhole" << "2" << true << 1u;
    QTest::newRow("bare name is bit 0, 0") << "leWhole" << "0" << false << 0u;
}

void TestAppletUpdate::control_editRefusesWhatTheFieldCannotHold()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(uint, stored);
    applet->activate();
    // The Latin-1 copy is a temporary that lives until the end of this statement, long enough for
    // the lookup.
    auto *field = applet->child<CustomControls::LineEdit>(edit.toLatin1().constData());
    // The accessible name of a control is the address it is bound to, so one test body serves all
    // the fields.
    const QString spec = field->accessibleName();
    // Starts from a known 1 and shows it in the control. The recorded calls are cleared and the
    // spy is attached afterwards, so the preparation does not count as a write.
    QVERIFY(applet->reg01.setFieldValue(spec, 1));
    applet->slot_updateControls(QString());
    applet->accesses.clear();
    QSignalSpy written(&applet->reg01, &Register::changed);

    field->clear();
    // Real key events are used here, not setText(), so the edit takes the same way as one typed by
    // a user and ends with Return.
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);

    QCOMPARE(applet->reg01.fieldValue(spec), stored);
    if (refused) {
        QCOMPARE(written.count(), 0);
        QVERIFY(applet->accesses.isEmpty());
        // The refused text stays in the field, marked red, so that the user can correct it.
        // Neither the register nor the hook has seen it.
        QCOMPARE(field->text(), typed);
        QCOMPARE(field->styleSheet(), QStringLiteral("color:red"));
    } else {
        QCOMPARE(field->styleSheet(), QString());
    }
}

void TestAppletUpdate::control_refusedTextLeft_showsDataAgainWithOneErrorLine_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line");
    // the field goes by the address the tooltip and the pipe give it, or by the form's caption
    QTest::newRow("by its address")
            << QString() << "99" << R"(TestApplet.REG01[MODE]: "99" is outside 0 to 15; it keeps 3)";
    // With a caption the line starts with the caption alone, and the applet's name is left out.
    QTest::newRow("by its caption") << "Mode" << "-1" << R"(Mode: "-1" is outside 0 to 15; it keeps 3)";
}

void TestAppletUpdate::control_refusedTextLeft_showsDataAgainWithOneErrorLine()
{
    QFETCH(QString, caption);
    QFETCH(QString, typed);
    QFETCH(QString, line);
    auto *field = applet->child<CustomControls::LineEdit>("leMode");
    auto *other = applet->child<CustomControls::LineEdit>("leWord");
    // The property is set just for the rows that have a caption; the others leave the control as
    // the form made it.
    if (!caption.isEmpty())
        field->setProperty("caption", caption);
    QVERIFY(applet->reg01.setFieldValue(QStringLiteral("REG01[MODE]"), 3));
    applet->slot_updateControls(QString());
    applet->show();
    // Focus moves between widgets only in an active window, and the test depends on the field
    // really losing focus.
    QVERIFY(QTest::qWaitForWindowActive(applet.get()));
    QSignalSpy written(&applet->reg01, &Register::changed);
    field->setFocus(Qt::TabFocusReason);
    // Selecting first makes the typed text replace the 3 that is shown; otherwise 99 would be
    // added to it.
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);

    // Leaving the field is the step under test: the refused text and its red mark give way to the
    // stored 3.
    other->setFocus(Qt::TabFocusReason);

    QCOMPARE(field->text(), QStringLiteral("3"));
    QCOMPARE(field->styleSheet(), QString());
    QCOMPARE(written.count(), 0);
    QCOMPARE(applet->reg01.fieldValue(QStringLiteral("REG01[MODE]")), 3u);
    // the log shows markup: the line is escaped
    QCOMPARE(shell->logTexts(LogType::Error), QStringList({line.toHtmlEscaped()}));
}

void TestAppletUpdate::control_valueConvertsSafely_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<uint>("field");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("truncates toward zero") << 2.9 << 2u;
    // The field has eight bits and takes the low ones of the whole number: -1 has all bits set,
    // giving 0xff, and -2.9 is first cut to -2, giving 0xfe.
    QTest::newRow("minus one is all ones") << -1.0 << 0xffu;
    QTest::newRow("minus 2.9") << -2.9 << 0xfeu;
    // NaN and the values below have no counterpart in a 64-bit integer, and a plain C++ cast of
    // them is undefined behaviour, so the conversion has to settle a result for each.
    QTest::newRow("NaN") << std::nan("") << 0u;
    QTest::newRow("plus infinity") << inf << 0xffu;
    QTest::newRow("minus infinity") << -inf << 0u;
    // One more than the largest signed 64-bit integer. The expected 0xff fits a stop at that
    // largest integer, whose low eight bits are all set; minus infinity fits the smallest one,
    // whose low bits are all 0.
    QTest::newRow("two to the 63") << std::ldexp(1.0, 63) << 0xffu;
}

void TestAppletUpdate::control_valueConvertsSafely()
{
    QFETCH(double, value);
    QFETCH(uint, field);
    // The applet is the parent and so deletes the control when cleanup() releases it.
    auto *probe = new ProbeControl(applet.get());
    // The address has to be set before bindControl(), which needs it to find the field.
    probe->setAccessibleName(QStringLiteral("REG01[15:8]"));
    QVERIFY(applet->bindControl(probe));
    probe->held = value;
    emit probe->activated();
    QCOMPARE(applet->reg01.fieldValue(QStringLiteral("REG01[15:8]")), field);
    // After the write the control is given the stored number and not the one it supplied: -1 comes
    // back as 255.
    QCOMPARE(probe->shown, double(field));
}

void TestAppletUpdate::pushButton_runsWithItsArguments()
{
    applet->child<CustomControls::PushButton>("pbWrite")->click();
    // One click gives one run, recorded under the function's name; the arguments are kept apart
    // from it.
    QCOMPARE(applet->runs.size(), 1);
    QCOMPARE(applet->runs.first().first, QStringLiteral("WriteREG01"));

    auto *six = new CustomControls::PushButton(applet.get());
    // A call with six arguments can still be bound, but clicking it runs nothing: the count stays
    // at the one run from above.
    six->setAccessibleName(QStringLiteral("Sum(1,2,3,4,5,6)"));
    QVERIFY(applet->bindControl(six));
    six->click();
    QCOMPARE(applet->runs.size(), 1);
}

void TestAppletUpdate::announcedRead_asksHookThenRefreshes()
{
    auto *moten = applet->child<CustomControls::CheckBox>("cbMoten");
    applet->accessResult = true;
    // Plays the board: during the read it sets the bit, as an answer from the chip would.
    applet->onAccess = [this](int, const QString &) {
        applet->reg01.setFieldValue(QStringLiteral("REG01[MOTEN]"), 1);
    };
    // The register asks for a read of its own. An inactive applet must ignore this; the same
    // signal is sent again once it is active.
    emit applet->reg01.signal_updateGet(QStringLiteral("REG01"));
    QVERIFY(applet->accesses.isEmpty()); // inactive

    applet->activate();
    emit applet->reg01.signal_updateGet(QStringLiteral("REG01"));
    QCOMPARE(applet->accesses.first(), qMakePair(int(Applet::Read), QStringLiteral("REG01")));
    // The checkbox follows the value that the hook put into the register, so the refresh has to
    // come after the read.
    QVERIFY(moten->isChecked());
}

void TestAppletUpdate::guard_keepsNameFromEnteringHookTwice()
{
    applet->activate();
    QStringList busyInside;
    // This runs twice, the second time nested inside the first when Freq is set. The inner call
    // overwrites busyInside, so what is left is the list at the deepest point: REG01 still busy,
    // with Freq added behind it.
    applet->onAccess = [&](int, const QString &name) {
        busyInside = applet->busy();
        // the board answer is written back into the same register, and a second name goes through
        if (name == QLatin1String("REG01")) {
            applet->reg01.setFieldValue(QStringLiteral("REG01[SPARE]"), 3);
            applet->freq.setValue(9.0);
        }
    };
    // The one change from outside. It enters the hook for REG01, where writing SPARE to the same
    // register must not enter again, while the write to Freq goes through. Without the guard the
    // SPARE write could call the hook over and over.
    applet->reg01.setFieldValue(QStringLiteral("REG01[MOTEN]"), 1);
    QCOMPARE(applet->accesses,
             (QList<QPair<int, QString>> {{int(Applet::Write), QStringLiteral("REG01")},
                                          {int(Applet::Write), QStringLiteral("Freq")}}));
    QCOMPARE(busyInside, QStringList({"REG01", "Freq"}));
    // Both names are released when their calls return; a name left behind would block its later
    // accesses.
    QVERIFY(applet->busy().isEmpty());
    QVERIFY(applet->accessParameterGuarded(Applet::Write, QStringLiteral("Freq")) == false);
}

void TestAppletUpdate::writeParameters_skipsReadOnlyAndWarnsOfFailure()
{
    // The callback decides the result of the call it runs in, so a single name can be made to
    // fail.
    applet->onAccess = [this](int, const QString &name) {
        applet->accessResult = name != QLatin1String("Freq");
    };
    QVERIFY(!applet->writeParameters(QStringLiteral("all")));
    // Orphan comes after the failed Freq and is still written: a failure does not end the pass.
    // The read-only STAT and Level do not appear at all.
    QCOMPARE(applet->accesses,
             (QList<QPair<int, QString>> {{0, QStringLiteral("REG01")},
                                          {0, QStringLiteral("Freq")},
                                          {0, QStringLiteral("Orphan")}}));
    QCOMPARE(prompter->asked.size(), 1);
    QCOMPARE(prompter->asked.first().kind, QStringLiteral("warning"));
    QCOMPARE(prompter->asked.first().title, QString());
    QCOMPARE(prompter->asked.first().text,
             QStringLiteral("TestApplet Parameter Freq fail to write"));

    applet->accesses.clear();
    applet->onAccess = nullptr;
    applet->accessResult = true;
    // Skipping a read-only name is not a failure, so the result is true although STAT was asked
    // for by name.
    QVERIFY(applet->writeParameters(QStringLiteral("REG01;STAT;Unknown")));
    // read-only STAT skipped, an unknown name still goes to the hook
    QCOMPARE(applet->accesses,
             (QList<QPair<int, QString>> {{0, QStringLiteral("REG01")},
                                          {0, QStringLiteral("Unknown")}}));
    // The wait cursor is application-wide, so none may remain after a bulk pass, including the one
    // that failed.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestAppletUpdate::readParameters_keywordPassKeepsCallerResult()
{
    applet->onAccess = [this](int, const QString &name) {
        applet->accessResult = name == QLatin1String("REG01");
        if (name == QLatin1String("REG01"))
            applet->reg01.setFieldValue(QStringLiteral("REG01[MOTEN]"), 1);
    };
    // The named REG01 succeeds and decides the result. The failures inside the pass over all are
    // reported in a box and in the log but do not turn it into false.
    QVERIFY(applet->readParameters(QStringLiteral("REG01;all")));
    // One read for the name itself and one for each bound name in the pass, so REG01 is read
    // twice.
    QCOMPARE(applet->accesses.size(), 1 + applet->bindingNames().size());
    QCOMPARE(applet->accesses.first(), qMakePair(int(Applet::Read), QStringLiteral("REG01")));
    // every other name failed in the pass over all: one box names them
    QCOMPARE(prompter->asked.size(), 1);
    QCOMPARE(prompter->asked.first().text,
             QStringLiteral("TestApplet Parameters STAT, Freq, Level, Orphan fail to read"));
    // One failure line for each name except REG01, which succeeded both times.
    QCOMPARE(shell->logTexts(LogType::Failure).size(), applet->bindingNames().size() - 1);
    QVERIFY(applet->child<CustomControls::CheckBox>("cbMoten")->isChecked());
}

void TestAppletUpdate::bulk_failuresAreLoggedAndSummedUpInOneBox_data()
{
    QTest::addColumn<int>("extraNames");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");
    QTest::newRow("one") << 0 << QStringList {"Freq"} << "TestApplet Parameter Freq fail to write"
                         << QString();
    QTest::newRow("three") << 0 << QStringList {"REG01", "Freq", "Orphan"}
                           << "TestApplet Parameters REG01, Freq, Orphan fail to write"
                           << QString();
    // Nine names fail. The box lists the first six and counts the remaining three, and the details
    // hold all nine. With up to three failures, as in the rows above, the details stay empty.
    const QStringList many {"REG01", "Freq", "Orphan", "X0", "X1", "X2", "X3", "X4", "X5"};
    QTest::newRow("more than the box names")
            << 6 << many
            << "TestApplet Parameters REG01, Freq, Orphan, X0, X1, X2 and 3 more fail to write"
            << many.join(QStringLiteral(", "));
}

void TestAppletUpdate::bulk_failuresAreLoggedAndSummedUpInOneBox()
{
    QFETCH(int, extraNames);
    QFETCH(QStringList, failing);
    QFETCH(QString, text);
    QFETCH(QString, details);
    // The applet is given plain pointers, so each variable is allocated by itself: its address
    // stays the same when the vector grows.
    std::vector<std::unique_ptr<Variable>> extra;
    for (int i = 0; i < extraNames; ++i) {
        extra.push_back(std::make_unique<Variable>(0.0, QStringLiteral("X%1").arg(i), QString(),
                                                   0.0, 10.0));
        QVERIFY(applet->addVariable(extra.back().get()));
    }
    applet->onAccess = [this, failing](int, const QString &name) {
        applet->accessResult = !failing.contains(name);
    };
    QVERIFY(!applet->writeParameters(QStringLiteral("all")));
    QCOMPARE(prompter->asked.size(), 1);
    QCOMPARE(prompter->asked.first().kind, QStringLiteral("warning"));
    QCOMPARE(prompter->asked.first().text, text);
    QCOMPARE(prompter->asked.first().details, details);
    QStringList logged;
    // The log has one line for each failed name, in the order of the pass, even where the box
    // shortens its list.
    for (const QString &name : failing)
        logged << QStringLiteral("TestApplet Parameter %1 fail to write").arg(name);
    QCOMPARE(shell->logTexts(LogType::Failure), logged);
}

void TestAppletUpdate::bulk_boundNamedAllDoesNotRecurse_data()
{
    QTest::addColumn<QString>("boundName");
    QTest::newRow("all") << "all";
    QTest::newRow("star") << "*";
}

void TestAppletUpdate::bulk_boundNamedAllDoesNotRecurse()
{
    QFETCH(QString, boundName);
    // A variable whose name is also a keyword. If a pass over all looked this name up as a request
    // again, it would start another pass and never end.
    Variable keyword(1, boundName, QString(), 0, 10);
    QVERIFY(applet->addVariable(&keyword));
    applet->accessResult = true;
    QVERIFY(applet->writeParameters(QStringLiteral("*")));
    QVERIFY(applet->readParameters(QStringLiteral("all")));
    QVERIFY(applet->readParameters(QStringLiteral("Freq;") + boundName));
    // once per writable name, once per name, then Freq and one pass over all
    const int names = int(applet->bindingNames().size());
    // With the added variable there are six names, two of them read-only: 4 writes, then 6 reads,
    // then 1 for Freq and 6 for the pass, 17 calls in all.
    QCOMPARE(applet->accesses.size(), (names - 2) + names + 1 + names);
    // Once in each of the two reading passes, as an ordinary name.
    QCOMPARE(applet->accesses.count(qMakePair(int(Applet::Read), boundName)), 2);
}

void TestAppletUpdate::activate_resumesUnlessDisabled()
{
    applet->activate();
    QVERIFY(applet->isActive());
    QCOMPARE(applet->resumed, 1);
    QVERIFY(applet->action()->isEnabled());
    applet->deactivate();
    QVERIFY(!applet->isActive());
    QCOMPARE(applet->suspended, 1);
    QVERIFY(!applet->action()->isEnabled());

    // A disabled applet ignores activate(), so the count of resumes stays at 1.
    applet->setEnabled(false);
    applet->activate();
    QVERIFY(!applet->isActive());
    QCOMPARE(applet->resumed, 1);
    applet->setEnabled(true);
    applet->activate();
    // Disabling an active applet blocks deactivate() in the same way: it stays active and is not
    // suspended until it is enabled again.
    applet->setEnabled(false);
    applet->deactivate();
    QVERIFY(applet->isActive());
    QCOMPARE(applet->suspended, 1);
}

// A description is a list of profile:number parts separated by semicolons, where 0 switches the
// widget off for that profile. A profile that is not listed leaves the widget on.
void TestAppletUpdate::enableProfile_switchesWidgets_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("switched off") << "Expert:1;Basic:0"
                                  << "Basic" << false;
    QTest::newRow("switched on") << "Expert:1;Basic:0"
                                 << "Expert" << true;
    QTest::newRow("other profile") << "Expert:1;Basic:0"
                                   << "Lab" << true;
    QTest::newRow("only key") << "Basic:1"
                              << "Basic" << true;
    QTest::newRow("empty description") << ""
                                       << "Basic" << true;
    // Keys are compared whole: Basic is the beginning of Basicx but does not match it.
    QTest::newRow("contained but no key") << "Basicx:0"
                                          << "Basic" << true;
    QTest::newRow("last part decides") << "Basic:0;Basic:1"
                                       << "Basic" << true;
    // A matching key without a readable number counts as 0, so the widget is switched off.
    QTest::newRow("no colon disables") << "Basic"
                                       << "Basic" << false;
    QTest::newRow("not a number disables") << "Basic:yes"
                                           << "Basic" << false;
}

void TestAppletUpdate::enableProfile_switchesWidgets()
{
    QFETCH(QString, description);
    QFETCH(QString, profile);
    QFETCH(bool, enabled);
    auto *group = applet->findChild<QWidget *>(QStringLiteral("gbOther"));
    group->setAccessibleDescription(description);
    // Starts from the opposite of the expected state, so applyEnableProfile() has to change it.
    // The rows with an unlisted profile or an empty description thus show that the widget is
    // switched on and not just left alone.
    group->setEnabled(!enabled);
    applet->applyEnableProfile(profile);
    QCOMPARE(group->isEnabled(), enabled);
}

// The moc include below serves both ProbeControl and the test class, since both are defined with
// Q_OBJECT in this .cpp file.
QTEST_MAIN(TestAppletUpdate)
#include "tst_appletupdate.moc"
