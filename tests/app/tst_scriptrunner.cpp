// Covers the Python runner of script mode: arguments, answer, time-out, failed start and crash,
// a script that never outlives the program (and the watcher that sees to it), also as the
// transport of the board link's script mode.
#include "boardhost.h"
#include "controlboard.h"
#include "fakeboardhost.h"
#include "filelimit.h"
#include "firmwareidentity.h"
#include "logtype.h"
#include "processlife.h"
#include "scriptedprompter.h"
#include "scriptrunner.h"
#include "settingspath.h"
#include "textfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Hands the link's script commands to the runner, as the shell does.
void routeScripts(FakeBoardHost &host, ScriptRunner &runner)
{
    host.scriptRunner = [&runner](const QString &script, const QByteArray &command,
                                  QByteArray *output) {
        return runner.run(script, command, output);
    };
    host.scriptCanceller = [&runner] { runner.cancel(); };
    host.scriptChecker = [](QString *why) { return ScriptRunner::checkInterpreter(why); };
}

// The link in script mode with the runner behind it, wired as the shell wires them.
struct ScriptModeLink
{
    explicit ScriptModeLink(const QString &script, int timeoutMs = ScriptRunner::DefaultTimeoutMs)
    {
        runner.setTimeout(timeoutMs);
        routeScripts(host, runner);
        prompter.answerFile(script);
        connected = board.connectBoard(QStringLiteral("script"));
    }

    ScriptRunner runner;
    FakeBoardHost host;
    ScriptedPrompter prompter;
    ControlBoard board;
    bool connected = false;
};

// The most memory the process has held at once, in kB.
qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Generous for a loaded machine.
constexpr int WaitMs = 20000;

// The argument with which this test starts itself as a program whose script hangs.
const char HangingProgramArgument[] = "--run-hanging-script";

// A program that runs the script given after the argument above and waits for it. A file named
// after the script gets the id of the program's group watcher each time it changes, once the
// program waits for the script (the watcher has then been told of the script's group) and the
// watcher has said it is ready.
int runHangingProgram(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray watcherFile = QByteArray(argv[2]) + ".watcher";
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&watcherFile, last = qint64(0)]() mutable {
        const qint64 watcher = processGroupWatcherReady() ? processGroupWatcher() : 0;
        if (watcher == last)
            return;
        last = watcher;
        TextFiles::writeFile(QString::fromLocal8Bit(watcherFile + ".part"),
                             QByteArray::number(watcher));
        ::rename((watcherFile + ".part").constData(), watcherFile.constData());
    });
    report.start(10);
    ScriptRunner runner;
    return runner.run(QString::fromLocal8Bit(argv[2]), "get X", nullptr) ? 0 : 1;
}

// The number a file holds, 0 when there is none.
qint64 numberInFile(const QString &path)
{
    return QFile::exists(path) ? TextFiles::readFile(path).trimmed().toLongLong() : 0;
}

// Reaped: no such process, not even a zombie.
bool processReaped(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Ended: no such process, or one that only waits to be reaped by whoever took it over.
bool processGone(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype name = text.lastIndexOf(')');
    const char state = name >= 0 && name + 2 < text.size() ? text.at(name + 2) : '?';
    return state == 'Z' || state == 'X';
}

// Other processes running this program's image (a copy forked and left asleep), zombies aside.
QList<qint64> copiesOfThisProgram()
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QList<qint64> copies;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == qint64(getpid()) || processGone(pid_t(pid)))
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == self)
            copies.append(pid);
    }
    return copies;
}

} // namespace

class TestScriptRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (m_python.isEmpty())
            QSKIP("python3 is not installed");
        QVERIFY(m_dir.isValid());
        m_oldDir = QDir::currentPath();
        // the runner reads its settings file from the working directory
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(m_oldDir); }

    void init()
    {
        QFile::remove(settingsFilePath());
        setInterpreter(m_python);
    }

    void interpreter_missingKey_writesDefault()
    {
        QFile::remove(settingsFilePath());
        QCOMPARE(ScriptRunner::interpreter(), ScriptRunner::defaultInterpreter());
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("General/python_path")).toString(),
                 ScriptRunner::defaultInterpreter());
    }

    void run_settingsFileWithoutInterpreter_writesOnlyThatLine_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray line = "python_path=" + ScriptRunner::defaultInterpreter().toUtf8() + '\n';
        QTest::newRow("notes and another group")
                << QByteArray("; rig 3 notes\n[%General]\n; the updater of rig 3\n"
                              "updater_path=/opt/upd\n\n[Lab]\nbench = 3\n")
                << "; rig 3 notes\n[%General]\n; the updater of rig 3\nupdater_path=/opt/upd\n" +
                        line + "\n[Lab]\nbench = 3\n";
        QTest::newRow("notes alone")
                << QByteArray("; rig 3 notes\n") << "; rig 3 notes\n\n[%General]\n" + line;
        QTest::newRow("the key without a value")
                << QByteArray("[%General]\n; rig 3 notes\npython_path=@Invalid()\n")
                << "[%General]\n; rig 3 notes\n" + line;
    }

    void run_settingsFileWithoutInterpreter_writesOnlyThatLine()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        if (QStandardPaths::findExecutable(ScriptRunner::defaultInterpreter()).isEmpty())
            QSKIP("the default interpreter is not on the path");
        TextFiles::writeFile(settingsFilePath(), before);
        const QString script = writeScript("hello.py", "print('hello')\n");
        ScriptRunner runner;
        QByteArray output;
        QVERIFY(runner.run(script, "get X", &output));
        QCOMPARE(output, QByteArray("hello"));
        QCOMPARE(TextFiles::readFile(settingsFilePath()), after);
    }

    void interpreter_settingsFileOverTheCap_defaultAndFileLeftAlone()
    {
        // a sound entry in front, the rest of it a hole far beyond any settings file
        const QByteArray text("[%General]\npython_path=/opt/py\n");
        QFile file(settingsFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        QVERIFY(file.resize(FileLimit::MaxBytes + 1));
        file.close();
        QCOMPARE(ScriptRunner::interpreter(), ScriptRunner::defaultInterpreter());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), FileLimit::MaxBytes + 1);
        QCOMPARE(file.read(text.size() + 8), text + QByteArray(8, '\0'));
    }

    void run_answeringScript_givesOutputAsOneLine_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QByteArray("get X") << QByteArray("2|get X| second");
        QTest::newRow("stops at NUL")
                << QByteArray("get X\0set Y=1", 13) << QByteArray("2|get X| second");
        QTest::newRow("empty") << QByteArray() << QByteArray("2|| second");
    }

    // The lines are joined with a blank between them: a word at a line's end stays a word.
    void run_answeringScript_givesOutputAsOneLine()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);
        const QString script =
                writeScript("answer.py",
                            "import sys\n"
                            "sys.stdout.write('%d|%s|\\r\\n' % (len(sys.argv), sys.argv[1]))\n"
                            "print('second')\n");
        ScriptRunner runner;
        QSignalSpy logs(&runner, &ScriptRunner::signal_log);
        QByteArray output("old");
        QVERIFY(runner.run(script, command, &output));
        QCOMPARE(output, expected);
        QCOMPARE(logs.count(), 0);
    }

    void run_scriptReadingInput_seesEndOfInput()
    {
        const QString script =
                writeScript("stdin.py", "import sys\nsys.stdin.read()\nprint('done')\n");
        // the default wait: starting Python can take seconds on a machine loaded by other work,
        // and a script that never saw the end of its input would still hang past it
        ScriptRunner runner;
        QByteArray output;
        QVERIFY(runner.run(script, "get X", &output));
        QCOMPARE(output, QByteArray("done"));
    }

    void run_hangingScript_isKilledAndFails()
    {
        // the shell starts fast even on a loaded machine, so the script has surely printed its
        // process id before the time-out; exec keeps that id for the sleeping process
        setInterpreter(QStringLiteral("/bin/sh"));
        const QString hanging = writeScript("hang.sh", "echo $$\nexec sleep 60\necho late\n");
        const QString answering = writeScript("quick.sh", "echo fresh\n");
        ScriptRunner runner;
        runner.setTimeout(2000);
        QSignalSpy logs(&runner, &ScriptRunner::signal_log);

        QByteArray output;
        QVERIFY(!runner.run(hanging, "get X", &output));
        bool ok = false;
        const pid_t pid = pid_t(output.toLongLong(&ok));
        QVERIFY2(ok, output.constData());
        // killed and reaped: no such process, not even a zombie
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
        QCOMPARE(logs.count(), 1);
        QCOMPARE(logs.at(0).at(0).toInt(), int(LogType::Error));
        QVERIFY(logs.at(0).at(1).toString().contains(QStringLiteral("hang.sh")));

        // the next command gets its own answer, not the old run's output
        QVERIFY(runner.run(answering, "get Y", &output));
        QCOMPARE(output, QByteArray("fresh"));
    }

    void run_programEnds_scriptEndsWithIt_data()
    {
        QTest::addColumn<int>("signalNumber");
        // the program's group watcher is killed from outside while the script runs
        QTest::addColumn<bool>("watcherKilled");
        QTest::newRow("killed") << int(SIGKILL) << false;
        QTest::newRow("terminated") << int(SIGTERM) << false;
        QTest::newRow("killed after its watcher") << int(SIGKILL) << true;
    }

    void run_programEnds_scriptEndsWithIt()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, watcherKilled);
        // the script says who it is once it runs, then sleeps under the same process id
        setInterpreter(QStringLiteral("/bin/sh"));
        const QString pidFile = m_dir.filePath(QStringLiteral("orphan.pid"));
        QFile::remove(pidFile);
        // and before that starts a child of its own, which the kernel does not end with the
        // program as it ends the script
        const QString hanging =
                writeScript("orphan.sh",
                            "sleep 600 &\n"
                            "echo $! > \"${0%.sh}.child\"\n"
                            "echo $$ > \"$0.part\" && mv \"$0.part\" \"${0%.sh}.pid\"\n"
                            "exec sleep 600\n");
        const QString watcherFile = hanging + QStringLiteral(".watcher");
        QFile::remove(watcherFile);
        QProcess program;
        program.setWorkingDirectory(m_dir.path());
        program.start(QCoreApplication::applicationFilePath(),
                      {QLatin1String(HangingProgramArgument), hanging});
        QVERIFY(program.waitForStarted(WaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), WaitMs);
        bool ok = false;
        const pid_t pid = pid_t(TextFiles::readFile(pidFile).trimmed().toLongLong(&ok));
        QVERIFY(ok && pid > 0);
        const pid_t child =
                pid_t(TextFiles::readFile(m_dir.filePath(QStringLiteral("orphan.child")))
                              .trimmed()
                              .toLongLong(&ok));
        QVERIFY(ok && child > 0);
        // nothing is left asleep, whatever fails below
        const auto leftover = qScopeGuard([pid, child] {
            for (const pid_t left : {pid, child})
                if (!processGone(left))
                    ::kill(left, SIGKILL);
        });
        QVERIFY(!processGone(pid));
        QVERIFY(!processGone(child));

        // the script may run before the program has told its watcher of the group
        QTRY_VERIFY_WITH_TIMEOUT(numberInFile(watcherFile) > 0, WaitMs);
        if (watcherKilled) {
            // the program replaces it, and the new one is told of the script's group
            const qint64 watcher = numberInFile(watcherFile);
            QCOMPARE(::kill(pid_t(watcher), SIGKILL), 0);
            QTRY_VERIFY_WITH_TIMEOUT(numberInFile(watcherFile) > 0
                                             && numberInFile(watcherFile) != watcher,
                                     WaitMs);
        }

        // the program ends while its script runs, without a word to its runner
        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(WaitMs));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(child), WaitMs);
    }

    void run_scriptStartsChildren_noneOutlivesTheExchange_data()
    {
        // how the exchange ends: "answered", "timed out" or "cancelled" (the user's Disconnect)
        QTest::addColumn<QString>("end");
        // what the script does once it has started its child and said the child's id
        QTest::addColumn<QByteArray>("child");
        QTest::addColumn<QByteArray>("then");
        const QByteArray sleeper = "child = subprocess.Popen(['sleep', '45']).pid\n";
        // the child keeps the script's standard output open: the answer's pipe does not close
        const QByteArray forked = "child = os.fork()\n"
                                  "if child == 0:\n"
                                  "    time.sleep(45)\n"
                                  "    os._exit(0)\n";
        const QByteArray answer = "print('X:ok', flush=True)\n";
        const QByteArray hang = "time.sleep(60)\n";
        QTest::newRow("answered, a child asleep") << "answered" << sleeper << answer;
        QTest::newRow("answered, a forked child on the output") << "answered" << forked << answer;
        QTest::newRow("timed out, a child asleep") << "timed out" << sleeper << hang;
        QTest::newRow("timed out, a forked child on the output") << "timed out" << forked << hang;
        QTest::newRow("cancelled, a child asleep") << "cancelled" << sleeper << hang;
    }

    void run_scriptStartsChildren_noneOutlivesTheExchange()
    {
        QFETCH(QString, end);
        QFETCH(QByteArray, child);
        QFETCH(QByteArray, then);
        const QString pidFile = m_dir.filePath(QStringLiteral("children.pid"));
        QFile::remove(pidFile);
        const QByteArray text = "import os, subprocess, sys, time\n" + child +
                "with open(sys.argv[0] + '.part', 'w') as f:\n"
                "    f.write(str(child))\n"
                "os.rename(sys.argv[0] + '.part', os.path.join(os.path.dirname(sys.argv[0]), "
                "'children.pid'))\n" +
                then;
        const QString script = writeScript("children.py", text.constData());
        ScriptRunner runner;
        // long enough for a loaded machine to start Python and its child, far below the child's
        runner.setTimeout(end == QLatin1String("timed out") ? 5000 : WaitMs);
        pid_t pid = 0;
        const auto leftover = qScopeGuard([&pid] {
            if (pid > 0 && !processGone(pid))
                ::kill(pid, SIGKILL);
        });
        // the child's id, as soon as the script has said it; the user disconnects then
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (pid > 0 || !QFile::exists(pidFile))
                return;
            pid = pid_t(TextFiles::readFile(pidFile).trimmed().toLongLong());
            if (end == QLatin1String("cancelled"))
                runner.cancel();
        });
        poll.start(10);

        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        const bool answered = runner.run(script, "set X=1", &output);
        poll.stop();
        if (pid == 0 && QFile::exists(pidFile))
            pid = pid_t(TextFiles::readFile(pidFile).trimmed().toLongLong());
        QVERIFY2(pid > 0, "the script never said its child's id");
        QCOMPARE(answered, end == QLatin1String("answered"));
        if (answered) {
            QCOMPARE(output, QByteArray("X:ok"));
            // the answer counts when the script ends, not when its child lets go of the output
            QVERIFY2(timer.elapsed() < WaitMs, qPrintable(QString::number(timer.elapsed())));
        }
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), WaitMs);
    }

    void run_hangingScript_eventsKeepTurning()
    {
        setInterpreter(QStringLiteral("/bin/sh"));
        const QString hanging = writeScript("hang2.sh", "exec sleep 60\n");
        ScriptRunner runner;
        runner.setTimeout(1500);
        // a repaint-like timer and a pipe request that arrives meanwhile
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(20);
        bool requestServed = false;
        QTimer::singleShot(300, this, [&requestServed] { requestServed = true; });

        QElapsedTimer timer;
        timer.start();
        QVERIFY(!runner.run(hanging, "get X", nullptr));
        QVERIFY(timer.elapsed() >= 1500);
        QVERIFY(requestServed);
        // some 75 ticks on an idle machine; a loaded one still turns the loop often
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }

    void run_floodingScript_keepsOutputAndMemoryBounded()
    {
        // 50 MB on each channel, no line end in the output, and a last error line of 1 MB
        const QString script = writeScript("flood.py",
                                           "import sys\n"
                                           "chunk = 'x' * 1000000\n"
                                           "for i in range(50):\n"
                                           "    sys.stdout.write(chunk)\n"
                                           "    sys.stderr.write(chunk + '\\n')\n"
                                           "sys.stdout.flush()\n"
                                           "sys.stderr.write('E' * 1000000)\n"
                                           "sys.exit(3)\n");
        ScriptRunner runner;
        QSignalSpy logs(&runner, &ScriptRunner::signal_log);
        const qint64 peakBefore = peakMemoryKb();
        QElapsedTimer timer;
        timer.start();
        QByteArray output;
        QVERIFY(runner.run(script, "get X", &output));
        qInfo() << "50 MB script answered in" << timer.elapsed() << "ms";
        QCOMPARE(output, QByteArray(ScriptRunner::MaxOutputBytes, 'x'));
        // The whole answer once would be 50 MB, with its copies some hundreds. The address
        // sanitizer holds freed memory back for a while by design, so its build skips this.
#ifndef __SANITIZE_ADDRESS__
        if (peakBefore > 0)
            QVERIFY2(peakMemoryKb() - peakBefore < 200 * 1024,
                     qPrintable(QString::number(peakMemoryKb() - peakBefore)));
#endif
        QCOMPARE(logs.count(), 2);
        QVERIFY(logs.at(0).at(1).toString().contains(QStringLiteral("50000000")));
        const QString warning = logs.at(1).at(1).toString();
        QVERIFY(warning.contains(QStringLiteral("exit code 3")));
        QVERIFY2(warning.size() < ScriptRunner::MaxErrorLineChars + 200,
                 qPrintable(warning.left(300)));
    }

    void run_missingInterpreter_failsWithLogLine()
    {
        setInterpreter(m_dir.filePath(QStringLiteral("no-such-python")));
        const QString script = writeScript("answer2.py", "print('x')\n");
        ScriptRunner runner;
        QSignalSpy logs(&runner, &ScriptRunner::signal_log);
        QByteArray output("old");
        QVERIFY(!runner.run(script, "get X", &output));
        QVERIFY(output.isEmpty());
        QCOMPARE(logs.count(), 1);
        QCOMPARE(logs.at(0).at(0).toInt(), int(LogType::Error));
        QVERIFY(logs.at(0).at(1).toString().contains(QStringLiteral("no-such-python")));
    }

    // An interpreter that cannot start (a program file without a line naming what runs it passes
    // the check) leaves nothing behind, however often it is tried: no process of this program's
    // image.
    void run_interpreterThatCannotStart_leavesNoProcess()
    {
        const QString fake = m_dir.filePath(QStringLiteral("text-python"));
        TextFiles::writeFile(fake, "print('x')\n");
        QVERIFY(QFile::setPermissions(fake, QFile::permissions(fake) | QFile::ExeOwner));
        setInterpreter(fake);
        QString why;
        QVERIFY2(ScriptRunner::checkInterpreter(&why), qPrintable(why));
        const QString script = writeScript("answer3.py", "print('x')\n");
        ScriptRunner runner;
        QSignalSpy logs(&runner, &ScriptRunner::signal_log);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!runner.run(script, "get X", nullptr));
        QCOMPARE(logs.count(), 5);
        QCOMPARE(copiesOfThisProgram(), QList<qint64>());
    }

    // Neither a process that leads no group of its own nor the program's own group is taken for a
    // script's group.
    void watchProcessGroup_onlyAGroupTheChildLeads()
    {
        QVERIFY(!watchProcessGroup(0));
        QVERIFY(!watchProcessGroup(qint64(getpid())));
        QVERIFY(!watchProcessGroup(qint64(getpgrp())));
        QProcess sameGroup;
        sameGroup.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(sameGroup.waitForStarted(WaitMs));
        QVERIFY(!watchProcessGroup(sameGroup.processId()));
        sameGroup.kill();
        QVERIFY(sameGroup.waitForFinished(WaitMs));
    }

    // The watcher is told of a script's group while its exchange runs and forgets it when the
    // exchange ends, however it ends: a number left listed would be killed as a group at the
    // program's end, when it may be another's.
    void run_exchangeEnds_groupLeavesWatchersList_data()
    {
        // how the exchange ends: "answered", "timed out" or "cancelled"
        QTest::addColumn<QString>("end");
        // what the script does once it has said its id
        QTest::addColumn<QByteArray>("then");
        QTest::newRow("answered") << "answered" << QByteArray();
        QTest::newRow("timed out") << "timed out" << QByteArray("exec sleep 60\n");
        QTest::newRow("cancelled") << "cancelled" << QByteArray("exec sleep 60\n");
    }

    void run_exchangeEnds_groupLeavesWatchersList()
    {
        QFETCH(QString, end);
        QFETCH(QByteArray, then);
        // the script's id, which is its group's, is its answer; a file says it has been given
        setInterpreter(QStringLiteral("/bin/sh"));
        const QString said = m_dir.filePath(QStringLiteral("group.said"));
        QFile::remove(said);
        const QString script =
                writeScript("group.sh", ("echo $$\ntouch \"${0%.sh}.said\"\n" + then).constData());
        ScriptRunner runner;
        runner.setTimeout(end == QLatin1String("timed out") ? 3000 : WaitMs);
        const QList<qint64> before = processGroupsTold();
        // what the watcher holds while a script that hangs runs; the user disconnects then
        QList<qint64> during;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (during.isEmpty() && processGroupsTold() != before)
                during = processGroupsTold();
            if (!during.isEmpty() && end == QLatin1String("cancelled") && QFile::exists(said))
                runner.cancel();
        });
        poll.start(10);

        QByteArray output;
        QCOMPARE(runner.run(script, "get X", &output), end == QLatin1String("answered"));
        poll.stop();
        bool ok = false;
        const qint64 group = output.toLongLong(&ok);
        QVERIFY2(ok && group > 0, output.constData());
        QVERIFY(!before.contains(group));
        if (end != QLatin1String("answered"))
            QVERIFY2(during.contains(group), qPrintable(QString::number(group)));
        QCOMPARE(processGroupsTold(), before);
    }

    void watcher_killedFromOutside_isReapedAndReplaced_data()
    {
        // whether a group is watched when the watcher is killed
        QTest::addColumn<bool>("groupListed");
        QTest::newRow("a group listed") << true;
        QTest::newRow("none listed") << false;
    }

    // A watcher killed from outside is noticed at once, without a call: it is reaped, and one
    // told of the groups still listed takes its place (where none is listed, at the next group).
    void watcher_killedFromOutside_isReapedAndReplaced()
    {
        QFETCH(bool, groupListed);
        QProcess first;
        QProcess second;
        const auto leftover = qScopeGuard([&first, &second] {
            for (QProcess *process : {&first, &second}) {
                endProcessGroup(process->processId());
                process->waitForFinished(WaitMs);
            }
        });
        for (QProcess *process : {&first, &second})
            startInGroupOfItsOwn(process);
        first.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QVERIFY(first.waitForStarted(WaitMs));
        const qint64 group = first.processId();
        QVERIFY(watchProcessGroup(group));
        if (!groupListed)
            endProcessGroup(group);
        const qint64 watcher = processGroupWatcher();
        QVERIFY(watcher > 0);
        // one that ends before it is ready is a failed start, not one killed from outside
        QTRY_VERIFY_WITH_TIMEOUT(processGroupWatcherReady(), WaitMs);

        QCOMPARE(::kill(pid_t(watcher), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processReaped(pid_t(watcher)), WaitMs);
        if (groupListed) {
            QTRY_VERIFY_WITH_TIMEOUT(processGroupWatcher() > 0, WaitMs);
            QCOMPARE(processGroupsTold(), QList<qint64>{group});
        } else {
            QCOMPARE(processGroupWatcher(), qint64(0));
            QCOMPARE(processGroupsTold(), QList<qint64>());
            second.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
            QVERIFY(second.waitForStarted(WaitMs));
            QVERIFY(watchProcessGroup(second.processId()));
            QCOMPARE(processGroupsTold(), QList<qint64>{second.processId()});
        }
        QVERIFY(processGroupWatcher() != watcher);
        QVERIFY(!processGone(pid_t(processGroupWatcher())));
    }

    // A watcher that lets go of its input a while before it ends is reaped once it has ended,
    // without a wait for it.
    void watcher_endingAfterItsInput_isReapedThen()
    {
        // a watcher that closes its input when told to forget a group, and lives on
        const QString shell = writeScript("lingering.sh",
                                          "#!/bin/sh\n"
                                          "echo ready >&0\n"
                                          "while read -r line; do\n"
                                          "  case $line in -*) break ;; esac\n"
                                          "done\n"
                                          "exec 0<&-\n"
                                          "exec /bin/sleep 60\n");
        QVERIFY(QFile::setPermissions(shell, QFile::permissions(shell) | QFile::ExeOwner));
        QProcess leader;
        qint64 watcher = 0;
        const auto restore = qScopeGuard([&leader, &watcher] {
            setProcessGroupWatcherShell(QByteArray());
            endProcessGroup(leader.processId());
            leader.waitForFinished(WaitMs);
            if (watcher > 0 && !processGone(pid_t(watcher)))
                ::kill(pid_t(watcher), SIGKILL);
        });
        QVERIFY(endRunningWatcher());
        setProcessGroupWatcherShell(shell.toLocal8Bit());
        startInGroupOfItsOwn(&leader);
        leader.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QVERIFY(leader.waitForStarted(WaitMs));
        QVERIFY(watchProcessGroup(leader.processId()));
        watcher = processGroupWatcher();
        QVERIFY(watcher > 0);
        QTRY_VERIFY_WITH_TIMEOUT(processGroupWatcherReady(), WaitMs);
        endProcessGroup(leader.processId());

        // its input's end is seen; it still runs, so it cannot be reaped yet
        QTRY_COMPARE_WITH_TIMEOUT(processGroupWatcher(), qint64(0), WaitMs);
        QVERIFY(!processGone(pid_t(watcher)));
        QCOMPARE(::kill(pid_t(watcher), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processReaped(pid_t(watcher)), WaitMs);
    }

    void run_watcherCannotRun_saysOnceStartsNoOther_data()
    {
        // the watcher's shell; empty: there is none
        QTest::addColumn<QByteArray>("shellText");
        // what the one line says of it
        QTest::addColumn<QString>("why");
        QTest::newRow("no such shell") << QByteArray() << "cannot be started";
        // a broken or sandboxed shell: found out once it has ended, after its start looked good
        QTest::newRow("a shell that ends at once")
                << QByteArray("#!/bin/sh\necho started >> \"$(dirname \"$0\")/watcher.starts\"\n"
                              "exit 3\n")
                << "ended at once";
    }

    // No watcher can be started, or one ends before it is ready: the group is not reported
    // watched, the log says so once, no other watcher is started for that shell, and the
    // exchanges themselves go on as before.
    void run_watcherCannotRun_saysOnceStartsNoOther()
    {
        QFETCH(QByteArray, shellText);
        QFETCH(QString, why);
        setInterpreter(QStringLiteral("/bin/sh"));
        const QString script = writeScript("plain.sh", "echo X:ok\n");
        // every start of a shell that runs leaves a line in a file
        const QString starts = m_dir.filePath(QStringLiteral("watcher.starts"));
        QFile::remove(starts);
        const QString shell = m_dir.filePath(QStringLiteral("watcher-shell"));
        QFile::remove(shell);
        if (!shellText.isEmpty()) {
            writeScript("watcher-shell", shellText.constData());
            QVERIFY(QFile::setPermissions(shell, QFile::permissions(shell) | QFile::ExeOwner));
        }
        QProcess leader;
        const auto restore = qScopeGuard([&leader] {
            setProcessGroupWatcherShell(QByteArray());
            endProcessGroup(leader.processId());
            leader.waitForFinished(WaitMs);
        });
        // the watcher that runs goes, and none can take its place
        QVERIFY(endRunningWatcher());
        setProcessGroupWatcherShell(shell.toLocal8Bit());

        ScriptRunner runner;
        QSignalSpy logs(&runner, &ScriptRunner::signal_log);
        for (int i = 0; i < 3; ++i) {
            QByteArray output;
            QVERIFY(runner.run(script, "get X", &output));
            QCOMPARE(output, QByteArray("X:ok"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(logs.count(), 1, WaitMs);
        QCOMPARE(logs.at(0).at(0).toInt(), int(LogType::Warning));
        const QString line = logs.at(0).at(1).toString();
        QVERIFY2(line.contains(QStringLiteral("children will not be ended with the program")) &&
                         line.contains(shell) && line.contains(why),
                 qPrintable(line));

        startInGroupOfItsOwn(&leader);
        leader.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QVERIFY(leader.waitForStarted(WaitMs));
        QString unwatched;
        QVERIFY(!watchProcessGroup(leader.processId(), &unwatched));
        QVERIFY2(unwatched.contains(shell) && unwatched.contains(why), qPrintable(unwatched));
        QCOMPARE(processGroupWatcher(), qint64(0));
        QCOMPARE(TextFiles::readFile(starts), shellText.isEmpty() ? QByteArray() : "started\n");

        // a watcher that can start takes the groups still listed
        setProcessGroupWatcherShell(QByteArray());
        QVERIFY(runner.run(script, "get X", nullptr));
        QVERIFY(processGroupWatcher() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(processGroupWatcherReady(), WaitMs);
        QCOMPARE(processGroupsTold(), QList<qint64>{leader.processId()});
        QCOMPARE(logs.count(), 1);
    }

    void run_crashingScript_fails()
    {
        const QString script = writeScript("crash.py",
                                           "import os, signal\n"
                                           "os.kill(os.getpid(), signal.SIGKILL)\n");
        ScriptRunner runner;
        QSignalSpy logs(&runner, &ScriptRunner::signal_log);
        QVERIFY(!runner.run(script, "get X", nullptr));
        QCOMPARE(logs.count(), 1);
        QCOMPARE(logs.at(0).at(0).toInt(), int(LogType::Error));
    }

    void run_scriptWithError_answersAndWarns_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("warning");
        QTest::newRow("raises") << QByteArray("import sys\n"
                                              "print('partial')\n"
                                              "raise ValueError('bad command')\n")
                                << QStringLiteral(
                                           "ended with exit code 1: ValueError: bad command");
        QTest::newRow("exit code, nothing on standard error")
                << QByteArray("import sys\n"
                              "print('partial')\n"
                              "sys.exit(1)\n")
                << QStringLiteral("ended with exit code 1: no error output");
    }

    void run_scriptWithError_answersAndWarns()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, warning);
        const QString script = writeScript("fail.py", text.constData());
        ScriptRunner runner;
        QSignalSpy logs(&runner, &ScriptRunner::signal_log);
        QByteArray output;
        QVERIFY(runner.run(script, "get X", &output));
        QCOMPARE(output, QByteArray("partial"));
        QCOMPARE(logs.count(), 1);
        QCOMPARE(logs.at(0).at(0).toInt(), int(LogType::Warning));
        const QString line = logs.at(0).at(1).toString();
        QVERIFY2(line.endsWith(warning), qPrintable(line));
    }

    void run_scriptEndingWithoutAnswer_failsWithOneLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("named");
        // the exit code is named whatever it is, and so is an empty error output
        QTest::newRow("ends at once")
                << QByteArray("") << QStringLiteral("(exit code 0: no error output)");
        QTest::newRow("prints only line ends") << QByteArray("print()\nprint('  ')\n")
                                               << QStringLiteral("(exit code 0: no error output)");
        QTest::newRow("raises") << QByteArray("raise ValueError('bad command')\n")
                                << QStringLiteral("exit code 1: ValueError: bad command");
        QTest::newRow("ends with a code") << QByteArray("import sys\nsys.exit(4)\n")
                                          << QStringLiteral("(exit code 4: no error output)");
    }

    void run_scriptEndingWithoutAnswer_failsWithOneLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, named);
        const QString script = writeScript("silent.py", text.constData());
        ScriptRunner runner;
        QSignalSpy logs(&runner, &ScriptRunner::signal_log);
        QByteArray output("old");
        QVERIFY(!runner.run(script, "get X", &output));
        QVERIFY(output.trimmed().isEmpty());
        QCOMPARE(logs.count(), 1);
        QCOMPARE(logs.at(0).at(0).toInt(), int(LogType::Error));
        const QString line = logs.at(0).at(1).toString();
        QVERIFY2(line.contains(QStringLiteral("silent.py&quot; ended without an answer")),
                 qPrintable(line));
        QVERIFY2(line.contains(named), qPrintable(line));
    }

    void run_pathAndErrorLine_areLoggedAsText()
    {
        // the log shows rich text: neither the path nor what the script says may become markup
        const QString script = writeScript("<b>rig.py", "raise ValueError('<i>bad</i>')\n");
        ScriptRunner runner;
        QSignalSpy logs(&runner, &ScriptRunner::signal_log);
        QVERIFY(!runner.run(script, "get X", nullptr));
        QCOMPARE(logs.count(), 1);
        const QString line = logs.at(0).at(1).toString();
        QVERIFY2(line.contains(QStringLiteral("&lt;b&gt;rig.py")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("ValueError: &lt;i&gt;bad&lt;/i&gt;")), qPrintable(line));
        QVERIFY(!line.contains(QLatin1Char('<')));
    }

    void board_scriptMode_answersThroughScript()
    {
        const QString script =
                writeScript("board.py",
                            "import sys\n"
                            "words = sys.argv[1].split()\n"
                            "if words[0] == 'get':\n"
                            "    print(' '.join(w + '=42' for w in words[1:]))\n"
                            "else:\n"
                            "    print(' '.join(w.split('=')[0] + ':ok' for w in words[1:]))\n");
        ScriptModeLink link(script);
        QVERIFY(link.connected);
        ControlBoard &board = link.board;

        int value = 0;
        QVERIFY(board.getInt("SPEED", &value));
        QCOMPARE(value, 42);
        QVERIFY(board.setInt(QStringLiteral("SPEED"), 7));
        QByteArray bytes;
        QVERIFY(board.getBytes(QStringLiteral("SPI0CS0DATA"), &bytes));
        QCOMPARE(bytes, QByteArray("42"));
        board.disconnectBoard(ControlBoard::DisconnectByUser);
    }

    // A script that answers a line per item, after a line of its own, acknowledges each item.
    void board_scriptMode_answerOverLines_eachLineAWord()
    {
        const QString script =
                writeScript("lines.py",
                            "import sys\n"
                            "words = sys.argv[1].split()\n"
                            "print('debug: ' + sys.argv[1])\n"
                            "for w in words[1:]:\n"
                            "    sys.stdout.write(w.split('=')[0] + ':ok\\r\\n')\n");
        ScriptModeLink link(script);
        QVERIFY(link.connected);
        ControlBoard &board = link.board;
        QSignalSpy logs(&board, &ControlBoard::signal_log);
        QByteArray reply;
        QVERIFY(board.transfer("set PWM0FREQ=1500 PWM0DUTY=50", &reply));
        QCOMPARE(reply, QByteArray("debug: set PWM0FREQ=1500 PWM0DUTY=50 PWM0FREQ:ok PWM0DUTY:ok"));
        QVERIFY(board.acknowledgesSet("set PWM0FREQ=1500 PWM0DUTY=50", reply));
        QVERIFY(board.setInt(QStringLiteral("SPEED"), 7));
        for (const QList<QVariant> &line : logs)
            QVERIFY2(line.at(0).toInt() != int(LogType::Error), qPrintable(line.at(1).toString()));
        board.disconnectBoard(ControlBoard::DisconnectByUser);
    }

    // The sample board script of the repository, as a user would choose it: it answers every item
    // of a set, keeps what was set for later runs, and gives the identity of a firmware the program
    // takes.
    void board_sampleScript_answersAsABoard()
    {
        const QString script = QStringLiteral(MAROVIK_SOURCE_DIR "/samples/board.py");
        QVERIFY(QFile::exists(script));
        ScriptModeLink link(script);
        QVERIFY(link.connected);
        ControlBoard &board = link.board;

        QByteArray reply;
        QVERIFY(board.transfer("set PWM0FREQ=1500 PWM0DUTY=50 SPI0CONF", &reply));
        QCOMPARE(reply, QByteArray("PWM0FREQ:ok PWM0DUTY:ok SPI0CONF:ok"));
        int value = 0;
        QVERIFY(board.getInt("PWM0FREQ", &value));
        QCOMPARE(value, 1500);
        QVERIFY(board.getInt("DIO21", &value));
        QCOMPARE(value, 1);
        QVERIFY(board.getInt("AIN1", &value));
        QCOMPARE(value, 0);

        // no chip: two frames written read back as a zero word each
        QVERIFY(board.setBytes(QStringLiteral("SPI0CS0DATA"), "020100"));
        QVERIFY(board.setBytes(QStringLiteral("SPI0CS0DATA"), "020011"));
        QByteArray bytes;
        QVERIFY(board.getBytes(QStringLiteral("SPI0CS0DATA"), &bytes));
        QCOMPARE(bytes, QByteArray("0200000000"));

        reply.clear();
        QVERIFY(board.transfer("*IDN?", &reply));
        const FirmwareIdentity id = FirmwareIdentity::parse(QString::fromLatin1(reply));
        QVERIFY(id.format != FirmwareIdentity::NoMatch);
        QVERIFY(id.compatible);
        board.disconnectBoard(ControlBoard::DisconnectByUser);
    }

    void board_scriptMode_failedRunFailsCommand_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("hanging script") << QByteArray("import time\ntime.sleep(60)\n") << 500;
        // the default wait: starting Python can take seconds on a loaded machine
        QTest::newRow("script ending without a word")
                << QByteArray("") << int(ScriptRunner::DefaultTimeoutMs);
        QTest::newRow("script raising")
                << QByteArray("raise ValueError('bad command')\n")
                << int(ScriptRunner::DefaultTimeoutMs);
        QTest::newRow("interpreter removed after the connection")
                << QByteArray("print('SPEED=1')\n") << int(ScriptRunner::DefaultTimeoutMs);
    }

    void board_scriptMode_failedRunFailsCommand()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, timeoutMs);
        // a copy of the interpreter that can go away while the link is connected
        const QString interpreter = m_dir.filePath(QStringLiteral("python-copy"));
        QFile::remove(interpreter);
        QVERIFY(QFile::link(m_python, interpreter));
        setInterpreter(interpreter);
        const QString script = writeScript("slow.py", text.constData());
        ScriptModeLink link(script, timeoutMs);
        QVERIFY(link.connected);
        ControlBoard &board = link.board;
        if (QByteArray(QTest::currentDataTag()).startsWith("interpreter removed"))
            QVERIFY(QFile::remove(interpreter));
        QSignalSpy runnerLogs(&link.runner, &ScriptRunner::signal_log);
        QSignalSpy boardLogs(&board, &ControlBoard::signal_log);

        int value = 5;
        QVERIFY(!board.getInt("SPEED", &value));
        QCOMPARE(value, 5);
        QCOMPARE(runnerLogs.count(), 1);
        QCOMPARE(runnerLogs.at(0).at(0).toInt(), int(LogType::Error));
        // a failed exchange, as with a board that does not answer: no reply row
        QCOMPARE(boardLogs.last().at(0).toInt(), int(LogType::RxTimeout));
        for (const QList<QVariant> &line : boardLogs)
            QVERIFY2(line.at(0).toInt() != LogType::Rx, qPrintable(line.at(1).toString()));
        QCOMPARE(link.host.errors, 1);
        QVERIFY(board.isConnected());
        board.disconnectBoard(ControlBoard::DisconnectByUser);
    }

    void board_scriptMode_interpreterMissing_connectFailsWithLine_data()
    {
        QTest::addColumn<QString>("interpreter");
        QTest::addColumn<QString>("named");
        const QString missing = m_dir.filePath(QStringLiteral("no-such-python"));
        QTest::newRow("no such file") << missing << missing;
        QTest::newRow("not in PATH") << QStringLiteral("no-such-python-here")
                                     << QStringLiteral("no-such-python-here");
        QTest::newRow("a folder") << m_dir.path() << m_dir.path();
        QTest::newRow("not set") << QString() << QStringLiteral("no Python interpreter is set");
    }

    void board_scriptMode_interpreterMissing_connectFailsWithLine()
    {
        QFETCH(QString, interpreter);
        QFETCH(QString, named);
        setInterpreter(interpreter);
        const QString script = writeScript("unused.py", "print('x')\n");
        FakeBoardHost host;
        ScriptRunner runner;
        routeScripts(host, runner);
        ScriptedPrompter prompter;
        prompter.answerFile(script);
        ControlBoard board;
        QSignalSpy boardLogs(&board, &ControlBoard::signal_log);
        QSignalSpy connected(&board, &ControlBoard::signal_connected);

        QVERIFY(!board.connectBoard(QStringLiteral("script")));
        QVERIFY(!board.isConnected());
        QCOMPARE(connected.count(), 0);
        // nothing to choose a script for
        QVERIFY(prompter.asked.isEmpty());
        QCOMPARE(boardLogs.count(), 1);
        QCOMPARE(boardLogs.at(0).at(0).toInt(), int(LogType::Error));
        const QString line = boardLogs.at(0).at(1).toString();
        QVERIFY2(line.startsWith(QStringLiteral("Cannot connect to script: ")), qPrintable(line));
        QVERIFY2(line.contains(named.toHtmlEscaped()), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("python_path in marovik.ini")), qPrintable(line));
        QVERIFY(host.commands.isEmpty());
    }

    void board_scriptMode_disconnectDuringWait_endsScript()
    {
        setInterpreter(QStringLiteral("/bin/sh"));
        const QString hanging = writeScript("hang3.sh", "exec sleep 60\n");
        ScriptModeLink link(hanging);
        QVERIFY(link.connected);
        ControlBoard &board = link.board;
        // the user disconnects while the script still runs, from the waiting event loop
        QTimer::singleShot(300, &board,
                           [&board] { board.disconnectBoard(ControlBoard::DisconnectByUser); });
        // a second command from a timer meanwhile is refused, not run over the first
        bool secondRefused = false;
        QTimer::singleShot(100, &board,
                           [&board, &secondRefused] { secondRefused = !board.transfer("get Y"); });

        QElapsedTimer timer;
        timer.start();
        QVERIFY(!board.transfer("get X"));
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(secondRefused);
        QVERIFY(!board.isConnected());
        QCOMPARE(link.host.scriptsCancelled, 1);
        QCOMPARE(link.runner.isRunning(), false);
    }

    void board_scriptMode_floodingScript_logsShortLine()
    {
        const QString script = writeScript("flood2.py", "print('A=' + 'y' * 500000)\n");
        ScriptModeLink link(script);
        QVERIFY(link.connected);
        ControlBoard &board = link.board;
        QSignalSpy boardLogs(&board, &ControlBoard::signal_log);
        QByteArray reply;
        QVERIFY(board.transfer("get A", &reply));
        QCOMPARE(reply.size(), qsizetype(ScriptRunner::MaxOutputBytes));
        QCOMPARE(boardLogs.last().at(0).toInt(), int(LogType::Rx));
        QVERIFY(boardLogs.last().at(1).toString().size() < 400);
        board.disconnectBoard(ControlBoard::DisconnectByUser);
    }

private:
    // The watcher that runs, if any, is ended from outside once it is ready; true once none is
    // left.
    static bool endRunningWatcher()
    {
        const qint64 watcher = processGroupWatcher();
        if (watcher <= 0)
            return true;
        return QTest::qWaitFor([] { return processGroupWatcherReady(); }, WaitMs) &&
                ::kill(pid_t(watcher), SIGKILL) == 0 &&
                QTest::qWaitFor([] { return processGroupWatcher() == 0; }, WaitMs);
    }

    void setInterpreter(const QString &path)
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("General/python_path"), path);
    }

    QString writeScript(const char *name, const char *text)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(text);
        return path;
    }

    QTemporaryDir m_dir;
    QString m_oldDir;
    QString m_python;
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], HangingProgramArgument) == 0)
        return runHangingProgram(argc, argv);
    QCoreApplication app(argc, argv);
    TestScriptRunner test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scriptrunner.moc"
