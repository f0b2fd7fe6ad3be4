/*
 * Plays a serial control board on a pseudo-terminal: the calling thread opens both ends, and one
 * worker thread reads what the program writes and answers it. Bytes go from the read loop through
 * control-byte and line handling to a scripted odd answer, a refusal, an installed handler or the
 * built-in set/get replies, in that order. Settings, stored values and the traffic record share
 * m_mutex, the callbacks have m_handlerMutex, and m_writeMutex keeps outgoing messages whole.
 * Waiting callers are woken through m_changed as input is recorded. An eventfd ends the worker's
 * polls, pauses and blocked writes when the emulator stops.
 */
#include "boardemulator.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char Enq = 0x05;
constexpr char Ack = 0x06;
constexpr char Nak = 0x15;
constexpr char Can = 0x18;
// This many Can bytes in a row restart the board; any other byte in between starts the count
// again.
constexpr int ResetCanCount = 6;
constexpr int StartBaudRate = 115200;

// Only the blank separates words, and runs of blanks leave no empty words: "set  A=1 " gives "set"
// and "A=1".
QList<QByteArray> splitBlanks(const QByteArray &text)
{
    QList<QByteArray> words;
    for (const QByteArray &word : text.split(' ')) {
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

// An analog input pin: "AIN" and its number.
bool isAnalogInput(const QByteArray &name)
{
    // The size check demands at least one digit: all_of is true for an empty range, so a bare
    // "AIN" would pass without it.
    return name.size() > 3 && name.startsWith("AIN") &&
            std::all_of(name.cbegin() + 3, name.cend(),
                        [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

BoardEmulator::BoardEmulator() : m_identity(defaultIdentity()) { }

BoardEmulator::~BoardEmulator()
{
    // Destroying a std::thread that is still joinable terminates the process, so the worker has to
    // be joined first.
    stop();
}

QByteArray BoardEmulator::defaultIdentity()
{
    return QByteArrayLiteral("Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024");
}

// Calling it while the worker runs changes nothing and returns true. On failure every descriptor
// opened here is closed and the members stay as they were, so a later call can try again.
bool BoardEmulator::start()
{
    if (m_thread.joinable())
        return true;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    char name[PATH_MAX];
    int slave = -1;
    int wake = -1;
    // The slave end stays open on our side until stop(). Without it, the program closing its port
    // would hang up the master, and the worker's poll would keep returning at once.
    if (grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0)
        slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio {};
    // Raw on our side too: the program may open the port after we first answer, and no byte may be
    // echoed or translated before it sets its own mode.
    bool ok = slave >= 0 && tcgetattr(slave, &tio) == 0;
    if (ok) {
        cfmakeraw(&tio);
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        ok = tcsetattr(slave, TCSANOW, &tio) == 0;
    }
    // Non-blocking, so that writeAll() can wait for room in a poll that also watches m_wake; a
    // blocking write to a full pty would keep stop() waiting.
    if (ok)
        ok = fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) == 0;
    int kick = -1;
    if (ok) {
        // The two events differ in use: wake is written once by stop() and never read, so it stays
        // readable for every later poll, while kick is drained in run() and only makes the loop
        // load its settings again.
        wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        kick = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ok = wake >= 0 && kick >= 0;
    }
    if (!ok) {
        for (int fd : {slave, wake, kick}) {
            if (fd >= 0)
                ::close(fd);
        }
        ::close(master);
        return false;
    }
    // The members must be set before the thread is created, because run() reads the descriptors at
    // once.
    m_master = master;
    m_slave = slave;
    m_wake = wake;
    m_kick = kick;
    m_path = QString::fromLocal8Bit(name);
    m_stopping = false;
    m_thread = std::thread(&BoardEmulator::run, this);
    return true;
}

// A second call finds no joinable thread and descriptors of -1, and does nothing. It must not be
// called from a command handler or refusal observer: those run on the worker, which cannot join
// itself.
void BoardEmulator::stop()
{
    if (m_thread.joinable()) {
        m_stopping = true;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    // Closed only after the join, since the worker polls these descriptors until it ends.
    for (int *fd : {&m_master, &m_slave, &m_wake, &m_kick}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool BoardEmulator::isRunning() const
{
    return m_master >= 0;
}

QString BoardEmulator::devicePath() const
{
    return m_path;
}

// Counting starts afresh here: with AckAfter and tries 3, the next two Enq bytes stay unanswered,
// and the third and those after it get an Ack.
void BoardEmulator::setEnqMode(EnqMode mode, int tries)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enqMode = mode;
    m_enqTries = tries;
    m_enqSinceMode = 0;
}

// A silent board still reads, records and counts its input, and still restarts on a run of Can;
// only the answers are held back. sendRaw() is not affected.
void BoardEmulator::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void BoardEmulator::setIdentity(const QByteArray &reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identity = reply;
}

void BoardEmulator::setLineEnding(const QByteArray &ending)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ending = ending;
}

// Read when a line arrives, so a change applies from the next line on. It is added after the wire
// time, if that is being paced.
void BoardEmulator::setReplyDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replyDelayMs = ms;
}

void BoardEmulator::setWirePaced(bool paced)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wirePaced = paced;
}

void BoardEmulator::setAckDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ackDelayMs = ms;
}

// Used when the next restart begins; one already under way keeps its end time.
void BoardEmulator::setResetTimeMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resetTimeMs = ms;
}

// The name may carry an index, because getReply() looks up the whole item first: setValue("X=2",
// "7") makes "get X=2" answer "X=7".
void BoardEmulator::setValue(const QByteArray &name, const QByteArray &value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.insert(name, value);
}

QByteArray BoardEmulator::value(const QByteArray &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.value(name);
}

// Applies to set and get alike. One failing item also keeps the whole line from the command
// handler.
void BoardEmulator::setFailing(const QByteArray &name, bool fail)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fail)
        m_failing.insert(name);
    else
        m_failing.remove(name);
}

