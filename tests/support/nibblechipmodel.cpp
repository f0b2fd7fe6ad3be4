#include "nibblechipmodel.h"

namespace {

constexpr int BankRegister = 7;
constexpr quint32 Ad4 = 0x80;

} // namespace

NibbleChipModel::NibbleChipModel(Chip chip) : SpiChipModel(8), m_chip(chip) { }

int NibbleChipModel::mappedAddress(int nibble) const
{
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

quint16 NibbleChipModel::clock(quint16 word)
{
    const quint16 answer = m_nextAnswer;
    m_nextAnswer = 0;
    const int writeNibble = word >> 12;
    if (writeNibble != 0) {
        const int address = mapped(writeNibble);
        if (isWritable(address))
            storeRegister(address, word & 0xFF);
    } else {
        m_nextAnswer = quint16(registerAt(mapped(word >> 8)));
    }
    return answer;
}
