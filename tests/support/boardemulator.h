#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A control board on a pseudo-terminal for tests: speaks the board's text command set on a thread
// of its own.
//
// The program opens devicePath() like a serial port. Every switch below may be flipped at any time
// from the test thread; all accessors are thread-safe.
class BoardEmulator
{
public:
    BoardEmulator();
    ~BoardEmulator(); // stops its thread, closes both ends
    BoardEmulator(const BoardEmulator &) = delete;
    BoardEmulator &operator=(const BoardEmulator &) = delete;

    // Opens the pty pair (keeps its own slave fd open), raw mode, starts the thread.
    bool start();
    void stop();
    bool isRunning() const;
    // The slave device path to hand to the program (e.g. /dev/pts/5).
    QString devicePath() const;

    enum class EnqMode { Ack, Silent, AckAfter };
    // AckAfter: only the tries-th ENQ and later are answered, counted from this call.
    void setEnqMode(EnqMode mode, int tries = 0);
    // Answers nothing at all, ENQ included (a board gone quiet); false resumes. Bytes are still
    // recorded, but commands change nothing while silent.
    void setSilent(bool silent);
    // The *IDN? answer, without line end.
    void setIdentity(const QByteArray &reply);
    // "\n" (default), "\r" or "\r\n".
    void setLineEnding(const QByteArray &ending);
    // Delay before each text reply (a slow board); the ACK has its own delay.
    void setReplyDelayMs(int ms);
    void setAckDelayMs(int ms);
    // A board behind a real serial line: each reply (and ACK) comes once the command's bytes and
    // its own have taken their time on the wire at the rate the program set (baudRate(): 115200
    // at start, 2304000 once switched), ten bits a byte, one byte after the other in each
    // direction. The reply delay above adds to it.
    void setWirePaced(bool paced);
    // After a six-CAN reset the board ignores everything for this long, like a board restarting.
    void setResetTimeMs(int ms);
    // The name->value store of set/get. An analog input ("AIN" and a number) not in it reads 0.
    void setValue(const QByteArray &name, const QByteArray &value);
    QByteArray value(const QByteArray &name) const;
    // Refuses the board variable name: every set or get of it answers NAME:err and changes
    // nothing ("set NAME=...", "get NAME", and a bare "set NAME" such as "set PWM0START"), also
    // where the command handler (a chip model, the pulse generator) would answer it. A line that
    // names it is answered here: the other items of the line as the plain store answers them.
    void setFailing(const QByteArray &name, bool fail);
    // A board that answers in its own words: every set or get that names the board variable name
    // is answered with answer as it stands ("ERROR", "busy", another item's "DIO99:ok") and
    // changes nothing, also where the command handler would answer it. An empty answer ends it.
    // SetsOnly: the gets of the name are answered as usual, as by a board that did not take a set
    // and still hands back what it holds.
    enum class OddLines { SetsAndGets, SetsOnly };
    void setOddAnswer(const QByteArray &name, const QByteArray &answer,
                      OddLines lines = OddLines::SetsAndGets);
    // For chip models and flash commands added later: called for every complete command line
    // (without line end) before the built-in handling; return true and fill *reply (without final
    // line end; may hold several lines separated by '\n', each sent with the configured ending) to
    // answer it. An empty reply sends nothing. A set item whose NAME:ok the reply holds is stored
    // as the built-in set stores it. Runs on the emulator's thread.
    void setCommandHandler(std::function<bool(const QByteArray &line, QByteArray *reply)> handler);
    // Called with every command line (without line end) that names a refused variable, before it
    // is answered, and the names of the items refused in it, one for each such item in the line's
    // order: a line of several items may be refused only in part. The command handler never sees
    // those lines. Runs on the emulator's thread.
    void setRefusalObserver(
            std::function<void(const QByteArray &line, const QList<QByteArray> &refused)> observer);

    // Bytes sent to the program at once, unasked: garbage, or input already waiting at connect.
    void sendRaw(const QByteArray &bytes);
    // Bytes written to the program that its end has not read yet. A pty hands written bytes on
    // asynchronously, so tests that need input already waiting poll this after sendRaw.
    int pendingToProgram() const;
    // Drops reply bytes the program has not read; a closed real port would have dropped them.
    void discardPending();

    // The record below keeps at most about this many of the latest bytes of each direction, and
    // of the latest command lines, so a flood measures the program, not the record. 4 MiB at
    // start; 0 keeps nothing.
    void setRecordLimit(int bytes);
    // A slow reader: at most chunkBytes per read of the program's bytes, delayMs between reads;
    // 0 reads freely again. A long command then fills the pty and the program must wait for room.
    void setReadPacing(int chunkBytes, int delayMs);
    // false stops reading the program's bytes altogether (a board whose input hangs): its writes
    // fill the pty and then take nothing. true reads on from where it stopped.
    void setReading(bool reading);
    // Drops what the program wrote that has not been read, as a board that lost its input while
    // it was deaf. Call while not reading.
    void discardUnread();