// An empty answer removes the entry. A line with a matching item gets this text as its whole
// reply, and nothing in the line is stored.
void BoardEmulator::setOddAnswer(const QByteArray &name, const QByteArray &answer, OddLines lines)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (answer.isEmpty())
        m_oddAnswers.remove(name);
    else
        m_oddAnswers.insert(name, {answer, lines});
}

// The handler runs on the worker with m_handlerMutex held, so replacing it waits for a running
// call to end. It may use setValue() and value(), but must not call this method, which would lock
// the same mutex twice. Returning true with an empty reply means the line is taken and nothing is
// sent.
void BoardEmulator::setCommandHandler(
        std::function<bool(const QByteArray &line, QByteArray *reply)> handler)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_handler = std::move(handler);
}

void BoardEmulator::setRefusalObserver(
        std::function<void(const QByteArray &line, const QList<QByteArray> &refused)> observer)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_refusalObserver = std::move(observer);
}

// Writes from the calling thread, past silence, delays and wire pacing.
void BoardEmulator::sendRaw(const QByteArray &bytes)
{
    writeAll(bytes);
}

// Asks the slave end, whose input queue holds what was written to the program and not yet read by
// it. Gives 0 when stopped.
int BoardEmulator::pendingToProgram() const
{
    int pending = 0;
    if (m_slave < 0 || ioctl(m_slave, FIONREAD, &pending) != 0)
        return 0;
    return pending;
}

void BoardEmulator::discardPending()
{
    if (m_slave >= 0)
        tcflush(m_slave, TCIFLUSH);
}

// A negative limit counts as 0, which keeps nothing. Between trims the record may grow to twice
// the limit.
void BoardEmulator::setRecordLimit(int bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordLimit = qMax(0, bytes);
    trimRecord();
}

// A chunk of 0 means as much as the read buffer holds. The delay follows the handling of each
// chunk, so small chunks with a delay act as a slow reader.
void BoardEmulator::setReadPacing(int chunkBytes, int delayMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readChunk = qMax(0, chunkBytes);
        m_readDelayMs = qMax(0, delayMs);
    }
    kick();
}

void BoardEmulator::setReading(bool reading)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reading = reading;
    }
    // Needed most when reading is turned on again: the worker is then in a poll without a timeout
    // that ignores the pty, and would not notice the new setting.
    kick();
}

void BoardEmulator::discardUnread()
{
    if (m_master >= 0)
        tcflush(m_master, TCIFLUSH);
}

void BoardEmulator::kick()
{
    const uint64_t one = 1;
    if (m_kick >= 0) [[maybe_unused]]
        ssize_t n = ::write(m_kick, &one, sizeof one);
}

