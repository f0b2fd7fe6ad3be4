// Covers the four chip panels while a burst goes out and the board is held: every panel's
// generator widgets, the buttons whose functions talk to the board and the pin switches are off,
// and so are the raw SPI panel's buttons; nothing sent from another window or path reaches the
// board; each control takes the state its panel gave it meanwhile once the hold ends; a form built
// during the hold shows it. And a switch shows what the board took: one whose command the board
// refused or failed goes back, with its picture.
#include "applet.h"
#include "boardholds.h"
#include "controlboard.h"
#include "driverboard.h"
#include "logtype.h"
#include "nibblechipmodel.h"
#include "nxtgenerator.h"
#include "paritychipmodel.h"
#include "pushbutton.h"
#include "spik841.h"
#include "spik844.h"
#include "spik846.h"
#include "spik847.h"
#include "spipanelbench.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString Low = QStringLiteral("image: url(:/board/images/img_signal_low.png)");
const QString High = QStringLiteral("image: url(:/board/images/img_signal_high.png)");
const QString Burst = QStringLiteral("image: url(:/board/images/img_signal_burst.png)");

// The object names that differ between the panels' generator groups.
struct GeneratorNames
{
    QString externalBox;
    QString indicator;
    QString pulsesLabel;
    // the switches of the board pins the panel drives by hand, and their pictures
    QStringList pins;
    QStringList pinPictures;
};

GeneratorNames generatorNames(const QString &panel)
{
    if (panel == QLatin1String("SpiK847"))
        return {QStringLiteral("NXText"),
                QStringLiteral("label_16"),
                QStringLiteral("label_4"),
                {QStringLiteral("DIRPulse")},
                {QStringLiteral("label_26")}};
    if (panel == QLatin1String("SpiK846"))
        return {QStringLiteral("NXText_1"),
                QStringLiteral("label_24"),
                QStringLiteral("label_7"),
                {QStringLiteral("DIRPulse_1")},
                {QStringLiteral("label_26")}};
    if (panel == QLatin1String("SpiK844"))
        return {QStringLiteral("NXText_2"),
                QStringLiteral("label_16"),
                QStringLiteral("label_4"),
                {QStringLiteral("DIRpin"), QStringLiteral("RHBpin"), QStringLiteral("STEP0pin"),
                 QStringLiteral("STEP1pin")},
                {QStringLiteral("label_26"), QStringLiteral("label_33"), QStringLiteral("label_34"),
                 QStringLiteral("label_35")}};
    return {QStringLiteral("NXText_3"),
            QStringLiteral("label_16"),
            QStringLiteral("label_4"),
            {QStringLiteral("DIRpin"), QStringLiteral("RHBpin")},
            {QStringLiteral("label_26"), QStringLiteral("label_33")}};
}

// Every widget's own enabled state, by object name.
QMap<QString, bool> enabledStates(const QWidget *panel)
{
    QMap<QString, bool> states;
    for (QWidget *child : panel->findChildren<QWidget *>())
        if (!child->objectName().isEmpty())
            states.insert(child->objectName(), child->isEnabled());
    return states;
}

// Every function of a panel talks to the board but those that open another window.
bool reachesBoard(const QString &function)
{
    return function != QLatin1String("MotionProfile") && function != QLatin1String("OpenChar");
}

Applet *makePanel(const QString &name)
{
    if (name == QLatin1String("SpiK847"))
        return new SpiK847;
    if (name == QLatin1String("SpiK846"))
        return new SpiK846;
    if (name == QLatin1String("SpiK844"))
        return new SpiK844;
    return new SpiK841;
}

template<class T>
T *widget(const QWidget *panel, const QString &name)
{
    return panel->findChild<T *>(name);
}

// The push buttons whose functions reach the board: every Write and Read, Sleep, DisableMotor,
// UpdateAll, ReadAll, Send burst and Set Freq.
QList<QWidget *> boardButtons(const QWidget *panel)
{
    QList<QWidget *> buttons;
    for (auto *button : panel->findChildren<CustomControls::PushButton *>())
        if (!button->functionName().isEmpty() && reachesBoard(button->functionName()))
            buttons.append(button);
    return buttons;
}

QList<QCheckBox *> pinSwitches(const QWidget *panel)
{
    QList<QCheckBox *> pins;
    for (const QString &name : generatorNames(panel->objectName()).pins)
        pins << widget<QCheckBox>(panel, name);
    return pins;
}

