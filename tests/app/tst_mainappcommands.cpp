// Covers the controller's outside interfaces: the automation pipe through the real controller
// (start-up, shutdown, power events), the command handler, the query and the updater launcher.
#include "controlboard.h"
#include "localserver.h"
#include "mainapp.h"
#include "pipeclient.h"
#include "pipepath.h"
#include "scriptedprompter.h"
#include "shellfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtTest>

using namespace ShellFixture;

// Drives the controller from outside in four ways: request lines that ask() sends over the local
// socket, direct calls of command() and query(), and startUpdater() launching a shell script.
// init() and cleanup() wrap each test, so it begins with its own working directory and prompter
// and ends with the controller shut down. Tests that need applets pass testTable() first, then
// call init() and start() on the controller; a request that arrives before start() is answered
// with err. The query and updater tests need none of those steps.
class TestMainAppCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pipe_requestDuringInit_answersErr();
    void pipe_afterStart_reachesTheApplets();
    void pipe_powerSuspendStopsIt_resumeListensAgain();
    void pipe_shutdown_removesTheSocket();
    // Qt Test calls the slot with the _data suffix to build the table, then runs the slot without
    // it once per row, with init() and cleanup() around each row.
    void command_data();
    void command();
    void command_shutdown_endsTheController();
    void query_data();
    void query();
    void startUpdater_runsItWithTwoArguments_andRemembersThePath();
    void startUpdater_missing_asksThenWarns();

private:
    QByteArray ask(const QByteArray &request);

    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestMainAppCommands::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));
}

void TestMainAppCommands::init()
{
    // Directory and prompter are made before the controller is fetched and released only after its
    // shutdown, so both exist for as long as it is at work.
    m_dir = std::make_unique<WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    m_prompter = std::make_unique<ScriptedPrompter>();
    mainApp = MainApp::instance();
}

void TestMainAppCommands::cleanup()
{
    // Some tests have already shut the controller down, so a second shutdown() must be harmless.
    mainApp->shutdown();
    // deleteLater() only posts an event, and no exec() loop runs between tests; sending these
    // events here deletes the objects before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_prompter.reset();
    m_dir.reset();
}

// Client and server share this process, so a client that blocked this thread would keep the server
// from answering. The lambda fills reply by reference, so runBesideEventLoop() must not return
// before the exchange has ended.
QByteArray TestMainAppCommands::ask(const QByteArray &request)
{
    QByteArray reply;
    const QString path = PipePath::socketPath(QStringLiteral("Marovik"));
    PipeClient::runBesideEventLoop([&] { reply = PipeClient::exchange(path, request, 5000); });
    return reply;
}

void TestMainAppCommands::pipe_requestDuringInit_answersErr()
{
    // an applet whose creation lets events run, as the progress dialog does, while a client asks
    // something of an applet that already exists
    QByteArray duringInit;
    QList<MainApp::AppletSlot> table = testTable();
    MainApp::AppletSlot &slot = table[2];
    // Copied before slot.create is replaced and captured by value; captured by reference, the new
    // function would end up calling itself.
    const auto create = slot.create;
    slot.create = [&, create] {
        duringInit = ask("run\tLogs.Echo\ti1\n");
        return create();
    };
    mainApp->setAppletSlots(table);
    QVERIFY(mainApp->init());
    // The reply is err and not empty bytes: the server already answers while init() runs, but it
    // refuses the request.
    QCOMPARE(duringInit, QByteArray("err\n"));
    // also between init and start, before the main window is up
    QCOMPARE(ask("run\tSpiK847.Echo\ti1\n"), QByteArray("err\n"));

    mainApp->start();
    // Echo gives back five places: the 7 that was sent, then four empty ones, hence the four
    // semicolons.
    QCOMPARE(ask("run\tSpiK847.Echo\ti7\n"), QByteArray("i#7;;;;"));
}

