// Covers letting go of the board during a BEMF sweep, in the program on the board emulator: a
// Disconnect, closing the main window, SIGTERM or a power suspend, between two steps or while a
// command of a step waits for the board, switches the sweep's generator off before the board is
// let go ("set PWM0STOP" before "set baudrate=115200"), with the panel's MCU box cleared; a board
// that does not take the stop gets one line that says so, and the board is let go all the same; a
// link already lost is sent nothing; a generator the user switched on, or a profile started, is
// left as it is.
#include "applet.h"
#include "application.h"
#include "characteristic.h"
#include "controlboard.h"
#include "emulatedprogram.h"
#include "logtype.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "spik847.h"
#include "watchedloop.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <functional>
#include <thread>

namespace {

constexpr int WaitMs = 30000;
const QByteArray Stop = QByteArrayLiteral("set PWM0STOP");
const QByteArray BaudReset = QByteArrayLiteral("set baudrate=115200");
const QString MayStillRun = QStringLiteral("the pulse generator may still run");

} // namespace

class TestSweepLetGo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void letGo_duringASweep_generatorOffBeforeTheBoardIsLetGo_data();
    void letGo_duringASweep_generatorOffBeforeTheBoardIsLetGo();
    void disconnect_generatorTheUserStarted_isLeftAsItIs_data();
    void disconnect_generatorTheUserStarted_isLeftAsItIs();
    void linkLost_duringASweep_nothingSentAndNothingWaits();

private:
    // Starts a sweep over a range long enough to be let go midway.
    void launch();
    // Every line of the program's logs from now on.
    void recordLines();
    QStringList linesWith(const QString &text) const;
    QAbstractButton *mcuBox() const;

    EmulatedProgram m_program;
    QList<QPair<int, QString>> m_lines;
    QList<QPair<int, QString>> m_sweepLines;
};

void TestSweepLetGo::init()
{
    QVERIFY(m_program.start(*qApp));
    // steps that wait for nothing but the board
    Characteristic::setSleeper([](int) {});
    spiK847Applet->ensureForm();
    QVERIFY(mcuBox());
    m_lines.clear();
    m_sweepLines.clear();
    m_program.emulator->clearRecord();
}

void TestSweepLetGo::cleanup()
{
    Characteristic::setSleeper({});
    // the controller outlives the program's start; the board and the applets go with it
    if (mainApp)
        disconnect(mainApp, nullptr, this, nullptr);
    m_program.stop();
}

void TestSweepLetGo::launch()
{
    characteristicApplet->ensureForm();
    characteristicApplet->freqTest1.setValue(1000);
    characteristicApplet->freqTest2.setValue(100000);
    characteristicApplet->freqTestStep.setValue(100);
    m_program.prompter->answerFile(m_program.dir->filePath(QStringLiteral("sweep.csv")));
    characteristicApplet->sweepK847();
    QVERIFY(characteristicApplet->isSweeping());
}

void TestSweepLetGo::recordLines()
{
    const auto record = [this](int type, const QString &text) { m_lines.append({type, text}); };
    connect(mainApp, &MainApp::signal_log, this, record);
    connect(mainApp->board(), &ControlBoard::signal_log, this, record);
    for (int i = 0; i < appletCount; ++i)
        if (applets[i])
            connect(applets[i], &Applet::signal_log, this, record);
    connect(characteristicApplet, &Applet::signal_log, this, [this](int type, const QString &text) {
        m_sweepLines.append({type, text});
    });
}

QStringList TestSweepLetGo::linesWith(const QString &text) const
{
    QStringList found;
    for (const auto &[type, line] : m_lines)
        if (line.contains(text))
            found << line;
    return found;
}

QAbstractButton *TestSweepLetGo::mcuBox() const
{
    return spiK847Applet->findChild<QAbstractButton *>(QStringLiteral("NXTPulse"));
}

