// Covers a script of script mode that stops answering in the middle of the KDM20847 panel's Read
// All: a click on Disconnect during the wait ends the script and Read All at once, is no failure,
// the registers left are not tried, and a click elsewhere meanwhile waits until the command is
// over; closing the main window, SIGTERM or SIGINT then ends the whole program and the script,
// other windows open, with the window state and the options written. A script that ends without
// an answer fails its exchange; a switch whose command hangs goes back on Disconnect; a BEMF
// sweep whose frequency command hangs ends on Disconnect with its generator's stop sent first; a
// missing interpreter fails the Connect.
#include "appletshell.h"
#include "application.h"
#include "characteristic.h"
#include "controlboard.h"
#include "logs.h"
#include "hangingscript.h"
#include "localserver.h"
#include "loglist.h"
#include "logtype.h"
#include "mainapp.h"
#include "messagehandler.h"
#include "pipeclient.h"
#include "programstart.h"
#include "scriptedprompter.h"
#include "settingspath.h"
#include "shellfixture.h"
#include "spik847.h"
#include "textfiles.h"
#include "watchedloop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <signal.h>

namespace {

// Generous for a loaded machine, and still far below the script's own time-out of 30 s.
constexpr int WaitMs = 20000;

} // namespace

class TestHungScript : public QObject
{
    Q_OBJECT

public:
    explicit TestHungScript(Application *app) : m_app(app) { }

private slots:
    void init();
    void cleanup();

    void readAll_disconnectWhileTheScriptHangs_endsAtOnce_restNotTried_otherClicksWait();
    void endProgram_whileTheScriptHangs_helpAndFloatedLogOpen_programAndScriptEnd_data();
    void endProgram_whileTheScriptHangs_helpAndFloatedLogOpen_programAndScriptEnd();
    void scriptEndsWithoutAnswer_exchangeFails_pipeErrSwitchBackOneLine_data();
    void scriptEndsWithoutAnswer_exchangeFails_pipeErrSwitchBackOneLine();
    void switch_disconnectWhileItsCommandHangs_goesBack_data();
    void switch_disconnectWhileItsCommandHangs_goesBack();
    void sweep_disconnectWhileItsCommandHangs_endsAtOnceGeneratorStoppedFirst();
    void connect_interpreterMissing_failsWithLine();

private:
    QStringList commands() const;

    Application *m_app;
    std::unique_ptr<ShellFixture::WorkingDirectory> m_dir;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    QList<QPair<int, QString>> m_lines;
};

void TestHungScript::init()
{
    m_dir = std::make_unique<ShellFixture::WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    const QString script = m_dir->filePath(QStringLiteral("board.sh"));
    TextFiles::writeFile(script, hangingScript("SPI0CS0DATA"));
    runScriptsWithShell();
    m_prompter = std::make_unique<ScriptedPrompter>();
    QVERIFY(startProgram(*m_app, false));
    m_prompter->answerFile(script);
    QVERIFY(mainApp->connectBoard(QStringLiteral("script")));
    QVERIFY(mainApp->isConnected());
    m_lines.clear();
    const auto record = [this](int type, const QString &text) { m_lines.append({type, text}); };
    connect(mainApp->board(), &ControlBoard::signal_log, this, record);
    connect(spiK847Applet, &Applet::signal_log, this, record);
}

void TestHungScript::cleanup()
{
    if (mainApp) {
        disconnect(mainApp, nullptr, this, nullptr);
        if (mainApp->board())
            disconnect(mainApp->board(), nullptr, this, nullptr);
    }
    stopProgram();
    qInstallMessageHandler(previousMessageHandler);
    m_prompter.reset();
    m_dir.reset();
}

