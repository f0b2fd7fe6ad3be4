#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <limits>

class SerialPort;
class QTimer;
class Variable;

// The board link: the serial port to the control board, the worker thread that moves bytes between
// the port and the rings, and the command-and-reply transaction the rest of the program uses.
class ControlBoard : public QThread
{
    Q_OBJECT

public:
    enum LinkMode { LinkSerial = 0, LinkScript = 1, LinkMockup = 2 };
    enum DisconnectReason {
        DisconnectByUser = 0,
        DisconnectOnErrors = 1,
        DisconnectForReconnect = 2,
    };
    // Kinds of ControlBoard::logTraffic.
    enum TrafficKind { TrafficRx = 0, TrafficTx = 1, TrafficInfo = 2, TrafficRxTimeout = 3 };

    static constexpr int DefaultBaudRate = 115200;
    static constexpr int DefaultTimeoutMs = 500;
    static constexpr int IdleProbeMs = 2000;
    static constexpr int ReconnectIntervalMs = 1000;
    static constexpr int ReconnectAttempts = 10;
    static constexpr int ResetTimeoutMs = 9999;
    static constexpr int IdentityQueryTimeoutMs = 100;

    ControlBoard();
    ~ControlBoard() override;

    // Connection (GUI thread unless noted).
    bool connectBoard(const QString &port, bool byUser = true);
    void disconnectBoard(int reason); // GUI or worker
    bool setBaudRate(int baud);       // GUI or worker
    // False when nothing reached the board: no port open, the board is reserved, or a command waits
    // for its reply.
    bool resetBoard();
    bool probe(); // GUI or worker
    void startStream(const QString &command, QObject *receiver);
    void stopStream(); // GUI or worker
    void listPorts(QStringList &ports);
    void scanPorts(const QStringList &candidates, QStringList &found);
    bool isConnected() const { return m_connected.load(); }
    // The connection has ended and the flag above is not yet cleared: the worker tells the GUI
    // thread of its own disconnection first, and the GUI may act on that before the worker goes on.
    bool isDisconnecting() const
    {
        return m_connected.load() && m_endedGeneration.load() >= m_generation.load();
    }
    // A transaction waits for the board further up the GUI thread's stack, letting events run;
    // a transfer started from one of those events is refused. The board counts as busy as well
    // while a hold runs (isHeld()).
    bool isBusy() const { return m_busy.load() || isHeld(); }
    // How a hold ended: its time ran out, its holder let go, or the connection it was taken on
    // ended.
    enum HoldEnd { HoldTimeUp = 0, HoldReleased = 1, HoldDisconnected = 2 };
    // A hold: an operation that reserves the board (BoardOperation::holdFor) keeps it for a time
    // after its scope, as a burst does while its pulses go out. Meanwhile every transfer and a
    // board reset are refused with a line in the log that names the operation (for example "a
    // burst goes out"), a rate change is put off until the hold ends, and every window holds its
    // controls that reach the board (BoardHolds). The hold ends on its own once its time has
    // passed (a negative time: only by release()), whatever dialog or other wait is open then, and
    // at once when the connection it was taken on ends; either way signal_holdEnded says how,
    // always from the event loop after it was taken, whatever the length, 0 included.
    // Ends the hold now (HoldReleased).
    void release();
    // Ends a hold now as if its time had run out; tests use it in place of waiting.
    void expireHold();
    // A hold runs: the board is kept for the running operation until its time is up.
    bool isHeld() const { return m_holdActive; }
    // How long the hold lasts, as it was told.
    qint64 holdLengthMs() const { return m_holdLengthMs; }
    // A timer runs an int's milliseconds at most: a longer hold is timed in steps of this many.
    // Tests shorten the step.
    void setHoldStepMs(int ms) { m_holdStepMs = ms; }
    // An operation runs (BoardOperation), and what: "a BEMF sweep runs"; empty when none.
    bool isOperationRunning() const { return m_operationId != 0; }
    QString runningOperation() const { return m_operation; }
    // The running operation started on a connected board whose connection has ended since: what
    // is left of it would only fail, and is not tried.
    bool operationLostLink() const
    {
        return m_operationId != 0 && m_operationGeneration != 0 &&
                (!m_connected || m_generation.load() != m_operationGeneration ||
                 m_endedGeneration.load() >= m_operationGeneration);
    }
    // The running operation takes the board for its own commands only (a burst, a flash).
    bool isReserved() const { return m_operationId != 0 && m_ownCommandsOnly; }
    // The user lets go of the board (a Disconnect, the program's end, a power suspend) while a
    // command waits for its reply, and what an operation switched on must be switched off first:
    // a script's command that waits is cut, a board's is left to finish, and from then until the
    // disconnection only the running operation's closing work (BoardOperation::finish) reaches
    // the board, every other transaction refused without a word. GUI thread.
    void beginLettingGo();
    bool isLettingGo() const { return m_lettingGo.load(); }
    // Something that fell due while the board was busy waits for it: the running operation's
    // next step (BoardOperation::awaitTurn) until that step has begun, or a single request (the
    // error pin's poll, awaitTurn) until it runs. The board is promised to it, so the pipe holds
    // its next requests back meanwhile.
    bool isPromised() const;
    // A single request that fell due while the board was busy (a transaction waits further up the
    // stack): ready runs from the event loop once the board is free, ahead of the pipe's next
    // request, while context lives. A later call for the same context replaces an earlier one.
    // GUI thread.
    void awaitTurn(QObject *context, std::function<void()> ready);
    // While the board is reserved: true, and one line in the log that names the operation and
    // what, which is not started. For a request that would reach the board, so that it is
    // refused once as a whole rather than command by command. GUI thread.
    bool refuseStartWhileReserved(const QString &what);
    // While an operation runs: true, and the same line. For an operation of many commands that
    // looks before it starts (BoardOperation refuses by itself when it starts). GUI thread.
    bool refuseWhileOperation(const QString &operation);
    // While a command waits for the board's reply and no operation runs: true, and one line in
    // the log that names what is not started ("Not started while a command waits for its reply:
    // SendBurst"). For an operation of many commands asked for from an event of that wait, every
    // command of which would be refused; looked at before it begins, so it holds no window's
    // controls. GUI thread.
    bool refuseWhileBusy(const QString &operation);
    int baudRate() const { return m_baudRate.load(); }
    LinkMode linkMode() const { return LinkMode(m_linkMode.load()); }
    QString portName() const { return m_portName; }
    void clearRings();
    void reseedMockup();
    void sendNak();