// Called with m_mutex held. Trims only once the record is twice the limit, so a flood costs one
// copy per limit's worth of bytes, not one per read.
void BoardEmulator::trimRecord()
{
    const qsizetype limit = m_recordLimit;
    // With a limit of 1000, a record of 2001 bytes loses its oldest 1001 and keeps the last 1000.
    if (m_received.size() > 2 * limit)
        m_received.remove(0, m_received.size() - limit);
    if (m_sent.size() > 2 * limit)
        m_sent.remove(0, m_sent.size() - limit);
    if (m_commandBytes > 2 * limit) {
        // Whole lines go from the front, each counted with one byte for its end, as handleLine()
        // adds them. With a limit of 10 and lines of 9 bytes, the third line brings the count to
        // 30, and two are dropped to leave 10. A single line that counts for more than twice the
        // limit is dropped too.
        qsizetype drop = 0;
        while (drop < m_commands.size() && m_commandBytes > limit)
            m_commandBytes -= m_commands.at(drop++).size() + 1;
        m_commands.remove(0, drop);
    }
}

QByteArray BoardEmulator::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

QByteArray BoardEmulator::sent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

// Lines come without their endings, and include empty ones and those ignored while silent or
// restarting.
QList<QByteArray> BoardEmulator::commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

int BoardEmulator::enqCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enqCount;
}

// Raised after the Ack was written or left out, so once it equals enqCount() no Ack is still on
// its way.
int BoardEmulator::enqDoneCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enqDoneCount;
}

int BoardEmulator::resetCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resetCount;
}

int BoardEmulator::baudRate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_baudRate;
}

// Stored values, the baud rate and the AckAfter count are kept; only the record and its counters
// start again.
void BoardEmulator::clearRecord()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
    m_sent.clear();
    m_commands.clear();
    m_commandBytes = 0;
    m_enqCount = 0;
    m_enqDoneCount = 0;
    m_resetCount = 0;
}

// The condition runs with m_mutex held, so it must read the members directly; a getter such as
// enqCount() would lock the mutex again. It is tested before the first wait, so a condition
// already met returns at once. The setters do not notify m_changed.
bool BoardEmulator::waitUntil(int timeoutMs, const std::function<bool()> &done) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

// Searches the whole kept record, so an earlier line with the prefix also counts; call
// clearRecord() first to wait for a new one.
bool BoardEmulator::waitForCommand(const QByteArray &prefix, int timeoutMs)
{
    return waitUntil(timeoutMs, [&] {
        for (const QByteArray &line : m_commands) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    });
}

bool BoardEmulator::waitForEnqCount(int count, int timeoutMs)
{
    return waitUntil(timeoutMs, [&] { return m_enqCount >= count; });
}

bool BoardEmulator::waitForResetCount(int count, int timeoutMs)
{
    return waitUntil(timeoutMs, [&] { return m_resetCount >= count; });
}

void BoardEmulator::run()
{
    char buffer[4096];
    pollfd fds[3] = {{m_master, POLLIN, 0}, {m_wake, POLLIN, 0}, {m_kick, POLLIN, 0}};
    while (!m_stopping) {
        bool reading;
        int chunk;
        int delayMs;
        {
            // Copied out, so that the lock is not held during the poll and the setters can get
            // through.
            std::lock_guard<std::mutex> lock(m_mutex);
            reading = m_reading;
            chunk = m_readChunk;
            delayMs = m_readDelayMs;
        }
        // without POLLIN on the pty its bytes stay where they are, as with a hung board
        fds[0].events = reading ? POLLIN : 0;
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        if (fds[2].revents) {
            // Reading sets the event's counter back to 0; otherwise the poll would return at once
            // from then on.
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(m_kick, &count, sizeof count);
        }
        if (!reading || !(fds[0].revents & POLLIN))
            continue;
        {
            // the switch may have been turned off while we waited
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_reading)
                continue;
        }
        const size_t want = chunk > 0 ? qMin(size_t(chunk), sizeof buffer) : sizeof buffer;
        const ssize_t n = ::read(m_master, buffer, want);
        // The master is non-blocking, so a read that finds nothing after all fails here and the
        // loop polls again.
        if (n <= 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(buffer, int(n));
            trimRecord();
        }
        // the pty hands the bytes over at once; on a wire they come one after the other
        m_inputDone = std::max(m_inputDone, Clock::now()) + wireTime(n);
        m_changed.notify_all();
        // Commands are handled on this thread, delays included: while one reply is pending, later
        // input waits in the pty and is answered in order.
        handleBytes(buffer, n);
        if (delayMs > 0 && !pause(delayMs))
            break;
    }
}