// What a hold of the board holds off: those buttons, the pin switches, the two generator
// switches, the two edits and their units.
QList<QWidget *> heldWidgets(const QWidget *panel)
{
    QList<QWidget *> widgets = boardButtons(panel);
    for (QCheckBox *pin : pinSwitches(panel))
        widgets.append(pin);
    const GeneratorNames names = generatorNames(panel->objectName());
    for (const QString &name :
         {QStringLiteral("NXTPulse"), names.externalBox, QStringLiteral("lineEdit_NXTfreq"),
          QStringLiteral("label_3"), QStringLiteral("lineEdit_BurstVal"), names.pulsesLabel})
        widgets << widget<QWidget>(panel, name);
    return widgets;
}

QStringList enabledOnes(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (QWidget *widget : widgets)
        if (widget->isEnabled())
            names << widget->parentWidget()->window()->objectName() + '.' + widget->objectName();
    return names;
}

QString indicator(const QWidget *panel)
{
    return widget<QLabel>(panel, generatorNames(panel->objectName()).indicator)->styleSheet();
}

// A chip panel, the raw SPI panel and the panel's chip model behind the emulator, with the board's
// pulse generator.
class Bench
{
public:
    virtual ~Bench() = default;
    virtual bool start() = 0;
    virtual BoardEmulator &emulator() = 0;
    virtual PulseGeneratorModel &generator() = 0;
    virtual ControlBoard &board() = 0;
    virtual FakeAppletShell &shell() = 0;
    virtual SpiRaw &spiRaw() = 0;

    // What the board received, but the KDM20847 panel's error-pin poll beside everything.
    QList<QByteArray> commands()
    {
        QList<QByteArray> result = emulator().commands();
        result.removeAll(QByteArray("get DIO21"));
        return result;
    }
    // What the board's link logged meanwhile.
    QStringList linkLog(const QSignalSpy &spy)
    {
        QStringList lines;
        for (const QList<QVariant> &line : spy)
            lines << line.at(1).toString();
        return lines;
    }
    // A burst of an hour from the panel: the board stays held until the test ends it.
    bool startLongBurst(Applet *bursting)
    {
        if (!bursting->set(QStringLiteral("NXTFreqVal"), 1) ||
            !bursting->set(QStringLiteral("BurstVal"), 3600))
            return false;
        bursting->run(QStringLiteral("SendBurst"));
        return board().isHeld();
    }
    // Another panel on the same board, as the program has all four.
    Applet *addPanel(const QString &name)
    {
        others.emplace_back(makePanel(name));
        Applet *other = others.back().get();
        if (!other->initialize())
            return nullptr;
        other->activate();
        return other;
    }

    std::unique_ptr<Applet> panel;
    std::function<Applet *()> make;
    std::vector<std::unique_ptr<Applet>> others;
};

template<class Model>
class BenchOf : public Bench
{
public:
    BenchOf(typename Model::Chip chip, std::function<Applet *()> makePanel) : spi(chip)
    {
        make = std::move(makePanel);
    }
    // the panels go before the raw SPI panel and the board they talk through
    ~BenchOf() override
    {
        others.clear();
        panel.reset();
    }
    bool start() override
    {
        if (!spi.start())
            return false;
        panel.reset(make());
        if (!panel->initialize())
            return false;
        panel->activate();
        spi.bench.emulator.clearRecord();
        return true;
    }
    BoardEmulator &emulator() override { return spi.bench.emulator; }
    PulseGeneratorModel &generator() override { return spi.bench.generator; }
    ControlBoard &board() override { return spi.bench.board; }
    FakeAppletShell &shell() override { return spi.shell; }
    SpiRaw &spiRaw() override { return *spi.spi; }

    SpiPanelBench<Model> spi;
};

std::unique_ptr<Bench> benchFor(const QString &panel)
{
    if (panel == QLatin1String("SpiK847") || panel == QLatin1String("SpiK846"))
        return std::make_unique<BenchOf<ParityChipModel>>(panel == QLatin1String("SpiK847")
                                                                  ? ParityChipModel::Chip::KDM20847
                                                                  : ParityChipModel::Chip::KDM20846,
                                                          [panel] { return makePanel(panel); });
    return std::make_unique<BenchOf<NibbleChipModel>>(panel == QLatin1String("SpiK844")
                                                              ? NibbleChipModel::Chip::KDM20844
                                                              : NibbleChipModel::Chip::KDM20841,
                                                      [panel] { return makePanel(panel); });
}