    // Transactions (GUI thread).
    bool transfer(const QByteArray &command, QByteArray *reply = nullptr, int timeoutMs = -1,
                  int expectedLines = -1);
    // Where the board's transactions stand, for a caller that wants to learn afterwards whether
    // any of its own failed (failedSince). GUI thread.
    struct FailureMark
    {
        quint64 failures = 0;
        quint64 failuresInsideWait = 0;
        bool insideWait = false;
    };
    FailureMark failureMark() const;
    // True when a transaction failed since mark: it was refused (no board, reserved, too long),
    // timed out, or the board answered it with an error word; or an operation was refused while
    // the board was reserved. What was refused while a transaction waited for the board was started
    // from an event of that wait, not by the caller, and counts only when the mark was taken inside
    // such a wait too.
    bool failedSince(const FailureMark &mark) const;
    void setTimeout(const int &ms) { m_defaultTimeoutMs = ms; }
    int timeout() const { return m_defaultTimeoutMs; }
    bool takeErrorFlag();
    void logTraffic(int kind, const QString &text, int timeoutMs = 0);
    void mockupReply(const QByteArray &command, QByteArray &reply);
    // False when the script could not run to its end; the runner logs why.
    bool runScriptCommand(const QByteArray &command, QByteArray &reply);
    QString scriptPath() const { return m_scriptPath; }

    static int splitWords(const QByteArray &text, QList<QByteArray> *words);
    static bool findValue(const QByteArray &reply, const QString &name, QByteArray *value);
    static bool findHexValue(const QByteArray &reply, const QString &name, QByteArray *out);