QStringList TestHungScript::commands() const
{
    QFile file(m_dir->filePath(QStringLiteral("commands.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestHungScript::readAll_disconnectWhileTheScriptHangs_endsAtOnce_restNotTried_otherClicksWait()
{
    QMainWindow *window = AppletShell::instance()->mainWindow();
    auto *connectButton = window->findChild<QPushButton *>(QStringLiteral("connectButton"));
    auto *logBox = window->findChild<QCheckBox *>(QStringLiteral("logCheck"));
    QVERIFY(connectButton && logBox);
    QCOMPARE(connectButton->text(), QStringLiteral("Disconnect"));
    const bool logOn = logBox->isChecked();
    TextFiles::writeFile(m_dir->filePath(QStringLiteral("hang")), "");
    int errorsBeforeDisconnect = 0;

    // once the script hangs on a register, the user clicks the Log box and then Disconnect
    bool clicked = false;
    bool logBoxDuringWait = logOn;
    int commandsBeforeDisconnect = 0;
    QElapsedTimer sinceDisconnect;
    int linesBeforeDisconnect = 0;
    const QMetaObject::Connection trigger = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                if (clicked || type != LogType::Tx || !text.contains(QLatin1String("SPI0CS0DATA")))
                    return;
                clicked = true;
                QTimer::singleShot(0, this, [&] {
                    // the script has the command by now: it is what the program waits for
                    QTRY_VERIFY_WITH_TIMEOUT(commands().constLast().contains("SPI0CS0DATA"),
                                             WaitMs);
                    QTest::mouseClick(logBox, Qt::LeftButton);
                    logBoxDuringWait = logBox->isChecked();
                    commandsBeforeDisconnect = int(commands().size());
                    linesBeforeDisconnect = int(m_lines.size());
                    errorsBeforeDisconnect = logsApplet->errorCount;
                    sinceDisconnect.start();
                    QTest::mouseClick(connectButton, Qt::LeftButton);
                });
            });

    QVariant result;
    const bool read = spiK847Applet->runFromClient(QStringLiteral("ReadAll"), &result);
    const qint64 afterDisconnectMs = sinceDisconnect.elapsed();
    disconnect(trigger);
    QVERIFY(clicked);
    QVERIFY(!read);
    QVERIFY(!mainApp->isConnected());
    QCOMPARE(connectButton->text(), QStringLiteral("Connect"));
    // Read All ended with the disconnection, not with the script's time-out
    QVERIFY2(afterDisconnectMs < WaitMs, qPrintable(QString::number(afterDisconnectMs)));
    qInfo("Read All ended %lld ms after the click on Disconnect", afterDisconnectMs);
    // no register after the one that hung was tried
    QCOMPARE(commands().size(), commandsBeforeDisconnect);
    QStringList linesAfter;
    QStringList timeoutsAfter;
    for (int i = linesBeforeDisconnect; i < m_lines.size(); ++i) {
        if (m_lines.at(i).first == LogType::Failure || m_lines.at(i).first == LogType::Error)
            linesAfter << m_lines.at(i).second;
        if (m_lines.at(i).first == LogType::RxTimeout)
            timeoutsAfter << m_lines.at(i).second;
    }
    QVERIFY2(linesAfter.size() <= 1, qPrintable(linesAfter.join(QLatin1Char('\n'))));
    // the user ended the wait: no time-out is listed or counted as an error
    QVERIFY2(timeoutsAfter.isEmpty(), qPrintable(timeoutsAfter.join(QLatin1Char('\n'))));
    QCOMPARE(logsApplet->errorCount, errorsBeforeDisconnect);
    // the click on the Log box waited for the command, and then came through
    QCOMPARE(logBoxDuringWait, logOn);
    QTRY_COMPARE_WITH_TIMEOUT(logBox->isChecked(), !logOn, WaitMs);
}

void TestHungScript::endProgram_whileTheScriptHangs_helpAndFloatedLogOpen_programAndScriptEnd_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("main window closed") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestHungScript::endProgram_whileTheScriptHangs_helpAndFloatedLogOpen_programAndScriptEnd()
{
    QFETCH(int, signalNumber);
    QMainWindow *window = AppletShell::instance()->mainWindow();
    // a help window and the log floated: two more windows of the program's own
    spiK847Applet->slot_showHelp();
    QWidget *help = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle().startsWith(QLatin1String("HELP:")))
            help = widget;
    QVERIFY(help);
    auto *dock = qobject_cast<QDockWidget *>(logsApplet->container());
    QVERIFY(dock);
    logsApplet->showWindow();
    dock->setFloating(true);
    QVERIFY(QTest::qWaitForWindowExposed(dock));
    QVERIFY(dock->isWindow());
    QFile::remove(m_dir->filePath(QStringLiteral("options.ini")));
    QFile::remove(m_dir->filePath(QStringLiteral("Marovik.state")));
    TextFiles::writeFile(m_dir->filePath(QStringLiteral("hang")), "");

    // once the script hangs, the user closes the main window as its close button does, or the
    // system (or Ctrl+C) asks the program to end
    QElapsedTimer sinceEnd;
    bool ended = false;
    const QMetaObject::Connection trigger = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                if (ended || type != LogType::Tx || !text.contains(QLatin1String("SPI0CS0DATA")))
                    return;
                ended = true;
                QTimer::singleShot(0, this, [&] {
                    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath(QStringLiteral("pid"))),
                                             WaitMs);
                    sinceEnd.start();
                    if (signalNumber == 0)
                        window->windowHandle()->close();
                    else
                        ::kill(::getpid(), signalNumber);
                });
            });
    bool read = true;
    QTimer::singleShot(0, this, [&] {
        QVariant result;
        read = spiK847Applet->runFromClient(QStringLiteral("ReadAll"), &result);
    });

    const int code = execWatched(3 * WaitMs, "the program did not end while its script hung");
    const qint64 afterEndMs = sinceEnd.elapsed();
    disconnect(trigger);

    QVERIFY(ended);
    QCOMPARE(code, 0);
    QVERIFY(!read);
    QVERIFY2(afterEndMs < WaitMs, qPrintable(QString::number(afterEndMs)));
    qInfo("The program ended %lld ms after it was asked to", afterEndMs);
    QVERIFY(!window->isVisible());
    QVERIFY(!mainApp->isConnected());
    // the window state is written on the disconnection (beside the event loop), the options at
    // the end
    QTRY_VERIFY(QFile::exists(m_dir->filePath(QStringLiteral("Marovik.state"))));
    stopProgram();
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("options.ini"))));
    // the script that hung is gone with it
    bool ok = false;
    const qint64 pid = TextFiles::readFile(m_dir->filePath(QStringLiteral("pid"))).toLongLong(&ok);
    QVERIFY(ok && pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, WaitMs);
}

