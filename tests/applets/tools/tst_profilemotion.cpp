// Covers the motion-profile panel: its variables, function and form, the profile sent to the
// board's pulse generator on the emulator, profiles refused before anything is sent or not started
// after an item the board did not take, the driver panels' generators switched off first, the
// sliders, edits and step mode, and the window showing the speeds and step mode however they come
// in.
#include "boardemulator.h"
#include "boardholds.h"
#include "boardhold.h"
#include "controlboard.h"
#include "fakeappletshell.h"
#include "lineedit.h"
#include "logtype.h"
#include "paritychipmodel.h"
#include "paritypanels.h"
#include "profilemotion.h"
#include "pulsegeneratormodel.h"
#include "registersetfile.h"
#include "scriptedprompter.h"
#include "snippetcapture.h"
#include "spipanelbench.h"
#include "variable.h"
#include "wheel.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QtTest>

#include <limits>
#include <memory>
#include <utility>

namespace {

// The pulse generator on the emulator with the program's board link connected to it. Members go
// down in the safe order: the link, then the model, then the emulator.
struct GeneratorBench
{
    ~GeneratorBench()
    {
        if (board.isConnected())
            board.disconnectBoard(ControlBoard::DisconnectByUser);
    }
    bool start()
    {
        if (!emulator.start())
            return false;
        generator.attachTo(emulator);
        if (!board.connectBoard(emulator.devicePath()))
            return false;
        emulator.clearRecord();
        return true;
    }
    // The generator and profile commands, in the order the board received them.
    QList<QByteArray> generatorCommands() const
    {
        QList<QByteArray> found;
        for (const QByteArray &line : emulator.commands()) {
            if (line.startsWith("set PWM") || line.startsWith("set STEPPER"))
                found << line;
        }
        return found;
    }

    BoardEmulator emulator;
    PulseGeneratorModel generator;
    ScriptedPrompter prompter;
    ControlBoard board;
};

// A driver panel as far as the profile reaches it: its NXTPulse, and the order it was cleared in.
class DriverPanelStub : public Applet
{
public:
    DriverPanelStub(const QString &name, QStringList *cleared) : m_cleared(cleared)
    {
        setObjectName(name);
        nxtPulse.setDefinition(QStringLiteral("@variable=NXTPulse@value=1"));
        connect(&nxtPulse, &Variable::signal_updateSet, this, [this] {
            if (nxtPulse.value() == 0)
                m_cleared->append(objectName());
        });
    }
    ~DriverPanelStub() override { releaseAction(); }
    bool init() override { return addVariable(&nxtPulse); }
    Variable nxtPulse;

private:
    QStringList *m_cleared;
};

QList<QByteArray> profileLines(int frequency, const QList<int> &positions, const QList<int> &speeds)
{
    QList<QByteArray> lines {"set PWM0STOP", "set PWM0FREQ=" + QByteArray::number(frequency)};
    for (int i = 0; i < positions.size(); ++i)
        lines << "set STEPPERPOS" + QByteArray::number(i + 1) + '=' +
                        QByteArray::number(positions.at(i));
    for (int i = 0; i < speeds.size(); ++i)
        lines << "set STEPPERFREQ" + QByteArray::number(i + 1) + '=' +
                        QByteArray::number(speeds.at(i));
    lines << "set PWM0FREQ=" + QByteArray::number(frequency) << "set PWMSTEPPERPROFILE0";
    return lines;
}

} // namespace