    // The program uses the constants above; tests shorten the waits here, or widen those a loaded
    // machine could miss. Call while disconnected.
    void setIdleProbeInterval(int ms) { m_idleProbeMs = ms; }
    void setReconnectTiming(int intervalMs, int attempts)
    {
        m_reconnectIntervalMs = intervalMs;
        m_reconnectAttempts = attempts;
    }
    void setResetTimeout(int ms) { m_resetTimeoutMs = ms; }
    void setIdentityQueryTimeout(int ms) { m_identityQueryTimeoutMs = ms; }
    // Where the connected worker calls the step hook: the port woke it and it is about to take
    // the port for a pass; it has let go of the port and is about to wait. A test holds it there
    // to make a race with a transaction certain. The hook runs on the worker thread.
    enum class WorkerStep { PortWoke, Waiting };
    void setWorkerStepHook(std::function<void(WorkerStep)> hook)
    {
        m_workerStepHook = std::move(hook);
    }

    // The longest command the transmit ring takes whole; a longer one is refused, never cut.
    static int maxCommandBytes();
    // The longest reply line the receive ring holds; a longer one fails its transaction.
    static int maxReplyLineBytes();

    // Identification and board commands (controlboardidentity.cpp, controlboardcommands.cpp)
    bool identify();
    static bool checkFirmware(const QString &type, const QString &version, const QString &date);
    // buttons is an or-ed set of Prompter::Button; returns the button pressed.
    int warnIncompatible(const QString &text, const QString &details, int buttons);
    QString firmwareType() const { return m_firmwareType; }
    int firmwareVersion() const { return m_firmwareVersion; }
    QString firmwareBuildDate() const;
    QString firmwareBuildDate(const QString &format) const;
    bool isFirmwareCompatible() const { return m_firmwareCompatible; }

    bool setInt(const QString &name, int value);
    bool setBytes(const QString &name, const QByteArray &value);
    bool getInt(const QString &name, int *value);
    bool getInt(const char *name, int *value);
    bool getBytes(const QString &name, QByteArray *value);
    double readAinVolts(const char *name);
    ControlBoard &selectPin(const char *name);
    QString pinName() const { return m_pinName; }
    bool setPin(int value);
    int readPin();
    void setPinBits(const QByteArray &bits);
    bool setVariables(const QList<Variable> &vars);
    bool getVariables(QList<Variable> &vars);
    bool queueSet(const char *name, unsigned value, bool send);
    bool queueDir(const char *name, unsigned value, bool send);
    bool setThenGet(const char *name, const QByteArray &value, int timeoutMs,
                    QByteArray *out1 = nullptr, QByteArray *out2 = nullptr,
                    QByteArray *out3 = nullptr, QByteArray *out4 = nullptr,
                    QByteArray *out5 = nullptr);
    QString queryIdentity();
    // True when reply acknowledges every item of the set command with the word NAME:ok; any
    // other answer (NAME:err, "busy", another item's NAME:ok, nothing) takes none of it.
    static bool acknowledgesSet(const QByteArray &command, const QByteArray &reply);
    // The board's reply to a set that drives it: false unless it acknowledges every item. A
    // refusal counts as a failure of the command (failedSince), and one that the traffic does
    // not already show in red gets a line in the log that names the reply. GUI thread.
    bool takeSetReply(const QByteArray &command, const QByteArray &reply);
    // The same for a caller that tells the refusal in a line of its own: nothing is logged, and
    // *answer receives what the board answered ("nothing", or the reply in double quotes, not
    // escaped) where the traffic does not already show the refusal in red, and is empty otherwise.
    bool takeSetReply(const QByteArray &command, const QByteArray &reply, QString *answer);
    // A name or value that would add items or lines to a command: blank, '=', CR, LF or NUL.
    static bool isCommandWord(const QByteArray &text);

private:
    bool checkWord(const QByteArray &text, bool isName);
    // One set command and its reply, taken as takeSetReply takes it.
    bool sendSet(const QByteArray &command, int timeoutMs = -1);
    bool sendQueued(QByteArray &batch, const QByteArray &item, bool send);

