#include "scriptrunner.h"

#include "logtype.h"
#include "mainapp.h"
#include "processlife.h"
#include "settingspath.h"
#include "waitinputgate.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

namespace {

const QString pythonKey = QStringLiteral("python_path");

// How long a killed script may take to be reaped.
constexpr int killWaitMs = 5000;

// The script's lines as one line: each line end (CR, LF or both, blank lines too) becomes one blank
// between the lines around it, so a word at a line's end stays a word ("PWM0FREQ:ok" on one line
// and "PWM0DUTY:ok" on the next are two acknowledgements, not one garbled word).
QByteArray joinedLines(const QByteArray &text)
{
    QByteArray line;
    line.reserve(text.size());
    bool lineEnded = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            lineEnded = true;
            continue;
        }
        if (lineEnded && !line.isEmpty())
            line += ' ';
        lineEnded = false;
        line += c;
    }
    return line;
}

} // namespace

ScriptRunner::ScriptRunner(QObject *parent) : QObject(parent), m_process(new QProcess(this))
{
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // A script asleep in a command would otherwise live on after a program that was killed or
    // crashed. The runner lives on the GUI thread, the program's main thread. In a group of its
    // own, the script's exchange can end what it started as well.
    startInGroupOfItsOwn(m_process);
    // a watcher that could not run is found out once it has ended, after the start looked good
    connect(ProcessGroupWatch::instance(), &ProcessGroupWatch::signal_failedStart, this,
            &ScriptRunner::sayUnguarded);
}

ScriptRunner::~ScriptRunner()
{
    stopProcess();
}

QString ScriptRunner::defaultInterpreter()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:/Python27/python.exe");
#else
    return QStringLiteral("python3");
#endif
}

QString ScriptRunner::interpreter()
{
    // through the shell's settings, whose writer changes only this key's line of the user's file
    return MainApp::setting(pythonKey).toString();
}

bool ScriptRunner::checkInterpreter(QString *why)
{
    const QString program = interpreter();
    QString trouble;
    if (program.trimmed().isEmpty()) {
        trouble = tr("no Python interpreter is set");
    } else {
        // as the process starts it: a bare name is looked for in PATH, a path taken as it stands
        const bool bareName = !program.contains(QLatin1Char('/')) &&
                !program.contains(QLatin1Char('\\')) && !QFileInfo(program).isAbsolute();
        const QString found = bareName ? QStandardPaths::findExecutable(program) : program;
        const QFileInfo file(found);
        if (found.isEmpty() || !file.exists())
            trouble = tr("the Python interpreter \"%1\" is not found").arg(program);
        else if (!file.isFile() || !file.isExecutable())
            trouble = tr("the Python interpreter \"%1\" is not a program").arg(program);
    }
    if (trouble.isEmpty())
        return true;
    if (why)
        *why = tr("%1 (%2 in %3)")
                       .arg(trouble, pythonKey, QFileInfo(settingsFilePath()).fileName());
    return false;
}