    QByteArray received() const;        // every byte received, in order
    QByteArray sent() const;            // every byte sent, in order
    QList<QByteArray> commands() const; // every complete text line received, without line end
    int enqCount() const;
    // How many ENQs were dealt with: answered with ACK, or left unanswered as the mode says.
    int enqDoneCount() const;
    int resetCount() const; // how many six-CAN resets were seen
    int baudRate() const;   // last rate set by "set baudrate=N" (115200 at start and after a reset)
    void clearRecord();
    // Waits until a line starting with prefix has come (one already recorded counts).
    bool waitForCommand(const QByteArray &prefix, int timeoutMs);
    bool waitForEnqCount(int count, int timeoutMs);
    bool waitForResetCount(int count, int timeoutMs);

    static QByteArray defaultIdentity();

private:
    using Clock = std::chrono::steady_clock;

    void run();
    void handleBytes(const char *bytes, qsizetype count);
    void handleByte(char byte);
    void handleEnq();
    void handleLine(const QByteArray &line);
    QByteArray builtinReply(const QByteArray &line, bool *answer);
    // A set that the command handler took goes into the store as well, item by item as its reply
    // acknowledges them, so a get the handler leaves alone answers what was set, as a board's does.
    void keepTaken(const QByteArray &line, const QByteArray &reply);
    // The refused variables a set or get line names, one for each item that names one.
    QList<QByteArray> failingItems(const QByteArray &line) const;
    // The odd answer set for a name the set or get line names; false when there is none.
    bool oddAnswer(const QByteArray &line, QByteArray *answer) const;
    QByteArray setReply(const QList<QByteArray> &items, bool *answer);
    QByteArray getReply(const QList<QByteArray> &items);
    void reply(const QByteArray &text, int delayMs);
    // When the last of count bytes of a reply is on the program's side, sent once the wire is
    // free after the command was in: now when the wire is not paced.
    Clock::time_point wireReplyDone(qsizetype count);
    Clock::duration wireTime(qsizetype count) const;
    bool pauseUntil(Clock::time_point until);
    bool writeAll(const QByteArray &bytes);
    bool pause(int ms);
    bool waitUntil(int timeoutMs, const std::function<bool()> &done) const;
    void kick();
    void trimRecord();

    int m_master = -1;
    int m_slave = -1;
    int m_wake = -1;
    // wakes the thread to look at the reading switches again
    int m_kick = -1;
    QString m_path;
    std::thread m_thread;
    std::atomic<bool> m_stopping {false};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::mutex m_writeMutex;

    EnqMode m_enqMode = EnqMode::Ack;
    int m_enqTries = 0;
    int m_enqSinceMode = 0;
    bool m_silent = false;
    QByteArray m_identity;
    QByteArray m_ending = "\n";
    int m_replyDelayMs = 0;
    int m_ackDelayMs = 0;
    int m_resetTimeMs = 0;
    bool m_wirePaced = false;
    Clock::time_point m_restartingUntil;
    QHash<QByteArray, QByteArray> m_values;
    QSet<QByteArray> m_failing;
    struct OddAnswer
    {
        QByteArray text;
        OddLines lines = OddLines::SetsAndGets;
    };
    QHash<QByteArray, OddAnswer> m_oddAnswers;
    // Held while the handler runs, so that whoever replaces it (and then frees what the old one
    // points to) waits for a call under way.
    std::mutex m_handlerMutex;
    std::function<bool(const QByteArray &, QByteArray *)> m_handler;
    std::function<void(const QByteArray &, const QList<QByteArray> &)> m_refusalObserver;

    int m_recordLimit = 4 << 20;
    int m_readChunk = 0;
    int m_readDelayMs = 0;
    bool m_reading = true;

    QByteArray m_received;
    QByteArray m_sent;
    QList<QByteArray> m_commands;
    // the bytes of the lines in m_commands
    qsizetype m_commandBytes = 0;
    int m_enqCount = 0;
    int m_enqDoneCount = 0;
    int m_resetCount = 0;
    int m_baudRate = 115200;

    // Emulator thread only.
    QByteArray m_line;
    bool m_lastWasCr = false;
    int m_canRun = 0;
    // The paced wire: when the last byte read so far is in, and when the reply line's bytes
    // before the one to send now are out.
    Clock::time_point m_inputDone;
    Clock::time_point m_outputDone;
};