const QStringList Panels {QStringLiteral("SpiK847"), QStringLiteral("SpiK846"),
                          QStringLiteral("SpiK844"), QStringLiteral("SpiK841")};

} // namespace

class TestPanelBurst : public QObject
{
    Q_OBJECT

private:
    void addPanels()
    {
        QTest::addColumn<QString>("panel");
        for (const QString &name : Panels)
            QTest::newRow(qPrintable(name)) << name;
    }

private slots:
    void cleanup() { Applet::setFormsBuiltOnFirstShow(false); }

    void burst_holdsEveryWindowsControlsThatReachTheBoard_data() { addPanels(); }

    void burst_holdsEveryWindowsControlsThatReachTheBoard()
    {
        QFETCH(QString, panel);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        // all four panels and the raw SPI panel are open, as in the program
        QList<QWidget *> held = heldWidgets(bench->panel.get());
        QList<QWidget *> panels {bench->panel.get()};
        for (const QString &name : Panels) {
            if (name == panel)
                continue;
            Applet *other = bench->addPanel(name);
            QVERIFY(other);
            held << heldWidgets(other);
            panels << other;
        }
        held << widget<QWidget>(&bench->spiRaw(), QStringLiteral("pbTransfer"))
             << widget<QWidget>(&bench->spiRaw(), QStringLiteral("pbSspiRaw_setSPIFreq"));
        QVERIFY(!held.contains(nullptr));
        QVERIFY(held.size() >= 90);
        panels << &bench->spiRaw();
        QList<QMap<QString, bool>> before;
        for (QWidget *window : panels)
            before << enabledStates(window);
        bench->emulator().clearRecord();

        QVERIFY(bench->startLongBurst(bench->panel.get()));
        const QList<QByteArray> burst {"set PWM0FREQ=1", "set PWM0BURST=3600"};
        QCOMPARE(bench->commands(), burst);
        QCOMPARE(enabledOnes(held), QStringList());
        QCOMPARE(indicator(bench->panel.get()), Burst);
        // what runs through paths without such a control: a raw transfer, and functions of every
        // panel from their browser windows; each is refused with one line, nothing is sent
        QSignalSpy log(&bench->board(), &ControlBoard::signal_log);
        QVERIFY(!bench->spiRaw().transfer());
        for (QWidget *window : panels.mid(0, 4))
            static_cast<Applet *>(window)->run(QStringLiteral("UpdateAll"));
        QStringList expected {QStringLiteral("Not sent while a burst goes out: set "
                                             "SPI0CS0DATA=020000")};
        expected << QStringList(4,
                                QStringLiteral("Not started while a burst goes out: "
                                               "UpdateAll"));
        QCOMPARE(bench->linkLog(log), expected);
        QCOMPARE(bench->commands(), burst);

        // the pulses are over: every window is as it was
        bench->board().expireHold();
        QVERIFY(!bench->board().isHeld());
        for (int i = 0; i < panels.size(); ++i)
            QCOMPARE(enabledStates(panels.at(i)), before.at(i));
        QCOMPARE(indicator(bench->panel.get()), Low);
        QCOMPARE(bench->commands(), burst);
    }

