#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One serial port on a POSIX file descriptor: raw 8N1 without flow control, reads that return
// after at most 5 ms, and exclusive use so two programs never share a port. Not thread-bound: the
// link hands it between its threads.
class SerialPort
{
public:
    static constexpr int ReadChunk = 4096;
    static constexpr int TimeoutMs = 5;

    SerialPort();
    explicit SerialPort(const QString &name);
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    bool isOpen() const { return m_open; }
    const QString &portName() const { return m_name; }
    void setPortName(const QString &name);
    // The descriptor to wait on; -1 while closed.
    int handle() const { return m_fd; }

    bool open(const QString &name, int baud);
    bool close();
    int write(const QByteArray &data);
    int read(QByteArray &data, int n);
    int readAvailable(QByteArray &data);
    // Whatever is waiting, at most ReadChunk bytes, without waiting; 0 when nothing is, -1 when
    // the read failed.
    int readNow(QByteArray &data);
    int bytesAvailable() const;
    // Inverted as the board expects: true clears RTS, false sets it.
    void setRts(bool on);
    bool flush();
    // Drops what was written but not yet sent.
    void discardOutput();
    // Why the last open() failed, for the user: the reason in words and the system's text.
    QString errorString() const { return m_error; }

    // Every port that exists and is free: the system's serial ports, then the paths listed in
    // MAROVIK_EXTRA_PORTS (colon-separated), so a pseudo-terminal can stand for the board.
    static int enumerate(QStringList &ports);

private:
    int m_fd = -1;
    bool m_open = false;
    QString m_name;
    QString m_error;
};
