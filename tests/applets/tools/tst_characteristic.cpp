// Covers the BEMF characterisation applet: its variables, form and plot set-up, the field
// corrections, and the sweep of each chip against the chip models on the emulator (the CSV file,
// the plotted statistics, refused settings, failed reads, stopping, unwritable files).
#include "bemfchips.h"
#include "boardhold.h"
#include "boardoperation.h"
#include "characteristic.h"
#include "combobox.h"
#include "lineedit.h"
#include "linkchecks.h"
#include "logtype.h"
#include "paritypanels.h"
#include "spik841.h"
#include "spik844.h"
#include "spipanelbench.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <qcustomplot.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

// Register contents of the chips' status registers.
quint32 k847Bemf(int coil, int bemf, int reversed)
{
    return quint32(bemf) | quint32(reversed) << 5 | quint32(coil) << 6;
}

// One sample per coil and polarity: X +12, Y +7, X -5, Y -20.
const QList<quint32> MixedTurn = {k847Bemf(0, 12, 0), k847Bemf(1, 7, 0), k847Bemf(0, 5, 1),
                                  k847Bemf(1, 20, 1)};

// Types the text into the edit as a user does, and presses Return.
void typeAndReturn(CustomControls::LineEdit *edit, const QString &text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<none>");
    return QString::fromLatin1(file.readAll());
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

QList<QByteArray> sweepCommands(const BoardEmulator &emulator)
{
    QList<QByteArray> found;
    for (const QByteArray &line : emulator.commands()) {
        if (line.startsWith("set PWM0"))
            found << line;
    }
    return found;
}

QVector<double> values(QCPGraph *graph)
{
    QVector<double> found;
    for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point)
        found << point->value;
    return found;
}

QVector<double> keys(QCPGraph *graph)
{
    QVector<double> found;
    for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point)
        found << point->key;
    return found;
}

// A chip model on the emulator, the raw SPI panel, the chip's panel and the applet, joined as the
// program joins them, and a folder for the sweep's file.
template<class Model>
struct SweepRig
{
    SweepRig(typename Model::Chip kind, std::function<std::unique_ptr<Applet>()> makePanel)
        : spi(kind), make(std::move(makePanel))
    {
    }
    ~SweepRig()
    {
        if (applet)
            applet->releaseAction();
        applet.reset();
        panel.reset();
    }

    bool start()
    {
        if (!dir.isValid() || !spi.start())
            return false;
        panel = make();
        panel->activate();
        applet = std::make_unique<Characteristic>();
        if (!applet->initialize())
            return false;
        applet->activate();
        emulator().clearRecord();
        spi.bench.chip.clearFrames();
        return true;
    }

    BoardEmulator &emulator() { return spi.bench.emulator; }
    Model &chip() { return spi.bench.chip; }
    ControlBoard &board() { return spi.bench.board; }
    ScriptedPrompter &prompter() { return spi.bench.prompter; }
    FakeAppletShell &shell() { return spi.shell; }
    QCustomPlot *plot() { return applet->plot(); }
    QPushButton *button(const char *name)
    {
        return applet->findChild<QPushButton *>(QLatin1String(name));
    }
    int progress() { return applet->findChild<QProgressBar *>("progressBar")->value(); }
    void range(double first, double last, double step)
    {
        applet->freqTest1.setValue(first);
        applet->freqTest2.setValue(last);
        applet->freqTestStep.setValue(step);
    }
    // The file the save dialog will be answered with: name in the rig's folder.
    QString saveAs(const QString &name)
    {
        const QString path = dir.filePath(name);
        prompter().answerFile(path);
        return path;
    }
    // The sweep goes on from the event loop: back once it has ended, or the window has gone.
    void launch()
    {
        button("pushButton_launch")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!applet || !applet->isSweeping(), 60000);
    }

    SpiPanelBench<Model> spi;
    std::function<std::unique_ptr<Applet>()> make;
    QTemporaryDir dir;
    std::unique_ptr<Applet> panel;
    std::unique_ptr<Characteristic> applet;
};

using ParityRig = SweepRig<TurningChip<ParityChipModel>>;
using NibbleRig = SweepRig<TurningChip<NibbleChipModel>>;

std::unique_ptr<Applet> makeK847()
{
    return makeParityPanel(QStringLiteral("K847"));
}

std::unique_ptr<Applet> makeK844()
{
    auto panel = std::make_unique<SpiK844>();
    panel->initialize();
    return panel;
}

std::unique_ptr<Applet> makeK841()
{
    auto panel = std::make_unique<SpiK841>();
    panel->initialize();
    return panel;
}

// The KDM20847 and its panel, which most sweeps here go through.
struct K847Rig : ParityRig
{
    K847Rig() : ParityRig(ParityChipModel::Chip::KDM20847, makeK847) { }
};

// The applet alone, initialised (and active, unless asked otherwise), with no board.
struct LoneApplet
{
    ~LoneApplet() { applet.releaseAction(); }
    bool start(bool active = true)
    {
        if (!applet.initialize())
            return false;
        if (active)
            applet.activate();
        return true;
    }

    FakeAppletShell shell;
    Characteristic applet;
};

} // namespace

