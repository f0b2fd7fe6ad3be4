#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QProcess;

// Runs the user's Python script of script mode: the script gets the board command as its argument
// and its standard output is the board's answer.
class ScriptRunner : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 30000;

    explicit ScriptRunner(QObject *parent = nullptr);
    ~ScriptRunner() override;

    // Runs the interpreter with script and command (up to its first NUL byte) as its two
    // arguments and waits for it to end. *output (when given) becomes what the script printed,
    // with every line feed and carriage return removed. False when the interpreter doesn't
    // start, crashes or runs past the time-out; a late script is killed.
    bool run(const QString &script, const QByteArray &command, QByteArray *output);

    // The interpreter named by the setting "python_path"; a missing key is written with its
    // default.
    static QString interpreter();
    static QString defaultInterpreter();

    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }

signals:
    void signal_log(int type, QString text);

private:
    void stopProcess();

    QProcess *m_process;
    int m_timeoutMs = DefaultTimeoutMs;
};
