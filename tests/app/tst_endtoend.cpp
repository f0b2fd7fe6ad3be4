// Covers the program as a whole: started the way main starts it, connected to the board emulator
// through the port list and the Connect button, driven through the automation pipe by a client in
// another process, disconnected and closed; then its exit code and the files it leaves behind.
#include "applet.h"
#include "appletshell.h"
#include "application.h"
#include "emulatedboard.h"
#include "localserver.h"
#include "mainapp.h"
#include "messagehandler.h"
#include "paritychipmodel.h"
#include "programstart.h"
#include "scriptedprompter.h"
#include "shellfixture.h"
#include "spik847.h"

#include <QAction>
#include <QComboBox>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

public:
    explicit TestEndToEnd(Application *app) : m_app(app) { }

private slots:
    void program_connectDriveDisconnectClose_leavesItsFiles();

private:
    Application *m_app;
};

void TestEndToEnd::program_connectDriveDisconnectClose_leavesItsFiles()
{
    ShellFixture::WorkingDirectory dir;
    QVERIFY(dir.isValid());
    BoardEmulator emulator;
    ParityChipModel chip(ParityChipModel::Chip::KDM20847);
    QVERIFY(startEmulatedBoard(emulator, chip));
    ScriptedPrompter prompter;

    QVERIFY(startProgram(*m_app, false));
    auto *window = AppletShell::instance()->mainWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(spiK847Applet);

    // choose the emulator's port and connect as the user does
    auto *ports = window->findChild<QComboBox *>(QStringLiteral("portCombo"));
    QVERIFY(ports);
    const int index = ports->findText(emulator.devicePath());
    QVERIFY2(index >= 0, qPrintable(emulator.devicePath()));
    ports->setCurrentIndex(index);
    auto *connectButton = window->findChild<QPushButton *>(QStringLiteral("connectButton"));
    QVERIFY(connectButton);
    QCOMPARE(connectButton->text(), QStringLiteral("Connect"));
    QVERIFY(dropScanLeftovers(emulator));
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(mainApp->isConnected(), 20000);
    QTRY_COMPARE(connectButton->text(), QStringLiteral("Disconnect"));

    // open the KDM20847 panel from its menu entry, so its window is in the state file
    QAction *panelAction = spiK847Applet->action();
    QVERIFY(panelAction && panelAction->isEnabled());
    if (!spiK847Applet->isWindowVisible())
        panelAction->trigger();
    QVERIFY(spiK847Applet->isWindowVisible());

    // a pipe client in a process of its own; the server answers from this thread's event loop,
    // so the wait must not block it
    auto askThroughPipe = [](const QStringList &requests) {
        QProcess client;
        client.setProgram(QStringLiteral(PIPE_CLIENT_PATH));
        client.setArguments(QStringList {LocalServer::instance()->pipeName()} + requests);
        client.start();
        if (!client.waitForStarted(10000))
            return QList<QByteArray>();
        if (!QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000) ||
            client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
            qWarning() << "pipe client:" << client.readAllStandardError();
            return QList<QByteArray>();
        }
        QList<QByteArray> replies = client.readAllStandardOutput().split('\n');
        if (!replies.isEmpty() && replies.last().isEmpty())
            replies.removeLast();
        return replies;
    };
    // sitting connected writes nothing: no file of the watched working directory is replaced
    const QDateTime settingsWritten =
            QFileInfo(dir.filePath(QStringLiteral("marovik.ini"))).lastModified();
    QTest::qWait(300);

    // an outside program sets and reads a variable and a register field through the pipe
    QList<QByteArray> replies = askThroughPipe({QStringLiteral("set\tSpiK847.NXTFreqVal\tf2500"),
                                                QStringLiteral("get\tSpiK847.NXTFreqVal"),
                                                QStringLiteral("set\tSpiK847.REG01K847[MOTEN]\ti0"),
                                                QStringLiteral("get\tSpiK847.REG01K847[MOTEN]"),
                                                QStringLiteral("run\tSettings.Anything")});
    QCOMPARE(replies.size(), 5);
    QCOMPARE(replies.at(0), QByteArray("ok"));
    QVERIFY2(replies.at(1).startsWith('f') && replies.at(1).mid(1).toDouble() == 2500.0,
             replies.at(1).constData());
    QCOMPARE(replies.at(2), QByteArray("ok"));
    QCOMPARE(replies.at(3), QByteArray("i0"));
    // the settings applet has no functions: a run of one is no success
    QCOMPARE(replies.at(4), QByteArray("err"));
    QCOMPARE(spiK847Applet->get(QStringLiteral("NXTFreqVal")).toDouble(), 2500.0);
    // a register field goes to the chip with the panel's write function, and comes back from it
    // with its read function (MOTEN is bit 7 of register 1)
    replies = askThroughPipe({QStringLiteral("set\tSpiK847.REG01K847[MOTEN]\ti1"),
                              QStringLiteral("run\tSpiK847.WriteREG01K847")});
    QCOMPARE(replies, QList<QByteArray>({"ok", "i0"}));
    QCOMPARE(chip.peekRegister(1) & 0x80, 0x80u);
    chip.presetRegister(1, chip.peekRegister(1) & ~0x80u);
    replies = askThroughPipe({QStringLiteral("run\tSpiK847.ReadREG01K847"),
                              QStringLiteral("get\tSpiK847.REG01K847[MOTEN]")});
    QCOMPARE(replies, QList<QByteArray>({"i0", "i0"}));

    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("marovik.ini"))).lastModified(),
             settingsWritten);

    // disconnect with the same button
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!mainApp->isConnected(), 20000);
    QTRY_COMPARE(connectButton->text(), QStringLiteral("Connect"));
    QStringList appletNames;
    for (int i = 0; i < appletCount; ++i)
        if (applets[i])
            appletNames << applets[i]->objectName();

    // closing the main window ends the event loop, as in main
    QTimer::singleShot(0, window, [window] { window->close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, m_app, [] { QCoreApplication::exit(99); });
    watchdog.start(60000);
    const int code = m_app->exec();
    watchdog.stop();
    stopProgram();
    const QString logPath = QDir::current().filePath(logFilePath());
    qInstallMessageHandler(previousMessageHandler);
    QCOMPARE(code, 0);
    QVERIFY(prompter.asked.isEmpty());

    // the log file: one prefixed line per message, the controller's life cycle in order
    const QStringList logLines = QString::fromUtf8(fileBytes(logPath)).split(QLatin1Char('\n'));
    const QRegularExpression prefix(
            QStringLiteral("^(Debug|Warning|Critical|Fatal)\\[\\d\\d:\\d\\d:\\d\\d\\]: "));
    auto lineOf = [&](const QString &text) {
        for (int i = 0; i < logLines.size(); ++i)
            if (prefix.match(logLines.at(i)).hasMatch() && logLines.at(i).endsWith(text))
                return i;
        return -1;
    };
    const int starting = lineOf(QStringLiteral("]: MainApp Starting..."));
    const int initPanel = lineOf(QStringLiteral("]: \"init 2 SpiK847\""));
    const int resume = lineOf(QStringLiteral("]: \"Resume:SpiK847\""));
    const int suspend = lineOf(QStringLiteral("]: \"Suspend:SpiK847\""));
    QVERIFY2(initPanel >= 0 && starting > initPanel && resume > starting && suspend > resume,
             qPrintable(logLines.join(QLatin1Char('\n'))));

    // the options, written at shutdown
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("options.ini"))));
    QSettings options(dir.filePath(QStringLiteral("options.ini")), QSettings::IniFormat);
    QCOMPARE(options.value(QStringLiteral("comm_timeout")).toInt(), 50);
    QCOMPARE(options.value(QStringLiteral("ignore_version")).toString(), QStringLiteral("false"));
    QVERIFY(options.contains(QStringLiteral("python_path")));
    QVERIFY(options.contains(QStringLiteral("updater_path")));

    // the state file, written at the disconnect: the window's geometry, then one line per applet
    const QList<QByteArray> state =
            fileBytes(dir.filePath(QStringLiteral("Marovik.state"))).split('\n');
    QVERIFY(state.size() >= appletNames.size() + 1);
    QVERIFY(!state.first().isEmpty());
    QVERIFY(QRegularExpression(QStringLiteral("^([0-9a-f]{2})+$"))
                    .match(QString::fromLatin1(state.first()))
                    .hasMatch());
    const QRegularExpression place(QStringLiteral("^(\\w+),-?\\d+,-?\\d+,\\d+,\\d+,([01])$"));
    for (int i = 0; i < appletNames.size(); ++i) {
        const auto match = place.match(QString::fromLatin1(state.at(i + 1)));
        QVERIFY2(match.hasMatch(), state.at(i + 1).constData());
        QCOMPARE(match.captured(1), appletNames.at(i));
        if (appletNames.at(i) == QLatin1String("SpiK847"))
            QCOMPARE(match.captured(2), QStringLiteral("1"));
        if (appletNames.at(i) == QLatin1String("Settings"))
            QCOMPARE(match.captured(2), QStringLiteral("0"));
    }
    qunsetenv("MAROVIK_EXTRA_PORTS");
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestEndToEnd test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endtoend.moc"