void TestHungScript::scriptEndsWithoutAnswer_exchangeFails_pipeErrSwitchBackOneLine_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("named");
    QTest::newRow("ends at once without a word") << QByteArray("exit 0\n") << QString();
    QTest::newRow("raises") << QByteArray("echo 'Traceback (most recent call last):' >&2\n"
                                          "echo 'ValueError: bad command' >&2\n"
                                          "exit 1\n")
                            << QStringLiteral("exit code 1: ValueError: bad command");
}

void TestHungScript::scriptEndsWithoutAnswer_exchangeFails_pipeErrSwitchBackOneLine()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, named);
    TextFiles::writeFile(m_dir->filePath(QStringLiteral("board.sh")), script);
    spiK847Applet->showWindow();
    auto *dir = spiK847Applet->findChild<QCheckBox *>(QStringLiteral("DIRPulse"));
    auto *dirLine = spiK847Applet->findChild<QLabel *>(QStringLiteral("label_26"));
    QVERIFY(dir && dirLine);
    QVERIFY(!dir->isChecked());
    const QString dirPicture = dirLine->styleSheet();
    LogList *list = logsApplet->messageList();
    const int rowsBefore = list->rowCount();
    const int linesBefore = int(m_lines.size());

    // a pipe client sets the frequency, and the user ticks DIR
    const QString path = LocalServer::instance()->pipeName();
    QByteArray answer;
    PipeClient::runBesideEventLoop([&] {
        answer = PipeClient::exchangeHalfClosed(path, "run\tSpiK847.NXTFreq\n", WaitMs);
    });
    QCOMPARE(answer, QByteArray("err\n"));
    QTest::mouseClick(dir, Qt::LeftButton, {}, QPoint(8, dir->height() / 2));
    bool dirSent = false;
    for (int i = linesBefore; i < m_lines.size(); ++i)
        dirSent = dirSent ||
                (m_lines.at(i).first == LogType::Tx &&
                 m_lines.at(i).second.contains(QLatin1String("set DIO23=1")));
    QVERIFY(dirSent);
    QVERIFY(!dir->isChecked());
    QCOMPARE(dirLine->styleSheet(), dirPicture);

    // each exchange that failed (the error pin's poll fails alike) has one line that says the
    // script ended, listed as an error, and no reply row
    int failed = 0;
    for (int i = linesBefore; i < m_lines.size(); ++i) {
        QVERIFY2(m_lines.at(i).first != LogType::Rx, qPrintable(m_lines.at(i).second));
        if (m_lines.at(i).first == LogType::RxTimeout)
            ++failed;
    }
    int ended = 0;
    for (int row = rowsBefore; row < list->rowCount(); ++row) {
        const QString text = Logs::visibleText(list->rowText(row));
        if (!text.contains(QLatin1String("ended without an answer")))
            continue;
        ++ended;
        QVERIFY2(text.contains(QLatin1String("\"") + m_dir->filePath(QStringLiteral("board.sh"))),
                 qPrintable(text));
        QVERIFY2(text.contains(named), qPrintable(text));
    }
    QVERIFY2(failed >= 2, qPrintable(QString::number(failed)));
    QCOMPARE(ended, failed);
    QVERIFY(mainApp->isConnected());
}

