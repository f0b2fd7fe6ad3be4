/*
 * Answers 16-bit frames from a register table, each read's value going out with the following
 * frame. clock() takes a nonzero top nibble as a write of the low byte and a zero one as a read.
 * Both resolve the address through mapped(), whose result can depend on a bank bit kept in the
 * table itself, and a read lets measure() renew the motor registers first.
 */
#include "nibblechipmodel.h"

#include "motorbemf.h"

namespace {

constexpr int BankRegister = 7;
constexpr quint32 Ad4 = 0x80;
constexpr quint32 BemfGain844 = 0x40;
constexpr int BemfRegister844 = 11;
constexpr int SpeedRegister844 = 12;
constexpr int BemfRegister841 = 7;
constexpr quint32 BemfBits = 0x1F;
constexpr quint32 BemfsBit = 0x20;
constexpr quint32 BemfCoilBit = 0x40;

} // namespace

NibbleChipModel::NibbleChipModel(Chip chip) : SpiChipModel(8), m_chip(chip) { }

int NibbleChipModel::mappedAddress(int nibble) const
{
    // mapped() takes no lock, so code already holding m_mutex must call that instead: the mutex is
    // not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    return mapped(nibble);
}

int NibbleChipModel::mapped(int nibble) const
{
    nibble &= 0x0F;
    if (m_chip != Chip::KDM20844 || !(registerAt(BankRegister) & Ad4))
        return nibble;
    // Only three registers have a second-bank twin; the others answer in either bank.
    return (nibble == 4 || nibble == 14 || nibble == 15) ? nibble + 16 : nibble;
}

bool NibbleChipModel::isWritable(int address) const
{
    if (m_chip == Chip::KDM20844)
        return (address >= 1 && address <= 7) || address == 20;
    return address >= 1 && address <= 4;
}

void NibbleChipModel::measure(int address)
{
    const bool k844 = m_chip == Chip::KDM20844;
    const int bemfRegister = k844 ? BemfRegister844 : BemfRegister841;
    if (address != bemfRegister && !(k844 && address == SpeedRegister844))
        return;
    // a standing motor gives no new result; the last one stays
    const int frequency = motorFrequency();
    if (frequency <= 0)
        return;
    if (address == SpeedRegister844) {
        storeRegister(address, quint32(MotorBemf::speed(frequency)));
        return;
    }
    if (!k844) {
        // one coil, beside the DIR pin's level in bit 6
        const int bemf = MotorBemf::reading(frequency, 0, m_bemfReadings++, false);
        storeRegister(address, (registerAt(address) & ~(BemfBits | BemfsBit)) | quint32(bemf));
        return;
    }
    // the chip measures the coils in turn
    const int coil = m_bemfReadings % 2;
    const bool quarterGain = registerAt(BankRegister) & BemfGain844;
    // Counts 0, 1, 2, 3 give X sample 0, Y sample 0, X sample 1, Y sample 1: halving steps each
    // coil through the scatter separately.
    const int bemf = MotorBemf::reading(frequency, coil, m_bemfReadings / 2, quarterGain);
    ++m_bemfReadings;
    storeRegister(address, quint32(bemf) | (coil ? BemfCoilBit : 0));
}

quint16 NibbleChipModel::clock(quint16 word)
{
    const quint16 answer = m_nextAnswer;
    // Cleared so that the frame after a write answers 0.
    m_nextAnswer = 0;
    const int writeNibble = word >> 12;
    if (writeNibble != 0) {
        const int address = mapped(writeNibble);
        if (isWritable(address))
            storeRegister(address, word & 0xFF);
    } else {
        const int address = mapped(word >> 8);
        // Must precede registerAt(), or the answer would carry the previous measurement.
        measure(address);
        m_nextAnswer = quint16(registerAt(address));
    }
    return answer;
}