// A run of plain text goes into the line at once: a long command is not taken a byte at a time,
// which under the address sanitizer on a busy machine kept a 90 kB line from being answered for
// longer than the program waits for a reply.
void BoardEmulator::handleBytes(const char *bytes, qsizetype count)
{
    // These are the bytes handleByte() treats specially. A control byte added there has to be
    // added here too, or it would end up in the line as text.
    const auto plain = [](char byte) {
        return byte != Can && byte != Enq && byte != Nak && byte != Ack && byte != '\r' &&
                byte != '\n';
    };
    qsizetype i = 0;
    while (i < count && !m_stopping) {
        qsizetype end = i;
        while (end < count && plain(bytes[end]))
            ++end;
        if (end == i) {
            handleByte(bytes[i++]);
            continue;
        }
        // what handleByte does for each of them
        m_canRun = 0;
        // Text after a CR means that a later LF is a line end of its own.
        m_lastWasCr = false;
        m_line.append(bytes + i, end - i);
        i = end;
    }
}

void BoardEmulator::handleByte(char byte)
{
    if (byte == Can) {
        if (++m_canRun < ResetCanCount)
            return;
        m_canRun = 0;
        // A restart drops the unfinished line. Values in m_values survive it.
        m_line.clear();
        m_lastWasCr = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_resetCount;
            m_baudRate = StartBaudRate;
            m_restartingUntil = Clock::now() + std::chrono::milliseconds(m_resetTimeMs);
        }
        m_changed.notify_all();
        return;
    }
    // An Enq, Nak or Ack in the middle of a line is taken out without ending it: "AB", Enq, "C",
    // LF is the line "ABC".
    m_canRun = 0;
    if (byte == Enq) {
        handleEnq();
        return;
    }
    if (byte == Nak || byte == Ack)
        return;
    // CR LF from the program is one line end, not an empty line after the first.
    const bool lf = byte == '\n';
    if (lf && m_lastWasCr) {
        m_lastWasCr = false;
        return;
    }
    m_lastWasCr = byte == '\r';
    if (lf || byte == '\r') {
        // the line goes on as a copy of its own size; the buffer keeps its room for the next one
        const QByteArray line(m_line.constData(), m_line.size());
        m_line.truncate(0);
        handleLine(line);
        return;
    }
    m_line.append(byte);
}

void BoardEmulator::handleEnq()
{
    int delay = 0;
    bool answer = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_enqCount;
        ++m_enqSinceMode;
        const bool restarting = Clock::now() < m_restartingUntil;
        switch (m_enqMode) {
        case EnqMode::Ack:
            answer = true;
            break;
        case EnqMode::Silent:
            break;
        case EnqMode::AckAfter:
            answer = m_enqSinceMode >= m_enqTries;
            break;
        }
        // Silence and a restart override the mode, but the Enq has been counted by now, also
        // towards AckAfter.
        answer = answer && !m_silent && !restarting;
        delay = m_ackDelayMs;
    }
    m_changed.notify_all();
    // Sent without m_mutex, which writeAll() and wireReplyDone() lock themselves. If stop() cuts
    // either pause short, no Ack goes out.
    if (answer && pauseUntil(wireReplyDone(1)) && pause(delay))
        writeAll(QByteArray(1, Ack));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_enqDoneCount;
    }
    m_changed.notify_all();
}

void BoardEmulator::handleLine(const QByteArray &line)
{
    bool quiet = false;
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before anything is decided, so waitForCommand() also sees lines that get no
        // answer.
        m_commands.append(line);
        m_commandBytes += line.size() + 1;
        trimRecord();
        quiet = m_silent || Clock::now() < m_restartingUntil;
        delay = m_replyDelayMs;
    }
    m_changed.notify_all();
    if (quiet)
        return;
    QByteArray text;
    if (oddAnswer(line, &text)) {
        reply(text, delay);
        return;
    }
    bool handled = false;
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        // failingItems() takes m_mutex while m_handlerMutex is held. Keep to this order; taking
        // them the other way round elsewhere could deadlock.
        const QList<QByteArray> refused = failingItems(line);
        // A line with a refused item skips the handler and falls through to the built-in reply,
        // which still takes the other items: with B failing, "set A=1 B=2" stores A and answers
        // "A:ok B:err".
        if (refused.isEmpty())
            handled = m_handler && m_handler(line, &text);
        else if (m_refusalObserver)
            m_refusalObserver(line, refused);
    }
    if (handled) {
        keepTaken(line, text);
        if (!text.isEmpty())
            reply(text, delay);
        return;
    }
    bool answer = true;
    text = builtinReply(line, &answer);
    if (answer)
        reply(text, delay);
}