void TestHungScript::switch_disconnectWhileItsCommandHangs_goesBack_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QByteArray>("hangOn");
    QTest::newRow("DIR") << QStringLiteral("DIRPulse") << QByteArray("DIO23=1");
    QTest::newRow("MCU") << QStringLiteral("NXTPulse") << QByteArray("PWM0START");
    QTest::newRow("External generator, its second command")
            << QStringLiteral("NXText") << QByteArray("DIO14CONF=10");
}

void TestHungScript::switch_disconnectWhileItsCommandHangs_goesBack()
{
    QFETCH(QString, box);
    QFETCH(QByteArray, hangOn);
    TextFiles::writeFile(m_dir->filePath(QStringLiteral("board.sh")),
                         hangingScript(hangOn.constData()));
    TextFiles::writeFile(m_dir->filePath(QStringLiteral("hang")), "");
    QMainWindow *window = AppletShell::instance()->mainWindow();
    auto *connectButton = window->findChild<QPushButton *>(QStringLiteral("connectButton"));
    spiK847Applet->showWindow();
    auto *check = spiK847Applet->findChild<QCheckBox *>(box);
    QVERIFY(connectButton && check);
    QVERIFY(!check->isChecked());

    // once the script hangs on the switch's command, the user clicks Disconnect
    bool clicked = false;
    const QMetaObject::Connection trigger = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                if (clicked || type != LogType::Tx || !text.contains(QLatin1String(hangOn)))
                    return;
                clicked = true;
                QTimer::singleShot(0, this, [&] {
                    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath(QStringLiteral("pid"))),
                                             WaitMs);
                    QTest::mouseClick(connectButton, Qt::LeftButton);
                });
            });
    // on its box: the switch is wider than its caption
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    disconnect(trigger);
    QVERIFY(clicked);
    QVERIFY(!mainApp->isConnected());
    // the board never took it
    QVERIFY(!check->isChecked());
}

