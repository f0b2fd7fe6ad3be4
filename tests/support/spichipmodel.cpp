/*
 * Plays the chip's side of the emulator's SPI exchange: a set passes its words through the
 * subclass's clock(), and the words it returns queue up until a get collects them. One mutex
 * guards the registers, the frame log, that queue and the failure switches, as the emulator's
 * thread and a test's thread both reach them. It is not recursive and clock() runs with it held,
 * so clock() must use registerAt() and storeRegister(); peekRegister() or presetRegister() would
 * lock it again.
 */
#include "spichipmodel.h"

#include "boardemulator.h"
#include "pulsegeneratormodel.h"

namespace {

constexpr char DataName[] = "SPI0CS0DATA";

bool isHex(const QByteArray &text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

// Spends after first, then count; a negative count is never used up. With after 1 and count 2,
// four commands go through, refused, refused, through.
bool SpiChipModel::Refusal::take()
{
    if (count == 0)
        return false;
    if (after > 0) {
        --after;
        return false;
    }
    if (count > 0)
        --count;
    return true;
}

// Shifting a 32-bit value by 32 is undefined, so full width has its own case; 20 bits give
// 0xFFFFF.
SpiChipModel::SpiChipModel(int registerBits)
    : m_mask(registerBits >= 32 ? 0xFFFFFFFFu : (1u << registerBits) - 1),
      m_registers(RegisterCount, 0)
{ }

SpiChipModel::~SpiChipModel()
{
    // The handler captured this, so the emulator must drop it before the model is gone.
    if (m_emulator)
        m_emulator->setCommandHandler(nullptr);
}

void SpiChipModel::attachTo(BoardEmulator &emulator)
{
    m_emulator = &emulator;
    emulator.setCommandHandler([this](const QByteArray &line, QByteArray *reply) {
        return handleCommand(line, reply);
    });
}

bool SpiChipModel::handleCommand(const QByteArray &line, QByteArray *reply)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() != 2)
        return false;
    const QByteArray &item = words.at(1);
    if (words.first() == "get" && item == DataName) {
        *reply = getReply();
        return true;
    }
    const QByteArray prefix = QByteArray(DataName) + '=';
    if (words.first() == "set" && item.startsWith(prefix)) {
        *reply = setReply(item.mid(prefix.size()));
        return true;
    }
    return false;
}

QByteArray SpiChipModel::setReply(const QByteArray &value)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const QByteArray refused = QByteArray(DataName) + ":err";
    if (m_setRefusal.take())
        return refused;
    // toInt() would also take a sign or a 0x prefix, so the digits are checked first; that also
    // lets the words below be converted without a check. "02abcd" has count 2 and 6 characters:
    // one word, 0xabcd.
    bool ok = value.size() >= 2 && isHex(value);
    const int count = ok ? value.left(2).toInt(&ok, 16) : 0;
    // Whole words only, and exactly as many bytes as the count says.
    if (!ok || count == 0 || count % 2 != 0 || value.size() != 2 + 2 * count)
        return refused;
    for (int i = 0; i < count / 2; ++i) {
        quint16 word = quint16(value.mid(2 + 4 * i, 4).toUInt(nullptr, 16));
        word ^= m_flip;
        // Cleared inside the loop, so just the first word of a longer set is altered.
        m_flip = 0;
        m_frames.append(word);
        if (m_frames.size() > MaxLoggedFrames)
            m_frames.removeFirst();
        m_kept.append(clock(word));
        if (m_kept.size() > MaxKeptWords)
            m_kept.removeFirst();
    }
    // Unlocked first, so that a woken waitForFrames() can take the mutex at once.
    lock.unlock();
    m_changed.notify_all();
    return QByteArray(DataName) + ":ok";
}

QByteArray SpiChipModel::getReply()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A refused get leaves the kept words and a pending replacement for the next one.
    if (m_getRefusal.take())
        return QByteArray(DataName) + ":err";
    QByteArray text = QByteArray(DataName) + '=';
    if (m_replaceReply) {
        m_replaceReply = false;
        m_kept.clear();
        return text + m_replacement;
    }
    // At most 64 words are kept, so the count peaks at 128 (80 in hexadecimal) and fits two
    // digits. A lone 0x00ab reads "0200ab", an empty queue "00".
    text += QByteArray::number(2 * m_kept.size(), 16).rightJustified(2, '0');
    for (const quint16 word : std::as_const(m_kept))
        text += QByteArray::number(word, 16).rightJustified(4, '0');
    m_kept.clear();
    return text;
}

void SpiChipModel::followGenerator(const PulseGeneratorModel *generator)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_generator = generator;
}

int SpiChipModel::motorFrequency() const
{
    // the generator never calls into a chip, so its lock may be taken under the chip's
    if (!m_generator)
        return 0;
    const PulseGeneratorModel::State state = m_generator->state();
    return state.running ? state.frequency : 0;
}

void SpiChipModel::presetRegister(int address, quint32 value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    storeRegister(address, value);
}

quint32 SpiChipModel::peekRegister(int address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return registerAt(address);
}

quint32 SpiChipModel::registerAt(int address) const
{
    return address >= 0 && address < RegisterCount ? m_registers.at(address) : 0;
}

void SpiChipModel::storeRegister(int address, quint32 value)
{
    if (address >= 0 && address < RegisterCount)
        m_registers[address] = value & m_mask;
}

QList<quint16> SpiChipModel::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

void SpiChipModel::clearFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
}

bool SpiChipModel::waitForFrames(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The log is tested before waiting, so frames already there count; clearFrames() starts the
    // count again.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_frames.size() >= count; });
}

void SpiChipModel::refuseSets(int count, int after)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setRefusal = {after, count};
}

void SpiChipModel::refuseGets(int count, int after)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_getRefusal = {after, count};
}

void SpiChipModel::flipNextFrame(quint16 mask)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flip = mask;
}

void SpiChipModel::replaceNextReply(const QByteArray &value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replaceReply = true;
    m_replacement = value;
}