    QString m_firmwareType = QStringLiteral("UNKNOWN");
    int m_firmwareVersion = 0;
    QDateTime m_firmwareBuildDate {QDate(1900, 1, 1), QTime(1, 1, 1)};
    bool m_firmwareCompatible = false;
    // The connection the identity above was read on (GUI thread only).
    quint64 m_identityGeneration = 0;
    QString m_pinName;
    double m_referenceVoltage = 3.3;
    QByteArray m_setBatch;
    QByteArray m_dirBatch;

public:
    // End of identification and board commands

signals:
    void signal_log(int type, QString text);
    void signal_errInc();
    void signal_warningInc();
    void signal_tx();
    void signal_rx();
    void signal_stream(bool on);
    void signal_disconnected();
    void signal_connected();
    void signal_captureData(QByteArray data);
    // A hold of the board ended (how: a HoldEnd); BoardHolds tells of its start. GUI thread.
    void signal_holdEnded(int how);
    // The board became free for a transaction: one ended, or a hold or operation did. GUI thread.
    void signal_free();

protected:
    void run() override;

private:
    friend class BoardOperation;
    // An operation's id, or 0 and one line in the log when another runs.
    quint64 beginOperation(const QString &running, const QString &name, bool ownCommandsOnly);
    void endOperation(quint64 id);
    bool holdOperation(quint64 id, qint64 ms);
    bool transferOwn(quint64 id, const QByteArray &command, QByteArray *reply, int timeoutMs,
                     int expectedLines);
    void announceOperation();
    // The operation's turn: ready runs from the event loop once the board is free; the board
    // stays promised to the operation until takeTurn() or its end.
    void awaitTurn(quint64 id, QObject *context, std::function<void()> ready);
    void takeTurn(quint64 id);
    bool hasTurnWaiting() const;
    void queueTurn();
    // Hands out one awaited turn, the operation's first, once the board is free.
    void dispatchTurn();
    // The board is free for a transaction: an awaited turn is handed out first, then every
    // listener hears signal_free.
    void announceFree();
    // Keeps the worker off the port for its lifetime (no effect on the worker itself).
    class PauseScope;

