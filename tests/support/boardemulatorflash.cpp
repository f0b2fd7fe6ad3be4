/*
 * Gives an emulated board a flash memory: lines that begin with the keyword are checked as write
 * blocks, and a good one is copied into an in-memory image. Other lines go on to the next handler.
 * handle() runs on the emulator's thread while tests script faults and read results from theirs,
 * so m_mutex guards the image, counters and fault lists. Faults are chosen by command index,
 * counted from 0 since construction or the last clear().
 */
#include "boardemulatorflash.h"

#include "boardemulator.h"

#include <chrono>

namespace {

const QByteArray Keyword = QByteArrayLiteral("set flash=");
constexpr quint32 Polynomial = 0x04C11DB7u;

// Needed before parsing because toULongLong() accepts prefixes such as "0x" and fromHex() skips
// characters that are not hex. Empty text passes, so check() tests the size first.
bool allHex(const QByteArray &text)
{
    for (char c : text) {
        const bool digit =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return false;
    }
    return true;
}

} // namespace

BoardEmulatorFlash::BoardEmulatorFlash(BoardEmulator &board, Handler next)
    : m_board(board), m_next(std::move(next)), m_memory(int(End - Start), char(0xff))
{
    m_board.setCommandHandler(
            [this](const QByteArray &line, QByteArray *reply) { return handle(line, reply); });
}

BoardEmulatorFlash::~BoardEmulatorFlash()
{
    // Replacing the handler waits for a call under way, so the lambda's this is no longer in use
    // once the members go. The board must outlive this object.
    m_board.setCommandHandler(m_next);
}

void BoardEmulatorFlash::failCommand(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fail.append(index);
}

void BoardEmulatorFlash::garbleCommand(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_garble.append(index);
}

void BoardEmulatorFlash::silenceFrom(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silentFrom = index;
}

void BoardEmulatorFlash::setOnCommand(std::function<void(int)> callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onCommand = std::move(callback);
}

// The callback from setOnCommand() stays in place.
void BoardEmulatorFlash::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_memory.fill(char(0xff));
    m_commands = 0;
    m_accepted = 0;
    m_fail.clear();
    m_garble.clear();
    m_silentFrom = -1;
    m_rejections.clear();
}

QByteArray BoardEmulatorFlash::memory() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_memory;
}

QByteArray BoardEmulatorFlash::read(quint32 address, int size) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The sum is taken in 64 bits so that it cannot wrap past End.
    if (address < Start || address >= End || size < 0 || quint64(address) + quint64(size) > End)
        return QByteArray();
    return m_memory.mid(int(address - Start), size);
}

quint32 BoardEmulatorFlash::endWord() const
{
    // read() takes the mutex itself, so it must not be held here. Lowest byte first: 78 56 34 12
    // gives 0x12345678.
    const QByteArray bytes = read(EndWordAddress, 4);
    quint32 word = 0;
    for (int i = 3; i >= 0; --i)
        word = word << 8 | quint8(bytes.at(i));
    return word;
}

int BoardEmulatorFlash::commandCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

int BoardEmulatorFlash::acceptedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

QStringList BoardEmulatorFlash::rejections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rejections;
}

bool BoardEmulatorFlash::waitForCommands(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_commands >= count; });
}

// Bitwise remainder, top bit first, starting at 0 with no zeros appended: up to four bytes come
// out as themselves (01 02 gives 0x0102), and 01 00 00 00 00 gives 0x04C11DB7.
quint32 BoardEmulatorFlash::checksum(const QByteArray &data)
{
    quint32 r = 0;
    for (char byte : data) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = r & 0x80000000u;
            r = (r << 1) | ((quint8(byte) >> bit) & 1u);
            if (top)
                r ^= Polynomial;
        }
    }
    return r;
}

// The body is address, checksum and length, eight hex digits each, then two digits a byte: 4 bytes
// make 32 characters. Returns the first reason to refuse, or an empty string; *address is set only
// on success.
QString BoardEmulatorFlash::check(const QByteArray &body, quint32 *address, QByteArray *data) const
{
    if (body.size() < 24 || !allHex(body))
        return QStringLiteral("layout");
    bool ok = false;
    const quint64 at = body.left(8).toULongLong(&ok, 16);
    const quint32 sum = quint32(body.mid(8, 8).toULongLong(&ok, 16));
    const quint64 length = body.mid(16, 8).toULongLong(&ok, 16);
    if (length < 1 || length > quint64(MaxBlock) || quint64(body.size()) != 24 + 2 * length)
        return QStringLiteral("length");
    if (at < Start || at + length > End)
        return QStringLiteral("address");
    *data = QByteArray::fromHex(body.mid(24));
    if (checksum(*data) != sum)
        return QStringLiteral("checksum");
    *address = quint32(at);
    return QString();
}

bool BoardEmulatorFlash::handle(const QByteArray &line, QByteArray *reply)
{
    if (!line.startsWith(Keyword))
        return m_next ? m_next(line, reply) : false;

    std::function<void(int)> onCommand;
    int index;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        index = m_commands;
        onCommand = m_onCommand;
    }
    // Called without the mutex, so the callback may use failCommand(index) and still hit this very
    // command.
    if (onCommand)
        onCommand(index);

    quint32 address = 0;
    QByteArray data;
    const QString refused = check(line.mid(Keyword.size()), &address, &data);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_commands;
        // Silence wins over garbling, and garbling over refusal. Both count the command but write
        // nothing and record no rejection.
        if (m_silentFrom >= 0 && index >= m_silentFrom) {
            reply->clear();
        } else if (m_garble.contains(index)) {
            *reply = QByteArrayLiteral("fl@sh:?k");
        } else if (m_fail.contains(index) || !refused.isEmpty()) {
            if (!refused.isEmpty())
                m_rejections << QStringLiteral("%1: %2").arg(index).arg(refused);
            *reply = QByteArrayLiteral("flash:err");
        } else {
            // check() has kept the block inside the image, and replacing equal lengths keeps its
            // size.
            m_memory.replace(int(address - Start), int(data.size()), data);
            ++m_accepted;
            *reply = QByteArrayLiteral("flash:ok");
        }
    }
    // Waiters can wake before the reply is sent, as that happens after the return.
    m_changed.notify_all();
    return true;
}
