// Covers SIGTERM and SIGINT: taken from the event loop, never inside the handler; a second one
// before the program has ended ends it at once; one that comes during start-up ends the program
// once its loop runs, and a window that will not close does not keep it from ending; and the real
// program ends on SIGTERM as closing its main window ends it.
#include "application.h"
#include "mainapp.h"
#include "messagehandler.h"
#include "processlife.h"
#include "programstart.h"
#include "shellfixture.h"
#include "textfiles.h"
#include "watchedloop.h"

#include <QCloseEvent>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// Generous for a loaded machine.
constexpr int WaitMs = 30000;

// The argument with which this test starts itself as a program that is sent its end signal the
// number of times given after it, and then runs its event loop.
const char SignalledProgramArgument[] = "--signalled";

// Exits with the number of the signal that signal_end brought.
int runSignalledProgram(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    EndSignals ends;
    QObject::connect(&ends, &EndSignals::signal_end, &app,
                     [](int number) { QCoreApplication::exit(number); });
    for (int i = std::atoi(argv[2]); i > 0; --i)
        std::raise(SIGTERM);
    return QCoreApplication::exec();
}

// A window that says no to every close.
class RefusesToClose : public QWidget
{
public:
    int refused = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++refused;
        event->ignore();
    }
};

} // namespace

class TestEndSignals : public QObject
{
    Q_OBJECT

public:
    explicit TestEndSignals(Application *app) : m_app(app) { }

private slots:
    void endSignal_isTakenFromTheEventLoop_data();
    void endSignal_isTakenFromTheEventLoop();
    void endSignal_secondBeforeTheEnd_endsAtOnce_data();
    void endSignal_secondBeforeTheEnd_endsAtOnce();
    void endSignal_duringStartUp_programEndsOnceItsLoopRuns();
    void endSignal_windowThatWillNotClose_programEndsAllTheSame();
    void program_sigterm_endsAsClosingTheMainWindowDoes();

private:
    Application *m_app;
};

void TestEndSignals::endSignal_isTakenFromTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestEndSignals::endSignal_isTakenFromTheEventLoop()
{
    QFETCH(int, signalNumber);
    EndSignals endSignals;
    QSignalSpy ends(&endSignals, &EndSignals::signal_end);
    ::kill(::getpid(), signalNumber);
    // the handler only leaves word for the loop
    QCOMPARE(ends.count(), 0);
    QVERIFY(ends.wait(WaitMs));
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.at(0).at(0).toInt(), signalNumber);
}

void TestEndSignals::endSignal_secondBeforeTheEnd_endsAtOnce_data()
{
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("killed");
    QTest::newRow("once: ends as asked") << 1 << false;
    QTest::newRow("twice: ended by the signal") << 2 << true;
}

void TestEndSignals::endSignal_secondBeforeTheEnd_endsAtOnce()
{
    QFETCH(int, times);
    QFETCH(bool, killed);
    QProcess program;
    program.start(QCoreApplication::applicationFilePath(),
                  {QLatin1String(SignalledProgramArgument), QString::number(times)});
    QVERIFY(program.waitForFinished(WaitMs));
    QCOMPARE(program.exitStatus(), killed ? QProcess::CrashExit : QProcess::NormalExit);
    if (!killed)
        QCOMPARE(program.exitCode(), int(SIGTERM));
}

void TestEndSignals::endSignal_duringStartUp_programEndsOnceItsLoopRuns()
{
    ShellFixture::WorkingDirectory dir;
    QVERIFY(dir.isValid());
    // the signal comes while the applets are made, long before the event loop runs
    QList<MainApp::AppletSlot> table = ShellFixture::testTable();
    const auto create = table[2].create;
    table[2].create = [create] {
        ::kill(::getpid(), SIGTERM);
        return create();
    };
    MainApp::instance()->setAppletSlots(table);
    QVERIFY(startProgram(*m_app, false));
    QVERIFY(mainApp->isStarted());

    QCOMPARE(execWatched(WaitMs, "the program did not end on the signal of its start-up"), 0);
    stopProgram();
    MainApp::instance()->setAppletSlots({});
    qInstallMessageHandler(previousMessageHandler);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("options.ini"))));
}

void TestEndSignals::endSignal_windowThatWillNotClose_programEndsAllTheSame()
{
    ShellFixture::WorkingDirectory dir;
    QVERIFY(dir.isValid());
    MainApp::instance()->setAppletSlots(ShellFixture::testTable());
    QVERIFY(startProgram(*m_app, false));
    // a window that says no to every close, as one busy with the board may
    RefusesToClose window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTimer::singleShot(0, this, [] { ::kill(::getpid(), SIGTERM); });
    QCOMPARE(execWatched(WaitMs, "a window that would not close kept the program from ending"),
             0);
    QVERIFY(window.refused > 0);
    stopProgram();
    MainApp::instance()->setAppletSlots({});
    qInstallMessageHandler(previousMessageHandler);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("options.ini"))));
}

void TestEndSignals::program_sigterm_endsAsClosingTheMainWindowDoes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess program;
    program.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(MAROVIK_PATH), {});
    QVERIFY(program.waitForStarted(WaitMs));
    // the pipe listens once the signals are taken; the start may still be under way
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("Marovik.pipe"))), WaitMs);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(WaitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("options.ini"))));
    const QStringList logs = QDir(dir.filePath(QStringLiteral("log"))).entryList(QDir::Files);
    QCOMPARE(logs.size(), 1);
    const QByteArray log = TextFiles::readFile(dir.filePath(QStringLiteral("log/") + logs.first()));
    QVERIFY2(log.contains("Asked to end by signal 15"), log.right(2000).constData());
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], SignalledProgramArgument) == 0)
        return runSignalledProgram(argc, argv);
    Application app(argc, argv);
    TestEndSignals test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endsignals.moc"