    bool openAndProbe(const QString &name);
    void moveTxToPort();
    bool readPort();
    void storeReceived(QByteArray data);
    void noteProbeAck();
    void dropUnsent();
    // transfer() but for the refusal while another transaction waits
    bool runTransaction(const QByteArray &command, QByteArray *reply, int timeoutMs,
                        int expectedLines);
    // A script's command that waits for its answer ends at once, as no failure of the script.
    void cutScriptWait();
    bool queueCommand(const QByteArray &sent, int timeoutMs, quint64 *acksSeen);
    bool transferScript(const QByteArray &command, QByteArray *reply, int timeoutMs);
    void closeFailedConnection();
    void finishConnection(quint64 generation);
    void reconnect();
    void streamPhase();
    void pauseWorker();
    void releaseWorker();
    bool pauseRequested();
    void acknowledgePause();
    void wakeWorker();
    void releaseBusy();
    void drainWake();
    // What woke the worker. Unknown (after a start, a pause, a probe) counts as everything.
    struct WakeEvents
    {
        bool woken = true;
        bool portReadable = true;
        bool polledPort = false;
        bool portTrouble = false;
    };
    // Waits on the wake-up pipe alone.
    WakeEvents waitForWake(int ms);
    // Waits on the wake-up pipe and the port, as far as the port is watched (watchPort).
    WakeEvents waitForPort(int ms);
    // One pass of the worker over the port, with the port taken; how long to wait after it, or
    // -1 to start the next pass at once.
    int workerPass(WakeEvents seen);
    // The port descriptor the worker's wait watches: -1 watches none. Any thread, as the owner of
    // the port; every close of the port goes through closePort, so a watched descriptor is open.
    void watchPort(int fd, bool write);
    void closePort();
    // A transaction takes the port from the worker when the worker has nothing of its own on it,
    // and gives it back to the worker's watch when done.
    bool takePort();
    void givePortBack();
    // The worker's own take of the port; when a transaction has it and the worker has work of its
    // own (workerHasOwnWork), the transaction is asked to wake the worker as it gives the port
    // back.
    bool lockPortForWorker(WakeEvents seen);
    bool workerHasOwnWork(WakeEvents seen);
    bool sendDirect(const QByteArray &sent, quint64 *acksSeen);
    bool awaitReplyBytes(qint64 ms);
    void endTransaction(bool ownsPort);
    bool sleepWorker(int ms);
    bool isWorkerThread() const;
    void restartIdleTimer();
    qint64 idleElapsed() const;
    void raiseErrorCount(int count);
    // True, and a line in the log naming what was not sent, while the board is reserved for
    // another's commands.
    bool refuseSendWhileReserved(const QString &what);
    // line: the text with %1 for the running operation and %2 for what.
    void logRefusal(const QString &line, const QString &what);
    // Changes the port's rate now, hold or not (the reset of a disconnection).
    bool switchBaudRate(int baud);
    void endHold(HoldEnd how);
    // The operation is over: a rate put off meanwhile is set, and every window hears of it.
    void finishOperation();
    // The hold's timer ran out: the hold ends, or the timer is set for the rest of its time.
    void holdTimerRanOut();
    // Sets the hold's timer for the rest of its time, a step at most.
    void armHoldTimer();
    // signal_disconnected reached the GUI thread: a hold on the connection that ended ends, and
    // the board identified on it is forgotten.
    void connectionEnded();
    // The identity of no board: what a connection that identifies nothing shows.
    void clearIdentity();
    int mockupRandom();

    SerialPort *m_port = nullptr;
    // A pipe that wakes the worker from poll(): new commands, a pause request, the end.
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    // The worker's wait: the wake-up pipe, and the port while the worker owns it. A transaction
    // takes the port out without waking the worker and puts it back when it is done.
    int m_epoll = -1;
    QMutex m_watchLock;
    int m_watchedFd = -1;
    quint32 m_watchedEvents = 0;
    // Guarded by m_watchLock: the worker found the port taken and waits to be woken for it.
    bool m_portWanted = false;
    // Held by whoever does port I/O while connected: the worker for its passes, probes, streams
    // and reconnections, a transaction for its command and reply. Neither ever blocks on it.
    QMutex m_portLock;
    // The port is readable with nothing to read, or hung up: it is left out of the worker's wait
    // until the next probe or the next bytes read from it.
    std::atomic<bool> m_portHung {false};
    // Counts the transactions that took the port; a worker that lost its turn to one, between its
    // wake-up and its take of the port, does not take the empty read that follows for a hung port.
    std::atomic<quint64> m_portTurns {0};

    QString m_portName;
    QString m_scriptPath;
    // GUI thread: the link was closed while its script command waited, so the wait was ended on
    // purpose
    bool m_scriptCancelled = false;
    QString m_streamCommand;
    QPointer<QObject> m_streamReceiver;
    int m_defaultTimeoutMs = DefaultTimeoutMs;
    std::atomic<int> m_idleProbeMs {IdleProbeMs};
    std::atomic<int> m_reconnectIntervalMs {ReconnectIntervalMs};
    std::atomic<int> m_reconnectAttempts {ReconnectAttempts};
    int m_resetTimeoutMs = ResetTimeoutMs;
    int m_identityQueryTimeoutMs = IdentityQueryTimeoutMs;
    std::function<void(WorkerStep)> m_workerStepHook;
    quint32 m_mockupSeed = 100;
    // SPI frames the mock-up took since its last SPI read-back
    int m_mockupSpiFrames = 0;
    bool m_errorSeen = false;
    // GUI thread: what failed, and what was refused while a transaction waited (failedSince)
    quint64 m_failures = 0;
    quint64 m_failuresInsideWait = 0;
    // The last reply line ended with CR: a lone LF that follows belongs to it, even when it comes
    // only after the transaction has ended.
    bool m_afterCr = false;