void TestMainAppCommands::pipe_afterStart_reachesTheApplets()
{
    mainApp->setAppletSlots(testTable());
    QVERIFY(mainApp->init());
    mainApp->start();
    // set and get need the board
    QCOMPARE(ask("set\tSpiK847.REG01[MOTEN]\ti1\n"), QByteArray("err\n"));
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));

    // Two request lines in one exchange are answered in order: "ok" with a line feed for the set,
    // then the value "i1" without one for the get.
    QCOMPARE(ask("set\tSpiK847.REG01[MOTEN]\ti1\nget\tSpiK847.REG01[MOTEN]\n"),
             QByteArray("ok\ni1"));
    QCOMPARE(ask("get\tspik847.REG01[MOTEN]\n"), QByteArray("err\n"));
    // The controller returns false for UpdateUi even when it has refreshed the applets, and the
    // pipe reports that as err.
    QCOMPARE(ask("run\tUpdateUi\n"), QByteArray("err\n"));
    QCOMPARE(ask("run\tSpiK847.NoSuchFunction\n"), QByteArray("err\n"));
}

void TestMainAppCommands::pipe_powerSuspendStopsIt_resumeListensAgain()
{
    mainApp->setAppletSlots(testTable());
    QVERIFY(mainApp->init());
    mainApp->start();
    const QString path = PipePath::socketPath(QStringLiteral("Marovik"));
    QVERIFY(QFileInfo::exists(path));

    mainApp->powerSuspend();
    QVERIFY(!LocalServer::instance()->isListening());
    QVERIFY(!QFileInfo::exists(path));

    mainApp->powerResume();
    QVERIFY(LocalServer::instance()->isListening());
    QCOMPARE(ask("run\tSpiK847.Echo\ti3\n"), QByteArray("i#3;;;;"));
}

void TestMainAppCommands::pipe_shutdown_removesTheSocket()
{
    mainApp->setAppletSlots(testTable());
    QVERIFY(mainApp->init());
    mainApp->start();
    const QString path = PipePath::socketPath(QStringLiteral("Marovik"));
    QVERIFY(QFileInfo::exists(path));

    mainApp->shutdown();
    QVERIFY(!LocalServer::instance()->isListening());
    QVERIFY(!QFileInfo::exists(path));
}

void TestMainAppCommands::command_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<bool>("connectedAfter");

    // The same text that command() puts into its result holder beforehand. A row that expects it
    // demands that the holder was not written at all, which differs from an answer of false.
    const QVariant untouched(QStringLiteral("untouched"));
    QTest::newRow("open in capitals")
            << false << "OPEN" << QVariant("mockup") << QVariant(true) << true;
    QTest::newRow("open a port that is not there")
            << false << "open" << QVariant("/dev/no-such-port") << QVariant(false) << false;
    QTest::newRow("close") << true << "Close" << QVariant() << QVariant(true) << false;
    QTest::newRow("write while connected")
            << true << "write" << QVariant(QByteArray("set PWM0FREQ=100"))
            << QVariant(QByteArray("PWM0FREQ:ok ")) << true;
    QTest::newRow("write without a board")
            << false << "write" << QVariant(QByteArray("set PWM0FREQ=100")) << untouched << false;
    QTest::newRow("unknown name") << true << "reset" << QVariant(1) << untouched << true;
}

void TestMainAppCommands::command()
{
    QFETCH(bool, connected);
    QFETCH(QString, name);
    QFETCH(QVariant, argument);
    QFETCH(QVariant, result);
    QFETCH(bool, connectedAfter);
    mainApp->setAppletSlots(testTable());
    QVERIFY(mainApp->init());
    mainApp->start();
    if (connected)
        QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));

    QVariant got(QStringLiteral("untouched"));
    mainApp->command(name, argument, &got);
    QCOMPARE(got, result);
    QCOMPARE(mainApp->isConnected(), connectedAfter);
}

