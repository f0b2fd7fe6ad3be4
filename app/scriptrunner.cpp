#include "scriptrunner.h"

#include "logtype.h"
#include "settingspath.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>

namespace {

const QString pythonKey = QStringLiteral("python_path");

// How long a killed script may take to be reaped.
constexpr int killWaitMs = 5000;

QByteArray withoutLineEnds(QByteArray text)
{
    text.replace('\n', QByteArray());
    text.replace('\r', QByteArray());
    return text;
}

} // namespace

ScriptRunner::ScriptRunner(QObject *parent) : QObject(parent), m_process(new QProcess(this))
{
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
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
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("General"));
    if (!settings.contains(pythonKey))
        settings.setValue(pythonKey, defaultInterpreter());
    return settings.value(pythonKey).toString();
}

bool ScriptRunner::run(const QString &script, const QByteArray &command, QByteArray *output)
{
    if (output)
        output->clear();
    // a run left over from before must not answer this command
    stopProcess();

    const QString program = interpreter();
    const QString argument = QString::fromUtf8(command.constData());
    m_process->start(program, {script, argument}, QIODevice::ReadWrite);

    QElapsedTimer timer;
    timer.start();
    if (!m_process->waitForStarted(m_timeoutMs)) {
        emit signal_log(LogType::Error,
                        tr("Script error: cannot start \"%1\" (%2)")
                                .arg(program, m_process->errorString()));
        stopProcess();
        return false;
    }
    // a script that reads its standard input must see the end of it, not wait for ever
    m_process->closeWriteChannel();

    const int left = qMax(0, m_timeoutMs - int(timer.elapsed()));
    const bool finished = m_process->waitForFinished(left);
    if (!finished) {
        const QByteArray partial = m_process->readAllStandardOutput();
        stopProcess();
        if (output)
            *output = withoutLineEnds(partial + m_process->readAllStandardOutput());
        emit signal_log(LogType::Error,
                        tr("Script error: \"%1\" did not finish within %2 ms and was stopped")
                                .arg(script)
                                .arg(m_timeoutMs));
        return false;
    }

    if (output)
        *output = withoutLineEnds(m_process->readAllStandardOutput());
    if (m_process->exitStatus() == QProcess::CrashExit) {
        emit signal_log(LogType::Error, tr("Script error: \"%1\" crashed").arg(script));
        return false;
    }
    if (m_process->exitCode() != 0) {
        // the last line of a Python traceback names the error
        const QString message = QString::fromLocal8Bit(m_process->readAllStandardError())
                                        .trimmed()
                                        .section(QLatin1Char('\n'), -1)
                                        .trimmed();
        emit signal_log(LogType::Warning,
                        tr("Script \"%1\" ended with exit code %2: %3")
                                .arg(script)
                                .arg(m_process->exitCode())
                                .arg(message));
    }
    return true;
}

void ScriptRunner::stopProcess()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->kill();
    m_process->waitForFinished(killWaitMs);
}