// Stores what a handler accepted, so that a later get answered by getReply() or a call of value()
// finds it. If "set A=1 B=2" was answered "A:ok B:err", only A is stored.
void BoardEmulator::keepTaken(const QByteArray &line, const QByteArray &reply)
{
    const QList<QByteArray> words = splitBlanks(line);
    if (words.size() < 2 || words.first() != "set")
        return;
    const QList<QByteArray> answers = splitBlanks(reply);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray &item = words.at(i);
        const qsizetype eq = item.indexOf('=');
        if (eq <= 0 || eq + 1 == item.size())
            continue;
        const QByteArray name = item.left(eq);
        if (answers.contains(name + ":ok"))
            m_values.insert(name, item.mid(eq + 1));
    }
}

QByteArray BoardEmulator::builtinReply(const QByteArray &line, bool *answer)
{
    const QList<QByteArray> words = splitBlanks(line);
    // An empty line gets an empty reply line: the identity query counts on it.
    if (words.isEmpty())
        return QByteArray();
    if (words.size() == 1 && words.first() == "*IDN?") {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_identity;
    }
    const QList<QByteArray> items = words.mid(1);
    if (words.first() == "set" && !items.isEmpty())
        return setReply(items, answer);
    if (words.first() == "get" && !items.isEmpty())
        return getReply(items);
    // Reached by unknown commands and by a bare "set" or "get": "foo 1" is answered "foo:err".
    return words.first() + ":err";
}

// Names come back in line order, and a name given twice is listed twice. An item "NAME=3" is
// matched by NAME alone.
QList<QByteArray> BoardEmulator::failingItems(const QByteArray &line) const
{
    QList<QByteArray> refused;
    const QList<QByteArray> words = splitBlanks(line);
    if (words.size() < 2 || (words.first() != "set" && words.first() != "get"))
        return refused;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failing.isEmpty())
        return refused;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray &item = words.at(i);
        const qsizetype eq = item.indexOf('=');
        const QByteArray name = eq < 0 ? item : item.left(eq);
        if (m_failing.contains(name))
            refused.append(name);
    }
    return refused;
}

bool BoardEmulator::oddAnswer(const QByteArray &line, QByteArray *answer) const
{
    const QList<QByteArray> words = splitBlanks(line);
    if (words.size() < 2 || (words.first() != "set" && words.first() != "get"))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray &item = words.at(i);
        const qsizetype eq = item.indexOf('=');
        const auto it = m_oddAnswers.constFind(eq < 0 ? item : item.left(eq));
        // The first matching item decides for the whole line. Entries limited to sets are passed
        // over for a get, and the search goes on.
        if (it != m_oddAnswers.constEnd() &&
            (it->lines == OddLines::SetsAndGets || words.first() == "set")) {
            *answer = it->text;
            return true;
        }
    }
    return false;
}

QByteArray BoardEmulator::setReply(const QList<QByteArray> &items, bool *answer)
{
    QByteArray text;
    bool onlyBaudRate = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const QByteArray &item : items) {
        const int eq = item.indexOf('=');
        const QByteArray name = eq < 0 ? item : item.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : item.mid(eq + 1);
        // A bare "set <peripheral>CONF" puts the peripheral into its default set-up, as the
        // board does; every other item needs a value.
        const bool bareConf = eq < 0 && name.endsWith("CONF");
        // A set item needs both a name and a value, so "X", "X=" and "=5" are all refused.
        bool ok = ((eq > 0 && !value.isEmpty()) || bareConf) && !m_failing.contains(name);
        if (ok && name == "baudrate") {
            // toInt() clears ok for text that is no number, and zero or less is refused too; the
            // old rate then stays. The rate is kept in m_baudRate, not among the stored values.
            const int rate = value.toInt(&ok);
            ok = ok && rate > 0;
            if (ok)
                m_baudRate = rate;
        } else {
            onlyBaudRate = false;
            if (ok && !bareConf)
                m_values.insert(name, value);
        }
        text += name + (ok ? ":ok " : ":err ");
    }
    // The program switches its own side right after "set baudrate=" and reads no reply to it.
    *answer = !(onlyBaudRate && items.size() == 1 && text.endsWith(":ok "));
    return text;
}