class TestProfileMotion : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_shell = std::make_unique<FakeAppletShell>();
        m_applet = std::make_unique<ProfileMotion>();
        QVERIFY(m_applet->initialize());
    }

    void cleanup()
    {
        m_applet->releaseAction();
        m_applet.reset();
        m_bench.reset();
        m_shell.reset();
    }

    void initialize_namesVariablesFunctionAndForm()
    {
        QCOMPARE(m_applet->objectName(), QStringLiteral("ProfileMotion"));
        QCOMPARE(m_applet->windowTitle(), QStringLiteral("NXT frequency profile"));
        QCOMPARE(m_applet->size(), QSize(669, 491));
        const auto &help = m_applet->functionHelpMap();
        QCOMPARE(help.keys(), QStringList({"sendProfile"}));
        QCOMPARE(help.value("sendProfile").description,
                 QStringLiteral("Send command to move according to the selected moving profile"));

        const QStringList names {"Freq1", "Freq2", "Freq3",   "pos1",    "pos2", "pos3",
                                 "pos4",  "pos5",  "Freqmax", "Freqmin", "SM"};
        const QList<double> defaults {25, 25, 25, 10, 100, 100, 100, 10, 1000, 1, 32};
        QCOMPARE(m_applet->bindingNames().mid(0, names.size()), names);
        for (int i = 0; i < names.size(); ++i) {
            const Variable *variable = m_applet->binding(names.at(i))->var;
            QCOMPARE(variable->type(), Variable::TypeReal);
            QCOMPARE(variable->value(), defaults.at(i));
            QVERIFY(variable->description().isEmpty());
            QCOMPARE(m_applet->get(names.at(i)).toDouble(), defaults.at(i));
        }
        // only the lengths have controls; the sliders' names are no bindings
        for (int j = 1; j <= 5; ++j) {
            const QString pos = QStringLiteral("pos%1").arg(j);
            QCOMPARE(m_applet->binding(pos)->controls.size(), 1);
            QCOMPARE(lineEdit(QStringLiteral("leFS%1").arg(j))->text(),
                     QString::number(defaults.at(2 + j)));
        }
        QVERIFY(m_applet->binding("Freq1")->controls.isEmpty());
        // before the first connection: the speeds and the step mode in use, 25 FS/s at SM 32
        for (int k = 1; k <= 6; ++k) {
            QCOMPARE(slider(k)->minimum(), 1);
            QCOMPARE(slider(k)->maximum(), 32000);
            QCOMPARE(slider(k)->value(), 25);
            QCOMPARE(lineEdit(QStringLiteral("leFreq%1").arg(k))->text(), QStringLiteral("25"));
            QCOMPARE(label(k)->text(), QStringLiteral("800"));
            QCOMPARE(slider(k)->isEnabled(), k != 1 && k != 6);
        }
        QCOMPARE(stepMode()->currentIndex(), 0);
        QCOMPARE(stepMode()->count(), 6);
        QCOMPARE(stepMode()->itemText(5), QStringLiteral("SM Full Step"));
    }

    void run_sendProfile_sendsTheProfileToTheGenerator_data()
    {
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<QVariantMap>("sets");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QList<int>>("speeds");
        const QList<int> positions {320, 3520, 6720, 9920, 10240};
        QTest::newRow("defaults, before any connection")
                << false << QVariantMap() << 800 << positions << QList<int> {800, 800, 800};
        QTest::newRow("after a connection")
                << true << QVariantMap() << 6400 << positions << QList<int> {6400, 12800, 6400};
        QTest::newRow("fractions truncated")
                << false << QVariantMap {{"Freq1", 12.7}, {"SM", 2}} << 25
                << QList<int> {20, 220, 420, 620, 640} << QList<int> {25, 50, 50};
        // the whole number of what get and the window show: 3 × 32 is 96, never 95
        QTest::newRow("speed a hair under 3 at SM 32")
                << false << QVariantMap {{"Freq1", 2.9999999999999996}} << 96 << positions
                << QList<int> {96, 800, 800};
        QTest::newRow("speeds a hair under whole numbers at full step")
                << false
                << QVariantMap {{"Freq1", 4.35 * 100},
                                {"Freq2", 1499.9999999999998},
                                {"Freq3", 31999.999999999996},
                                {"SM", 1}}
                << 435 << QList<int> {10, 110, 210, 310, 320} << QList<int> {435, 1500, 32000};
        QTest::newRow("set by name after a connection")
                << true << QVariantMap {{"Freq2", 700}} << 6400 << positions
                << QList<int> {6400, 22400, 6400};
        QTest::newRow("largest values that fit")
                << false << QVariantMap {{"Freq1", 2147483647.0},
                                         {"SM", 1},
                                         {"pos1", 0},
                                         {"pos2", 0},
                                         {"pos3", 0},
                                         {"pos4", 0},
                                         {"pos5", 0}}
                << 2147483647 << QList<int> {0, 0, 0, 0, 0} << QList<int> {2147483647, 25, 25};
    }

    void run_sendProfile_sendsTheProfileToTheGenerator()
    {
        QFETCH(bool, resumed);
        QFETCH(QVariantMap, sets);
        QFETCH(int, frequency);
        QFETCH(QList<int>, positions);
        QFETCH(QList<int>, speeds);
        startBench();
        if (resumed)
            m_applet->activate();
        for (auto it = sets.cbegin(); it != sets.cend(); ++it)
            QVERIFY(m_applet->set(it.key(), it.value()));
        // the window shows them without writing back what its sliders make of them
        for (auto it = sets.cbegin(); it != sets.cend(); ++it)
            QCOMPARE(m_applet->get(it.key()).toDouble(), it.value().toDouble());

        QCOMPARE(m_applet->run("sendProfile"), QVariant(false));

        QCOMPARE(m_bench->generatorCommands(), profileLines(frequency, positions, speeds));
        const PulseGeneratorModel::State state = m_bench->generator.state();
        QCOMPARE(state.profilesStarted, 1);
        QCOMPARE(state.startedFrequency, frequency);
        QCOMPARE(state.startedPositions, positions);
        QCOMPARE(state.startedSpeeds, speeds);
        QVERIFY(m_shell->logTexts(LogType::Failure).isEmpty());
    }

    void run_sendProfile_unsendableValue_refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QVariantMap>("sets");
        QTest::addColumn<QString>("refusal");
        // NaN and the infinities never get into the variables; products and sums make them
        QTest::newRow("Freq1 huge")
                << QVariantMap {{"Freq1", 1e300}} << "PWM0FREQ = Freq1 × SM = 3.2e+301";
        QTest::newRow("product beyond any double")
                << QVariantMap {{"Freq1", 1e308}} << "PWM0FREQ = Freq1 × SM = inf";
        QTest::newRow("longest segment times SM")
                << QVariantMap {{"pos1", 0}, {"pos2", 4294967295.0}}
                << "STEPPERPOS2 = (pos1 + pos2) × SM = 137438953440";
        QTest::newRow("pos5 beyond an int only once times SM")
                << QVariantMap {{"pos5", 7e7}}
                << "STEPPERPOS5 = (pos1 + pos2 + pos3 + pos4 + pos5) × SM = 2240009920";
        QTest::newRow("largest step mode")
                << QVariantMap {{"Freq1", 7e7}, {"SM", 32}} << "PWM0FREQ = Freq1 × SM = 2240000000";
    }

    void run_sendProfile_unsendableValue_refusedBeforeAnythingIsSent()
    {
        QFETCH(QVariantMap, sets);
        QFETCH(QString, refusal);
        startBench();
        QStringList cleared;
        DriverPanelStub panel(QStringLiteral("SpiK847"), &cleared);
        QVERIFY(panel.initialize());
        // a speed has no upper limit of its own: what the board takes depends on the step mode
        for (auto it = sets.cbegin(); it != sets.cend(); ++it)
            QVERIFY(m_applet->set(it.key(), it.value()));

        QCOMPARE(m_applet->run("sendProfile"), QVariant(false));

        QVERIFY(m_bench->emulator.commands().isEmpty());
        QVERIFY(cleared.isEmpty());
        QCOMPARE(panel.nxtPulse.value(), 1.0);
        QCOMPARE(m_shell->logTexts(LogType::Failure),
                 QStringList({"Motion profile not sent: " + refusal +
                              " is no whole number the board can take"}));
    }

    // The check every profile meets before anything goes out, also one whose speeds no door lets
    // in: each frequency from 1 Hz up as the board takes it, each value within an int.
    void profileCommands_valueTheBoardCannotTake_refusedNamingIt_data()
    {
        QTest::addColumn<double>("freq1");
        QTest::addColumn<double>("freq2");
        QTest::addColumn<double>("freq3");
        QTest::addColumn<double>("sm");
        QTest::addColumn<QString>("refusal");
        const QString below = QStringLiteral(" Hz is below the 1 Hz the board takes at least");
        const QString noWhole = QStringLiteral(" is no whole number the board can take");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("Freq1 zero")
                << 0.0 << 25.0 << 25.0 << 32.0 << "PWM0FREQ = Freq1 × SM = 0" + below;
        QTest::newRow("Freq1 negative")
                << -5.0 << 25.0 << 25.0 << 32.0 << "PWM0FREQ = Freq1 × SM = -160" + below;
        QTest::newRow("Freq2 zero")
                << 25.0 << 0.0 << 25.0 << 1.0 << "STEPPERFREQ2 = Freq2 × SM = 0" + below;
        QTest::newRow("Freq3 below 1 Hz once truncated")
                << 25.0 << 25.0 << 0.9 << 1.0 << "STEPPERFREQ3 = Freq3 × SM = 0.9" + below;
        QTest::newRow("Freq3 far below an int")
                << 25.0 << 25.0 << -1e300 << 32.0
                << "STEPPERFREQ3 = Freq3 × SM = -3.2e+301" + noWhole;
        QTest::newRow("Freq2 just below an int")
                << 25.0 << -67108865.0 << 25.0 << 32.0
                << "STEPPERFREQ2 = Freq2 × SM = -2147483680" + noWhole;
        QTest::newRow("Freq2 not a number")
                << 25.0 << nan << 25.0 << 32.0 << "STEPPERFREQ2 = Freq2 × SM = nan" + noWhole;
        QTest::newRow("Freq1 beyond an int once times SM")
                << 7e7 << 25.0 << 25.0 << 32.0 << "PWM0FREQ = Freq1 × SM = 2240000000" + noWhole;
    }

    void profileCommands_valueTheBoardCannotTake_refusedNamingIt()
    {
        QFETCH(double, freq1);
        QFETCH(double, freq2);
        QFETCH(double, freq3);
        QFETCH(double, sm);
        QFETCH(QString, refusal);
        ProfileMotion::Profile profile = m_applet->profile();
        profile.freq1 = freq1;
        profile.freq2 = freq2;
        profile.freq3 = freq3;
        profile.sm = sm;
        QList<QByteArray> commands {"untouched"};
        QString why;
        QVERIFY(!ProfileMotion::profileCommands(profile, &commands, &why));
        QCOMPARE(why, refusal);
        QCOMPARE(commands, QList<QByteArray> {"untouched"});
        // the slowest speed the window offers is sent at every step mode
        profile.freq1 = profile.freq2 = profile.freq3 = 1;
        for (const double mode : {1.0, 32.0}) {
            profile.sm = mode;
            QVERIFY(ProfileMotion::profileCommands(profile, &commands, &why));
            QVERIFY(commands.contains("set PWM0FREQ=" + QByteArray::number(int(mode))));
        }
    }

    // A speed below one full step per second, or one that is no number, is refused as it comes
    // in (a client's set, a help window's Set, a register-set or workspace line all take this
    // way), as are limits of a typed speed that would let one through or contradict each other.
    void speedsAndTheirLimits_refusedWhereTheyComeIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("refusal");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        for (const char *speed : {"Freq1", "Freq2", "Freq3"}) {
            const QString name = QLatin1String(speed);
            QTest::addRow("%s zero", speed)
                    << name << QVariant(0) << name + " holds 1 or more, not 0";
            QTest::addRow("%s negative", speed)
                    << name << QVariant(-5.0) << name + " holds 1 or more, not -5";
        }
        QTest::newRow("Freq1 a fraction of a full step")
                << "Freq1" << QVariant(0.5) << "Freq1 holds 1 or more, not 0.5";
        QTest::newRow("Freq2 far below")
                << "Freq2" << QVariant(-inf) << "Freq2 holds 1 or more, not -inf";
        QTest::newRow("Freq3 not a number")
                << "Freq3" << QVariant(nan) << "Freq3 takes a number, not nan";
        QTest::newRow("Freq1 as text")
                << "Freq1" << QVariant(QStringLiteral("-5")) << "Freq1 holds 1 or more, not -5";
        QTest::newRow("Freqmin negative")
                << "Freqmin" << QVariant(-100) << "Freqmin holds 1 to 1000, not -100";
        QTest::newRow("Freqmin zero")
                << "Freqmin" << QVariant(0) << "Freqmin holds 1 to 1000, not 0";
        QTest::newRow("Freqmin above Freqmax")
                << "Freqmin" << QVariant(1001) << "Freqmin holds 1 to 1000, not 1001";
        QTest::newRow("Freqmax zero")
                << "Freqmax" << QVariant(0) << "Freqmax holds 1 or more, not 0";
        QTest::newRow("Freqmax not a number")
                << "Freqmax" << QVariant(nan) << "Freqmax takes a number, not nan";
    }

    void speedsAndTheirLimits_refusedWhereTheyComeIn()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, refusal);
        m_applet->activate();
        const double before = m_applet->get(name).toDouble();
        QString why;
        QVERIFY(!m_applet->setFromClient(name, value, &why));
        QCOMPARE(why, refusal);
        QVERIFY(!m_applet->set(name, value));
        QCOMPARE(m_applet->get(name).toDouble(), before);
        // a workspace line of it is refused the same way
        QVERIFY(m_applet->loadState(name.toLatin1() + ':' + value.toString().toLatin1() + '\n'));
        QCOMPARE(m_applet->get(name).toDouble(), before);
        const QStringList errors = m_shell->logTexts(LogType::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("ProfileMotion: ")) &&
                         errors.first().contains(name),
                 qPrintable(errors.first()));
        // and typed, no speed below the lower limit comes through: the slowest is 1 FS/s
        for (const char *typed : {"-5", "0"}) {
            lineEdit("leFreq5")->setText(QLatin1String(typed));
            emit lineEdit("leFreq5")->editingFinished();
            QCOMPARE(m_applet->get("Freq3").toDouble(), 1.0);
            QCOMPARE(lineEdit("leFreq6")->text(), QStringLiteral("1"));
        }
        QVERIFY(ProfileMotion::profileCommands(m_applet->profile(), nullptr));
    }

    // Freqmin keeps to Freqmax and Freqmax to Freqmin, as each stands when the other is set.
    void speedLimits_keepToEachOther()
    {
        QVERIFY(m_applet->set("Freqmax", 500));
        QString why;
        QVERIFY(!m_applet->setFromClient("Freqmin", 501, &why));
        QCOMPARE(why, QStringLiteral("Freqmin holds 1 to 500, not 501"));
        QVERIFY(m_applet->set("Freqmin", 400));
        QVERIFY(!m_applet->setFromClient("Freqmax", 300, &why));
        QCOMPARE(why, QStringLiteral("Freqmax holds 400 or more, not 300"));
        QCOMPARE(m_applet->get("Freqmax").toDouble(), 500.0);
        // both may be one speed
        QVERIFY(m_applet->set("Freqmax", 400));
        QVERIFY(m_applet->set("Freqmin", 1));
        QVERIFY(m_applet->set("Freqmax", 1));
    }

    // A file that gives both Freqmax and Freqmin, a workspace or a register-set file (whose export
    // writes Freqmax first), has the pair judged as it gives it, so a range below the one in use
    // loads whole; a pair that crosses keeps both as they were, with one line that names the
    // file's lines. A file that gives one of them has it judged against the other in use. In the
    // cases a line stands for a workspace's item line and the value line after it, or for one
    // line of a register-set file; "{L2}" is the number of the second line, "{T2}" its text, and
    // "{N}" what a register-set file of which nothing was taken adds.
    void fileLimits_judgedAsThePairTheFileGives_data()
    {
        QTest::addColumn<bool>("registerSet");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("freqMax");
        QTest::addColumn<double>("freqMin");
        QTest::addColumn<QStringList>("errors");
        struct Case
        {
            const char *name;
            QList<std::pair<const char *, const char *>> lines;
            double freqMax;
            double freqMin;
            QStringList errors;
        };
        const QString crossing = QStringLiteral(
                "{S}: lines {L1} and {L2}, {T1} and {T2} refused (Freqmin %1 is above Freqmax %2); both "
                "kept as they were{N}");
        const QString lone = QStringLiteral("{S}: line {L1}, {T1} refused (%1); kept as it was{N}");
        // 100 to 1000 in use
        const QList<Case> cases {
                {"exported range below the one in use", {{"Freqmax", "50"}, {"Freqmin", "1"}}, 50,
                 1, {}},
                {"range above the one in use", {{"Freqmax", "5000"}, {"Freqmin", "2000"}}, 5000,
                 2000, {}},
                {"Freqmin first", {{"Freqmin", "2000"}, {"Freqmax", "5000"}}, 5000, 2000, {}},
                {"one speed", {{"Freqmax", "40"}, {"Freqmin", "40"}}, 40, 40, {}},
                {"pair that crosses", {{"Freqmax", "300"}, {"Freqmin", "400"}}, 1000, 100,
                 {crossing.arg("400", "300")}},
                {"pair that crosses, Freqmin first", {{"Freqmin", "60"}, {"Freqmax", "50.5"}},
                 1000, 100, {crossing.arg("60", "50.5")}},
                {"pair with a length between",
                 {{"Freqmax", "300"}, {"pos1", "20"}, {"Freqmin", "400"}}, 1000, 100,
                 {QString(crossing).replace("{L2}", "{L3}").replace("{T2}", "{T3}")
                          .replace("{N}", "").arg("400", "300")}},
                // the one left of a pair is judged against the other in use
                {"Freqmax refused on its own, Freqmin beyond the one in use",
                 {{"pos1", "20"}, {"Freqmax", "0"}, {"Freqmin", "2000"}}, 1000, 100,
                 {QString(lone).replace("{L1}", "{L2}").replace("{T1}", "{T2}").replace("{N}", "")
                          .arg("Freqmax holds 1 or more, not 0"),
                  QString(lone).replace("{L1}", "{L3}").replace("{T1}", "{T3}").replace("{N}", "")
                          .arg("Freqmin 2000 is above Freqmax 1000")}},
                {"Freqmax alone below Freqmin in use", {{"Freqmax", "50"}}, 1000, 100,
                 {lone.arg("Freqmax holds 100 or more, not 50")}},
                {"Freqmin alone above Freqmax in use", {{"Freqmin", "2000"}}, 1000, 100,
                 {lone.arg("Freqmin holds 1 to 1000, not 2000")}},
                {"Freqmax alone within", {{"Freqmax", "500"}}, 500, 100, {}},
        };
        for (const bool registerSet : {false, true}) {
            for (const Case &c : cases) {
                QByteArray text;
                QStringList errors = c.errors;
                for (int i = 0; i < c.lines.size(); ++i) {
                    const auto &[name, value] = c.lines.at(i);
                    const QString line = registerSet
                            ? QStringLiteral("%1::%2").arg(QLatin1String(name), QLatin1String(value))
                            : QStringLiteral("%1:%2").arg(QLatin1String(name), QLatin1String(value));
                    text += line.toLatin1() + '\n';
                    if (!registerSet)
                        text += QByteArray(value) + '\n';
                    const int number = registerSet ? i + 1 : 2 * i + 1;
                    for (QString &error : errors)
                        error.replace(QStringLiteral("{L%1}").arg(i + 1), QString::number(number))
                                .replace(QStringLiteral("{T%1}").arg(i + 1), line);
                }
                for (QString &error : errors)
                    error.replace("{S}",
                                  registerSet ? QStringLiteral("bench.101.ProfileMotion")
                                              : QStringLiteral("bench.brixel, ProfileMotion"))
                            .replace("{N}",
                                     registerSet ? QStringLiteral("; nothing is written")
                                                 : QString());
                QTest::addRow("%s, %s", registerSet ? "register set" : "workspace", c.name)
                        << registerSet << text << c.freqMax << c.freqMin << errors;
            }
        }
    }

    void fileLimits_judgedAsThePairTheFileGives()
    {
        QFETCH(bool, registerSet);
        QFETCH(QByteArray, text);
        QFETCH(double, freqMax);
        QFETCH(double, freqMin);
        QFETCH(QStringList, errors);
        QVERIFY(m_applet->set("Freqmin", 100));
        if (registerSet) {
            applyRegisterSet(text);
        } else {
            StateSource source;
            source.name = QStringLiteral("bench.brixel, ProfileMotion");
            QVERIFY(m_applet->loadState(text, source));
        }
        QCOMPARE(m_applet->get("Freqmax").toDouble(), freqMax);
        QCOMPARE(m_applet->get("Freqmin").toDouble(), freqMin);
        QCOMPARE(m_shell->logTexts(LogType::Error), errors);
        // the two keep to each other again afterwards
        QString why;
        QVERIFY(!m_applet->setFromClient("Freqmin", freqMax + 1, &why));
        QVERIFY(!m_applet->setFromClient("Freqmax", freqMin - 1, &why));
    }

    void sendProfile_clearsEveryDriverPanelsGeneratorFirst()
    {
        startBench();
        QStringList cleared;
        // made in another order than the profile clears them
        DriverPanelStub k847(QStringLiteral("SpiK847"), &cleared);
        DriverPanelStub k841(QStringLiteral("SpiK841"), &cleared);
        DriverPanelStub k846(QStringLiteral("SpiK846"), &cleared);
        DriverPanelStub k844(QStringLiteral("SpiK844"), &cleared);
        for (DriverPanelStub *panel : {&k847, &k841, &k846, &k844})
            QVERIFY(panel->initialize());
        QVERIFY(m_applet->sendProfile());
        QCOMPARE(cleared, QStringList({"SpiK841", "SpiK844", "SpiK846", "SpiK847"}));
        QCOMPARE(m_bench->generatorCommands().size(), 12);
    }

    void sendProfile_whileTheBoardIsHeld_isRefusedWholeAndItsButtonHeld()
    {
        startBench();
        QStringList cleared;
        DriverPanelStub k847(QStringLiteral("SpiK847"), &cleared);
        QVERIFY(k847.initialize());
        auto *send = m_applet->findChild<QWidget *>(QStringLiteral("pushButton_25"));
        QVERIFY(send && send->isEnabled());
        // a burst goes out
        QVERIFY(holdBoard(m_bench->board, QStringLiteral("a burst goes out")));
        QVERIFY(!send->isEnabled());
        QSignalSpy log(&m_bench->board, &ControlBoard::signal_log);
        // run from the browser window: one line says why, nothing is sent and no panel touched
        QVERIFY(!m_applet->sendProfile());
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.first().at(1).toString(),
                 QStringLiteral("Not started while a burst goes out: motion profile"));
        QVERIFY(m_bench->emulator.commands().isEmpty());
        QVERIFY(cleared.isEmpty());
        m_bench->board.release();
        QVERIFY(send->isEnabled());
        QVERIFY(m_applet->sendProfile());
        QCOMPARE(m_bench->generatorCommands().size(), 12);
    }

    void sendProfile_insideAnotherCommandsWait_isRefusedWithOneLine()
    {
        startBench();
        QStringList cleared;
        DriverPanelStub k847(QStringLiteral("SpiK847"), &cleared);
        QVERIFY(k847.initialize());
        QStringList errors;
        const QMetaObject::Connection board = recordErrors(&errors);
        // the profile is asked for from an event that the command's wait lets in
        bool asked = false;
        bool sent = true;
        const QMetaObject::Connection trigger =
                connect(&m_bench->board, &ControlBoard::signal_log, this, [&](int type) {
                    if (type != LogType::Tx || std::exchange(asked, true))
                        return;
                    QMetaObject::invokeMethod(
                            this, [&] { sent = m_applet->sendProfile(); }, Qt::QueuedConnection);
                });
        QVERIFY(m_bench->board.transfer("get DIO21"));
        disconnect(trigger);
        disconnect(board);

        QVERIFY(asked);
        QVERIFY(!sent);
        QCOMPARE(m_shell->logTexts(LogType::Error), QStringList());
        QCOMPARE(errors, QStringList({QStringLiteral("Not started while a command waits for its "
                                                     "reply: motion profile")}));
        QVERIFY(m_bench->generatorCommands().isEmpty());
        QVERIFY(cleared.isEmpty());
    }

    void sendProfile_activePanelWithItsGeneratorOn_stopsItBeforeTheProfile()
    {
        // the chip model's destructor takes its handler off the emulator before this goes
        PulseGeneratorModel generator;
        SpiPanelBench<ParityChipModel> spi(ParityChipModel::Chip::KDM20847);
        QVERIFY(spi.start());
        ParityChipModel &chip = spi.bench.chip;
        spi.bench.emulator.setCommandHandler([&](const QByteArray &line, QByteArray *reply) {
            return chip.handleCommand(line, reply) || generator.handleCommand(line, reply);
        });
        std::unique_ptr<Applet> panel = makeParityPanel(QStringLiteral("K847"));
        panel->activate();
        QVERIFY(panel->set(QStringLiteral("NXTPulse"), 1));
        auto *mcu = panel->findChild<QCheckBox *>(QStringLiteral("NXTPulse"));
        QVERIFY(mcu->isChecked());
        QVERIFY(generator.state().running);
        spi.bench.emulator.clearRecord();

        m_applet->run(QStringLiteral("sendProfile"));

        QVERIFY(!mcu->isChecked());
        QList<QByteArray> sent;
        for (const QByteArray &line : spi.bench.emulator.commands()) {
            if (line.startsWith("set PWM") || line.startsWith("set STEPPER"))
                sent << line;
        }
        QCOMPARE(sent,
                 QList<QByteArray>({"set PWM0STOP"}) +
                         profileLines(800, {320, 3520, 6720, 9920, 10240}, {800, 800, 800}));
        QCOMPARE(generator.state().profilesStarted, 1);
        panel->deactivate();
        panel->releaseAction();
        spi.bench.emulator.setCommandHandler(nullptr);
    }

    // A failure of one setting does not stop the others, but the profile is not started; one line
    // says so, naming the first command that failed.
    void sendProfile_boardFailures_theSettingsStillSentButNotTheStart_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("commandsSeen");
        QTest::addColumn<QString>("line");
        const QString none = QStringLiteral(
                "Motion profile not started: the board did not take \"set PWM0STOP\" and 10 "
                "other commands");
        QTest::newRow("one item refused")
                << "refused" << 11
                << "Motion profile not started: the board did not take \"set STEPPERPOS3=6720\"";
        QTest::newRow("board gone quiet") << "silent" << 11 << none;
        QTest::newRow("board disconnected") << "disconnected" << 0 << none;
        QTest::newRow("no board link") << "no link" << 0 << none;
        QTest::newRow("link busy with another transaction") << "busy" << 0 << QString();
    }

    void sendProfile_boardFailures_theSettingsStillSentButNotTheStart()
    {
        QFETCH(QString, fault);
        QFETCH(int, commandsSeen);
        QFETCH(QString, line);
        startBench();
        if (fault == "refused")
            m_bench->generator.setFailing("STEPPERPOS3", true);
        if (fault == "silent") {
            m_bench->board.setTimeout(200);
            m_bench->emulator.setSilent(true);
        }
        if (fault == "disconnected") {
            m_bench->board.disconnectBoard(ControlBoard::DisconnectByUser);
            m_bench->emulator.clearRecord();
        }
        if (fault == "no link")
            m_shell->boardLink = nullptr;

        QStringList refusals;
        if (fault == "busy") {
            // a request that comes in while another transaction waits for its reply, refused
            // before it begins: no window holds its controls, not even for a moment
            m_bench->emulator.setReplyDelayMs(300);
            QSignalSpy holds(BoardHolds::instance(), &BoardHolds::signal_changed);
            const QMetaObject::Connection board = recordErrors(&refusals);
            bool outer = false;
            bool inner = true;
            QTimer::singleShot(50, m_applet.get(), [&] { inner = m_applet->sendProfile(); });
            outer = m_bench->board.transfer("get AIN1");
            disconnect(board);
            QVERIFY(outer);
            QVERIFY(!inner);
            QCOMPARE(holds.count(), 0);
            m_bench->emulator.clearRecord();
        } else {
            QVERIFY(!m_applet->sendProfile());
        }
        // asked for inside another command's wait, it does not start: the link says so, as an
        // error (listed with Log clear)
        if (fault == "busy") {
            QCOMPARE(refusals, QStringList({QStringLiteral("Not started while a command waits for "
                                                           "its reply: motion profile")}));
            QCOMPARE(m_shell->logTexts(LogType::Failure), QStringList());
            QCOMPARE(m_shell->logTexts(LogType::Error), QStringList());
        } else {
            QCOMPARE(m_shell->logTexts(LogType::Failure), QStringList());
            QCOMPARE(m_shell->logTexts(LogType::Error), QStringList({line.toHtmlEscaped()}));
        }
        // the emulator reads on its own thread: the last command may still be on its way
        QTRY_COMPARE(m_bench->generatorCommands().size(), commandsSeen);
        QVERIFY(!m_bench->generatorCommands().contains("set PWMSTEPPERPROFILE0"));
        QCOMPARE(m_bench->generator.state().profilesStarted, 0);
    }

    // An item of the profile the board does not take, whichever way it says so, keeps the profile
    // from starting: the other settings still go out, its start does not, one line (an error,
    // listed with Log clear) names the command, and the function fails without a second line.
    void sendProfile_itemNotTaken_notStartedAndOneLineNamesIt_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("others");
        QTest::newRow("a position, refused")
                << QByteArray("STEPPERPOS3") << "err" << QByteArray("set STEPPERPOS3=6720") << "";
        QTest::newRow("a speed, refused")
                << QByteArray("STEPPERFREQ2") << "err" << QByteArray("set STEPPERFREQ2=800") << "";
        // the frequency goes out twice, before the positions and before the start
        QTest::newRow("the frequency, refused")
                << QByteArray("PWM0FREQ") << "err" << QByteArray("set PWM0FREQ=800")
                << " and 1 other command";
        QTest::newRow("the generator's stop, refused")
                << QByteArray("PWM0STOP") << "err" << QByteArray("set PWM0STOP") << "";
        QTest::newRow("a position, busy")
                << QByteArray("STEPPERPOS1") << "busy" << QByteArray("set STEPPERPOS1=320") << "";
        QTest::newRow("a speed, no reply") << QByteArray("STEPPERFREQ3") << "no reply"
                                           << QByteArray("set STEPPERFREQ3=800") << "";
        QTest::newRow("the start itself, refused")
                << QByteArray("PWMSTEPPERPROFILE0") << "err" << QByteArray("set PWMSTEPPERPROFILE0")
                << "";
    }

    void sendProfile_itemNotTaken_notStartedAndOneLineNamesIt()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, answer);
        QFETCH(QByteArray, command);
        QFETCH(QString, others);
        startBench();
        BoardEmulator &emulator = m_bench->emulator;
        if (answer == QLatin1String("err")) {
            emulator.setFailing(item, true);
        } else if (answer == QLatin1String("busy")) {
            emulator.setOddAnswer(item, "busy");
        } else {
            m_bench->board.setTimeout(200);
            PulseGeneratorModel &generator = m_bench->generator;
            emulator.setCommandHandler([&generator, item](const QByteArray &line,
                                                          QByteArray *reply) {
                // an empty reply is none at all
                if (line.startsWith("set " + item + '='))
                    return true;
                return generator.handleCommand(line, reply);
            });
        }

        QVariant result;
        QString refusal;
        QVERIFY(!m_applet->runFromClient(QStringLiteral("sendProfile"), &result, {}, {}, {}, {},
                                         {}, &refusal));

        // every setting went out once, the start only where it was the one not taken
        QList<QByteArray> expected =
                profileLines(800, {320, 3520, 6720, 9920, 10240}, {800, 800, 800});
        if (command != "set PWMSTEPPERPROFILE0")
            expected.removeLast();
        QTRY_COMPARE(m_bench->generatorCommands(), expected);
        QCOMPARE(m_bench->generator.state().profilesStarted, 0);
        const QString line = QStringLiteral("Motion profile not started: the board did not take "
                                            "\"%1\"%2")
                                     .arg(QString::fromLatin1(command), others);
        QCOMPARE(m_shell->logTexts(LogType::Error), QStringList({line.toHtmlEscaped()}));
        QCOMPARE(m_shell->logTexts(LogType::Failure), QStringList());
        // the line has said why: the pipe answers err without a line of its own
        QVERIFY(refusal.isEmpty());
    }

    void run_otherName_returnsFalseAndSendsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << "sendProfiles";
        QTest::newRow("case differs") << "SendProfile";
        QTest::newRow("help call") << "__";
        QTest::newRow("empty") << "";
    }

    void run_otherName_returnsFalseAndSendsNothing()
    {
        QFETCH(QString, name);
        startBench();
        QCOMPARE(m_applet->run(name), QVariant(false));
        QVERIFY(m_bench->emulator.commands().isEmpty());
        QCOMPARE(m_applet->functionHelpMap().size(), 1);
    }

    void resume_startsFromTheConnectionProfile()
    {
        m_applet->activate();
        for (int k = 1; k <= 6; ++k)
            QCOMPARE(slider(k)->maximum(), 1000);
        QCOMPARE(m_applet->get("Freq1").toDouble(), 200.0);
        QCOMPARE(m_applet->get("Freq2").toDouble(), 400.0);
        QCOMPARE(m_applet->get("Freq3").toDouble(), 200.0);
        const QStringList labels {"6400", "6400", "12800", "12800", "6400", "6400"};
        const QStringList speeds {"200", "200", "400", "400", "200", "200"};
        for (int k = 1; k <= 6; ++k) {
            QCOMPARE(label(k)->text(), labels.at(k - 1));
            QCOMPARE(lineEdit(QStringLiteral("leFreq%1").arg(k))->text(), speeds.at(k - 1));
            QCOMPARE(slider(k)->value(), speeds.at(k - 1).toInt());
        }
        // (400² - 200²) / (2 × 100) and back down
        QCOMPARE(lineEdit("leACC1")->text(), QStringLiteral("600"));
        QCOMPARE(lineEdit("leACC2")->text(), QStringLiteral("-600"));
    }

    void resume_formLeftForFirstShow_buildsItAndStartsTheSame()
    {
        Applet::setFormsBuiltOnFirstShow(true);
        ProfileMotion waiting;
        Applet::setFormsBuiltOnFirstShow(false);
        QVERIFY(waiting.initialize());
        QVERIFY(!waiting.hasForm());
        QCOMPARE(waiting.objectName(), m_applet->objectName());
        QCOMPARE(waiting.windowTitle(), m_applet->windowTitle());
        QCOMPARE(waiting.size(), m_applet->size());

        // the connection's start speeds are set through the sliders, which need the form
        m_applet->activate();
        waiting.activate();
        QVERIFY(waiting.hasForm());
        for (const QString &name : m_applet->bindingNames())
            QCOMPARE(waiting.get(name), m_applet->get(name));
        for (const QLineEdit *edit : m_applet->findChildren<QLineEdit *>())
            QCOMPARE(waiting.findChild<QLineEdit *>(edit->objectName())->text(), edit->text());
        for (const QLabel *text : m_applet->findChildren<QLabel *>())
            QCOMPARE(waiting.findChild<QLabel *>(text->objectName())->text(), text->text());
        for (const QSlider *bar : m_applet->findChildren<QSlider *>())
            QCOMPARE(waiting.findChild<QSlider *>(bar->objectName())->value(), bar->value());
        waiting.releaseAction();
    }

    // A typed speed is read as a number field reads it and used by its whole part within Freqmin and
    // Freqmax: the variable, both edits (as the value in use), both sliders and both labels say
    // the same. A text that is no number stays red and changes nothing (200 after the resume).
    void speedTyped_keptWithinTheLimits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QList<int>>("sliders");
        QTest::addColumn<bool>("refused");
        struct Case
        {
            const char *name;
            int edit;
            const char *typed;
            double speed;
            bool refused;
        };
        const Case cases[] = {
                {"above Freqmax", 2, "5000", 1000, false},
                {"zero", 5, "0", 1, false},
                {"fraction", 2, "250.5", 250, false},
                {"fraction on the plateau", 4, "750.9", 750, false},
                {"fraction below Freqmin", 5, "0.5", 1, false},
                // the number as the edit shows it: a hair under 250 is 250
                {"a hair under a whole number", 2, "249.99999999999997", 250, false},
                {"fraction above Freqmax", 3, "1000.5", 1000, false},
                {"no number", 5, "fast", 200, true},
                // a prefix names the number form, as in every number field
                {"hexadecimal", 5, "0x10", 16, false},
                {"number and letters", 2, "250abc", 200, true},
                {"within, plateau mirrored", 4, "750", 750, false},
                {"far more digits than an int", 3, "123456789012345", 1000, false},
        };
        for (const Case &c : cases) {
            // the edit's corner: edits and sliders 1 and 2 stand for Freq1, 3 and 4 for Freq2,
            // 5 and 6 for Freq3
            const int first = c.edit - (c.edit + 1) % 2;
            QTest::newRow(c.name) << QStringLiteral("leFreq%1").arg(c.edit)
                                  << QString::fromLatin1(c.typed)
                                  << QStringLiteral("Freq%1").arg((first + 1) / 2) << c.speed
                                  << QStringList {QStringLiteral("leFreq%1").arg(first),
                                                  QStringLiteral("leFreq%1").arg(first + 1)}
                                  << QList<int> {first, first + 1} << c.refused;
        }
    }

    void speedTyped_keptWithinTheLimits()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, variable);
        QFETCH(double, speed);
        QFETCH(QStringList, edits);
        QFETCH(QList<int>, sliders);
        QFETCH(bool, refused);
        m_applet->activate();
        CustomControls::LineEdit *typedEdit = lineEdit(edit);
        typedEdit->setText(typed);
        emit typedEdit->editingFinished();
        QCOMPARE(m_applet->get(variable).toDouble(), speed);
        for (const QString &name : edits) {
            const bool left = refused && name == edit;
            QCOMPARE(lineEdit(name)->text(), left ? typed : QString::number(speed));
            QCOMPARE(lineEdit(name)->styleSheet(), left ? QStringLiteral("color:red") : QString());
        }
        for (int k : sliders) {
            QCOMPARE(slider(k)->value(), int(speed));
            QCOMPARE(label(k)->text(), QString::number(speed * 32));
        }
    }

    // Up, Down and the wheel in a speed edit step the number as typing the next one would, and
    // stop at Freqmin and Freqmax as they stand then, as every number field stops at its first and
    // last number; Return takes what the edit shows. PageUp and PageDown step no number field.
    void speedStepped_stopsAtTheLimits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<double>("freqMin");
        QTest::addColumn<double>("freqMax");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("variable");
        const QStringList wheelDown3 {"wheel down", "wheel down", "wheel down"};
        QTest::newRow("1, Down three times")
                << "leFreq2" << 1.0 << 1000.0 << "1" << QStringList {"Down", "Down", "Down"}
                << "1" << "Freq1";
        QTest::newRow("1000, Up") << "leFreq3" << 1.0 << 1000.0 << "1000" << QStringList {"Up"}
                                  << "1000" << "Freq2";
        QTest::newRow("1.5, the wheel down three notches")
                << "leFreq5" << 1.0 << 1000.0 << "1.5" << wheelDown3 << "1" << "Freq3";
        QTest::newRow("999, the wheel up two notches")
                << "leFreq4" << 1.0 << 1000.0 << "999" << QStringList {"wheel up", "wheel up"}
                << "1000" << "Freq2";
        QTest::newRow("within, Up Down Up") << "leFreq2" << 1.0 << 1000.0 << "200"
                                            << QStringList {"Up", "Down", "Up"} << "201" << "Freq1";
        // the limits as they were set by name after the form was built
        QTest::newRow("Freqmax lowered to 500, 499 Up Up")
                << "leFreq2" << 1.0 << 500.0 << "499" << QStringList {"Up", "Up"} << "500"
                << "Freq1";
        QTest::newRow("Freqmin raised to 100, 102 and the wheel down")
                << "leFreq5" << 100.0 << 1000.0 << "102" << wheelDown3 << "100" << "Freq3";
        QTest::newRow("Freqmax raised to 2000, 1000 Up")
                << "leFreq3" << 1.0 << 2000.0 << "1000" << QStringList {"Up"} << "1001"
                << "Freq2";
        QTest::newRow("PageUp and PageDown") << "leFreq2" << 1.0 << 1000.0 << "1000"
                                             << QStringList {"PageUp", "PageDown", "PageDown"}
                                             << "1000" << "Freq1";
    }

    void speedStepped_stopsAtTheLimits()
    {
        QFETCH(QString, edit);
        QFETCH(double, freqMin);
        QFETCH(double, freqMax);
        QFETCH(QString, typed);
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        QFETCH(QString, variable);
        // the form built as the program builds it, on its first show after init(): the limits
        // in use then are the edits' only way to their step limits where none is set later
        makeAsTheProgramDoes();
        m_applet->show();
        QVERIFY(QTest::qWaitForWindowActive(m_applet.get()));
        QVERIFY(m_applet->hasForm());
        QVERIFY(m_applet->set("Freqmax", freqMax));
        QVERIFY(m_applet->set("Freqmin", freqMin));
        CustomControls::LineEdit::resetWheelAccumulator();
        CustomControls::LineEdit *field = lineEdit(edit);
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, typed);

        const QMap<QString, Qt::Key> named {{"Up", Qt::Key_Up},
                                            {"Down", Qt::Key_Down},
                                            {"PageUp", Qt::Key_PageUp},
                                            {"PageDown", Qt::Key_PageDown}};
        for (const QString &key : keys) {
            if (key == QLatin1String("wheel up"))
                turnWheel(field, 120);
            else if (key == QLatin1String("wheel down"))
                turnWheel(field, -120);
            else
                QTest::keyClick(field, named.value(key));
        }
        QCOMPARE(field->text(), shown);

        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(m_applet->get(variable).toDouble(), shown.toDouble());
        QCOMPARE(field->text(), shown);
        QVERIFY(m_shell->logTexts(LogType::Error).isEmpty());
    }

    // A speed text refused as it was typed stands, red, while its edit has the keyboard; left,
    // the edit shows the speed in use again and one error line says what was refused.
    void speedTyped_refusedAndLeft_showsTheSpeedInUse_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("why");
        QTest::newRow("no number") << "fast" << "is not a number";
        QTest::newRow("a fraction in hexadecimal") << "0x10.8" << "is not a number";
    }

    void speedTyped_refusedAndLeft_showsTheSpeedInUse()
    {
        QFETCH(QString, typed);
        QFETCH(QString, why);
        m_applet->activate();
        m_applet->show();
        QVERIFY(QTest::qWaitForWindowActive(m_applet.get()));
        CustomControls::LineEdit *edit = lineEdit(QStringLiteral("leFreq5"));
        const QString before = edit->text();
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), typed);
        QVERIFY(m_shell->logTexts(LogType::Error).isEmpty());

        QTest::keyClick(edit, Qt::Key_Tab);

        QVERIFY(!edit->hasFocus());
        QCOMPARE(edit->text(), before);
        QCOMPARE(edit->styleSheet(), QString());
        QCOMPARE(m_applet->get(QStringLiteral("Freq3")).toDouble(), before.toDouble());
        const QString line = QStringLiteral("ProfileMotion.Freq3: \"%1\" %2; it keeps %3")
                                     .arg(typed, why, before);
        QCOMPARE(m_shell->logTexts(LogType::Error), QStringList({line.toHtmlEscaped()}));
    }

    // A speed edit in another number form, chosen from its menu, shows the speed in that form and
    // reads what it shows so: Return on the speed shown keeps it, and a typed speed is read in the
    // form chosen or the one its prefix names.
    void speedTyped_readInTheFormItsEditShows_data()
    {
        QTest::addColumn<QString>("form");
        // none: Return on the speed shown
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("HEX, the speed shown") << "HEX" << "" << 100.0 << "64";
        QTest::newRow("BIN, the speed shown") << "BIN" << "" << 100.0 << "1100100";
        QTest::newRow("HEX, typed") << "HEX" << "12C" << 300.0 << "12C";
        QTest::newRow("BIN, typed") << "BIN" << "100101100" << 300.0 << "100101100";
        QTest::newRow("HEX, typed in decimal") << "HEX" << "0d300" << 300.0 << "12C";
        QTest::newRow("HEX, typed in decimal a hair under a whole number")
                << "HEX" << "0d299.99999999999994" << 300.0 << "12C";
        QTest::newRow("DEC, typed in hexadecimal") << "DEC" << "0x12C" << 300.0 << "300";
    }

    void speedTyped_readInTheFormItsEditShows()
    {
        QFETCH(QString, form);
        QFETCH(QString, typed);
        QFETCH(double, speed);
        QFETCH(QString, shown);
        m_applet->activate();
        slider(5)->setValue(100);
        CustomControls::LineEdit *edit = lineEdit(QStringLiteral("leFreq5"));
        for (QAction *action : edit->modeMenu()->actions()) {
            if (action->text() == form)
                action->trigger();
        }
        if (!typed.isEmpty())
            edit->setText(typed);
        emit edit->editingFinished();

        QCOMPARE(m_applet->get(QStringLiteral("Freq3")).toDouble(), speed);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(edit->styleSheet(), QString());
        QCOMPARE(lineEdit(QStringLiteral("leFreq6"))->text(), QString::number(speed));
        QCOMPARE(slider(5)->value(), int(speed));
        QVERIFY(m_shell->logTexts(LogType::Error).isEmpty());
    }

    void speedTyped_sliderAlreadyThere_setsTheSpeedSetByName()
    {
        m_applet->activate();
        // the slider shows the whole number of a speed set by name: it stays at 200 while Freq1
        // is 200.5
        QVERIFY(m_applet->set("Freq1", 200.5));
        QCOMPARE(slider(2)->value(), 200);
        QCOMPARE(lineEdit("leFreq2")->text(), QStringLiteral("200.5"));
        lineEdit("leFreq2")->setText("200");
        emit lineEdit("leFreq2")->editingFinished();
        QCOMPARE(m_applet->get("Freq1").toDouble(), 200.0);
        QCOMPARE(label(1)->text(), QStringLiteral("6400"));
    }

    void plateauSlider_movesItsMirrorAndBothAccelerations()
    {
        m_applet->activate();
        const QString acc1 = lineEdit("leACC1")->text();
        const QString acc2 = lineEdit("leACC2")->text();
        slider(3)->setValue(500);
        QCOMPARE(slider(4)->value(), 500);
        QCOMPARE(m_applet->get("Freq2").toDouble(), 500.0);
        QCOMPARE(lineEdit("leFreq3")->text(), QStringLiteral("500"));
        QCOMPARE(lineEdit("leFreq4")->text(), QStringLiteral("500"));
        // (500² - 200²) / 200
        QCOMPARE(lineEdit("leACC1")->text(), QStringLiteral("1050"));
        QCOMPARE(lineEdit("leACC2")->text(), QStringLiteral("-1050"));
        QVERIFY(lineEdit("leACC1")->text() != acc1 && lineEdit("leACC2")->text() != acc2);
    }

    void acceleration_followsTheSpeedsAndTheRampLength_data()
    {
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("shown");
        QTest::newRow("100 full steps") << "100"
                                        << "796.875";
        QTest::newRow("no length") << "0"
                                   << "inf";
        // the edit refuses these, so the length stays 100
        QTest::newRow("fraction") << "100.5"
                                  << "796.875";
        QTest::newRow("negative") << "-7"
                                  << "796.875";
        QTest::newRow("no number") << "ramp"
                                   << "796.875";
    }

    void acceleration_followsTheSpeedsAndTheRampLength()
    {
        QFETCH(QString, length);
        QFETCH(QString, shown);
        // Freq1 stays 25 (its slider at 1 does not move it); Freq2 comes from its edit
        lineEdit("leFreq3")->setText("400");
        emit lineEdit("leFreq3")->editingFinished();
        lineEdit("leFS2")->setText(length);
        emit lineEdit("leFS2")->editingFinished();
        QCOMPARE(lineEdit("leACC1")->text(), shown);
    }

    // A segment is a whole count of full steps, none negative, within 32 bits: typed and left, or
    // set by name, a fraction, a negative count or one beyond 32 bits is refused and the length in
    // use stays, with one error line for the typed one.
    void lengths_fractionOrNegativeRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("why");
        QTest::newRow("negative") << "-7"
                                  << "is below 0";
        QTest::newRow("fraction") << "1.5"
                                  << "is not a whole number";
        // more than the 32 bits the field shows in its other number forms
        QTest::newRow("2^32") << "4294967296"
                              << "is above 4294967295";
        QTest::newRow("far beyond") << "1e12"
                                    << "is above 4294967295";
    }

    void lengths_fractionOrNegativeRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, why);
        m_applet->show();
        QVERIFY(QTest::qWaitForWindowActive(m_applet.get()));
        CustomControls::LineEdit *edit = lineEdit(QStringLiteral("leFS2"));
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, typed);

        QTest::keyClick(edit, Qt::Key_Tab);

        QVERIFY(!edit->hasFocus());
        QCOMPARE(m_applet->get(QStringLiteral("pos2")).toDouble(), 100.0);
        QCOMPARE(edit->text(), QStringLiteral("100"));
        const QString line =
                QStringLiteral("ProfileMotion.pos2: \"%1\" %2; it keeps 100").arg(typed, why);
        QCOMPARE(m_shell->logTexts(LogType::Error), QStringList({line.toHtmlEscaped()}));
        QVERIFY(!m_applet->set(QStringLiteral("pos2"), typed.toDouble()));
        QCOMPARE(m_applet->get(QStringLiteral("pos2")).toDouble(), 100.0);
        // 0 full steps is a length too
        QVERIFY(m_applet->set(QStringLiteral("pos2"), 0));
    }

    // The accelerations are worked out from the speeds and lengths: they take no typing, no
    // arrow key and no wheel.
    void accelerations_areReadings()
    {
        m_applet->activate();
        m_applet->show();
        QVERIFY(QTest::qWaitForWindowActive(m_applet.get()));
        for (const char *name : {"leACC1", "leACC2"}) {
            CustomControls::LineEdit *edit = lineEdit(QLatin1String(name));
            const QString shown = edit->text();
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClicks(edit, "abc");
            QTest::keyClick(edit, Qt::Key_Up);
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(edit->text(), shown);
            QCOMPARE(edit->styleSheet(), QString());
        }
    }

    void stepMode_setsSmAndTheFrequencies_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("sm");
        QTest::newRow("SM Full Step") << 5 << 1.0;
        QTest::newRow("SM 1/4") << 3 << 4.0;
        QTest::newRow("SM 1/32") << 0 << 32.0;
    }

    void stepMode_setsSmAndTheFrequencies()
    {
        QFETCH(int, index);
        QFETCH(double, sm);
        m_applet->activate();
        stepMode()->setCurrentIndex(4);
        stepMode()->setCurrentIndex(index);
        QCOMPARE(m_applet->get("SM").toDouble(), sm);
        const QList<double> speeds {200, 200, 400, 400, 200, 200};
        for (int k = 1; k <= 6; ++k)
            QCOMPARE(label(k)->text(), QString::number(speeds.at(k - 1) * sm));
    }

    // Speeds and a step mode that come in from outside the window (a client's set, a workspace, a
    // register-set file) are what the window shows, open, closed or built only afterwards: both
    // edits of each speed, its sliders as far as their range goes, the labels (speed × SM), the
    // step-mode box and the accelerations. Showing them writes none of them back (a slider shows
    // 2 for 2.5 and stops at 1000 for 5000), and Send profile sends what the window shows.
    void speedsFromOutside_windowShowsThem_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("window");
        for (const char *way : {"client", "workspace", "register set"}) {
            for (const char *window : {"open", "closed", "built afterwards"})
                QTest::addRow("%s, window %s", way, window)
                        << QString::fromLatin1(way) << QString::fromLatin1(window);
        }
    }

    void speedsFromOutside_windowShowsThem()
    {
        QFETCH(QString, way);
        QFETCH(QString, window);
        startBench();
        makeAsTheProgramDoes();
        // the board's connection builds the form and brings the sliders' range to 1000
        const bool connected = window != QLatin1String("built afterwards");
        if (connected) {
            m_applet->activate();
            m_applet->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_applet.get()));
            if (window == QLatin1String("closed"))
                m_applet->hide();
        }
        const QList<std::pair<QString, double>> values {
                {"SM", 16}, {"Freq1", 2.5}, {"Freq2", 5000}, {"Freq3", 300}};
        QByteArray workspace;
        QByteArray registerSet;
        for (const auto &[name, value] : values) {
            const QByteArray number = QByteArray::number(value);
            workspace += name.toLatin1() + ':' + number + '\n' + number + '\n';
            registerSet += name.toLatin1() + "::" + number + '\n';
            if (way == QLatin1String("client"))
                QVERIFY(m_applet->setFromClient(name, value));
        }
        if (way == QLatin1String("workspace"))
            QVERIFY(m_applet->loadState(workspace));
        if (way == QLatin1String("register set"))
            applyRegisterSet(registerSet);
        QCOMPARE(m_applet->hasForm(), connected);
        for (int look = 0; look < 2; ++look) {
            // closed, then open again; built by its first show
            if (look == 1 || !connected) {
                m_applet->show();
                QVERIFY(QTest::qWaitForWindowExposed(m_applet.get()));
            }
            const QList<double> speeds {2.5, 2.5, 5000, 5000, 300, 300};
            const QList<int> positions {2, 2, connected ? 1000 : 5000, connected ? 1000 : 5000,
                                        300, 300};
            for (int k = 1; k <= 6; ++k) {
                QCOMPARE(lineEdit(QStringLiteral("leFreq%1").arg(k))->text(),
                         QString::number(speeds.at(k - 1)));
                QCOMPARE(slider(k)->maximum(), connected ? 1000 : 32000);
                QCOMPARE(slider(k)->value(), positions.at(k - 1));
                QCOMPARE(label(k)->text(), QString::number(speeds.at(k - 1) * 16));
            }
            QCOMPARE(stepMode()->currentText(), QStringLiteral("SM 1/16"));
            // (5000² - 2.5²) / (2 × 100) and (300² - 5000²) / (2 × 100)
            QCOMPARE(lineEdit("leACC1")->text(), QStringLiteral("125000"));
            QCOMPARE(lineEdit("leACC2")->text(), QStringLiteral("-124550"));
            for (const auto &[name, value] : values)
                QCOMPARE(m_applet->get(name).toDouble(), value);
            if (connected && window == QLatin1String("open"))
                break;
        }
        QCOMPARE(m_shell->logTexts(LogType::Error), QStringList());

        QCOMPARE(m_applet->run("sendProfile"), QVariant(false));
        QCOMPARE(m_bench->generatorCommands(),
                 profileLines(40, {160, 1760, 3360, 4960, 5120}, {40, 80000, 4800}));
    }

    // Ctrl and a left press on a speed edit or the step-mode box drags out the snippet of the
    // item it shows; an acceleration stands for no item and drags nothing.
    void ctrlPress_fieldDragsTheSnippetOfTheItemItShows_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        const QString snippet = QStringLiteral("ProfileMotion.%1 #Marovik:get,set");
        QTest::newRow("Freq1") << "leFreq2" << snippet.arg("Freq1");
        QTest::newRow("Freq2, left") << "leFreq3" << snippet.arg("Freq2");
        QTest::newRow("Freq2, right") << "leFreq4" << snippet.arg("Freq2");
        QTest::newRow("Freq3") << "leFreq5" << snippet.arg("Freq3");
        QTest::newRow("step mode") << "comboBox_6" << snippet.arg("SM");
        QTest::newRow("first acceleration") << "leACC1" << QString();
        QTest::newRow("second acceleration") << "leACC2" << QString();
    }

    void ctrlPress_fieldDragsTheSnippetOfTheItemItShows()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        makeAsTheProgramDoes();
        m_applet->activate();
        m_applet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_applet.get()));
        auto *control = m_applet->findChild<QWidget *>(field);
        QVERIFY(control);
        SnippetCapture capture(m_applet.get());

        QTest::mousePress(control, Qt::LeftButton, Qt::ControlModifier);
        if (auto *box = qobject_cast<QComboBox *>(control))
            box->hidePopup();
        QTest::mouseRelease(control, Qt::LeftButton, Qt::ControlModifier);

        if (text.isEmpty()) {
            QVERIFY(capture.drags.isEmpty());
            return;
        }
        QCOMPARE(capture.drags.size(), 1);
        QCOMPARE(capture.drags.first().text, text);
        // the item it names is one a get takes
        const QString path = QString::fromLatin1(capture.drags.first().formats.value("ControlPath"));
        QString refusal;
        QVERIFY(m_applet->getFromClient(path.section(QLatin1Char('.'), 1), &refusal).isValid());
        QVERIFY(refusal.isEmpty());
    }

    void paint_drawsTheProfileAndSurvivesAnyValue()
    {
        m_applet->activate();
        // 420 - 0.25 × 200 - 25 = 345 for the first and last segments, 295 for the plateau
        const QImage image = m_applet->grab().toImage();
        QVERIFY(hasProfileGreen(image, 150, 345));
        QVERIFY(hasProfileGreen(image, 350, 295));
        QVERIFY(hasProfileGreen(image, 550, 345));
        QVERIFY(!hasProfileGreen(image, 350, 345));
        // speeds set by name that no drawing can reach still paint without harm
        QVERIFY(m_applet->set("Freq2", 1e300));
        QVERIFY(m_applet->set("Freq3", 1e308));
        QVERIFY(!m_applet->grab().isNull());
    }

