/*
 * Builds, checks and repairs Hamming codewords and computes parities and CRCs with plain bit
 * loops. The Hamming functions reach single bits through positionBit and withPosition, which keep
 * every shift inside the word. hammingParity is the shared core: hammingEncode stores its results
 * in the parity positions, and syndrome compares them with the stored bits for hammingCheck,
 * hammingExtract and hammingCorrect. No function keeps state between calls.
 */
#include "checkcodes.h"

namespace {

constexpr unsigned wordBits = 32;

// Positions outside the word read as 0, so no shift ever reaches 32.
quint32 positionBit(quint32 word, unsigned position)
{
    if (position < 1 || position > wordBits)
        return 0;
    return (word >> (position - 1)) & 1u;
}

quint32 withPosition(quint32 word, unsigned position, quint32 bit)
{
    if (position < 1 || position > wordBits)
        return word;
    const quint32 mask = quint32(1) << (position - 1);
    return bit ? (word | mask) : (word & ~mask);
}

bool isPowerOfTwoPosition(unsigned position)
{
    // Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
    // Position 0 would pass too; the callers start at 3.
    return (position & (position - 1)) == 0;
}

// The codeword never holds more than 32 positions, whatever length the caller names.
unsigned storedLength(unsigned length)
{
    return length < wordBits ? length : wordBits;
}

// Adds up the parity positions whose stored bit disagrees with the recomputed one. A single
// flipped position yields its own number: in a 7-position codeword, flipping 5 upsets parities 1
// and 4, and 1 + 4 = 5. 0 means that all agree.
quint32 syndrome(quint32 codeword, unsigned length)
{
    quint32 sum = 0;
    for (unsigned k = 0; k < wordBits && (1u << k) < length; ++k) {
        if (positionBit(codeword, 1u << k) != hammingParity(codeword, length, k))
            sum += 1u << k;
    }
    return sum;
}

} // namespace

// r parity bits suffice for m data bits when 2^r >= m + r + 1; 11 data bits need 4, since 16 >=
// 16. 0 marks an unsupported size.
unsigned hammingParityBitsForData(unsigned dataBits)
{
    if (dataBits == 1)
        return 2;
    if (dataBits >= 2 && dataBits <= 4)
        return 3;
    if (dataBits >= 5 && dataBits <= 11)
        return 4;
    if (dataBits >= 12 && dataBits <= 26)
        return 5;
    return 0;
}

unsigned hammingParityBitsForCode(unsigned length)
{
    if (length == 3)
        return 2;
    if (length >= 4 && length <= 7)
        return 3;
    if (length >= 8 && length <= 15)
        return 4;
    if (length >= 16 && length <= 31)
        return 5;
    return 0;
}

unsigned hammingParityPositions(unsigned length, QList<quint32> *positions)
{
    unsigned count = 0;
    // Testing k first keeps the shift defined even for lengths above 2^31.
    for (unsigned k = 0; k < wordBits && (1u << k) < length; ++k) {
        if (positions)
            positions->append(1u << k);
        ++count;
    }
    return count;
}

quint32 hammingParity(quint32 codeword, unsigned length, unsigned k)
{
    if (k >= wordBits || length < (1u << k))
        return 0;
    const unsigned parityPosition = 1u << k;
    quint32 parity = 0;
    // Starts after the parity position itself, so the result does not depend on what that bit
    // holds: encoding can compute it before storing it, and checking can compare the two.
    for (unsigned position = parityPosition + 1; position <= storedLength(length); ++position) {
        if (position & parityPosition)
            parity ^= positionBit(codeword, position);
    }
    return parity;
}

// Data goes in first because the parities are computed from it. For data 1011 in binary and
// dataBits 4, positions 3, 5, 6 and 7 receive 1, 1, 0, 1; parities 1, 2 and 4 become 1, 0, 0,
// giving 0x55.
quint32 hammingEncode(quint32 data, unsigned dataBits, bool withOverall, QByteArray *checkBits)
{
    if (checkBits)
        checkBits->clear();
    const unsigned length = dataBits + hammingParityBitsForData(dataBits);

    quint32 codeword = 0;
    unsigned next = 0;
    for (unsigned position = 3; position <= storedLength(length) && next < wordBits; ++position) {
        if (isPowerOfTwoPosition(position))
            continue;
        codeword = withPosition(codeword, position, (data >> next) & 1u);
        ++next;
    }

    for (unsigned k = 0; k < wordBits && (1u << k) < length; ++k) {
        const quint32 parity = hammingParity(codeword, length, k);
        codeword = withPosition(codeword, 1u << k, parity);
        if (checkBits)
            checkBits->append(char(parity));
    }

    if (withOverall && checkBits)
        checkBits->append(
                char(length >= 1 && length <= wordBits ? bitParity(codeword, length) : 0));
    return codeword;
}