void TestSweepLetGo::letGo_duringASweep_generatorOffBeforeTheBoardIsLetGo_data()
{
    QTest::addColumn<QString>("how");
    // the board's command the user lets go during (empty: between two steps)
    QTest::addColumn<QByteArray>("during");
    // how the board answers the generator's stop: "ok", "err", "busy" or nothing at all
    QTest::addColumn<QString>("answer");
    const QPair<const char *, QByteArray> whens[] = {
            {"between two steps", QByteArray()},
            {"during the frequency command", QByteArray("set PWM0FREQ=1200")},
            {"during a sample's read", QByteArray("set SPI0CS0DATA")},
    };
    for (const char *how : {"Disconnect", "close", "SIGTERM", "power suspend"})
        for (const auto &[when, during] : whens)
            QTest::addRow("%s %s", how, when) << QString::fromLatin1(how) << during << "ok";
    for (const char *answer : {"err", "busy", "nothing"}) {
        QTest::addRow("Disconnect during a sample's read, stop answered %s", answer)
                << "Disconnect" << QByteArray("set SPI0CS0DATA") << QString::fromLatin1(answer);
        QTest::addRow("Disconnect between two steps, stop answered %s", answer)
                << "Disconnect" << QByteArray() << QString::fromLatin1(answer);
    }
    QTest::newRow("close during the frequency command, stop answered nothing")
            << "close" << QByteArray("set PWM0FREQ=1200") << "nothing";
}

void TestSweepLetGo::letGo_duringASweep_generatorOffBeforeTheBoardIsLetGo()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, during);
    QFETCH(QString, answer);
    const bool taken = answer == QLatin1String("ok");
    const bool ends = how == QLatin1String("close") || how == QLatin1String("SIGTERM");
    EmulatedBoard *board = m_program.board.get();
    if (answer == QLatin1String("err")) {
        board->generator.setFailing("PWM0STOP", true);
    } else if (answer == QLatin1String("busy")) {
        m_program.emulator->setOddAnswer("PWM0STOP", "busy");
    } else if (answer == QLatin1String("nothing")) {
        m_program.emulator->setCommandHandler([board](const QByteArray &line, QByteArray *reply) {
            if (line == Stop) {
                reply->clear();
                return true;
            }
            return board->chip.handleCommand(line, reply) ||
                    board->generator.handleCommand(line, reply);
        });
    }
    recordLines();

    const std::function<void()> letGo = [how] {
        if (how == QLatin1String("Disconnect"))
            qobject_cast<QAbstractButton *>(mainApp->mainWindow()->connectButton())->click();
        else if (how == QLatin1String("close"))
            mainApp->mainWindow()->close();
        else if (how == QLatin1String("SIGTERM"))
            std::raise(SIGTERM);
        else
            mainApp->powerSuspend();
    };
    // in the third step: during its command, which lets the events in, or once the board is free
    // after it, as a click between two steps comes
    bool thirdStep = false;
    bool asked = false;
    const QMetaObject::Connection trigger = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                if (type != LogType::Tx || asked)
                    return;
                thirdStep = thirdStep || text.contains(QLatin1String("PWM0FREQ=1200"));
                if (!thirdStep)
                    return;
                if (during.isEmpty()) {
                    asked = true;
                    mainApp->board()->awaitTurn(this, letGo);
                } else if (text.contains(QLatin1String(during))) {
                    asked = true;
                    QMetaObject::invokeMethod(this, letGo, Qt::QueuedConnection);
                }
            });
    const auto untrigger = qScopeGuard([trigger] { disconnect(trigger); });
    launch();
    if (ends)
        QCOMPARE(execWatched(4 * WaitMs, "the program did not end"), 0);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!mainApp->isConnected() && !characteristicApplet->isSweeping(),
                                 WaitMs);
    QVERIFY(asked);

    QVERIFY(!characteristicApplet->isSweeping());
    // the panel shows what the board has of its generator
    QCOMPARE(spiK847Applet->get(QStringLiteral("NXTPulse")).toDouble(), taken ? 0.0 : 1.0);
    QCOMPARE(mcuBox()->isChecked(), !taken);
    QCOMPARE(board->generator.state().running, !taken);
    // the sweep stops quietly; a stop the board did not take is told once
    QList<QPair<int, QString>> told;
    if (!taken)
        told.append({LogType::Error,
                     QStringLiteral("KDM20847 sweep: the board did not take \"set PWM0STOP\"; "
                                    "the pulse generator may still run")});
    QCOMPARE(m_sweepLines, told);
    QCOMPARE(linesWith(MayStillRun).size(), taken ? 0 : 1);

    // a program that ends lets go of the board in its shutdown
    if (ends)
        stopProgram();
    QVERIFY(!mainApp->isConnected());
    // the emulator reads on a thread of its own
    QVERIFY(m_program.emulator->waitForCommand(BaudReset, WaitMs));
    const QList<QByteArray> commands = m_program.emulator->commands();
    const QString seen = QString::fromLatin1(commands.join(" | "));
    const qsizetype stop = commands.lastIndexOf(Stop);
    QVERIFY2(stop > 0, qPrintable(seen));
    // the stop goes out once the command that waited is done, and the board is let go after it
    if (!during.isEmpty())
        QVERIFY2(commands.at(stop - 1).startsWith(during), qPrintable(seen));
    QCOMPARE(commands.mid(stop + 1), QList<QByteArray>({BaudReset}));
}