void TestHungScript::sweep_disconnectWhileItsCommandHangs_endsAtOnceGeneratorStoppedFirst()
{
    TextFiles::writeFile(m_dir->filePath(QStringLiteral("board.sh")),
                         hangingScript("PWM0FREQ=1000"));
    TextFiles::writeFile(m_dir->filePath(QStringLiteral("hang")), "");
    QMainWindow *window = AppletShell::instance()->mainWindow();
    auto *connectButton = window->findChild<QPushButton *>(QStringLiteral("connectButton"));
    QVERIFY(connectButton);
    QList<QPair<int, QString>> sweepLines;
    const QMetaObject::Connection told =
            connect(characteristicApplet, &Applet::signal_log, this,
                    [&sweepLines](int type, const QString &text) {
                        sweepLines.append({type, text});
                    });

    // once the script hangs on the sweep's first frequency, the user clicks Disconnect
    QElapsedTimer sinceDisconnect;
    bool clicked = false;
    const QMetaObject::Connection trigger = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                if (clicked || type != LogType::Tx || !text.contains(QLatin1String("PWM0FREQ")))
                    return;
                clicked = true;
                QTimer::singleShot(0, this, [&] {
                    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath(QStringLiteral("pid"))),
                                             WaitMs);
                    sinceDisconnect.start();
                    QTest::mouseClick(connectButton, Qt::LeftButton);
                });
            });
    const auto forget = qScopeGuard([told, trigger] {
        disconnect(told);
        disconnect(trigger);
    });
    characteristicApplet->freqTest1.setValue(1000);
    characteristicApplet->freqTest2.setValue(2000);
    m_prompter->answerFile(m_dir->filePath(QStringLiteral("sweep.csv")));
    characteristicApplet->sweepK847();
    QTRY_VERIFY_WITH_TIMEOUT(clicked && !mainApp->isConnected(), WaitMs);
    const qint64 afterDisconnectMs = sinceDisconnect.elapsed();

    // the wait for the hung command ended with the click, not with the script's time-out
    QVERIFY2(afterDisconnectMs < WaitMs, qPrintable(QString::number(afterDisconnectMs)));
    QVERIFY(!characteristicApplet->isSweeping());
    // the script was told to stop the generator once the frequency's wait was cut, and then the
    // link went
    const QStringList sent = commands();
    QVERIFY(sent.size() >= 2);
    QCOMPARE(sent.mid(sent.size() - 2),
             QStringList({QStringLiteral("set PWM0FREQ=1000"), QStringLiteral("set PWM0STOP")}));
    QCOMPARE(spiK847Applet->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
    QCOMPARE(sweepLines, (QList<QPair<int, QString>>()));
}

void TestHungScript::connect_interpreterMissing_failsWithLine()
{
    QMainWindow *window = AppletShell::instance()->mainWindow();
    auto *connectButton = window->findChild<QPushButton *>(QStringLiteral("connectButton"));
    auto *ports = window->findChild<QComboBox *>(QStringLiteral("portCombo"));
    auto *logBox = window->findChild<QCheckBox *>(QStringLiteral("logCheck"));
    QVERIFY(connectButton && ports && logBox);
    if (logBox->isChecked())
        QTest::mouseClick(logBox, Qt::LeftButton);
    QVERIFY(!logBox->isChecked());
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QVERIFY(!mainApp->isConnected());
    const QString missing = m_dir->filePath(QStringLiteral("no-such-python"));
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("General/python_path"), missing);
    }
    ports->setCurrentIndex(ports->findText(QStringLiteral("script")));
    QCOMPARE(ports->currentText(), QStringLiteral("script"));
    LogList *list = logsApplet->messageList();
    const int rowsBefore = list->rowCount();
    const int errorsBefore = logsApplet->errorCount;
    // a script there would be to choose
    m_prompter->asked.clear();
    m_prompter->answerFile(m_dir->filePath(QStringLiteral("board.sh")));

    QTest::mouseClick(connectButton, Qt::LeftButton);
    QVERIFY(!mainApp->isConnected());
    QCOMPARE(connectButton->text(), QStringLiteral("Connect"));
    QVERIFY(!connectButton->isChecked());
    QVERIFY(ports->isEnabled());
    // nor was a script asked for
    QVERIFY(m_prompter->asked.isEmpty());
    QStringList rows;
    for (int row = rowsBefore; row < list->rowCount(); ++row)
        rows << Logs::visibleText(list->rowText(row));
    // listed though Log is clear, and counted
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows.at(0).contains(QStringLiteral("Cannot connect to script: the Python interpreter "
                                                "\"%1\" is not found (python_path in marovik.ini)")
                                         .arg(missing)),
             qPrintable(rows.at(0)));
    QCOMPARE(logsApplet->errorCount, errorsBefore + 1);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestHungScript test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hungscript.moc"