    std::atomic<int> m_baudRate {0};
    std::atomic<int> m_linkMode {LinkSerial};
    std::atomic<bool> m_busy {false};
    // The operation that runs, on the GUI thread: which scope has it (0: none), what it is and
    // whether only its own commands reach the board, and how many of them are on their way now.
    quint64 m_operationId = 0;
    quint64 m_lastOperationId = 0;
    // the connection the running operation started on; 0 when it started without one
    quint64 m_operationGeneration = 0;
    QString m_operation;
    bool m_ownCommandsOnly = false;
    int m_ownCommands = 0;
    // The operation the board is promised to (0: none), what waits for the board on its behalf,
    // and whether the hand-out is on its way through the event queue.
    quint64 m_turnId = 0;
    QPointer<QObject> m_turnContext;
    std::function<void()> m_turnReady;
    // the single requests that wait for the board, in the order they fell due
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_requestTurns;
    bool m_turnQueued = false;
    // The hold, on the GUI thread: whether the running operation holds the board until its time is
    // up, for how long, until when, and the connection it was taken on. It ends on the GUI thread
    // only, so whatever waits for its end learns of it before anything else may reach the board.
    bool m_holdActive = false;
    qint64 m_holdLengthMs = -1;
    quint64 m_heldGeneration = 0;
    QDeadlineTimer m_holdDeadline;
    QTimer *m_holdTimer = nullptr;
    int m_holdStepMs = std::numeric_limits<int>::max();
    // The last connection that ended (any thread).
    std::atomic<quint64> m_endedGeneration {0};
    // A rate the user chose while the board was reserved, applied when the operation ends.
    bool m_baudRatePutOff = false;
    // Set on the GUI thread (beginLettingGo), cleared by any disconnection, the worker's too.
    std::atomic<bool> m_lettingGo {false};
    // GUI thread: how many closing works of an operation are under way (BoardOperation::finish)
    int m_closingWork = 0;
    std::atomic<bool> m_connected {false};
    std::atomic<bool> m_terminating {false};
    std::atomic<qint64> m_lastTraffic {0};
    // When the last traffic line was logged; -1 before the first.
    std::atomic<qint64> m_lastTrafficLine {-1};
    std::atomic<quint64> m_generation {0};
    // The port was closed for a rate change and did not open again: the link is still connected,
    // and the idle probe is to find out and reconnect.
    std::atomic<bool> m_reopenFailed {false};
    // Counts the commands a timed-out transaction gave up; the worker drops what it holds of them.
    std::atomic<quint64> m_txDrops {0};

    // Whoever holds m_portLock (or the GUI thread while the worker is paused): the command bytes
    // taken from txRing that the port has not taken yet, sent from m_txSent on, and the ACKs still
    // owed for ENQs of the last probe, which must not reach the next reply.
    QByteArray m_txPending;
    qsizetype m_txSent = 0;
    quint64 m_txDropsSeen = 0;
    int m_lateAcks = 0;
    // The rest of a reply line too long for rxRing is dropped up to its line end.
    bool m_rxDiscarding = false;

    // Guarded by boardMutex.
    bool m_streaming = false;
    // rxRing was full and bytes of a reply line were dropped.
    bool m_rxOverflow = false;
    // ACKs of the board seen by the worker: a board that answers its probe is alive, so a
    // transaction that waits behind the probe restarts its time-out at each.
    quint64 m_ackCount = 0;
    // The worker has dropped what it held of commands up to this count of m_txDrops.
    quint64 m_txDropsDone = 0;
    // Woken when the worker takes bytes from txRing and so makes room in it, and when it has
    // dropped what a timed-out transaction gave up.
    QWaitCondition m_txTaken;
    int m_pauseDepth = 0;
    bool m_pauseRequested = false;
    bool m_pauseAcknowledged = false;
    QWaitCondition m_rxArrived;
    QWaitCondition m_pauseChanged;
};
