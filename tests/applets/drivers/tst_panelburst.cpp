// Covers the four chip panels while a burst goes out: the generator's widgets, the buttons whose
// functions talk to the board and the pin switches are off, nothing clicked there or sent from
// another window reaches the board, each control takes the state the panel gave it meanwhile once
// the burst ends, and a form built during the burst shows it.
#include "applet.h"
#include "controlboard.h"
#include "driverboard.h"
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

#include <functional>
#include <memory>

namespace {

const QString Low = QStringLiteral("image: url(:/board/images/img_signal_low.png)");
const QString Burst = QStringLiteral("image: url(:/board/images/img_signal_burst.png)");

// The object names that differ between the panels' generator groups.
struct GeneratorNames
{
    QString externalBox;
    QString indicator;
    QString pulsesLabel;
    // the switches of the board pins the panel drives by hand
    QStringList pins;
};

GeneratorNames generatorNames(const QString &panel)
{
    if (panel == QLatin1String("SpiK847"))
        return {QStringLiteral("NXText"),
                QStringLiteral("label_16"),
                QStringLiteral("label_4"),
                {QStringLiteral("DIRPulse")}};
    if (panel == QLatin1String("SpiK846"))
        return {QStringLiteral("NXText_1"),
                QStringLiteral("label_24"),
                QStringLiteral("label_7"),
                {QStringLiteral("DIRPulse_1")}};
    if (panel == QLatin1String("SpiK844"))
        return {QStringLiteral("NXText_2"),
                QStringLiteral("label_16"),
                QStringLiteral("label_4"),
                {QStringLiteral("DIRpin"), QStringLiteral("RHBpin"), QStringLiteral("STEP0pin"),
                 QStringLiteral("STEP1pin")}};
    return {QStringLiteral("NXText_3"),
            QStringLiteral("label_16"),
            QStringLiteral("label_4"),
            {QStringLiteral("DIRpin"), QStringLiteral("RHBpin")}};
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

// A chip panel, the raw SPI panel and the panel's chip model behind the emulator.
class Bench
{
public:
    virtual ~Bench() = default;
    virtual bool start() = 0;
    virtual BoardEmulator &emulator() = 0;

    // What the board received, but the KDM20847 panel's error-pin poll beside everything.
    QList<QByteArray> commands()
    {
        QList<QByteArray> result = emulator().commands();
        result.removeAll(QByteArray("get DIO21"));
        return result;
    }

    template<class T>
    T *widget(const QString &name)
    {
        return panel->findChild<T *>(name);
    }
    // The push buttons whose functions reach the board: every Write and Read, Sleep,
    // DisableMotor, UpdateAll, ReadAll, Send burst and Set Freq.
    QList<CustomControls::PushButton *> boardButtons()
    {
        QList<CustomControls::PushButton *> buttons;
        for (auto *button : panel->findChildren<CustomControls::PushButton *>())
            if (!button->functionName().isEmpty() && reachesBoard(button->functionName()))
                buttons.append(button);
        return buttons;
    }
    QList<QCheckBox *> pinSwitches()
    {
        QList<QCheckBox *> pins;
        for (const QString &name : generatorNames(panel->objectName()).pins)
            pins << widget<QCheckBox>(name);
        return pins;
    }
    // What the burst holds off: those buttons, the pin switches, the two generator switches, the
    // two edits and their units.
    QList<QWidget *> heldWidgets()
    {
        QList<QWidget *> widgets;
        for (auto *button : boardButtons())
            widgets.append(button);
        for (QCheckBox *pin : pinSwitches())
            widgets.append(pin);
        const GeneratorNames names = generatorNames(panel->objectName());
        for (const QString &name :
             {QStringLiteral("NXTPulse"), names.externalBox, QStringLiteral("lineEdit_NXTfreq"),
              QStringLiteral("label_3"), QStringLiteral("lineEdit_BurstVal"), names.pulsesLabel})
            widgets << widget<QWidget>(name);
        return widgets;
    }
    QMap<QString, bool> enabledStates() { return ::enabledStates(panel.get()); }
    QString indicator()
    {
        return widget<QLabel>(generatorNames(panel->objectName()).indicator)->styleSheet();
    }

    std::unique_ptr<Applet> panel;
    std::function<Applet *()> make;
};

template<class Model>
class BenchOf : public Bench
{
public:
    BenchOf(typename Model::Chip chip, std::function<Applet *()> makePanel) : spi(chip)
    {
        make = std::move(makePanel);
    }
    // the panel goes before the raw SPI panel and the board it talks through
    ~BenchOf() override { panel.reset(); }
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

    SpiPanelBench<Model> spi;
};

std::unique_ptr<Bench> benchFor(const QString &panel)
{
    if (panel == QLatin1String("SpiK847"))
        return std::make_unique<BenchOf<ParityChipModel>>(ParityChipModel::Chip::KDM20847,
                                                          [] { return new SpiK847; });
    if (panel == QLatin1String("SpiK846"))
        return std::make_unique<BenchOf<ParityChipModel>>(ParityChipModel::Chip::KDM20846,
                                                          [] { return new SpiK846; });
    if (panel == QLatin1String("SpiK844"))
        return std::make_unique<BenchOf<NibbleChipModel>>(NibbleChipModel::Chip::KDM20844,
                                                          [] { return new SpiK844; });
    return std::make_unique<BenchOf<NibbleChipModel>>(NibbleChipModel::Chip::KDM20841,
                                                      [] { return new SpiK841; });
}

} // namespace

class TestPanelBurst : public QObject
{
    Q_OBJECT

private:
    void addPanels()
    {
        QTest::addColumn<QString>("panel");
        for (const char *name : {"SpiK847", "SpiK846", "SpiK844", "SpiK841"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

private slots:
    void cleanup()
    {
        NxtGenerator::setWaiter({});
        Applet::setFormsBuiltOnFirstShow(false);
    }

    void burst_holdsEveryControlThatReachesTheBoard_noClickReachesIt_data() { addPanels(); }

    void burst_holdsEveryControlThatReachesTheBoard_noClickReachesIt()
    {
        QFETCH(QString, panel);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        const QMap<QString, bool> before = bench->enabledStates();
        const QList<QWidget *> held = bench->heldWidgets();
        QVERIFY(!held.contains(nullptr));
        QVERIFY(held.size() >= 20);
        QStringList onDuringBurst;
        QMap<QString, bool> othersDuringBurst;
        QList<QByteArray> sentByClicks;
        bool otherWindowSent = true;
        QStringList linkLog;
        NxtGenerator::setWaiter([&](qint64) {
            QSignalSpy log(DriverBoard::link(), &ControlBoard::signal_log);
            for (QWidget *widget : held)
                if (widget->isEnabled())
                    onDuringBurst << widget->objectName();
            for (auto [name, enabled] : bench->enabledStates().asKeyValueRange())
                if (!held.contains(bench->widget<QWidget>(name)))
                    othersDuringBurst.insert(name, enabled);
            // the user clicks every Write and Read, UpdateAll, the pins, MCU, Set Freq and Send
            // burst again, and sends a command from another window
            const qsizetype sent = bench->commands().size();
            for (auto *button : bench->boardButtons())
                button->click();
            for (QCheckBox *pin : bench->pinSwitches())
                pin->click();
            bench->widget<QCheckBox>(QStringLiteral("NXTPulse"))->click();
            otherWindowSent = DriverBoard::link()->transfer("get AIN1");
            sentByClicks = bench->commands().mid(sent);
            for (const QList<QVariant> &line : log)
                linkLog << line.at(1).toString();
        });
        bench->panel->run(QStringLiteral("SendBurst"));
        QCOMPARE(onDuringBurst, QStringList());
        QCOMPARE(sentByClicks, QList<QByteArray>());
        QVERIFY(!otherWindowSent);
        QCOMPARE(linkLog,
                 QStringList({QStringLiteral("Not sent while a burst goes out: get AIN1")}));
        for (QCheckBox *pin : bench->pinSwitches())
            QVERIFY(!pin->isChecked());
        // the other windows' buttons and the panel's own windows stay as they were
        for (auto [name, enabled] : othersDuringBurst.asKeyValueRange())
            QVERIFY2(enabled == before.value(name), qPrintable(name));
        QCOMPARE(bench->enabledStates(), before);
        QCOMPARE(bench->indicator(), Low);
        QCOMPARE(bench->commands(), QList<QByteArray>({"set PWM0FREQ=1000", "set PWM0BURST=1"}));
    }

    void burst_generatorSwitchedMeanwhile_controlsFollowItAfter_data() { addPanels(); }

    void burst_generatorSwitchedMeanwhile_controlsFollowItAfter()
    {
        QFETCH(QString, panel);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        const GeneratorNames names = generatorNames(panel);
        const QMap<QString, bool> before = bench->enabledStates();
        QStringList onDuringBurst;
        NxtGenerator::setWaiter([&](qint64) {
            // another applet, or a pipe client, starts the generator during the pulses: what
            // that turns on waits for the burst's end
            bench->panel->set(QStringLiteral("NXTPulse"), 1);
            for (QWidget *widget : bench->heldWidgets())
                if (widget->isEnabled())
                    onDuringBurst << widget->objectName();
        });
        bench->panel->run(QStringLiteral("SendBurst"));
        QCOMPARE(onDuringBurst, QStringList());
        // the generator runs: "External generator" and the burst stay off, the rest comes back
        QVERIFY(!bench->widget<QWidget>(names.externalBox)->isEnabled());
        QVERIFY(!bench->widget<QWidget>(QStringLiteral("lineEdit_BurstVal"))->isEnabled());
        for (auto *button : bench->boardButtons())
            QVERIFY2(button->isEnabled() ==
                             (before.value(button->objectName()) &&
                              button->functionName() != QLatin1String("SendBurst")),
                     qPrintable(button->objectName()));
        QVERIFY(bench->widget<QWidget>(QStringLiteral("NXTPulse"))->isEnabled());
        QVERIFY(bench->widget<QWidget>(QStringLiteral("lineEdit_NXTfreq"))->isEnabled());
    }

    void burst_formBuiltDuringIt_showsTheBurstAndHoldsTheControls_data() { addPanels(); }

    void burst_formBuiltDuringIt_showsTheBurstAndHoldsTheControls()
    {
        QFETCH(QString, panel);
        Applet::setFormsBuiltOnFirstShow(true);
        std::unique_ptr<Bench> bench = benchFor(panel);
        QVERIFY(bench->start());
        QVERIFY(!bench->panel->hasForm());
        QString shown;
        QStringList onDuringBurst;
        NxtGenerator::setWaiter([&](qint64) {
            // the user opens the panel while the pulses go out
            bench->panel->ensureForm();
            shown = bench->indicator();
            for (QWidget *widget : bench->heldWidgets())
                if (widget->isEnabled())
                    onDuringBurst << widget->objectName();
        });
        bench->panel->run(QStringLiteral("SendBurst"));
        QCOMPARE(shown, Burst);
        QCOMPARE(onDuringBurst, QStringList());
        QCOMPARE(bench->indicator(), Low);
        // afterwards the form is as one built without a burst
        std::unique_ptr<Applet> plain(bench->make());
        QVERIFY(plain->initialize());
        plain->ensureForm();
        QCOMPARE(bench->enabledStates(), enabledStates(plain.get()));
    }

    void burst_bankChangedMeanwhile_writeButtonsFollowItAfter()
    {
        std::unique_ptr<Bench> bench = benchFor(QStringLiteral("SpiK844"));
        QVERIFY(bench->start());
        // control register 4 lies in bank 0, 4A in bank A
        auto *writeCr4 = bench->widget<QWidget>(QStringLiteral("pushButton_8"));
        auto *writeCr4A = bench->widget<QWidget>(QStringLiteral("pushButton_26"));
        QVERIFY(bench->panel->set(QStringLiteral("REG07K844[AD4]"), 1));
        bool cr4AOnDuringBurst = true;
        NxtGenerator::setWaiter([&](qint64) {
            // the panel learns that the chip addresses bank A: its widgets come on, its Write
            // stays held (the board, held by the burst, is lent for the write)
            ControlBoard *board = DriverBoard::link();
            board->release();
            bench->panel->run(QStringLiteral("WriteREG07K844"));
            QVERIFY(board->hold(QStringLiteral("a burst goes out")));
            cr4AOnDuringBurst = writeCr4A->isEnabled();
        });
        bench->panel->run(QStringLiteral("SendBurst"));
        QVERIFY(!cr4AOnDuringBurst);
        QVERIFY(bench->widget<QWidget>(QStringLiteral("checkBox_8"))->isEnabled());
        QVERIFY(writeCr4A->isEnabled());
        QVERIFY(!writeCr4->isEnabled());
    }
};

QTEST_MAIN(TestPanelBurst)
#include "tst_panelburst.moc"
