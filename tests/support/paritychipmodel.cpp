/*
 * Answers 16-bit SPI frames as the chip would, keeping registers, status flags and the motor's
 * measured values between them. A frame goes through clock(), which checks parity first, then
 * splits reads from writes. Reads refresh the measuring registers before answering, and writes
 * answer from the state before they store. The kind of the last accepted frame decides what the
 * next write is answered with, so the order of frames matters.
 */
#include "paritychipmodel.h"

#include "motorbemf.h"

namespace {

constexpr int IdRegister = 8;
constexpr int GainRegister = 3;
constexpr quint32 BemfGain = 0x10;
constexpr int BemfRegister = 9;
constexpr quint32 BemfCoilBit = 0x40;
constexpr quint32 BemfResBit = 0x80;
constexpr int SpeedRegister = 10;

bool oddOnes(quint16 word)
{
    int ones = 0;
    for (int i = 0; i < 16; ++i)
        ones += (word >> i) & 1;
    return ones % 2 == 1;
}

quint16 flagBit(int status, int flag, int bit)
{
    return (status & flag) ? quint16(1u << bit) : quint16(0);
}

} // namespace

ParityChipModel::ParityChipModel(Chip chip) : SpiChipModel(10), m_chip(chip)
{
    // For the KDM20847 this stores 7 << 3 | 2 = 0x3A, for the KDM20846 6 << 3 | 1 = 0x31.
    storeRegister(IdRegister, quint32(deviceId(chip) << 3 | revisionId(chip)));
}

int ParityChipModel::deviceId(Chip chip)
{
    return chip == Chip::KDM20847 ? 7 : 6;
}

int ParityChipModel::revisionId(Chip chip)
{
    return chip == Chip::KDM20847 ? 2 : 1;
}

void ParityChipModel::setStatus(int flags, bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The KDM20846 never gets this flag into m_status, so the layouts below need no check of the
    // chip.
    if (m_chip == Chip::KDM20846)
        flags &= ~BemfRes;
    m_status = on ? (m_status | flags) : (m_status & ~flags);
}

int ParityChipModel::status() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

int ParityChipModel::parityErrors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_parityErrors;
}

bool ParityChipModel::isWritable(int address) const
{
    // Address 0 is the no-operation register; the status registers follow the configuration ones.
    if (m_chip == Chip::KDM20847)
        return (address >= 1 && address <= 4) || address == 11 || address == 12;
    return address == 1 || address == 2 || address == 4;
}

// UV with TW (0x09) becomes bits 13 and 10, 0x2400. Everything lands above bit 9, so the 10-bit
// register can be or-ed in; BemfRes has no place here.
quint16 ParityChipModel::flagsInReadLayout() const
{
    return flagBit(m_status, SPIERR, 15) | flagBit(m_status, UV, 13) |
            flagBit(m_status, ELDEF, 12) | flagBit(m_status, TSD, 11) | flagBit(m_status, TW, 10);
}

quint16 ParityChipModel::flagsInWriteLayout() const
{
    return flagBit(m_status, SPIERR, 15) | flagBit(m_status, BemfRes, 4) |
            flagBit(m_status, UV, 3) | flagBit(m_status, ELDEF, 2) | flagBit(m_status, TSD, 1) |
            flagBit(m_status, TW, 0);
}

void ParityChipModel::measure(int address)
{
    if (m_chip != Chip::KDM20847 || (address != BemfRegister && address != SpeedRegister))
        return;
    const int frequency = motorFrequency();
    if (frequency <= 0) {
        // a standing motor gives no new result; the last one stays
        if (address == BemfRegister)
            storeRegister(address, registerAt(address) & ~BemfResBit);
        return;
    }
    if (address == SpeedRegister) {
        storeRegister(address, quint32(MotorBemf::speed(frequency)));
        return;
    }
    // the chip measures the coils in turn
    const int coil = m_bemfReadings % 2;
    // The gain is looked up at each reading, so a write to register 3 takes effect from the next
    // BEMF read.
    const bool quarterGain = registerAt(GainRegister) & BemfGain;
    // Reading number 5 is coil 5 % 2 = 1 at step 5 / 2 = 2, so both coils are read once per step.
    // The counter moves only here, not while the motor stands.
    const int bemf = MotorBemf::reading(frequency, coil, m_bemfReadings / 2, quarterGain);
    ++m_bemfReadings;
    storeRegister(address, quint32(bemf) | (coil ? BemfCoilBit : 0) | BemfResBit);
}

quint16 ParityChipModel::clock(quint16 word)
{
    // A refused frame returns before m_lastWasRead or a register changes, so the next good frame
    // is answered as if this one had only set SPIERR.
    if (!oddOnes(word)) {
        ++m_parityErrors;
        m_status |= SPIERR;
        return 0x8000;
    }
    quint16 answer = 0;
    if (!(word & 0x8000)) {
        const int address = (word >> 10) & 0x1F;
        measure(address);
        answer = flagsInReadLayout() | quint16(registerAt(address));
        m_lastWasRead = true;
    } else {
        // 0x9C10 is a write of 0x10 to address 3; bit 10 is in neither field and here makes the
        // ones odd (five).
        const int address = (word >> 11) & 0x0F;
        answer = m_lastWasRead ? flagsInWriteLayout()
                               : quint16(flagBit(m_status, SPIERR, 15) | registerAt(address));
        if (isWritable(address))
            storeRegister(address, word & 0x3FF);
        m_lastWasRead = false;
    }
    // Cleared only after the answer is built, or the error would never be reported.
    m_status &= ~SPIERR;
    return answer;
}