class TestCharacteristic : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_sleeps.clear();
        m_onSleep = nullptr;
        Characteristic::setSleeper([this](int ms) {
            m_sleeps << ms;
            if (m_onSleep)
                m_onSleep(m_sleeps.size());
        });
    }
    void cleanup() { Characteristic::setSleeper({}); }

    void initialize_namesVariablesFormAndPlot()
    {
        LoneApplet lone;
        QVERIFY(lone.start(false));
        Characteristic &applet = lone.applet;
        QCOMPARE(applet.objectName(), QStringLiteral("Characteristic"));
        QCOMPARE(applet.windowTitle(), QStringLiteral("BEMF characterization"));
        QCOMPARE(applet.size(), QSize(954, 642));
        QCOMPARE(applet.bindingNames(),
                 QStringList({"FreqTest1", "FreqTest2", "FreqTestStep", "PointsNum", "Device"}));
        QCOMPARE(applet.get("FreqTest1").toDouble(), 1000.0);
        QCOMPARE(applet.get("FreqTest2").toDouble(), 2000.0);
        QCOMPARE(applet.get("FreqTestStep").toDouble(), 100.0);
        QCOMPARE(applet.get("PointsNum").toDouble(), 0.0);
        QCOMPARE(applet.get("Device").toDouble(), 0.0);
        QCOMPARE(applet.binding("FreqTest1")->controls.size(), 1);
        QCOMPARE(applet.binding("Device")->controls.size(), 1);
        QCOMPARE(applet.run(QStringLiteral("Anything")), QVariant(false));
        QVERIFY(applet.functionHelpMap().isEmpty());
        QCOMPARE(applet.samplesPerFrequencyCount(), 21);

        auto *devices = applet.findChild<QComboBox *>("comboBox_device");
        QCOMPARE(devices->count(), 3);
        QCOMPARE(devices->itemText(2), QStringLiteral("KDM20841"));
        auto *points = applet.findChild<QComboBox *>("comboBox_6");
        QCOMPARE(points->itemText(1), QStringLiteral("50"));
        QVERIFY(applet.findChild<QPushButton *>("pushButton_launch")->isEnabled());
        QVERIFY(!applet.findChild<QPushButton *>("pushButton_reset")->isEnabled());
        QCOMPARE(applet.findChild<QLabel *>("label_5")->text(), QStringLiteral("KDM20847"));

        // every connection sets the plot up again without adding graphs
        for (int connection = 0; connection < 3; ++connection) {
            applet.activate();
            applet.deactivate();
        }
        QCustomPlot *plot = applet.plot();
        QCOMPARE(plot->graphCount(), 6);
        QCOMPARE(plot->legend->itemCount(), 6);
        const QStringList names = {"Bemf_X_max", "Bemf_X_min", "Bemf_X_mean",
                                   "Bemf_Y_max", "Bemf_Y_min", "Bemf_Y_mean"};
        const QList<QColor> colours = {QColor(255, 0, 255), QColor(255, 140, 0), QColor(255, 0, 0),
                                       QColor(139, 0, 139), QColor(0, 255, 255), QColor(0, 0, 255)};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(plot->graph(i)->name(), names.at(i));
            QCOMPARE(plot->graph(i)->pen().color(), colours.at(i));
        }
        QCOMPARE(plot->xAxis->label(), QStringLiteral("Frequency [Hz]"));
        QCOMPARE(plot->yAxis->label(), QStringLiteral("Bemf[-]"));
        QVERIFY(plot->legend->visible());
        QCOMPARE(plot->legend->brush().color(), QColor(255, 255, 255, 150));
    }

    void selections_followDeviceAndPoints()
    {
        LoneApplet lone;
        QVERIFY(lone.start());
        Characteristic &applet = lone.applet;
        auto *label = applet.findChild<QLabel *>("label_5");
        // as the chip panels' "OpenChar" does it
        applet.device.setInteger(1);
        QCOMPARE(applet.findChild<QComboBox *>("comboBox_device")->currentIndex(), 1);
        QCOMPARE(label->text(), QStringLiteral("KDM20844"));
        applet.device.setInteger(5);
        QCOMPARE(label->text(), QStringLiteral("KDM20844"));

        auto *points = applet.findChild<QComboBox *>("comboBox_6");
        points->setCurrentIndex(2);
        QCOMPARE(applet.samplesPerFrequencyCount(), 101);
        applet.pointsNum.setValue(1);
        applet.resume();
        QCOMPARE(applet.samplesPerFrequencyCount(), 51);
        // a choice that is none leaves the count
        applet.pointsNum.setValue(7);
        applet.resume();
        QCOMPARE(applet.samplesPerFrequencyCount(), 51);
    }

    // A text the sweep cannot use (no number, a frequency or step below 1 Hz) stays red in its
    // field while the field has the keyboard and changes nothing, and a pipe set of such a
    // frequency or step is refused.
    void fieldEdits_refusedText_staysRedAndChangesNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("start letters") << "lineEdit_NXTfreq_2" << "abc";
        QTest::newRow("start -5") << "lineEdit_NXTfreq_2" << "-5";
        QTest::newRow("start 0") << "lineEdit_NXTfreq_2" << "0";
        QTest::newRow("end 0.5") << "lineEdit_NXTfreq_3" << "0.5";
        QTest::newRow("step letters") << "lineEdit_NXTfreq_4" << "abc";
        QTest::newRow("step 0.5") << "lineEdit_NXTfreq_4" << "0.5";
        QTest::newRow("step 0") << "lineEdit_NXTfreq_4" << "0";
        QTest::newRow("step -5") << "lineEdit_NXTfreq_4" << "-5";
    }

    void fieldEdits_refusedText_staysRedAndChangesNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        LoneApplet lone;
        QVERIFY(lone.start());
        Characteristic &applet = lone.applet;
        applet.show();
        QVERIFY(QTest::qWaitForWindowActive(&applet));
        auto *edit = applet.findChild<CustomControls::LineEdit *>(field);
        const double before = applet.get(edit->accessibleName()).toDouble();
        typeAndReturn(edit, typed);
        QCOMPARE(edit->text(), typed);
        QVERIFY2(edit->styleSheet().contains(QLatin1String("red")), qPrintable(edit->styleSheet()));
        QCOMPARE(applet.get(edit->accessibleName()).toDouble(), before);
        for (const char *name : {"lineEdit_NXTfreq_2", "lineEdit_NXTfreq_3", "lineEdit_NXTfreq_4"})
            if (QLatin1String(name) != field)
                QVERIFY(!applet.findChild<CustomControls::LineEdit *>(name)->isModified());
        QCOMPARE(applet.freqTest1.value() + applet.freqTest2.value() + applet.freqTestStep.value(),
                 3100.0);

        // by the pipe: a step below 1 Hz would send a frequency more than once
        for (const char *name : {"FreqTest1", "FreqTest2", "FreqTestStep"}) {
            for (double hz : {-5.0, 0.0, 0.5}) {
                QString refusal;
                QVERIFY(!applet.setFromClient(QLatin1String(name), hz, &refusal));
                QVERIFY(!refusal.isEmpty());
            }
            QVERIFY(applet.setFromClient(QLatin1String(name), 1.0));
        }
    }

    // A refused start text leaves 1000 Hz in use, and an end of 500 Hz is compared with that,
    // not with the 0 of the text; the start shows 1000 again once it is left.
    void rangeCheck_readsTheValuesTheSweepUses()
    {
        LoneApplet lone;
        QVERIFY(lone.start());
        Characteristic &applet = lone.applet;
        applet.show();
        QVERIFY(QTest::qWaitForWindowActive(&applet));
        auto *start = applet.findChild<CustomControls::LineEdit *>("lineEdit_NXTfreq_2");
        auto *end = applet.findChild<CustomControls::LineEdit *>("lineEdit_NXTfreq_3");
        typeAndReturn(start, QStringLiteral("abc"));
        QCOMPARE(applet.freqTest1.value(), 1000.0);
        typeAndReturn(end, QStringLiteral("500"));
        QCOMPARE(applet.freqTest2.value(), 1000.0);
        QCOMPARE(end->text(), QStringLiteral("1000"));
        QCOMPARE(start->text(), QStringLiteral("1000"));
        QCOMPARE(lone.shell.logTexts(LogType::Error),
                 QStringList({"Start frequency: &quot;abc&quot; is not a number; it keeps 1000"}));
    }

    // Tab goes through the settings as they stand on the form, top to bottom, then to Launch (the
    // chain is what is looked at here; tst_fieldkeys presses the keys).
    void tabOrder_followsTheForm()
    {
        LoneApplet lone;
        QVERIFY(lone.start());
        Characteristic &applet = lone.applet;
        applet.show();
        auto *devices = applet.findChild<QComboBox *>("comboBox_device");
        QVERIFY(devices);
        // the widgets Tab stops at, in the order it reaches them
        QStringList order {devices->objectName()};
        for (QWidget *next = devices->nextInFocusChain(); next != devices && order.size() < 6;
             next = next->nextInFocusChain()) {
            if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisible())
                order << next->objectName();
        }
        QCOMPARE(order,
                 QStringList({"comboBox_device", "lineEdit_NXTfreq_2", "lineEdit_NXTfreq_3",
                              "lineEdit_NXTfreq_4", "comboBox_6", "pushButton_launch"}));
    }

    // However a field is left, its corrected number is in its variable at once, the field shows
    // it as the value in use, and a Launch sweeps what the fields show. The range starts as
    // 1000 to 1002 Hz in steps of 100 Hz.
    void fieldEdits_leftAnyWay_holdWhatTheyShow_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("leaving");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("kept");
        QTest::addColumn<QList<QByteArray>>("sent");
        struct Case
        {
            const char *name;
            const char *field;
            const char *typed;
            const char *shown;
            double kept;
            QList<QByteArray> sent;
        };
        const Case cases[] = {
                {"end below start", "lineEdit_NXTfreq_3", "500", "1000", 1000, {"1000"}},
                // a fraction is a number, and more than the start
                {"end fraction", "lineEdit_NXTfreq_3", "1001.5", "1001.5", 1001.5, {"1000"}},
                {"start above end", "lineEdit_NXTfreq_2", "3000", "1002", 1002, {"1002"}},
                // a fraction above the end
                {"start fraction", "lineEdit_NXTfreq_2", "1002.5", "1002", 1002, {"1002"}},
                {"step 1", "lineEdit_NXTfreq_4", "1", "1", 1, {"1000", "1001", "1002"}},
                {"step fraction", "lineEdit_NXTfreq_4", "100.5", "100.5", 100.5, {"1000"}},
                {"step 20", "lineEdit_NXTfreq_4", "20", "20", 20, {"1000"}},
                {"end equal to start", "lineEdit_NXTfreq_3", "1000", "1000", 1000, {"1000"}},
        };
        const std::pair<const char *, Leaving> ways[] = {
                {"Return", Leaving::Return},
                {"Tab", Leaving::Tab},
                {"Launch clicked", Leaving::LaunchClicked},
                {"Launch without the focus", Leaving::LaunchWithoutFocus},
        };
        for (const auto &[way, leaving] : ways) {
            for (const Case &c : cases) {
                QList<QByteArray> sent;
                for (const QByteArray &hz : c.sent)
                    sent << "set PWM0FREQ=" + hz;
                QTest::addRow("%s, %s", c.name, way)
                        << QString::fromLatin1(c.field) << QString::fromLatin1(c.typed)
                        << int(leaving) << QString::fromLatin1(c.shown) << c.kept << sent;
            }
        }
    }

    void fieldEdits_leftAnyWay_holdWhatTheyShow()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, leaving);
        QFETCH(QString, shown);
        QFETCH(double, kept);
        QFETCH(QList<QByteArray>, sent);
        K847Rig rig;
        CustomControls::LineEdit *edit = typeIntoShown(rig, field, typed);
        QVERIFY(edit);
        leave(rig, edit, Leaving(leaving));

        QCOMPARE(edit->text(), shown);
        QCOMPARE(edit->styleSheet(), QString());
        QCOMPARE(rig.applet->get(edit->accessibleName()).toDouble(), kept);
        // every field holds what it shows
        for (const char *name :
             {"lineEdit_NXTfreq_2", "lineEdit_NXTfreq_3", "lineEdit_NXTfreq_4"}) {
            const auto *other = rig.applet->findChild<QLineEdit *>(QLatin1String(name));
            QCOMPARE(rig.applet->get(other->accessibleName()).toDouble(), other->text().toDouble());
        }
        if (leaving != int(Leaving::LaunchClicked) && leaving != int(Leaving::LaunchWithoutFocus))
            return;
        QVERIFY(rig.shell().logTexts(LogType::Failure).isEmpty());
        QVERIFY(rig.shell().logTexts(LogType::Error).isEmpty());
        QList<QByteArray> expected {"set PWM0START"};
        expected << sent << "set PWM0STOP";
        QCOMPARE(sweepCommands(rig.emulator()), expected);
    }

    // However a field with a refused text is left, it shows the value in use again before
    // anything is swept, and one error line says what was refused and what is kept. The range
    // starts as 1000 to 1002 Hz in steps of 100 Hz.
    void fieldEdits_refusedTextLeft_showsTheValueInUse_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("leaving");
        QTest::addColumn<QString>("line");
        struct Case
        {
            const char *name;
            const char *field;
            const char *typed;
            const char *line;
        };
        const Case cases[] = {
                {"end letters", "lineEdit_NXTfreq_3", "abc",
                 "End frequency: \"abc\" is not a number; it keeps 1002"},
                // the log shows markup: what was typed shows as it was typed
                {"end markup", "lineEdit_NXTfreq_3", "<b>5",
                 "End frequency: \"<b>5\" is not a number; it keeps 1002"},
                {"start below 1 Hz", "lineEdit_NXTfreq_2", "0.5",
                 "Start frequency: \"0.5\" is below 1; it keeps 1000"},
                {"step 0", "lineEdit_NXTfreq_4", "0", "Frequency step: \"0\" is below 1; it keeps 100"},
                {"step -5", "lineEdit_NXTfreq_4", "-5",
                 "Frequency step: \"-5\" is below 1; it keeps 100"},
                {"step 0.5", "lineEdit_NXTfreq_4", "0.5",
                 "Frequency step: \"0.5\" is below 1; it keeps 100"},
        };
        const std::pair<const char *, Leaving> ways[] = {
                {"Tab", Leaving::Tab},
                {"Return, then Tab", Leaving::Return},
                {"Launch clicked", Leaving::LaunchClicked},
                {"Launch without the focus", Leaving::LaunchWithoutFocus},
        };
        for (const auto &[way, leaving] : ways) {
            for (const Case &c : cases)
                QTest::addRow("%s, %s", c.name, way)
                        << QString::fromLatin1(c.field) << QString::fromLatin1(c.typed)
                        << int(leaving) << QString::fromLatin1(c.line).toHtmlEscaped();
        }
    }

    void fieldEdits_refusedTextLeft_showsTheValueInUse()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, leaving);
        QFETCH(QString, line);
        K847Rig rig;
        CustomControls::LineEdit *edit = typeIntoShown(rig, field, typed);
        QVERIFY(edit);
        const QString kept = QString::number(rig.applet->get(edit->accessibleName()).toDouble());
        const bool launched = leaving == int(Leaving::LaunchClicked) ||
                leaving == int(Leaving::LaunchWithoutFocus);
        // what the fields show when the sweep sends its first command
        QStringList shownAtStart;
        connect(&rig.spi.bench.board, &ControlBoard::signal_log, rig.applet.get(),
                [&](int type, const QString &text) {
                    if (type != LogType::Tx || !shownAtStart.isEmpty() ||
                        !text.contains(QLatin1String("PWM0FREQ")))
                        return;
                    for (const char *name :
                         {"lineEdit_NXTfreq_2", "lineEdit_NXTfreq_3", "lineEdit_NXTfreq_4"})
                        shownAtStart << rig.applet->findChild<QLineEdit *>(name)->text();
                });

        leave(rig, edit, Leaving(leaving));
        if (leaving == int(Leaving::Return)) {
            // still in the field: the text stays to be mended
            QCOMPARE(edit->text(), typed);
            QVERIFY(rig.shell().logTexts(LogType::Error).isEmpty());
            QTest::keyClick(edit, Qt::Key_Tab);
        }

        QCOMPARE(edit->text(), kept);
        QCOMPARE(edit->styleSheet(), QString());
        QCOMPARE(rig.shell().logTexts(LogType::Error), QStringList({line}));
        QCOMPARE(rig.applet->freqTest1.value() + rig.applet->freqTest2.value() +
                         rig.applet->freqTestStep.value(),
                 2102.0);
        if (!launched)
            return;
        QCOMPARE(shownAtStart, QStringList({"1000", "1002", "100"}));
        QCOMPARE(sweepCommands(rig.emulator()),
                 QList<QByteArray>({"set PWM0START", "set PWM0FREQ=1000", "set PWM0STOP"}));
    }

    void sweepK847_writesEveryRowToTheFile()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.chip().presetRegister(3, 0x10); // BemfGain 1
        rig.chip().presetRegister(10, 37);  // Sp
        rig.chip().answerInTurn(9, MixedTurn);
        rig.range(1000, 1000, 100);
        const QString path = rig.saveAs(QStringLiteral("one.csv"));
        rig.launch();

        QCOMPARE(rig.prompter().asked.size(), 1);
        QCOMPARE(rig.prompter().asked.at(0).kind, QStringLiteral("save"));
        QCOMPARE(rig.prompter().asked.at(0).title, QStringLiteral("Save results"));
        const QString expected = QStringLiteral("BemfGain;NXT Freq;CNT;Sp;BemfCoil;Bemf;Bemfs;\n"
                                                "1;1000;1;37;0;12;0;\n"
                                                "1;1000;2;37;1;7;0;\n"
                                                "1;1000;3;37;0;5;1;\n"
                                                "1;1000;4;37;1;20;1;\n"
                                                "1;1000;5;37;0;12;0;\n"
                                                "1;1000;6;37;1;7;0;\n"
                                                "1;1000;7;37;0;5;1;\n"
                                                "1;1000;8;37;1;20;1;\n"
                                                "1;1000;9;37;0;12;0;\n"
                                                "1;1000;10;37;1;7;0;\n"
                                                "1;1000;11;37;0;5;1;\n"
                                                "1;1000;12;37;1;20;1;\n"
                                                "1;1000;13;37;0;12;0;\n"
                                                "1;1000;14;37;1;7;0;\n"
                                                "1;1000;15;37;0;5;1;\n"
                                                "1;1000;16;37;1;20;1;\n"
                                                "1;1000;17;37;0;12;0;\n"
                                                "1;1000;18;37;1;7;0;\n"
                                                "1;1000;19;37;0;5;1;\n"
                                                "1;1000;20;37;1;20;1;\n");
        QCOMPARE(readFile(path), expected);
        // the panel switched the generator on and off around the frequency
        QCOMPARE(sweepCommands(rig.emulator()),
                 QList<QByteArray>({"set PWM0START", "set PWM0FREQ=1000", "set PWM0STOP"}));
        QCOMPARE(m_sleeps.count(100), 1);
        QCOMPARE(m_sleeps.count(10), 20);
        QCOMPARE(rig.progress(), 100);
        QVERIFY(rig.button("pushButton_launch")->isEnabled());
        QVERIFY(!rig.button("pushButton_reset")->isEnabled());
        QVERIFY(rig.shell().logTexts(LogType::Failure).isEmpty());
        QVERIFY(rig.shell().logTexts(LogType::Error).isEmpty());
    }

    void sweepK847_plotsEachCoilsStatistics()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        // two steps with both coils, then one with coil X only
        QList<quint32> turn;
        for (int i = 0; i < 40; ++i)
            turn << MixedTurn.at(i % 4);
        for (int i = 0; i < 20; ++i)
            turn << (i % 2 ? k847Bemf(0, 5, 1) : k847Bemf(0, 12, 0));
        rig.chip().answerInTurn(9, turn);
        rig.range(1000, 1250, 100);
        rig.saveAs(QStringLiteral("plot.csv"));
        rig.launch();

        QCustomPlot *plot = rig.plot();
        const QVector<double> frequencies = {1000, 1100, 1200};
        for (int graph : {0, 1, 2, 3, 4})
            QCOMPARE(keys(plot->graph(graph)), frequencies);
        QCOMPARE(values(plot->graph(0)), QVector<double>({12, 12, 12}));
        QCOMPARE(values(plot->graph(1)), QVector<double>({-5, -5, -5}));
        QCOMPARE(values(plot->graph(2)), QVector<double>({3.5, 3.5, 3.5}));
        // a step without Y samples plots zeros for its extremes and no mean
        QCOMPARE(values(plot->graph(3)), QVector<double>({7, 7, 0}));
        QCOMPARE(values(plot->graph(4)), QVector<double>({-20, -20, 0}));
        QCOMPARE(values(plot->graph(5)), QVector<double>({-6.5, -6.5}));
        QCOMPARE(plot->yAxis->range().lower, -20.0);
        QCOMPARE(plot->yAxis->range().upper, 32.0);
        // from the first to the last frequency told, not to the end asked for
        QCOMPARE(plot->xAxis->range().lower, 1000.0);
        QCOMPARE(plot->xAxis->range().upper, 1200.0);
        QCOMPARE(sweepCommands(rig.emulator()),
                 QList<QByteArray>({"set PWM0START", "set PWM0FREQ=1000", "set PWM0FREQ=1100",
                                    "set PWM0FREQ=1200", "set PWM0STOP"}));

        // the next sweep replaces the curves
        rig.range(1000, 1000, 100);
        rig.saveAs(QStringLiteral("again.csv"));
        rig.launch();
        for (int graph = 0; graph < 6; ++graph)
            QCOMPARE(plot->graph(graph)->dataCount(), 1);

        // one that reads coil X only draws no coil-Y mean, and the last sweep's goes
        rig.chip().answerInTurn(9, {k847Bemf(0, 12, 0)});
        rig.saveAs(QStringLiteral("coilX.csv"));
        rig.launch();
        for (int graph = 0; graph < 5; ++graph)
            QCOMPARE(plot->graph(graph)->dataCount(), 1);
        QCOMPARE(plot->graph(5)->dataCount(), 0);
    }

    void sweepK847_failedReadLeavesItsSampleOut()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.chip().presetRegister(3, 0x10);
        rig.chip().presetRegister(10, 37);
        rig.chip().answerInTurn(9, MixedTurn);
        // the gain read, two samples of two reads each, then the third sample's first read
        rig.chip().refuseSets(1, 5);
        rig.range(1000, 1000, 100);
        const QString path = rig.saveAs(QStringLiteral("gap.csv"));
        rig.launch();

        const QStringList lines = readFile(path).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 20);
        QCOMPARE(lines.at(2), QStringLiteral("1;1000;2;37;1;7;0;"));
        // no row for sample 3; the chip's third answer went to sample 4
        QCOMPARE(lines.at(3), QStringLiteral("1;1000;4;37;0;5;1;"));
        QVERIFY(rig.shell()
                        .logTexts(LogType::Failure)
                        .contains(QStringLiteral("SpiK847:Spi register read error")));
        // 19 samples: X has 12 five times and -5 five times, Y 7 five times and -20 four times
        QCustomPlot *plot = rig.plot();
        QCOMPARE(values(plot->graph(2)), QVector<double>({3.5}));
        QCOMPARE(values(plot->graph(5)), QVector<double>({(5 * 7 - 4 * 20) / 9.0}));
    }

    void sweepK844_readsGainAndCoilFromItsPanel()
    {
        NibbleRig rig(NibbleChipModel::Chip::KDM20844, makeK844);
        QVERIFY(rig.start());
        rig.chip().presetRegister(7, 0x40); // BemfGain 1
        rig.chip().presetRegister(12, 37);
        // coil X only: 12, then -7
        rig.chip().answerInTurn(11, {12, 7 | 0x20});
        rig.applet->device.setInteger(1);
        rig.range(1000, 1100, 100);
        const QString path = rig.saveAs(QStringLiteral("k844.csv"));
        rig.launch();

        const QStringList lines = readFile(path).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 41);
        QCOMPARE(lines.at(1), QStringLiteral("1;1000;1;37;0;12;0;"));
        QCOMPARE(lines.at(2), QStringLiteral("1;1000;2;37;0;7;1;"));
        QCOMPARE(lines.at(40), QStringLiteral("1;1100;20;37;0;7;1;"));
        // every graph at every step, the Y mean with zeros
        QCustomPlot *plot = rig.plot();
        for (int graph = 0; graph < 6; ++graph)
            QCOMPARE(plot->graph(graph)->dataCount(), 2);
        QCOMPARE(values(plot->graph(2)), QVector<double>({2.5, 2.5}));
        QCOMPARE(values(plot->graph(5)), QVector<double>({0, 0}));
        auto *panel = static_cast<SpiK844 *>(rig.panel.get());
        QCOMPARE(panel->nxtPulse.value(), 0.0);
        QCOMPARE(panel->nxtFreqVal.value(), 1100.0);
        QCOMPARE(sweepCommands(rig.emulator()),
                 QList<QByteArray>({"set PWM0START", "set PWM0FREQ=1000", "set PWM0FREQ=1100",
                                    "set PWM0STOP"}));
    }

    void sweepK841_putsEverySampleOnCoilX()
    {
        NibbleRig rig(NibbleChipModel::Chip::KDM20841, makeK841);
        QVERIFY(rig.start());
        rig.chip().answerInTurn(7, {12, 7 | 0x20});
        rig.applet->device.setInteger(2);
        rig.applet->setupPlot();
        // a coil-Y curve an earlier sweep of another chip left: this chip has no coil Y
        for (int graph = 3; graph < 6; ++graph)
            rig.plot()->graph(graph)->addData(1, 1);
        rig.range(1000, 1000, 100);
        const QString path = rig.saveAs(QStringLiteral("k841.csv"));
        double pulseWhileSampling = -1;
        auto *panel = static_cast<SpiK841 *>(rig.panel.get());
        m_onSleep = [&](int) { pulseWhileSampling = panel->nxtPulse.value(); };
        rig.launch();

        const QStringList lines = readFile(path).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines.at(1), QStringLiteral("x;1000;1;x;x;12;0;"));
        QCOMPARE(lines.at(2), QStringLiteral("x;1000;2;x;x;7;1;"));
        QCustomPlot *plot = rig.plot();
        QCOMPARE(values(plot->graph(0)), QVector<double>({12}));
        QCOMPARE(values(plot->graph(1)), QVector<double>({-7}));
        QCOMPARE(values(plot->graph(2)), QVector<double>({2.5}));
        for (int graph = 3; graph < 6; ++graph)
            QCOMPARE(plot->graph(graph)->dataCount(), 0);
        QCOMPARE(pulseWhileSampling, 1.0);
        QCOMPARE(panel->nxtPulse.value(), 0.0);
    }

    // Chips that measure the motor their generator turns, as in the emulator program: each
    // curve the sweep plots rises with the frequency, and no two of them are one.
    void sweep_chipFollowingTheGenerator_plotsCurvesRisingWithFrequency_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("graphs");
        QTest::newRow("KDM20847") << QStringLiteral("847") << 6;
        QTest::newRow("KDM20844") << QStringLiteral("844") << 6;
        QTest::newRow("KDM20841") << QStringLiteral("841") << 3;
    }

    void sweep_chipFollowingTheGenerator_plotsCurvesRisingWithFrequency()
    {
        QFETCH(QString, chip);
        QFETCH(int, graphs);
        // the chip follows the generator of its bench, as the emulator program's chip does
        const auto sweep = [](auto &rig, int device) {
            if (!rig.start())
                return false;
            rig.chip().followGenerator(&rig.spi.bench.generator);
            rig.applet->device.setInteger(device);
            rig.range(500, 4000, 500);
            rig.saveAs(QStringLiteral("rising.csv"));
            rig.launch();
            return true;
        };
        std::unique_ptr<ParityRig> parity;
        std::unique_ptr<NibbleRig> nibble;
        Characteristic *applet = nullptr;
        if (chip == QLatin1String("847")) {
            parity = std::make_unique<K847Rig>();
            QVERIFY(sweep(*parity, 0));
            applet = parity->applet.get();
        } else {
            const bool k844 = chip == QLatin1String("844");
            nibble = std::make_unique<NibbleRig>(k844 ? NibbleChipModel::Chip::KDM20844
                                                      : NibbleChipModel::Chip::KDM20841,
                                                 k844 ? makeK844 : makeK841);
            QVERIFY(sweep(*nibble, k844 ? 1 : 2));
            applet = nibble->applet.get();
        }
        QCustomPlot *plot = applet->plot();
        QList<QVector<double>> curves;
        for (int graph = 0; graph < graphs; ++graph) {
            const QVector<double> curve = values(plot->graph(graph));
            QCOMPARE(curve.size(), 8);
            for (int k = 1; k < curve.size(); ++k)
                QVERIFY2(curve.at(k) > curve.at(k - 1),
                         qPrintable(QStringLiteral("graph %1 at step %2").arg(graph).arg(k)));
            QVERIFY2(!curves.contains(curve), qPrintable(QStringLiteral("graph %1").arg(graph)));
            curves << curve;
        }
        // within the reading's range, the largest above the mean above the smallest
        QVERIFY(curves.at(0).last() <= 31 && curves.at(1).first() >= 0);
        QVERIFY(curves.at(0).first() > curves.at(2).first());
        QVERIFY(curves.at(2).first() > curves.at(1).first());
    }

    void sweep_refusedSettings_askNothingAndSendNothing_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("why");
        QTest::newRow("end below start")
                << 2000.0 << 1000.0 << 100.0
                << "the last frequency 1000 Hz lies below the first 2000 Hz";
        // the numbers as the fields show them
        QTest::newRow("one step too many")
                << 1.0 << 1e6 + 1 << 1.0
                << "1 to 1000001 Hz in steps of 1 Hz makes more than 1000000 "
                   "frequency steps";
        QTest::newRow("two million")
                << 1.0 << 2e6 << 1.0
                << "1 to 2000000 Hz in steps of 1 Hz makes more than 1000000 frequency steps";
        QTest::newRow("fractions") << 1.5 << 1000001.75 << 1.0
                                   << "1.5 to 1000001.75 Hz in steps of 1 Hz makes more than "
                                      "1000000 frequency steps";
        QTest::newRow("beyond a command's number")
                << 1000.0 << 1e12 << 1e9
                << "the frequencies 1000 and 1000000000000 Hz must lie within -2147483648 to "
                   "2147483647 Hz";
    }

    void sweep_refusedSettings_askNothingAndSendNothing()
    {
        QFETCH(double, first);
        QFETCH(double, last);
        QFETCH(double, step);
        QFETCH(QString, why);
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(first, last, step);
        rig.saveAs(QStringLiteral("never.csv"));
        rig.launch();
        // an error: listed and counted while Log is clear
        QCOMPARE(rig.shell().logTexts(LogType::Error),
                 QStringList({QStringLiteral("KDM20847 sweep not started: ") + why}));
        QVERIFY(rig.prompter().asked.isEmpty());
        QVERIFY(sweepCommands(rig.emulator()).isEmpty());
        QVERIFY(rig.chip().frames().isEmpty());
        QVERIFY(!QFile::exists(rig.dir.filePath(QStringLiteral("never.csv"))));
        QVERIFY(rig.button("pushButton_launch")->isEnabled());
    }

    // One frequency: the axis stands either side of it, as an axis of no width would not be
    // set at all.
    void sweep_oneFrequency_sweepsItOnceOnAnAxisAroundIt()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        // a wide axis left from another sweep
        rig.plot()->xAxis->setRange(0, 5000);
        rig.range(1000.7, 1000.9, 100);
        const QString path = rig.saveAs(QStringLiteral("once.csv"));
        rig.launch();
        // the command carries the whole hertz, and so does the file
        QCOMPARE(sweepCommands(rig.emulator()),
                 QList<QByteArray>({"set PWM0START", "set PWM0FREQ=1000", "set PWM0STOP"}));
        const QStringList lines = readFile(path).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 21);
        QVERIFY2(lines.at(1).startsWith(QLatin1String("0;1000;1;")), qPrintable(lines.at(1)));
        QCOMPARE(rig.progress(), 100);
        QCOMPARE(rig.plot()->xAxis->range().lower, 999.0);
        QCOMPARE(rig.plot()->xAxis->range().upper, 1001.0);
    }

    void sweep_fractionalFrequencies_fileAndPlotAndPanelShowWhatTheBoardWasTold()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000.5, 1201, 100.5);
        const QString path = rig.saveAs(QStringLiteral("whole.csv"));
        // what the panel shows while each frequency settles
        QList<double> shown;
        m_onSleep = [&](int) {
            if (m_sleeps.constLast() == 100)
                shown << rig.panel->get(QStringLiteral("NXTFreqVal")).toDouble();
        };
        rig.launch();

        QCOMPARE(sweepCommands(rig.emulator()),
                 QList<QByteArray>({"set PWM0START", "set PWM0FREQ=1000", "set PWM0FREQ=1101",
                                    "set PWM0STOP"}));
        QCOMPARE(shown, QList<double>({1000, 1101}));
        QStringList frequencies;
        const QStringList lines = readFile(path).split('\n', Qt::SkipEmptyParts);
        for (const QString &line : lines.mid(1))
            frequencies << line.section(';', 1, 1);
        frequencies.removeDuplicates();
        QCOMPARE(frequencies, QStringList({QStringLiteral("1000"), QStringLiteral("1101")}));
        QCOMPARE(keys(rig.plot()->graph(0)), QVector<double>({1000, 1101}));
        // the point at 1000 is not left of the axis
        QCOMPARE(rig.plot()->xAxis->range().lower, 1000.0);
        QCOMPARE(rig.plot()->xAxis->range().upper, 1101.0);
    }

    // The range as its fields show it: a frequency or step a hair under a whole number is swept,
    // and told to the board, as that number.
    void sweep_valuesAHairUnderWholeNumbers_sweptAsShown_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        QTest::addColumn<double>("step");
        QTest::addColumn<QList<int>>("frequencies");
        QTest::newRow("first and last a hair under")
                << 1499.9999999999998 << 1699.9999999999998 << 100.0
                << QList<int> {1500, 1600, 1700};
        QTest::newRow("last a hair under, reached")
                << 1500.0 << 1699.9999999999998 << 100.0 << QList<int> {1500, 1600, 1700};
        QTest::newRow("step a hair under") << 1.0 << 7.0 << 2.9999999999999996
                                           << QList<int> {1, 4, 7};
    }

    void sweep_valuesAHairUnderWholeNumbers_sweptAsShown()
    {
        QFETCH(double, first);
        QFETCH(double, last);
        QFETCH(double, step);
        QFETCH(QList<int>, frequencies);
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(first, last, step);
        rig.saveAs(QStringLiteral("shown.csv"));
        rig.launch();

        QList<QByteArray> expected {"set PWM0START"};
        for (const int hz : frequencies)
            expected << "set PWM0FREQ=" + QByteArray::number(hz);
        expected << "set PWM0STOP";
        QCOMPARE(sweepCommands(rig.emulator()), expected);
        QCOMPARE(rig.plot()->xAxis->range().lower, double(frequencies.first()));
        QCOMPARE(rig.plot()->xAxis->range().upper, double(frequencies.last()));
    }

    // The count of steps is the quotient as shown, as every number the board is told: where the
    // first frequency plus a whole number of steps lands a hair from the last, that is the last
    // step.
    void sweep_lastStepAHairFromTheEnd_reachedAsShown_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("lastHz");
        // (1033 - 1000) / 1.1 is 29.999999999999996
        QTest::newRow("1000 + 30 × 1.1") << 1000.0 << 1033.0 << 1.1 << 31 << 1033;
        // 63.99999999999999
        QTest::newRow("1 + 45 × 1.4, a hair under") << 1.0 << 64.0 << 1.4 << 46 << 64;
        // 56.00000000000001, and (56 - 1) / 1.1 is 49.99999999999999
        QTest::newRow("1 + 50 × 1.1, a hair over") << 1.0 << 56.0 << 1.1 << 51 << 56;
        QTest::newRow("first of 1500.0000000000002")
                << 1500.0000000000002 << 1533.0 << 1.1 << 31 << 1533;
        QTest::newRow("step of 3.0000000000000004") << 1.0 << 10.0 << 3.0000000000000004 << 4
                                                   << 10;
    }

    void sweep_lastStepAHairFromTheEnd_reachedAsShown()
    {
        QFETCH(double, first);
        QFETCH(double, last);
        QFETCH(double, step);
        QFETCH(int, steps);
        QFETCH(int, lastHz);
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(first, last, step);
        rig.saveAs(QStringLiteral("end.csv"));
        rig.launch();

        QList<QByteArray> told;
        for (const QByteArray &command : sweepCommands(rig.emulator()))
            if (command.startsWith("set PWM0FREQ="))
                told << command;
        QCOMPARE(told.size(), steps);
        QCOMPARE(told.constLast(), "set PWM0FREQ=" + QByteArray::number(lastHz));
        QCOMPARE(rig.plot()->xAxis->range().upper, double(lastHz));
        QCOMPARE(rig.progress(), 100);
    }

    void sweep_startedInsideAnotherCommandsWait_isRefusedWithOneLine()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 1100, 100);
        const QString path = rig.saveAs(QStringLiteral("inside.csv"));
        ControlBoard &board = rig.spi.bench.board;
        QSignalSpy log(&board, &ControlBoard::signal_log);
        // Launch comes from an event that the command's wait lets in
        bool asked = false;
        const QMetaObject::Connection trigger =
                onFirstCommand(board, &asked, [&rig] { rig.launch(); });
        QVERIFY(board.transfer("get DIO21"));
        disconnect(trigger);

        QVERIFY(asked);
        // one line, the link's
        QCOMPARE(rig.shell().logTexts(LogType::Error), QStringList());
        QStringList errors;
        for (const QList<QVariant> &line : std::as_const(log))
            if (line.at(0).toInt() == LogType::Error)
                errors << line.at(1).toString();
        QCOMPARE(errors, QStringList({QStringLiteral("Not started while a command waits for its "
                                                     "reply: KDM20847 sweep")}));
        QVERIFY(rig.prompter().asked.isEmpty());
        QVERIFY(sweepCommands(rig.emulator()).isEmpty());
        QVERIFY(!QFile::exists(path));
        QVERIFY(!rig.applet->isSweeping());
        QVERIFY(rig.button("pushButton_launch")->isEnabled());
    }

    void sweep_boardCommandsFail_saysSoAndLooksStopped_data()
    {
        QTest::addColumn<bool>("frequencyRefused");
        QTest::addColumn<QString>("why");
        QTest::newRow("frequency refused")
                << true << "the board did not take \"set PWM0FREQ=1000\"";
        QTest::newRow("no sample read") << false << "no sample could be read from the chip";
    }

    void sweep_boardCommandsFail_saysSoAndLooksStopped()
    {
        QFETCH(bool, frequencyRefused);
        QFETCH(QString, why);
        K847Rig rig;
        QVERIFY(rig.start());
        if (frequencyRefused)
            rig.emulator().setFailing("PWM0FREQ", true);
        else
            rig.chip().refuseSets(100000);
        rig.range(1000, 1200, 100);
        const QString path = rig.saveAs(QStringLiteral("failed.csv"));
        rig.launch();

        const QStringList failures = rig.shell().logTexts(LogType::Error);
        QVERIFY2(failures.contains(QStringLiteral("KDM20847 sweep stopped at 1000 Hz: ") + why),
                 qPrintable(failures.join('\n')));
        // no further frequency is tried, and nothing looks finished
        QCOMPARE(sweepCommands(rig.emulator()),
                 QList<QByteArray>({"set PWM0START", "set PWM0FREQ=1000", "set PWM0STOP"}));
        QCOMPARE(readFile(path), QStringLiteral("BemfGain;NXT Freq;CNT;Sp;BemfCoil;Bemf;Bemfs;\n"));
        QCOMPARE(rig.progress(), 0);
        QVERIFY(rig.button("pushButton_launch")->isEnabled());
        QVERIFY(!rig.button("pushButton_reset")->isEnabled());
    }

    // A frequency counts only where the board answers PWM0FREQ:ok: one that it answered otherwise
    // ends the sweep there as a refused one does, with one line, and nothing is recorded at it.
    void sweep_frequencyNotAcknowledged_stopsThereWithOneLine_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: PWM0FREQ:err
        QTest::addColumn<int>("stepsTaken");
        for (const int steps : {0, 1}) {
            for (const QByteArray &answer :
                 QByteArrayList {"", "busy", "ERROR", "DIO99:ok", "PWM0FREQ:okay"}) {
                QTest::addRow("%s after %d steps", answer.isEmpty() ? ":err" : answer.constData(),
                              steps)
                        << answer << steps;
            }
        }
    }

    void sweep_frequencyNotAcknowledged_stopsThereWithOneLine()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, stepsTaken);
        K847Rig rig;
        QVERIFY(rig.start());
        const auto refuse = [&rig, &answer] {
            if (answer.isEmpty())
                rig.emulator().setFailing("PWM0FREQ", true);
            else
                rig.emulator().setOddAnswer("PWM0FREQ", answer);
        };
        if (stepsTaken == 0)
            refuse();
        else
            // from the first step's settling on, once its frequency has been taken
            m_onSleep = [&refuse](int sleeps) {
                if (sleeps == 1)
                    refuse();
            };
        rig.range(1000, 1500, 100);
        const QString path = rig.saveAs(QStringLiteral("unacknowledged.csv"));
        QSignalSpy boardLog(&rig.board(), &ControlBoard::signal_log);
        rig.launch();

        const int stoppedAt = 1000 + 100 * stepsTaken;
        QString line = QStringLiteral("KDM20847 sweep stopped at %1 Hz: the board did not take "
                                      "\"set PWM0FREQ=%1\"")
                               .arg(stoppedAt);
        if (!answer.isEmpty())
            line += QStringLiteral(": it answered &quot;%1&quot;").arg(QString::fromLatin1(answer));
        QStringList lines = rig.shell().logTexts(LogType::Error) +
                rig.shell().logTexts(LogType::Failure) + rig.shell().logTexts(LogType::Warning);
        lines << LinkChecks::texts(boardLog, LogType::Error) +
                        LinkChecks::texts(boardLog, LogType::Failure);
        QCOMPARE(lines, QStringList({line}));

        QList<QByteArray> sent {"set PWM0START"};
        for (int step = 0; step <= stepsTaken; ++step)
            sent << "set PWM0FREQ=" + QByteArray::number(1000 + 100 * step);
        sent << "set PWM0STOP";
        QCOMPARE(sweepCommands(rig.emulator()), sent);
        // the rows of the steps taken, none at the frequency the board did not take
        const QStringList rows = readFile(path).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1 + 20 * stepsTaken);
        for (const QString &row : rows.mid(1))
            QCOMPARE(row.section(';', 1, 1), QStringLiteral("1000"));
        QCOMPARE(rig.plot()->graph(0)->dataCount(), stepsTaken);
        QCOMPARE(rig.progress(), 0);
        QVERIFY(rig.button("pushButton_launch")->isEnabled());
        QVERIFY(!rig.button("pushButton_reset")->isEnabled());
        QVERIFY(!rig.applet->isSweeping());
    }

    void sweep_stepDueInsideAnotherCommandsWait_waitsForItsEnd()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 3000, 100);
        const QString path = rig.saveAs(QStringLiteral("between.csv"));
        // Another window's command once in each step's time. A zero timer comes in every turn of
        // the event loop, and first in the turn between two steps, since it was armed before the
        // step's own: the next step falls due inside that command's wait, however loaded the
        // machine. (A window that asked at every turn would hold every step back: none does.)
        ControlBoard &board = rig.spi.bench.board;
        int answered = 0;
        QVariant askedAt;
        QTimer other;
        other.setInterval(0);
        connect(&other, &QTimer::timeout, this, [&] {
            const QVariant at = rig.panel->get(QStringLiteral("NXTFreqVal"));
            if (at == askedAt || board.isBusy())
                return;
            askedAt = at;
            if (board.transfer("get DIO21"))
                ++answered;
        });
        other.start();
        rig.launch();
        other.stop();

        QVERIFY2(answered >= 10, qPrintable(QString::number(answered)));
        QCOMPARE(rig.shell().logTexts(LogType::Failure), QStringList());
        QCOMPARE(rig.shell().logTexts(LogType::Error), QStringList());
        QCOMPARE(sweepCommands(rig.emulator()).size(), 2 + 21);
        QCOMPARE(readFile(path).count('\n'), 1 + 21 * 20);
        QCOMPARE(rig.progress(), 100);
    }

    // Reset, and the step due with it, come while another window's command waits for the board:
    // the sweep ends once that command is done, and its generator stop goes out then; a stop the
    // board does not take is told in one line.
    void sweep_resetInsideAnotherCommandsWait_generatorStopGoesOutAfterIt_data()
    {
        QTest::addColumn<bool>("stopRefused");
        QTest::newRow("the board takes the stop") << false;
        QTest::newRow("the board refuses the stop") << true;
    }

    void sweep_resetInsideAnotherCommandsWait_generatorStopGoesOutAfterIt()
    {
        QFETCH(bool, stopRefused);
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 2000, 100);
        rig.saveAs(QStringLiteral("reset.csv"));
        rig.spi.bench.generator.setFailing("PWM0STOP", stopRefused);
        // the sweep has set up and its first step is due
        rig.button("pushButton_launch")->click();
        QVERIFY(rig.applet->isSweeping());
        QMetaObject::invokeMethod(rig.button("pushButton_reset"), &QPushButton::click,
                                  Qt::QueuedConnection);
        QVERIFY(rig.board().transfer("get DIO21"));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.applet->isSweeping(), 60000);

        // no step ran; the generator went on and off
        QCOMPARE(sweepCommands(rig.emulator()),
                 QList<QByteArray>({"set PWM0START", "set PWM0STOP"}));
        QCOMPARE(rig.spi.bench.generator.state().running, stopRefused);
        QCOMPARE(rig.panel->get(QStringLiteral("NXTPulse")).toDouble(), stopRefused ? 1.0 : 0.0);
        const QStringList told = stopRefused
                ? QStringList({QStringLiteral("KDM20847 sweep: the board did not take \"set "
                                              "PWM0STOP\"; the pulse generator may still run")})
                : QStringList();
        QCOMPARE(rig.shell().logTexts(LogType::Error), told);
        QCOMPARE(rig.progress(), 0);
        QVERIFY(rig.button("pushButton_launch")->isEnabled());
    }

    // The window goes while another window's register read, its frame sent and then fetched,
    // waits for the board between two steps: the sweep ends with the window, and its generator
    // stop goes out once the read is over, neither inside the wait it went in nor inside the
    // read's next one, where the board would refuse it.
    void sweep_windowGoneInsideAnotherCommandsWait_generatorStopGoesOutAfterIt()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 2000, 100);
        rig.saveAs(QStringLiteral("gone.csv"));
        // the sweep has set up and its first step is due
        rig.button("pushButton_launch")->click();
        QVERIFY(rig.applet->isSweeping());
        QVERIFY(rig.spi.bench.generator.state().running);
        ControlBoard &board = rig.board();
        bool gone = false;
        const QMetaObject::Connection trigger = onFirstCommand(board, &gone, [&rig] {
            rig.applet->releaseAction();
            rig.applet.reset();
        });
        rig.emulator().clearRecord();
        rig.panel->run(QStringLiteral("ReadREG01K847"));
        disconnect(trigger);
        QVERIFY(gone);
        const QList<QByteArray> read = rig.emulator().commands();
        QVERIFY2(read.size() >= 2, qPrintable(QString::number(read.size())));

        QTRY_VERIFY_WITH_TIMEOUT(!board.isOperationRunning(), 60000);
        // no step ran; the read went whole, then the stop
        QCOMPARE(rig.emulator().commands(), QList<QByteArray>(read) << "set PWM0STOP");
        QVERIFY(!rig.spi.bench.generator.state().running);
        QCOMPARE(rig.panel->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
        QCOMPARE(rig.shell().logTexts(LogType::Error), QStringList());
        QCOMPARE(rig.shell().logTexts(LogType::Failure), QStringList());
    }

    // The user disconnects while a command of a step waits for the board: the windows are
    // suspended and the link goes, as the controller does it. The sweep stops quietly, as one
    // that loses its board while it sets up does; the link tells of the disconnection.
    void sweep_disconnectedInsideAStepsCommand_stopsQuietly_data()
    {
        QTest::addColumn<QByteArray>("during");
        QTest::newRow("the frequency command") << QByteArray("set PWM0FREQ=1100");
        QTest::newRow("a sample's read") << QByteArray("set SPI0CS0DATA");
    }

    void sweep_disconnectedInsideAStepsCommand_stopsQuietly()
    {
        QFETCH(QByteArray, during);
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 2000, 100);
        const QString path = rig.saveAs(QStringLiteral("gone.csv"));
        ControlBoard &board = rig.board();
        // in the second step
        bool secondStep = false;
        bool gone = false;
        const QMetaObject::Connection trigger = connect(
                &board, &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                    if (type != LogType::Tx || gone)
                        return;
                    secondStep = secondStep || text.contains(QLatin1String("PWM0FREQ=1100"));
                    if (!secondStep || !text.contains(QLatin1String(during)))
                        return;
                    gone = true;
                    QMetaObject::invokeMethod(
                            this,
                            [&rig, &board] {
                                rig.panel->deactivate();
                                rig.applet->deactivate();
                                board.disconnectBoard(ControlBoard::DisconnectByUser);
                            },
                            Qt::QueuedConnection);
                });
        rig.launch();
        disconnect(trigger);

        QVERIFY(gone);
        QCOMPARE(rig.shell().logTexts(LogType::Error), QStringList());
        QCOMPARE(rig.shell().logTexts(LogType::Warning), QStringList());
        // the first step's rows, and no step after
        QCOMPARE(readFile(path).count('\n'), 1 + 20);
        QCOMPARE(rig.progress(), 0);
        QVERIFY(rig.button("pushButton_launch")->isEnabled());
    }

    // A sweep stopped midway counts the samples it could not read among those it tried, not
    // among those it would have taken.
    void sweep_stoppedMidway_countsMissedSamplesAmongThoseTried()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.chip().answerInTurn(9, MixedTurn);
        // after the gain read and two samples of two reads each: the third sample's first read
        rig.chip().refuseSets(1, 5);
        rig.range(1000, 2000, 100);
        rig.saveAs(QStringLiteral("tried.csv"));
        // during the samples of the second step (each step sleeps 21 times)
        m_onSleep = [&rig](int sleeps) {
            if (sleeps == 21 + 5)
                rig.button("pushButton_reset")->click();
        };
        rig.launch();

        QCOMPARE(rig.shell().logTexts(LogType::Warning),
                 QStringList({QStringLiteral("KDM20847 sweep: 1 of 40 samples could not be read")}));
        QCOMPARE(rig.plot()->graph(0)->dataCount(), 2);
    }

    // The sweep has ended, its operation with it, when it says so: an operation started then is
    // not refused.
    void sweep_operationStartedAsItEnds_isNotRefused()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 1000, 100);
        rig.saveAs(QStringLiteral("ended.csv"));
        ControlBoard &board = rig.board();
        QSignalSpy log(&board, &ControlBoard::signal_log);
        bool started = false;
        connect(rig.applet.get(), &Characteristic::signal_sweepEnded, this, [&] {
            const BoardOperation next(&board, QStringLiteral("a test runs"),
                                      QStringLiteral("the next operation"),
                                      BoardOperation::LetsRequestsThrough);
            started = !next.isRefused();
        });
        rig.launch();

        QVERIFY(started);
        for (const QList<QVariant> &line : std::as_const(log))
            QVERIFY2(line.at(0).toInt() != LogType::Error, qPrintable(line.at(1).toString()));
    }

    void sweep_stopsAtTheNextStopPoint_data()
    {
        QTest::addColumn<bool>("bySuspend");
        QTest::newRow("Reset") << false;
        QTest::newRow("board gone (suspend)") << true;
    }

    void sweep_stopsAtTheNextStopPoint()
    {
        QFETCH(bool, bySuspend);
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 2000, 100);
        const QString path = rig.saveAs(QStringLiteral("stopped.csv"));
        bool resetWasOn = false;
        // during the samples of step 3 (each step sleeps 21 times)
        m_onSleep = [&](int sleeps) {
            if (sleeps != 3 * 21 + 5)
                return;
            resetWasOn = rig.button("pushButton_reset")->isEnabled();
            if (bySuspend)
                rig.applet->deactivate();
            else
                rig.button("pushButton_reset")->click();
        };
        rig.launch();

        QVERIFY(resetWasOn);
        // step 3 is finished, no step 4 begins
        QCOMPARE(sweepCommands(rig.emulator()),
                 QList<QByteArray>({"set PWM0START", "set PWM0FREQ=1000", "set PWM0FREQ=1100",
                                    "set PWM0FREQ=1200", "set PWM0FREQ=1300", "set PWM0STOP"}));
        QCOMPARE(readFile(path).count('\n'), 1 + 4 * 20);
        QCOMPARE(rig.plot()->graph(0)->dataCount(), 4);
        QCOMPARE(rig.progress(), 0);
        QVERIFY(rig.button("pushButton_launch")->isEnabled());
        QVERIFY(!rig.button("pushButton_reset")->isEnabled());
        QVERIFY(rig.applet->findChild<QLineEdit *>("lineEdit_NXTfreq_2")->isEnabled());
        QVERIFY(!rig.applet->isSweeping());
    }

    void sweep_boardGoneWhileItSetsUp_stopsWithoutAFailureLine()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 1100, 100);
        const QString path = rig.saveAs(QStringLiteral("setup.csv"));
        ControlBoard &board = rig.spi.bench.board;
        // the board goes during the sweep's first command, the read of its start register
        bool gone = false;
        const QMetaObject::Connection trigger = onFirstCommand(board, &gone, [&rig, &board] {
            board.disconnectBoard(ControlBoard::DisconnectByUser);
            rig.applet->deactivate();
        });
        rig.launch();
        disconnect(trigger);

        QVERIFY(gone);
        QCOMPARE(rig.shell().logTexts(LogType::Error), QStringList());
        QVERIFY(!rig.applet->isSweeping());
        QCOMPARE(rig.progress(), 0);
    }

    void sweep_appletDestroyedMidway_leavesItsFinishedRows()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 2000, 100);
        const QString path = rig.saveAs(QStringLiteral("midway.csv"));
        const QByteArray earlier = "the results of an earlier sweep\n";
        writeFile(path, earlier);
        QString targetMidway, partMidway;
        // during the samples of step 3 (each step sleeps 21 times): what a kill would leave, then
        // the program closes the window
        m_onSleep = [&](int sleeps) {
            if (sleeps != 3 * 21 + 5)
                return;
            targetMidway = readFile(path);
            partMidway = readFile(path + QStringLiteral(".part"));
            QMetaObject::invokeMethod(
                    rig.panel.get(),
                    [&rig] {
                        rig.applet->releaseAction();
                        rig.applet.reset();
                    },
                    Qt::QueuedConnection);
        };
        rig.launch();

        QVERIFY(!rig.applet);
        // the target stays whole while the sweep runs; the rows of every finished step are on disk
        QCOMPARE(targetMidway, QString::fromLatin1(earlier));
        QStringList rows = partMidway.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1 + 3 * 20);
        QCOMPARE(rows.at(0), QStringLiteral("BemfGain;NXT Freq;CNT;Sp;BemfCoil;Bemf;Bemfs;"));
        QVERIFY2(rows.constLast().startsWith(QLatin1String("0;1200;20;")),
                 qPrintable(rows.constLast()));
        // closing mid-sweep puts the rows taken into place: three steps and three samples of
        // the fourth, whose fourth sample's reads saw the window go
        rows = readFile(path).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 1 + 3 * 20 + 3);
        QVERIFY2(rows.constLast().startsWith(QLatin1String("0;1300;3;")),
                 qPrintable(rows.constLast()));
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        QCOMPARE(sweepCommands(rig.emulator()).constLast(), QByteArray("set PWM0STOP"));
    }

    void sweep_leftoverFileBesideTheTarget_isKeptAndTheTargetReplacedWhole()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 1000, 100);
        const QString path = rig.saveAs(QStringLiteral("again.csv"));
        // a long earlier file, so that a file written over it in place would keep its tail
        writeFile(path, QByteArray(100000, 'e'));
        const QByteArray leftover = "BemfGain;NXT Freq;CNT;Sp;BemfCoil;Bemf;Bemfs;\n1;900;1;\n";
        writeFile(path + QStringLiteral(".part"), leftover);
        QString secondMidway;
        m_onSleep = [&](int sleeps) {
            if (sleeps == 5)
                secondMidway = readFile(path + QStringLiteral(".2.part"));
        };
        rig.launch();

        QVERIFY2(secondMidway.startsWith(QLatin1String("BemfGain;")), qPrintable(secondMidway));
        const QStringList rows = readFile(path).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 21);
        QVERIFY(rows.constLast().startsWith(QLatin1String("0;1000;20;")));
        QCOMPARE(readFile(path + QStringLiteral(".part")), QString::fromLatin1(leftover));
        QVERIFY(!QFile::exists(path + QStringLiteral(".2.part")));
        QVERIFY(rig.shell().logTexts(LogType::Failure).isEmpty());
        QVERIFY(rig.shell().logTexts(LogType::Error).isEmpty());
    }

    void sweep_progressBar_followsAtMostThirtyTimesASecondAndEnds()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 6000, 100);
        rig.saveAs(QStringLiteral("paced.csv"));
        auto *bar = rig.applet->findChild<QProgressBar *>("progressBar");
        QSignalSpy shown(bar, &QProgressBar::valueChanged);
        QElapsedTimer timer;
        timer.start();
        rig.launch();
        const qint64 elapsed = timer.elapsed();

        // 51 steps of 20 samples give 1020 values; the bar takes one per 33 ms and the last
        QVERIFY2(shown.size() <= elapsed / 33 + 2,
                 qPrintable(QStringLiteral("%1 values in %2 ms").arg(shown.size()).arg(elapsed)));
        QCOMPARE(rig.progress(), 100);
    }

    void sweep_cancelledDialog_changesNothing()
    {
        K847Rig rig;
        QVERIFY(rig.start());
        rig.prompter().answerFile(QString());
        rig.launch();
        QCOMPARE(rig.prompter().asked.size(), 1);
        QVERIFY(sweepCommands(rig.emulator()).isEmpty());
        QVERIFY(rig.shell().logTexts(LogType::Failure).isEmpty());
        QVERIFY(rig.shell().logTexts(LogType::Error).isEmpty());
        QCOMPARE(rig.plot()->graphCount(), 6);
        QCOMPARE(rig.plot()->graph(0)->dataCount(), 0);
    }

    void sweep_unwritableFile_isReported_data()
    {
        QTest::addColumn<bool>("atOpen");
        QTest::newRow("folder missing at the start") << true;
        QTest::newRow("folder gone before the end") << false;
    }

    void sweep_unwritableFile_isReported()
    {
        QFETCH(bool, atOpen);
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 1100, 100);
        const QString folder = rig.dir.filePath(QStringLiteral("results"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/lost.csv");
        if (atOpen)
            QVERIFY(QDir(folder).removeRecursively());
        else
            m_onSleep = [folder](int sleeps) {
                if (sleeps == 1)
                    QDir(folder).removeRecursively();
            };
        rig.prompter().answerFile(path);
        rig.launch();
        const QStringList failures = rig.shell().logTexts(LogType::Error);
        QCOMPARE(failures.size(), 1);
        const QString start = atOpen ? QStringLiteral("KDM20847 sweep not started: cannot write ")
                                     : QStringLiteral("KDM20847 sweep results not saved to ");
        QVERIFY2(failures.at(0).startsWith(start + path), qPrintable(failures.at(0)));
        QCOMPARE(sweepCommands(rig.emulator()).isEmpty(), atOpen);
        QVERIFY(rig.button("pushButton_launch")->isEnabled());
    }

    void sweep_whileTheBoardIsHeld_startsNothing_data()
    {
        QTest::addColumn<bool>("heldAtLaunch");
        QTest::newRow("held before the launch") << true;
        QTest::newRow("held while the file is chosen") << false;
    }

    void sweep_whileTheBoardIsHeld_startsNothing()
    {
        QFETCH(bool, heldAtLaunch);
        K847Rig rig;
        QVERIFY(rig.start());
        rig.range(1000, 1100, 100);
        ControlBoard &board = rig.spi.bench.board;
        QSignalSpy log(&board, &ControlBoard::signal_log);
        const QString path = rig.saveAs(QStringLiteral("held.csv"));
        if (heldAtLaunch) {
            // a burst goes out: Launch is held, and the sweep run some other way is refused
            QVERIFY(holdBoard(board, QStringLiteral("a burst goes out")));
            QVERIFY(!rig.button("pushButton_launch")->isEnabled());
            rig.applet->sweepK847();
            QVERIFY(rig.prompter().asked.isEmpty());
        } else {
            // the burst starts while the dialog is open
            rig.prompter().whileOpen = [&board](const ScriptedPrompter::Asked &) {
                holdBoard(board, QStringLiteral("a burst goes out"));
            };
            rig.launch();
            QCOMPARE(rig.prompter().asked.size(), 1);
        }
        QStringList errors;
        for (const QList<QVariant> &line : std::as_const(log))
            if (line.at(0).toInt() == LogType::Error)
                errors << line.at(1).toString();
        QCOMPARE(errors,
                 QStringList({QStringLiteral("Not started while a burst goes out: "
                                             "KDM20847 sweep")}));
        QVERIFY(sweepCommands(rig.emulator()).isEmpty());
        QVERIFY(!QFile::exists(path));
        board.release();
        QVERIFY(rig.button("pushButton_launch")->isEnabled());
    }

    void sweep_withoutPanelOrBoard_isRefused_data()
    {
        QTest::addColumn<bool>("withPanel");
        QTest::addColumn<QString>("why");
        QTest::newRow("no panel") << false << "there is no KDM20844 panel to read the chip through";
        QTest::newRow("no board") << true << "no board is connected";
    }

    void sweep_withoutPanelOrBoard_isRefused()
    {
        QFETCH(bool, withPanel);
        QFETCH(QString, why);
        FakeAppletShell shell;
        ScriptedPrompter prompter;
        std::unique_ptr<Applet> panel = withPanel ? makeK844() : nullptr;
        Characteristic applet;
        QVERIFY(applet.initialize());
        applet.device.setInteger(1);
        applet.findChild<QPushButton *>("pushButton_launch")->click();
        QCOMPARE(shell.logTexts(LogType::Error),
                 QStringList({QStringLiteral("KDM20844 sweep not started: ") + why}));
        QVERIFY(prompter.asked.isEmpty());
        applet.releaseAction();
    }

private:
    // Runs action once from an event that the wait of the board's next command lets in.
    QMetaObject::Connection onFirstCommand(ControlBoard &board, bool *seen,
                                           std::function<void()> action)
    {
        return connect(&board, &ControlBoard::signal_log, this,
                       [this, seen, action = std::move(action)](int type) {
                           if (type != LogType::Tx || std::exchange(*seen, true))
                               return;
                           QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
                       });
    }

    // How a test leaves the field it typed into.
    enum class Leaving { Return, Tab, LaunchClicked, LaunchWithoutFocus };

    // Starts the rig with the range 1000 to 1002 Hz in steps of 100 Hz, shows the window and types
    // into the field as a user does; null when the window did not come up.
    CustomControls::LineEdit *typeIntoShown(K847Rig &rig, const QString &field,
                                            const QString &typed)
    {
        if (!rig.start())
            return nullptr;
        rig.range(1000, 1002, 100);
        rig.applet->show();
        if (!QTest::qWaitForWindowActive(rig.applet.get()))
            return nullptr;
        auto *edit = rig.applet->findChild<CustomControls::LineEdit *>(field);
        QTest::mouseClick(edit, Qt::LeftButton);
        if (!edit->hasFocus())
            return nullptr;
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        return edit;
    }

    // Leaves the field as named (Return keeps it); a sweep started so runs to its end.
    void leave(K847Rig &rig, CustomControls::LineEdit *edit, Leaving leaving)
    {
        rig.saveAs(QStringLiteral("left.csv"));
        switch (leaving) {
        case Leaving::Return:
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        case Leaving::Tab:
            QTest::keyClick(edit, Qt::Key_Tab);
            QVERIFY(!edit->hasFocus());
            break;
        case Leaving::LaunchClicked:
            QTest::mouseClick(rig.button("pushButton_launch"), Qt::LeftButton);
            break;
        case Leaving::LaunchWithoutFocus:
            rig.launch();
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rig.applet->isSweeping(), 60000);
    }

    QList<int> m_sleeps;
    std::function<void(int)> m_onSleep;
};

QTEST_MAIN(TestCharacteristic)
#include "tst_characteristic.moc"