bool ScriptRunner::run(const QString &script, const QByteArray &command, QByteArray *output)
{
    if (output)
        output->clear();
    // events run while a script runs; one of them must not start a second script over it
    if (m_running) {
        log(LogType::Error,
            tr("Script error: \"%1\" not started, a script is still running").arg(script));
        return false;
    }
    // a run left over from before must not answer this command
    stopProcess();
    m_output.clear();
    m_outputDropped = 0;
    m_errorTail.clear();
    m_cancelled = false;

    const QString program = interpreter();
    const QString argument = QString::fromUtf8(command.constData());
    m_process->start(program, {script, argument}, QIODevice::ReadWrite);

    QElapsedTimer timer;
    timer.start();
    if (!m_process->waitForStarted(m_timeoutMs)) {
        log(LogType::Error,
            tr("Script error: cannot start \"%1\" (%2)").arg(program, m_process->errorString()));
        stopProcess();
        return false;
    }
    // the group is ended with the exchange only where the script leads one of its own
    m_group = leadsProcessGroup(m_process->processId()) ? m_process->processId() : 0;
    QString unwatched;
    if (m_group != 0 && !watchProcessGroup(m_group, &unwatched))
        sayUnguarded(unwatched);
    // a script that reads its standard input must see the end of it, not wait for ever
    m_process->closeWriteChannel();

    // Wait as a board transaction does: timers, queued signals and pipe requests go on, user
    // input waits; the answer is read as it comes so a flood of output stays bounded. Through the
    // gate the user can still disconnect or close the window, which cancels the wait.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto finished = connect(m_process, &QProcess::finished, &loop, &QEventLoop::quit);
    const auto outputReady = connect(m_process, &QProcess::readyReadStandardOutput, this,
                                     &ScriptRunner::collectOutput);
    const auto errorReady = connect(m_process, &QProcess::readyReadStandardError, this,
                                    &ScriptRunner::collectError);
    m_running = true;
    m_loop = &loop;
    const int left = qMax(0, m_timeoutMs - int(timer.elapsed()));
    if (m_process->state() != QProcess::NotRunning && !m_cancelled) {
        deadline.start(left);
        if (m_gate) {
            m_gate->shut();
            loop.exec(QEventLoop::AllEvents);
            m_gate->open();
        } else {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    m_loop = nullptr;
    m_running = false;
    disconnect(finished);
    disconnect(outputReady);
    disconnect(errorReady);

    const bool ended = m_process->state() == QProcess::NotRunning;
    // The exchange is over, however it ended: nothing the script started outlives it (a child
    // left asleep, or one that keeps the answer's pipe open).
    stopProcess();
    collectOutput();
    collectError();
    const QByteArray answer = joinedLines(m_output);
    if (output)
        *output = answer;
    if (m_outputDropped > 0) {
        log(LogType::Warning,
            tr("Script \"%1\" printed %2 bytes; only the first %3 are kept")
                    .arg(script)
                    .arg(m_output.size() + m_outputDropped)
                    .arg(m_output.size()));
    }
    m_output.clear();

    if (m_cancelled) {
        log(LogType::Warning, tr("Script \"%1\" stopped: the link was closed").arg(script));
        return false;
    }
    if (!ended) {
        log(LogType::Error,
            tr("Script error: \"%1\" did not finish within %2 ms and was stopped")
                    .arg(script)
                    .arg(m_timeoutMs));
        return false;
    }
    if (m_process->exitStatus() == QProcess::CrashExit) {
        log(LogType::Error, tr("Script error: \"%1\" crashed").arg(script));
        return false;
    }
    const int exitCode = m_process->exitCode();
    // the last line of a Python traceback names the error
    QString message =
            QString::fromLocal8Bit(m_errorTail).trimmed().section(QLatin1Char('\n'), -1).trimmed();
    m_errorTail.clear();
    if (message.size() > MaxErrorLineChars)
        message = message.left(MaxErrorLineChars) + QStringLiteral("...");
    if (message.isEmpty())
        message = tr("no error output");
    if (answer.trimmed().isEmpty()) {
        // A board answers every command; a script that ended without a word (or raised before
        // it printed one) took nothing, as a board that never answers.
        log(LogType::Error,
            tr("Script error: \"%1\" ended without an answer (exit code %2: %3)")
                    .arg(script, QString::number(exitCode), message));
        return false;
    }
    if (exitCode != 0) {
        log(LogType::Warning,
            tr("Script \"%1\" ended with exit code %2: %3")
                    .arg(script, QString::number(exitCode), message));
    }
    return true;
}

void ScriptRunner::log(int type, const QString &text)
{
    // the log shows rich text: a path or an error line of the script's is shown, never read as
    // markup
    emit signal_log(type, text.toHtmlEscaped());
}

void ScriptRunner::sayUnguarded(const QString &why)
{
    // the exchanges go on: only a program ended while a script runs leaves its children; the
    // program has one runner, so this is said once in its run
    if (std::exchange(m_unguardedSaid, true))
        return;
    log(LogType::Warning,
        tr("A script's children will not be ended with the program (%1)").arg(why));
}

void ScriptRunner::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    if (m_loop)
        m_loop->quit();
}

void ScriptRunner::collectOutput()
{
    const QByteArray chunk = m_process->readAllStandardOutput();
    const qsizetype room = qMax<qsizetype>(0, MaxOutputBytes - m_output.size());
    m_output += chunk.left(room);
    m_outputDropped += qMax<qsizetype>(0, chunk.size() - room);
}

void ScriptRunner::collectError()
{
    m_errorTail += m_process->readAllStandardError();
    // enough for a last line of any sensible length; the line shown is cut shorter still
    constexpr qsizetype keep = 4 * MaxErrorLineChars + 1024;
    if (m_errorTail.size() > keep)
        m_errorTail.remove(0, m_errorTail.size() - keep);
}

void ScriptRunner::stopProcess()
{
    // the script and everything it started, which stay in its group
    endProcessGroup(std::exchange(m_group, 0));
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->kill();
    m_process->waitForFinished(killWaitMs);
}