void TestMainAppCommands::command_shutdown_endsTheController()
{
    mainApp->setAppletSlots(testTable());
    QVERIFY(mainApp->init());
    mainApp->start();
    QVariant result;
    mainApp->command(QStringLiteral("set_timeout"), 1234, &result);
    QCOMPARE(result, QVariant(true));
    // No board was connected here, so the timeout belongs to the board object and can be set
    // before a connection exists.
    QCOMPARE(mainApp->board()->timeout(), 1234);

    mainApp->command(QStringLiteral("ShutDown"), QVariant(), &result);
    QCOMPARE(result, QVariant(true));
    QVERIFY(!mainApp->isStarted());
    // The board object goes away with the shutdown, so board() must be checked for null from here
    // on.
    QCOMPARE(mainApp->board(), nullptr);
    QVERIFY(!LocalServer::instance()->isListening());
    // without a board or a result holder nothing happens
    mainApp->command(QStringLiteral("set_timeout"), 10, nullptr);
    mainApp->command(QStringLiteral("write"), QByteArray("get X"), nullptr);
}

void TestMainAppCommands::query_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("result");

    const QVariant version(QStringLiteral("Mon Jun 19 11:34:32 2017"));
    QTest::newRow("version") << "version" << version;
    QTest::newRow("Version") << "Version" << version;
    // query() starts with a holder of 5, so this row expects an unknown name to leave it
    // unwritten.
    QTest::newRow("other") << "build" << QVariant(5);
}

void TestMainAppCommands::query()
{
    QFETCH(QString, name);
    QFETCH(QVariant, result);

    QVariant got(5);
    MainApp::query(name, &got);
    QCOMPARE(got, result);
    MainApp::query(name, nullptr);
}

void TestMainAppCommands::startUpdater_runsItWithTwoArguments_andRemembersThePath()
{
    // the working directory has a blank in its name and must reach the updater whole
    QVERIFY(QDir().mkdir(QStringLiteral("work dir")));
    QVERIFY(QDir::setCurrent(m_dir->filePath(QStringLiteral("work dir"))));
    const QString updater = QDir::current().filePath(QStringLiteral("my updater.sh"));
    const QString record = QDir::current().filePath(QStringLiteral("arguments.txt"));
    QFile script(updater);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes its argument count and then one argument per line to a temporary file, and
    // renames that to the record. The wait below therefore cannot see a half-written record.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"" +
                 QFile::encodeName(record) + "\"\n");
    // Closing flushes the text to disk, and Linux refuses to execute a file that is still open for
    // writing.
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    MainApp::writeSetting(QStringLiteral("General"), QStringLiteral("updater_path"), updater);

    mainApp->startUpdater();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 20000);
    QFile arguments(record);
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    // The count 2 proves the blank did not split the path: passed unquoted through a shell, "work
    // dir" would have made it 3.
    QCOMPARE(QString::fromLocal8Bit(arguments.readAll()),
             QStringLiteral("2\nMarovik\n") + QDir::currentPath() + QLatin1Char('\n'));
    QVERIFY(m_prompter->asked.isEmpty());
    QCOMPARE(MainApp::setting(QStringLiteral("updater_path")).toString(), updater);
}

void TestMainAppCommands::startUpdater_missing_asksThenWarns()
{
    const QString missing = m_dir->filePath(QStringLiteral("no-updater"));
    MainApp::writeSetting(QStringLiteral("General"), QStringLiteral("updater_path"), missing);
    // a typed path that is no file is asked for again; then the user gives up
    m_prompter->answerText(m_dir->filePath(QStringLiteral("still-none")));
    m_prompter->answerText(QString());

    mainApp->startUpdater();
    // Three entries: the text question answered with "still-none", the same question again
    // answered with an empty string, which ends the asking, and then the warning. The first
    // question offers the default path, not the stored one.
    QCOMPARE(m_prompter->asked.size(), 3);
    QCOMPARE(m_prompter->asked.at(0).kind, QStringLiteral("text"));
    QCOMPARE(m_prompter->asked.at(0).text, MainApp::defaultUpdaterPath());
    QCOMPARE(m_prompter->asked.at(2).kind, QStringLiteral("warning"));
    QCOMPARE(m_prompter->asked.at(2).title, QStringLiteral("Marovik"));
    QCOMPARE(m_prompter->asked.at(2).text,
             QStringLiteral("Error starting updater. \n Updater is not installed!"));
    // A typed path that led to no updater is not saved; the old setting stays.
    QCOMPARE(MainApp::setting(QStringLiteral("updater_path")).toString(), missing);
}

QTEST_MAIN(TestMainAppCommands)
#include "tst_mainappcommands.moc"