QByteArray BoardEmulator::getReply(const QList<QByteArray> &items)
{
    QByteArray text;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const QByteArray &item : items) {
        // An indexed get "NAME=i" is looked up as a whole first, so tests can store per-index
        // values.
        const int eq = item.indexOf('=');
        const QByteArray name = eq < 0 ? item : item.left(eq);
        auto it = m_values.constFind(item);
        if (it == m_values.constEnd())
            it = m_values.constFind(name);
        // Tested before the stored value, so a failing name is refused even if it has one.
        if (m_failing.contains(name))
            text += ' ' + name + ":err";
        else if (it != m_values.constEnd())
            text += ' ' + name + '=' + it.value();
        // an input pin always has a level, as a grounded analog input reads 0
        else if (isAnalogInput(name))
            text += ' ' + name + "=0";
        else
            text += ' ' + name + ":err";
    }
    // Each item puts a blank in front of itself; this removes the first one.
    return text.trimmed();
}

void BoardEmulator::reply(const QByteArray &text, int delayMs)
{
    QByteArray ending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ending = m_ending;
    }
    QByteArray bytes;
    // Every line of a reply gets the ending: "a\nb" goes out as two ended lines, and an empty text
    // as the ending alone.
    for (const QByteArray &line : text.split('\n'))
        bytes += line + ending;
    if (pauseUntil(wireReplyDone(bytes.size())) && pause(delayMs))
        writeAll(bytes);
}

// Gives zero when pacing is off. At 115200 baud, 1152 bytes are 11520 bits and take 100 ms.
BoardEmulator::Clock::duration BoardEmulator::wireTime(qsizetype count) const
{
    int rate = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_wirePaced)
            rate = m_baudRate;
    }
    if (rate <= 0)
        return Clock::duration::zero();
    // a start bit, eight data bits and a stop bit a byte
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
            qint64(count) * 10 * 1000000000LL / rate));
}

BoardEmulator::Clock::time_point BoardEmulator::wireReplyDone(qsizetype count)
{
    const Clock::duration time = wireTime(count);
    if (time == Clock::duration::zero())
        return Clock::now();
    // A reply starts once the command has fully arrived and the previous reply is out, whichever
    // is later. If the input ends at 100 ms and the last reply at 150 ms, a reply of 20 ms is done
    // at 170 ms. Only the worker uses these two times, so they need no lock.
    m_outputDone = std::max(m_outputDone, m_inputDone) + time;
    return m_outputDone;
}

// To the microsecond: at 2304000 baud a reply line is on the wire for a fraction of a millisecond.
bool BoardEmulator::pauseUntil(Clock::time_point until)
{
    pollfd wake = {m_wake, POLLIN, 0};
    while (!m_stopping) {
        // Worked out anew each round, because a signal can end the wait early.
        const auto left =
                std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
        if (left <= 0)
            return true;
        // The nanosecond field must stay below one second: 1500000000 ns becomes 1 s and 500000000
        // ns.
        const timespec time {time_t(left / 1000000000), long(left % 1000000000)};
        if (::ppoll(&wake, 1, &time, nullptr) > 0)
            return false;
    }
    return false;
}

// Returns false when the emulator is stopping, and the caller must then send nothing more. The
// remaining time is cut to whole milliseconds, so the pause can end up to one millisecond early.
bool BoardEmulator::pause(int ms)
{
    if (ms <= 0)
        return !m_stopping;
    pollfd wake = {m_wake, POLLIN, 0};
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!m_stopping) {
        const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return true;
        if (::poll(&wake, 1, int(left)) > 0)
            return false;
    }
    return false;
}

bool BoardEmulator::writeAll(const QByteArray &bytes)
{
    // Held for the whole message, so that bytes from sendRaw() cannot land in the middle of a
    // reply written by the worker.
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    if (m_master < 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the write, so sent() has the bytes by the time the program can read
        // them. It also keeps those that a stop or an error leaves unwritten.
        m_sent += bytes;
        trimRecord();
    }
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    pollfd fds[2] = {{m_master, POLLOUT, 0}, {m_wake, POLLIN, 0}};
    while (left > 0) {
        // The pty may take only part of the bytes; the loop goes on with the rest.
        const ssize_t n = ::write(m_master, data, size_t(left));
        if (n > 0) {
            data += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // A program that reads nothing fills the pty; wait for room, but never past stop().
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return false;
        if (fds[1].revents)
            return false;
    }
    return true;
}