void TestSweepLetGo::disconnect_generatorTheUserStarted_isLeftAsItIs_data()
{
    QTest::addColumn<QString>("started");
    QTest::newRow("MCU ticked") << "MCU";
    QTest::newRow("profile started") << "profile";
}

void TestSweepLetGo::disconnect_generatorTheUserStarted_isLeftAsItIs()
{
    QFETCH(QString, started);
    if (started == QLatin1String("MCU")) {
        mcuBox()->click();
        QVERIFY(m_program.board->generator.state().running);
    } else {
        QVariant result;
        QVERIFY(mainApp->run(QStringLiteral("ProfileMotion.sendProfile"), &result));
        QCOMPARE(m_program.board->generator.state().profilesStarted, 1);
    }
    m_program.emulator->clearRecord();

    qobject_cast<QAbstractButton *>(mainApp->mainWindow()->connectButton())->click();
    QTRY_VERIFY_WITH_TIMEOUT(!mainApp->isConnected(), WaitMs);

    QVERIFY(m_program.emulator->waitForCommand(BaudReset, WaitMs));
    QCOMPARE(m_program.emulator->commands(), QList<QByteArray>({BaudReset}));
    if (started == QLatin1String("MCU"))
        QVERIFY(m_program.board->generator.state().running);
}

void TestSweepLetGo::linkLost_duringASweep_nothingSentAndNothingWaits()
{
    recordLines();
    ControlBoard *link = mainApp->board();
    // what the program sends from the board's loss on
    bool lost = false;
    QStringList sentSince;
    const QMetaObject::Connection sent =
            connect(link, &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                if (lost && type == LogType::Tx)
                    sentSince << text;
            });
    const auto forget = qScopeGuard([sent] {
        disconnect(sent);
        Characteristic::setSleeper({});
    });
    // The board is unplugged while the second step lets the motor settle, and the link finds it
    // gone (its probe, shortened) before the step goes on.
    int sleeps = 0;
    Characteristic::setSleeper([&](int) {
        if (++sleeps != 22)
            return;
        lost = true;
        link->setIdleProbeInterval(50);
        link->setReconnectTiming(50, 1);
        m_program.emulator->stop();
        const QDeadlineTimer deadline(WaitMs);
        while (link->isConnected() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    launch();
    QTRY_VERIFY_WITH_TIMEOUT(!characteristicApplet->isSweeping(), WaitMs);
    QVERIFY(lost);
    QVERIFY(!link->isConnected());

    // nothing was sent, so nothing waited for a reply; the link has told of the loss
    QCOMPARE(sentSince, QStringList());
    QCOMPARE(m_sweepLines, (QList<QPair<int, QString>>()));
    QCOMPARE(linesWith(MayStillRun), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(!linesWith(QStringLiteral("Disconnect due to errors")).isEmpty(),
                             WaitMs);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestSweepLetGo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sweepletgo.moc"