bool hammingCheck(quint32 codeword, unsigned length)
{
    return syndrome(codeword, length) == 0;
}

// Collects the data bits as they stand, without correcting them, and writes them even when the
// returned check fails.
bool hammingExtract(quint32 codeword, quint32 *data, unsigned length)
{
    if (data) {
        quint32 bits = 0;
        unsigned next = 0;
        for (unsigned position = 3; position <= storedLength(length); ++position) {
            if (isPowerOfTwoPosition(position))
                continue;
            bits |= positionBit(codeword, position) << next;
            ++next;
        }
        *data = bits;
    }
    return hammingCheck(codeword, length);
}

bool hammingCorrect(quint32 codeword, quint32 *corrected, unsigned length)
{
    // In a 5-position codeword, failing parities 2 and 4 give 6, which is refused.
    const quint32 position = syndrome(codeword, length);
    // a syndrome beyond the word names no bit that could be flipped back
    if (position > length || position > wordBits)
        return false;
    if (corrected)
        *corrected = position == 0 ? codeword : codeword ^ (quint32(1) << (position - 1));
    return true;
}

// The extra bit lies just above the codeword, at bit index length, and is compared with the XOR of
// the parity positions alone. Lengths that leave no room for it pass.
bool hammingCheckExtraParity(quint32 word, unsigned length)
{
    if (length < 2 || length >= wordBits)
        return true;
    quint32 parity = 0;
    for (unsigned k = 0; (1u << k) < length; ++k)
        parity ^= positionBit(word, 1u << k);
    return ((word >> length) & 1u) == parity;
}

quint32 bitParity(quint32 word, unsigned bits)
{
    if (bits < 1 || bits > wordBits)
        return 0;
    quint32 parity = 0;
    for (unsigned i = 0; i < bits; ++i)
        parity ^= (word >> i) & 1u;
    return parity;
}

bool isPowerOfTwo(int value)
{
    // unsigned arithmetic, since negating INT_MIN is undefined
    const quint32 bits = quint32(value);
    // bits & -bits isolates the lowest set bit: 8 gives 8, while 12 gives 4.
    return bits == (bits & (0u - bits));
}

// With no final XOR, a result can be passed as start to continue over the next block.
quint8 crc8(quint8 start, int polynomial, const quint8 *data, int length, int order)
{
    if ((order != 0 && order != 1) || length <= 0 || !data)
        return start;
    const unsigned poly = unsigned(polynomial);
    unsigned reg = start;
    for (int i = 0; i < length; ++i) {
        reg ^= data[i];
        for (int step = 0; step < 8; ++step) {
            if (order == 1)
                reg = (reg & 0x80u) ? (reg << 1) ^ poly : reg << 1;
            else
                reg = (reg & 0x01u) ? (reg >> 1) ^ poly : reg >> 1;
            reg &= 0xFFu;
        }
    }
    return quint8(reg);
}

quint16 crc16(int start, int polynomial, const quint16 *data, int count, int order)
{
    if ((order != 0 && order != 1) || count < 0 || (count > 0 && !data))
        return 0;
    const unsigned poly = unsigned(polynomial);
    unsigned reg = 0;
    auto feed = [&](unsigned word) {
        // Since the register is 0, feeding start first simply loads it and shifts it through 16
        // steps. A count of 0 therefore returns the processed start word, not start itself.
        reg ^= word & 0xFFFFu;
        for (int step = 0; step < 16; ++step) {
            if (order == 1)
                reg = (reg & 0x8000u) ? (reg << 1) ^ poly : reg << 1;
            else
                reg = (reg & 0x0001u) ? (reg >> 1) ^ poly : reg >> 1;
            reg &= 0xFFFFu;
        }
    };
    feed(unsigned(start));
    for (int i = 0; i < count; ++i)
        feed(data[i]);
    return quint16(reg);
}