    void burst_ofAnyLength_endsOnce_freesEveryWindow_nextOneGoesOut_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("pulses");
        // the longest single run of the hold's timer; 0 leaves the program's
        QTest::addColumn<int>("stepMs");
        QTest::newRow("under a millisecond: 1 pulse at 32 kHz") << 32000.0 << 1.0 << 0;
        QTest::newRow("under a millisecond: 16 pulses at 20 kHz") << 20000.0 << 16.0 << 0;
        QTest::newRow("1 ms: 1 pulse at 1 kHz") << 1000.0 << 1.0 << 0;
        QTest::newRow("longer than one run of the timer") << 1000.0 << 35.0 << 10;
    }

    void burst_ofAnyLength_endsOnce_freesEveryWindow_nextOneGoesOut()
    {
        QFETCH(double, hz);
        QFETCH(double, pulses);
        QFETCH(int, stepMs);
        std::unique_ptr<Bench> bench = benchFor(QStringLiteral("SpiK847"));
        QVERIFY(bench->start());
        Applet *bursting = bench->panel.get();
        QList<QWidget *> windows {bursting, &bench->spiRaw()};
        QList<QWidget *> held = heldWidgets(bursting);
        for (const QString &name : {QStringLiteral("SpiK844"), QStringLiteral("SpiK841")}) {
            Applet *other = bench->addPanel(name);
            QVERIFY(other);
            windows << other;
            held << heldWidgets(other);
        }
        QList<QMap<QString, bool>> before;
        for (QWidget *window : windows)
            before << enabledStates(window);
        ControlBoard &board = bench->board();
        if (stepMs > 0)
            board.setHoldStepMs(stepMs);
        QVERIFY(bursting->set(QStringLiteral("NXTFreqVal"), hz));
        QVERIFY(bursting->set(QStringLiteral("BurstVal"), pulses));
        QSignalSpy ended(&board, &ControlBoard::signal_holdEnded);
        bench->emulator().clearRecord();

        bursting->run(QStringLiteral("SendBurst"));
        // held until the pulses are out, however few: every window's controls are off
        QVERIFY(board.isHeld());
        QVERIFY(board.isOperationRunning());
        QCOMPARE(enabledOnes(held), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QCOMPARE(ended.first().at(0).toInt(), int(ControlBoard::HoldTimeUp));
        QVERIFY(!board.isOperationRunning());
        QVERIFY(!board.isOperationRunning());
        for (int i = 0; i < windows.size(); ++i)
            QCOMPARE(enabledStates(windows.at(i)), before.at(i));
        QCOMPARE(indicator(bursting), Low);

        // the next burst goes out and ends the same way, each once
        bursting->run(QStringLiteral("SendBurst"));
        QCOMPARE(bench->commands().size(), 4);
        QVERIFY(board.isHeld());
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 10000);
        QTest::qWait(3 * std::max(stepMs, 10));
        QCOMPARE(ended.count(), 2);
        for (int i = 0; i < windows.size(); ++i)
            QCOMPARE(enabledStates(windows.at(i)), before.at(i));
    }

    void burst_boardRefusesACommand_holdsNothing_oneErrorLine_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<QByteArrayList>("sent");
        for (const QString &name : Panels)
            QTest::addRow("%s: the burst refused", qPrintable(name))
                    << name << QByteArray("PWM0BURST")
                    << QByteArrayList {"set PWM0FREQ=1", "set PWM0BURST=3600"};
        // pulses at the frequency the board kept would not last the time the hold was told
        QTest::newRow("SpiK847: the frequency refused, the burst not sent")
                << QStringLiteral("SpiK847") << QByteArray("PWM0FREQ")
                << QByteArrayList {"set PWM0FREQ=1"};
    }

    void burst_boardRefusesACommand_holdsNothing_oneErrorLine()
    {
        QFETCH(QString, panel);
        QFETCH(QByteArray, refused);
        QFETCH(QByteArrayList, sent);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        Applet *bursting = bench->panel.get();
        Applet *other =
                bench->addPanel(panel == QLatin1String("SpiK847") ? QStringLiteral("SpiK846")
                                                                  : QStringLiteral("SpiK847"));
        QVERIFY(other);
        const QList<QWidget *> windows {bursting, other, &bench->spiRaw()};
        QList<QMap<QString, bool>> before;
        for (QWidget *window : windows)
            before << enabledStates(window);
        bench->emulator().setFailing(refused, true);
        QSignalSpy log(bursting, &Applet::signal_log);
        QSignalSpy ended(&bench->board(), &ControlBoard::signal_holdEnded);
        bench->emulator().clearRecord();

        // an hour of pulses, had the board taken them
        QVERIFY(!bench->startLongBurst(bursting));
        QCOMPARE(bench->commands(), sent);
        QVERIFY(!bench->board().isOperationRunning());
        QVERIFY(!bench->board().isBusy());
        QCOMPARE(indicator(bursting), Low);
        for (int i = 0; i < windows.size(); ++i)
            QCOMPARE(enabledStates(windows.at(i)), before.at(i));
        // the user is told once, with a line kept as errors are
        QStringList errors;
        for (const QList<QVariant> &line : log)
            if (line.at(0).toInt() == LogType::Error)
                errors << line.at(1).toString();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QLatin1String(sent.last())), qPrintable(errors.first()));
        QCOMPARE(ended.count(), 0);

        // the board takes the next command at once, and the next burst once it is taken
        bench->emulator().setFailing(refused, false);
        QVERIFY(bench->board().transfer("get DIO21"));
        QVERIFY(bench->startLongBurst(bursting));
        bench->board().expireHold();
    }

    // Asked for from an event of another command's wait for the board: refused with one line
    // the user must act on, as a sweep and a profile are, and before it begins, so no window
    // holds its controls even for a moment.
    void burst_askedInsideAnotherCommandsWait_refusedBeforeItBegins_data() { addPanels(); }

    void burst_askedInsideAnotherCommandsWait_refusedBeforeItBegins()
    {
        QFETCH(QString, panel);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        Applet *bursting = bench->panel.get();
        QVERIFY(bursting->set(QStringLiteral("NXTFreqVal"), 1));
        QVERIFY(bursting->set(QStringLiteral("BurstVal"), 3600));
        QSignalSpy log(bursting, &Applet::signal_log);
        QSignalSpy boardLog(&bench->board(), &ControlBoard::signal_log);
        QSignalSpy holds(BoardHolds::instance(), &BoardHolds::signal_changed);
        bench->emulator().clearRecord();

        QMetaObject::invokeMethod(
                bursting, [bursting] { bursting->run(QStringLiteral("SendBurst")); },
                Qt::QueuedConnection);
        QVERIFY(bench->board().transfer("get DIO21"));

        QCOMPARE(holds.count(), 0);
        QVERIFY(!bench->board().isOperationRunning());
        QCOMPARE(bench->commands(), QList<QByteArray>());
        QCOMPARE(indicator(bursting), Low);
        // one line, the board's, as for the other operations asked for inside a wait
        QCOMPARE(log.count(), 0);
        QStringList errors;
        for (const QList<QVariant> &line : std::as_const(boardLog))
            if (line.at(0).toInt() == LogType::Error)
                errors << line.at(1).toString();
        QCOMPARE(errors, QStringList({QStringLiteral(
                                 "Not started while a command waits for its reply: SendBurst")}));
    }

    void burstCountEdit_typedCount_keptOnlyWhenWhole_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("kept");
        QTest::addColumn<bool>("refused");
        for (const QString &name : Panels) {
            QTest::addRow("%s whole", qPrintable(name)) << name << "250" << 250.0 << false;
            QTest::addRow("%s fraction", qPrintable(name)) << name << "1.5" << 3.0 << true;
            QTest::addRow("%s tiny fraction", qPrintable(name))
                    << name << "250.000001" << 3.0 << true;
        }
    }

    // The board takes a whole count: a fraction stays red in the edit and changes nothing, so the
    // burst never sends a count other than the one shown.
    void burstCountEdit_typedCount_keptOnlyWhenWhole()
    {
        QFETCH(QString, panel);
        QFETCH(QString, typed);
        QFETCH(double, kept);
        QFETCH(bool, refused);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        QVERIFY(bench->panel->set(QStringLiteral("BurstVal"), 3));
        auto *edit = widget<QLineEdit>(bench->panel.get(), QStringLiteral("lineEdit_BurstVal"));
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(bench->panel->get(QStringLiteral("BurstVal")).toDouble(), kept);
        QCOMPARE(edit->text(), typed);
        QCOMPARE(edit->styleSheet(), refused ? QStringLiteral("color:red") : QString());
        // nor does any other path change it unseen
        QVERIFY(!bench->panel->set(QStringLiteral("BurstVal"), 2.5));
        QString why;
        QVERIFY(!bench->panel->setFromClient(QStringLiteral("BurstVal"), 2.5, &why));
        QCOMPARE(why, QStringLiteral("BurstVal takes a whole number, not 2.5"));
        QCOMPARE(bench->panel->get(QStringLiteral("BurstVal")).toDouble(), kept);
    }

    void burst_switchMovedMeanwhile_goesBackToWhatTheBoardHas_data() { addPanels(); }

    void burst_switchMovedMeanwhile_goesBackToWhatTheBoardHas()
    {
        QFETCH(QString, panel);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        // another panel's burst holds the board
        Applet *bursting =
                bench->addPanel(panel == QLatin1String("SpiK847") ? QStringLiteral("SpiK846")
                                                                  : QStringLiteral("SpiK847"));
        QVERIFY(bursting);
        Applet *moved = bench->panel.get();
        const GeneratorNames names = generatorNames(panel);
        const QMap<QString, bool> before = enabledStates(moved);
        QVERIFY(bench->startLongBurst(bursting));
        bench->emulator().clearRecord();
        // the switches move by some path other than a click (a click cannot: they are held)
        for (QCheckBox *pin : pinSwitches(moved))
            pin->setChecked(true);
        widget<QCheckBox>(moved, names.externalBox)->setChecked(true);
        QVERIFY(moved->set(QStringLiteral("NXTPulse"), 1));
        // the board took none of it, and every switch shows so with its picture
        for (QCheckBox *pin : pinSwitches(moved))
            QVERIFY2(!pin->isChecked(), qPrintable(pin->objectName()));
        for (const QString &picture : names.pinPictures)
            QCOMPARE(widget<QLabel>(moved, picture)->styleSheet(), Low);
        QVERIFY(!widget<QCheckBox>(moved, names.externalBox)->isChecked());
        QVERIFY(!widget<QCheckBox>(moved, QStringLiteral("NXTPulse"))->isChecked());
        QCOMPARE(moved->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
        QCOMPARE(indicator(moved), Low);

        bench->board().expireHold();
        QVERIFY(bench->commands().isEmpty());
        // afterwards the controls are as they were: neither generator drives the line
        QCOMPARE(enabledStates(moved), before);
    }

    void switch_boardDidNotTakeIt_goesBack_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("picture");
        // the board's answer: none for NAME:err, else words that do not acknowledge the item
        QTest::addColumn<QByteArray>("answer");
        for (const QString &name : Panels) {
            const GeneratorNames names = generatorNames(name);
            for (int i = 0; i < names.pins.size(); ++i) {
                static const QHash<QString, QByteArray> lines {
                        {"DIRpin", "DIO23"}, {"DIRPulse", "DIO23"}, {"DIRPulse_1", "DIO23"},
                        {"RHBpin", "DIO9"},  {"STEP0pin", "DIO25"}, {"STEP1pin", "DIO26"}};
                const QByteArray line = lines.value(names.pins.at(i));
                QTest::addRow("%s %s", qPrintable(name), qPrintable(names.pins.at(i)))
                        << name << names.pins.at(i) << line << "set " + line + "=1"
                        << names.pinPictures.at(i) << QByteArray();
            }
            QTest::addRow("%s MCU", qPrintable(name))
                    << name << QStringLiteral("NXTPulse") << QByteArray("PWM0START")
                    << QByteArray("set PWM0START") << names.indicator << QByteArray();
            // the last of its three commands
            QTest::addRow("%s External generator", qPrintable(name))
                    << name << names.externalBox << QByteArray("DIO14DIR")
                    << QByteArray("set DIO14DIR=1") << names.indicator << QByteArray();
        }
        // only NAME:ok of the item sent takes it
        for (const QByteArray &answer :
             QByteArrayList {"ERROR", "busy", "nak", "DIO99:ok", "ok", "DIO23:okay"}) {
            QTest::addRow("SpiK847 DIRPulse, %s", answer.constData())
                    << QStringLiteral("SpiK847") << QStringLiteral("DIRPulse")
                    << QByteArray("DIO23") << QByteArray("set DIO23=1")
                    << QStringLiteral("label_26") << answer;
            QTest::addRow("SpiK844 STEP1pin, %s", answer.constData())
                    << QStringLiteral("SpiK844") << QStringLiteral("STEP1pin")
                    << QByteArray("DIO26") << QByteArray("set DIO26=1")
                    << QStringLiteral("label_35") << answer;
            QTest::addRow("SpiK846 MCU, %s", answer.constData())
                    << QStringLiteral("SpiK846") << QStringLiteral("NXTPulse")
                    << QByteArray("PWM0START") << QByteArray("set PWM0START")
                    << QStringLiteral("label_24") << answer;
        }
    }

    void switch_boardDidNotTakeIt_goesBack()
    {
        QFETCH(QString, panel);
        QFETCH(QString, box);
        QFETCH(QByteArray, failing);
        QFETCH(QByteArray, command);
        QFETCH(QString, picture);
        QFETCH(QByteArray, answer);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        Applet *moved = bench->panel.get();
        const QMap<QString, bool> before = enabledStates(moved);
        if (answer.isEmpty())
            bench->emulator().setFailing(failing, true);
        else
            bench->emulator().setOddAnswer(failing, answer);
        QSignalSpy log(&bench->board(), &ControlBoard::signal_log);
        auto *clicked = widget<QCheckBox>(moved, box);
        clicked->click();
        // the command went out and the board did not take it
        QVERIFY(bench->commands().contains(command));
        QVERIFY(!clicked->isChecked());
        QCOMPARE(widget<QLabel>(moved, picture)->styleSheet(), Low);
        QCOMPARE(enabledStates(moved), before);
        QCOMPARE(moved->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
        // one line names an answer that took nothing; NAME:err is already red in the traffic
        QStringList errors;
        for (const QList<QVariant> &line : std::as_const(log))
            if (line.at(0).toInt() == LogType::Error)
                errors << line.at(1).toString();
        QStringList named;
        if (!answer.isEmpty())
            named << QStringLiteral("Board did not take &quot;%1&quot;: it answered &quot;%2&quot;")
                             .arg(QString::fromLatin1(command), QString::fromLatin1(answer));
        QCOMPARE(errors, named);

        // with the board taking it again the switch works as before
        bench->emulator().setFailing(failing, false);
        bench->emulator().setOddAnswer(failing, QByteArray());
        clicked->click();
        QVERIFY(clicked->isChecked());
        QVERIFY(widget<QLabel>(moved, picture)->styleSheet() != Low);
    }

    void externalSwitch_refusedPartway_takesBackWhatWentThrough_data()
    {
        QTest::addColumn<QString>("panel");
        // what drives the NXT line before the click: nothing, the external generator, the board's
        QTest::addColumn<QString>("start");
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<QByteArrayList>("sent");
        const QByteArrayList lastRefused {"set PWM0STOP", "set DIO14CONF=10", "set DIO14DIR=1",
                                          "set DIO14CONF=00", "set PWM0CONF"};
        for (const QString &name : Panels)
            QTest::addRow("%s: on, the last refused", qPrintable(name))
                    << name << QStringLiteral("none") << QByteArray("DIO14DIR") << lastRefused;
        QTest::newRow("SpiK844: on, the second refused")
                << QStringLiteral("SpiK844") << QStringLiteral("none") << QByteArray("DIO14CONF")
                << QByteArrayList {"set PWM0STOP", "set DIO14CONF=10", "set PWM0CONF"};
        QTest::newRow("SpiK844: on, the first refused")
                << QStringLiteral("SpiK844") << QStringLiteral("none") << QByteArray("PWM0STOP")
                << QByteArrayList {"set PWM0STOP"};
        QTest::newRow("SpiK844: off, the last refused")
                << QStringLiteral("SpiK844") << QStringLiteral("external") << QByteArray("DIO14DIR")
                << QByteArrayList {"set PWM0CONF", "set DIO14CONF=00", "set DIO14DIR=0",
                                   "set DIO14CONF=10", "set PWM0STOP"};
        // the switch stops the board's generator first; it starts again when the switch goes back
        QTest::newRow("SpiK844: on over the board's generator, the last refused")
                << QStringLiteral("SpiK844") << QStringLiteral("board") << QByteArray("DIO14DIR")
                << QByteArrayList {"set PWM0STOP",   "set PWM0STOP",     "set DIO14CONF=10",
                                   "set DIO14DIR=1", "set DIO14CONF=00", "set PWM0CONF",
                                   "set PWM0START"};
    }

    void externalSwitch_refusedPartway_takesBackWhatWentThrough()
    {
        QFETCH(QString, panel);
        QFETCH(QString, start);
        QFETCH(QByteArray, refused);
        QFETCH(QByteArrayList, sent);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        Applet *moved = bench->panel.get();
        auto *external = widget<QCheckBox>(moved, generatorNames(panel).externalBox);
        auto *mcu = widget<QCheckBox>(moved, QStringLiteral("NXTPulse"));
        if (start == QLatin1String("external"))
            external->click();
        else if (start == QLatin1String("board"))
            QVERIFY(moved->set(QStringLiteral("NXTPulse"), 1));
        const bool externalOn = external->isChecked();
        const bool boardOn = mcu->isChecked();
        QCOMPARE(externalOn, start == QLatin1String("external"));
        QCOMPARE(boardOn, start == QLatin1String("board"));
        const QMap<QString, bool> before = enabledStates(moved);
        const QString picture = indicator(moved);
        bench->emulator().clearRecord();
        bench->emulator().setFailing(refused, true);

        // the switch is off while the board's generator runs: moved some other way than a click
        if (external->isEnabled())
            external->click();
        else
            external->setChecked(!externalOn);
        // what the board took of it went back, the last first: board and panel agree again
        QCOMPARE(bench->commands(), sent);
        QCOMPARE(external->isChecked(), externalOn);
        QCOMPARE(mcu->isChecked(), boardOn);
        QCOMPARE(moved->get(QStringLiteral("NXTPulse")).toDouble(), boardOn ? 1.0 : 0.0);
        QCOMPARE(indicator(moved), picture);
        QCOMPARE(enabledStates(moved), before);
    }

    void switch_noBoardConnected_showsTheNewState()
    {
        std::unique_ptr<Bench> bench = benchFor(QStringLiteral("SpiK841"));
        QVERIFY(bench->start());
        bench->board().disconnectBoard(ControlBoard::DisconnectByUser);
        auto *dir = widget<QCheckBox>(bench->panel.get(), QStringLiteral("DIRpin"));
        dir->click();
        QVERIFY(dir->isChecked());
        QCOMPARE(widget<QLabel>(bench->panel.get(), QStringLiteral("label_26"))->styleSheet(),
                 High);
    }

    void burst_formBuiltDuringIt_showsTheBurstAndHoldsTheControls_data() { addPanels(); }

    void burst_formBuiltDuringIt_showsTheBurstAndHoldsTheControls()
    {
        QFETCH(QString, panel);
        Applet::setFormsBuiltOnFirstShow(true);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        QVERIFY(!bench->panel->hasForm());
        // another panel, whose form is built while the first one's burst goes out
        const QString otherName = panel == QLatin1String("SpiK847") ? QStringLiteral("SpiK846")
                                                                    : QStringLiteral("SpiK847");
        Applet *other = bench->addPanel(otherName);
        QVERIFY(other);
        QVERIFY(bench->startLongBurst(bench->panel.get()));
        // the user opens both panels while the pulses go out
        bench->panel->ensureForm();
        other->ensureForm();
        QCOMPARE(indicator(bench->panel.get()), Burst);
        QCOMPARE(indicator(other), Low);
        QCOMPARE(enabledOnes(heldWidgets(bench->panel.get()) + heldWidgets(other)), QStringList());
        bench->board().expireHold();
        QCOMPARE(indicator(bench->panel.get()), Low);
        // afterwards each form is as one built without a burst
        for (Applet *built : {bench->panel.get(), other}) {
            std::unique_ptr<Applet> plain(makePanel(built->objectName()));
            QVERIFY(plain->initialize());
            plain->ensureForm();
            QCOMPARE(enabledStates(built), enabledStates(plain.get()));
        }
    }

    void burst_bankChangesTheWriteButtonsDuringIt_theyTakeThatStateAfter()
    {
        Applet::setFormsBuiltOnFirstShow(true);
        std::unique_ptr<Bench> bench = benchFor(QStringLiteral("SpiK844"));
        QVERIFY(bench->start());
        auto *panel = static_cast<SpiK844 *>(bench->panel.get());
        QVERIFY(!panel->hasForm());
        // before its window was ever shown, the panel learns that the chip addresses bank A
        QVERIFY(panel->set(QStringLiteral("REG07K844[AD4]"), 1));
        panel->run(QStringLiteral("WriteREG07K844"));
        QVERIFY(panel->addressBank());
        QVERIFY(bench->startLongBurst(panel));
        // the user opens the window while the pulses go out: its form comes up with the Write
        // buttons as drawn (bank 0's on), the bank moves them, and the hold keeps both off
        panel->ensureForm();
        auto *writeCr4 = widget<QWidget>(panel, QStringLiteral("pushButton_8"));
        auto *writeCr4A = widget<QWidget>(panel, QStringLiteral("pushButton_26"));
        QVERIFY(!writeCr4->isEnabled());
        QVERIFY(!writeCr4A->isEnabled());
        bench->board().expireHold();
        // each takes the state the bank gave it during the hold
        QVERIFY(writeCr4A->isEnabled());
        QVERIFY(!writeCr4->isEnabled());
    }

    void burst_bankKnownBefore_writeButtonsFollowItAfter()
    {
        std::unique_ptr<Bench> bench = benchFor(QStringLiteral("SpiK844"));
        QVERIFY(bench->start());
        Applet *panel = bench->panel.get();
        // control register 4 lies in bank 0, 4A in bank A
        auto *writeCr4 = widget<QWidget>(panel, QStringLiteral("pushButton_8"));
        auto *writeCr4A = widget<QWidget>(panel, QStringLiteral("pushButton_26"));
        // the panel learns that the chip addresses bank A
        QVERIFY(panel->set(QStringLiteral("REG07K844[AD4]"), 1));
        panel->run(QStringLiteral("WriteREG07K844"));
        QVERIFY(writeCr4A->isEnabled());
        QVERIFY(!writeCr4->isEnabled());
        QVERIFY(bench->startLongBurst(panel));
        QVERIFY(!writeCr4A->isEnabled());
        bench->board().expireHold();
        // each Write takes the state of its bank again, not merely "on"
        QVERIFY(writeCr4A->isEnabled());
        QVERIFY(!writeCr4->isEnabled());
    }
};

QTEST_MAIN(TestPanelBurst)
#include "tst_panelburst.moc"