private:
    // The panel as the program makes it: its form left for its first show, after init().
    void makeAsTheProgramDoes()
    {
        m_applet->releaseAction();
        Applet::setFormsBuiltOnFirstShow(true);
        m_applet = std::make_unique<ProfileMotion>();
        Applet::setFormsBuiltOnFirstShow(false);
        QVERIFY(m_applet->initialize());
        QVERIFY(!m_applet->hasForm());
    }
    // Imports text as the register-set file bench.101.ProfileMotion.
    void applyRegisterSet(const QByteArray &text)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bench.101.ProfileMotion"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QList<RegisterSetEntry> entries;
        RegisterSetRest rest;
        QString error;
        QVERIFY(RegisterSetFile::read(path, &entries, &error, &rest));
        RegisterSetFile::apply(m_applet.get(), QStringLiteral("bench.101.ProfileMotion"), entries,
                               rest);
    }
    void startBench()
    {
        m_bench = std::make_unique<GeneratorBench>();
        QVERIFY(m_bench->start());
        m_shell->boardLink = &m_bench->board;
    }
    // The error lines of the board link (its refusals) from now until the connection goes.
    QMetaObject::Connection recordErrors(QStringList *errors)
    {
        return connect(&m_bench->board, &ControlBoard::signal_log, this,
                       [errors](int type, const QString &text) {
                           if (type == LogType::Error)
                               errors->append(text);
                       });
    }
    CustomControls::LineEdit *lineEdit(const QString &name)
    {
        return m_applet->findChild<CustomControls::LineEdit *>(name);
    }
    QSlider *slider(int k)
    {
        return m_applet->findChild<QSlider *>(QStringLiteral("hsFreq%1").arg(k));
    }
    QLabel *label(int k)
    {
        return m_applet->findChild<QLabel *>(QStringLiteral("labelFreq%1").arg(k));
    }
    QComboBox *stepMode() { return m_applet->findChild<QComboBox *>("comboBox_6"); }
    static bool hasProfileGreen(const QImage &image, int x, int y)
    {
        for (int dy = -1; dy <= 1; ++dy) {
            // the grab's pixel format may round the pen's 0, 153, 0 a little
            const QColor c = image.pixelColor(x, y + dy);
            if (c.red() < 20 && c.blue() < 20 && qAbs(c.green() - 153) < 10)
                return true;
        }
        return false;
    }

    std::unique_ptr<FakeAppletShell> m_shell;
    std::unique_ptr<ProfileMotion> m_applet;
    std::unique_ptr<GeneratorBench> m_bench;
};

QTEST_MAIN(TestProfileMotion)
#include "tst_profilemotion.moc"
