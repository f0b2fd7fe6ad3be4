#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QEventLoop;
class QProcess;
class WaitInputGate;

// Runs the user's Python script of script mode: the script gets the board command as its argument
// and its standard output is the board's answer.
class ScriptRunner : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 30000;
    // Most of a script's answer that is kept, as much as the receive ring holds of a board's.
    static constexpr int MaxOutputBytes = 100000;
    // Most of the last line of standard error shown in the exit-code warning.
    static constexpr int MaxErrorLineChars = 200;

    explicit ScriptRunner(QObject *parent = nullptr);
    ~ScriptRunner() override;

    // Runs the interpreter with script and command (up to its first NUL byte) as its two
    // arguments and waits for it to end, processing events but not user input meanwhile (with a
    // gate, only what the gate lets through).
    // *output (when given) becomes what the script printed, at most MaxOutputBytes of it, its
    // lines joined into one with a blank between each two (line ends and blank lines give way to
    // one blank; none at the start or the end). False when the interpreter doesn't start,
    // crashes, runs past the time-out or is cancelled (such a script is killed), and when the
    // script ends without an answer: nothing but blanks and line ends printed.
    bool run(const QString &script, const QByteArray &command, QByteArray *output);
    // Whether the interpreter can be started at all: false, and *why (a line for the user), when
    // it is not set, not found or not a program.
    static bool checkInterpreter(QString *why);
    // Ends the script that run() waits for; run() then returns false. Nothing while none runs.
    void cancel();
    bool isRunning() const { return m_running; }

    // The interpreter named by the setting "python_path"; a missing key is written with its
    // default.
    static QString interpreter();
    static QString defaultInterpreter();

    // The gate that user input meets while a script runs; without one, all of it waits.
    void setInputGate(WaitInputGate *gate) { m_gate = gate; }

    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }

signals:
    void signal_log(int type, QString text);

private:
    void log(int type, const QString &text);
    // Says once that a script's group cannot be watched, and why.
    void sayUnguarded(const QString &why);
    void stopProcess();
    void collectOutput();
    void collectError();

    QProcess *m_process;
    // the process group of the script that runs or last ran, led by it; 0 once it is ended
    qint64 m_group = 0;
    int m_timeoutMs = DefaultTimeoutMs;
    QEventLoop *m_loop = nullptr;
    WaitInputGate *m_gate = nullptr;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_unguardedSaid = false;
    QByteArray m_output;
    qint64 m_outputDropped = 0;
    // the tail of standard error, enough for its last line
    QByteArray m_errorTail;
};
