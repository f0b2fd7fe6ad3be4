/*
 * Moves values between a register's bits and numbers, byte arrays, hex and bit strings, and holds
 * the shift, mask and compare operations. Index 0 of m_bits is the lowest bit; bitZeroFirst picks,
 * through bitPosition, whether a sequence starts at that end or at the top. toUInt, rangeValue and
 * toByteArray emit signal_updateGet before reading, while setters signal once their bits are
 * written; the shifts and bitwiseWith emit nothing themselves. The stretch and bit-string helpers
 * near the end work on plain byte arrays without touching a register.
 */
#include "register.h"

#include "modellog.h"
#include "registerbit.h"

#include <climits>

namespace {

// stretched byte arrays beyond this come from a wrong factor, not from a frame
constexpr qint64 MaxStretchedBytes = qint64(1) << 24;

// Positions outside 0 to 31 read as 0, which avoids an undefined shift and clears the upper bits
// when a wider register is written.
quint32 valueBit(quint32 value, qint64 position)
{
    return (position >= 0 && position < 32) ? (value >> position) & 1u : 0u;
}

} // namespace

int Register::bitPosition(int i, bool bitZeroFirst) const
{
    return bitZeroFirst ? i : width() - 1 - i;
}

// With bits 1, 0, 0, 0 from the lowest, the result is 1 when bitZeroFirst is set and 8 otherwise.
// A register wider than 32 bits gives its lowest 32, or in the reversed order its top 32.
quint32 Register::toUInt(bool bitZeroFirst)
{
    emit signal_updateGet(m_name);
    quint32 result = 0;
    const int count = qMin(width(), 32);
    for (int i = 0; i < count; ++i)
        result |= quint32(m_bits.at(bitPosition(i, bitZeroFirst))->value()) << i;
    return result;
}

// The bounds may come in either order and may lie outside the register. A negative low bound still
// counts as result bit 0, so in the range -2 to 3 register bit 0 lands at result bit 2. At most 32
// positions are read.
quint32 Register::rangeValue(int a, int b)
{
    emit signal_updateGet(m_name);
    const qint64 lo = qMin(a, b);
    const qint64 hi = qMin<qint64>(qMax(a, b), width() - 1);
    quint32 result = 0;
    for (qint64 i = qMax<qint64>(lo, 0); i <= hi && i - lo < 32; ++i)
        result |= quint32(m_bits.at(int(i))->value()) << (i - lo);
    return result;
}

void Register::setValue(quint32 value, bool bitZeroFirst)
{
    bool anyChanged = false;
    for (int i = 0; i < width(); ++i) {
        const int position = bitPosition(i, bitZeroFirst);
        const int v = int(valueBit(value, i));
        // The comparison has to come before setBit, otherwise the old value is gone and no change
        // would be noticed.
        anyChanged |= bitValue(position) != v;
        setBit(position, v);
    }
    emitUpdateSet(updateMode(), anyChanged);
    emit changed();
}

// Writes bit 0 of the value to the lower bound, whichever argument holds it: bounds 7 and 4 with
// 0xA put 0, 1, 0, 1 into bits 4 to 7. A range wholly above the register writes nothing and
// returns false, but still signals in UpdateAlways mode.
bool Register::setRangeValue(quint32 a, quint32 b, quint32 value)
{
    // a bound above INT_MAX is a negative number passed as unsigned: refuse it rather than
    // writing everything from the other bound up to the top bit
    if (a > quint32(INT_MAX) || b > quint32(INT_MAX))
        return false;
    const qint64 lo = qMin(a, b);
    const qint64 hi = qMin<qint64>(qMax(a, b), width() - 1);
    if (lo > hi) {
        if (m_updateMode == UpdateAlways)
            emitUpdateSetAlways();
        return false;
    }
    bool anyChanged = false;
    for (qint64 i = lo; i <= hi; ++i) {
        const int v = int(valueBit(value, i - lo));
        anyChanged |= bitValue(int(i)) != v;
        setBit(int(i), v);
    }
    emitUpdateSet(m_updateMode, anyChanged);
    emit changed();
    return true;
}

// Unlike setValue, this leaves a register wider than 32 bits as it is instead of zeroing its upper
// bits, and does not emit changed itself.
Register &Register::operator=(quint32 value)
{
    bool anyChanged = false;
    if (width() >= 1 && width() <= 32) {
        for (int i = 0; i < width(); ++i) {
            const int v = int(valueBit(value, i));
            anyChanged |= bitValue(i) != v;
            setBit(i, v);
        }
    }
    emitUpdateSet(m_updateMode, anyChanged);
    return *this;
}

// Bit i of the sequence goes to byte i / 8, and unused bits of the last byte stay 0, so 10 bits
// take 2 bytes. The bits 1, 0, 0, 1 taken from index 0 give 0x90 with msbFirst and 0x09 without.
QByteArray Register::toByteArray(bool bitZeroFirst, bool msbFirst)
{
    emit signal_updateGet(m_name);
    QByteArray bytes((width() + 7) / 8, '\0');
    for (int i = 0; i < width(); ++i) {
        if (m_bits.at(bitPosition(i, bitZeroFirst))->value())
            bytes[i / 8] =
                    char(uchar(bytes[i / 8]) | (msbFirst ? 0x80u >> (i % 8) : 1u << (i % 8)));
    }
    return bytes;
}

QString Register::toHex(bool bitZeroFirst, bool msbFirst)
{
    return QString::fromLatin1(toByteArray(bitZeroFirst, msbFirst).toHex());
}

QByteArray Register::toBitString(bool bitZeroFirst) const
{
    QByteArray text(width(), '0');
    for (int i = 0; i < width(); ++i) {
        if (m_bits.at(bitPosition(i, bitZeroFirst))->value())
            text[i] = '1';
    }
    return text;
}

// Any character other than '0' counts as 1, separators included. Without bitZeroFirst the last
// character is bit 0, measured by the text's length and not the register's width.
void Register::setBitString(const QByteArray &text, bool bitZeroFirst)
{
    const int length = int(text.size());
    for (int i = 0; i < length; ++i)
        setBit(bitZeroFirst ? i : length - 1 - i, text.at(i) != '0' ? 1 : 0);
    emit changed();
}

// Bits are read from the bytes in msbFirst order and placed by mapping; an unknown mapping writes
// nothing but still returns true. If the register is narrower than count, the surplus input is
// ignored.
bool Register::fromBytes(const QByteArray &bytes, int count, int mapping, bool msbFirst)
{
    const qint64 available = qint64(bytes.size()) * 8;
    if (count == -1)
        count = int(qMin<qint64>(available, INT_MAX));
    // checked before padding, so a count the bytes cannot fill never sizes the register
    if (available < count)
        return false;
    // a slice owns no records, so bits made for it would belong to nobody
    if (isEmpty() && !m_slice)
        padTo(count);

    QHash<QString, QList<int>> fieldBitsDown;
    QHash<QString, int> fieldTaken;
    const int n = qMin(count, width());
    for (int i = 0; i < n; ++i) {
        const int shift = msbFirst ? 7 - (i % 8) : i % 8;
        const int v = (uchar(bytes.at(i / 8)) >> shift) & 1;
        int target = -1;
        switch (mapping) {
        case 0:
            // The first input bit goes to the top of the register: with width 12 and count 8, bits
            // 11 down to 4 are written and 3 to 0 keep their values.
            target = width() - 1 - i;
            break;
        case 1:
            target = i;
            break;
        case 2:
            // Reverses the order inside each byte: input 0 goes to bit 7, input 9 to bit 14.
            target = 8 * (i / 8) + 7 - (i % 8);
            break;
        case 3: {
            const QString name = m_bits.at(i)->name();
            // Each field name gets its bit indexes listed once, highest first, and fieldTaken
            // counts how many are used. A field on bits 0 to 3 thus receives input bits 0 to 3 at
            // 3, 2, 1, 0. Bits sharing a name count as one field even when they are not
            // neighbours.
            if (!fieldBitsDown.contains(name)) {
                QList<int> indexes;
                for (int j = width() - 1; j >= 0; --j) {
                    if (m_bits.at(j)->name() == name)
                        indexes.append(j);
                }
                fieldBitsDown.insert(name, indexes);
            }
            const QList<int> &indexes = fieldBitsDown[name];
            int &taken = fieldTaken[name];
            if (taken < indexes.size())
                target = indexes.at(taken++);
            break;
        }
        default:
            break;
        }
        if (target >= 0)
            setBit(target, v);
    }
    emit changed();
    return true;
}

bool Register::fromHex(const QString &hex, int count, int mapping, bool msbFirst)
{
    return fromBytes(QByteArray::fromHex(hex.toLatin1()), count, mapping, msbFirst);
}

// The end is exclusive and comes before the start in the argument list: fill(1, 8, 4) sets bits 4
// to 7, and an end of -1 means the full width.
void Register::fill(int value, int end, int start)
{
    if (end == -1)
        end = width();
    // positions outside the register are ignored, so the loop never leaves it
    const int last = qMin(end, width());
    for (int i = qMax(start, 0); i < last; ++i)
        setBit(i, value);
    emitUpdateSetAlways();
}

void Register::invert()
{
    for (RegisterBit *b : std::as_const(m_bits))
        b->toggle();
    emitUpdateSetAlways();
}

// The text is a complete snapshot, so writing it back in the opposite order cannot overwrite a bit
// that is still to be read. The update signal goes out whatever the update mode.
void Register::mirror()
{
    setBitString(toBitString(true), false);
    emit signal_updateSet(m_name);
}

void Register::shiftUp(quint32 count, int fillValue)
{
    // after width steps every bit holds the fill value, so larger counts change nothing more
    const qint64 steps = qMin<qint64>(count, width());
    for (qint64 s = 0; s < steps; ++s) {
        // Runs from the top down so each bit is read before it is overwritten; 1, 0, 1 from the
        // lowest bit becomes 0, 1, 0 with fill 0. An empty register gets zero steps, so index 0 is
        // not touched.
        for (int i = width() - 1; i > 0; --i)
            m_bits.at(i)->setValue(m_bits.at(i - 1)->value());
        m_bits.at(0)->setValue(fillValue);
    }
}

void Register::shiftDown(quint32 count, int fillValue)
{
    const qint64 steps = qMin<qint64>(count, width());
    for (qint64 s = 0; s < steps; ++s) {
        // Runs upwards for the same reason as shiftUp runs down: the source above must still hold
        // its old value.
        for (int i = 0; i + 1 < width(); ++i)
            m_bits.at(i)->setValue(m_bits.at(i + 1)->value());
        m_bits.at(width() - 1)->setValue(fillValue);
    }
}

// Op 0 is AND, 1 is OR, anything else XOR. Registers of unequal width, or empty ones, are left
// unchanged; the operators below ignore that result and make their update call anyway.
bool Register::bitwiseWith(const Register &other, int op)
{
    if (width() != other.width() || width() == 0)
        return false;
    for (int i = 0; i < width(); ++i) {
        const int a = m_bits.at(i)->value();
        const int b = other.m_bits.at(i)->value();
        m_bits.at(i)->setValue(op == 0 ? (a & b) : op == 1 ? (a | b) : (a ^ b));
    }
    return true;
}

Register &Register::operator&=(const Register &other)
{
    bitwiseWith(other, 0);
    emitUpdateSetAlways();
    return *this;
}

Register &Register::operator|=(const Register &other)
{
    bitwiseWith(other, 1);
    emitUpdateSetAlways();
    return *this;
}

Register &Register::operator^=(const Register &other)
{
    bitwiseWith(other, 2);
    emitUpdateSetAlways();
    return *this;
}

// The mask applies only to registers of 1 to 32 bits; a wider one keeps its bits, though the
// update call still follows. The OR and XOR forms keep the same rule.
Register &Register::operator&=(quint32 value)
{
    if (width() >= 1 && width() <= 32) {
        for (int i = 0; i < width(); ++i)
            m_bits.at(i)->setValue(m_bits.at(i)->value() & valueBit(value, i));
    }
    emitUpdateSetAlways();
    return *this;
}

Register &Register::operator|=(quint32 value)
{
    if (width() >= 1 && width() <= 32) {
        for (int i = 0; i < width(); ++i)
            m_bits.at(i)->setValue(m_bits.at(i)->value() | valueBit(value, i));
    }
    emitUpdateSetAlways();
    return *this;
}

Register &Register::operator^=(quint32 value)
{
    if (width() >= 1 && width() <= 32) {
        for (int i = 0; i < width(); ++i)
            m_bits.at(i)->setValue(m_bits.at(i)->value() ^ valueBit(value, i));
    }
    emitUpdateSetAlways();
    return *this;
}

bool Register::operator==(const Register &other) const
{
    if (width() != other.width())
        return false;
    for (int i = 0; i < width(); ++i) {
        if (m_bits.at(i)->value() != other.m_bits.at(i)->value())
            return false;
    }
    return true;
}

// Bits of the value above the register's width are not compared, so a 4-bit register holding 5
// equals 0x15. In a wider register, bits from 32 up must be 0.
bool Register::operator==(quint32 value) const
{
    for (int i = 0; i < width(); ++i) {
        if (m_bits.at(i)->value() != valueBit(value, i))
            return false;
    }
    return true;
}

// The copy is toggled and returned, while the update call is made on this register.
Register Register::operator~()
{
    Register result(*this);
    for (RegisterBit *b : std::as_const(result.m_bits))
        b->toggle();
    emitUpdateSetAlways();
    return result;
}

// When sameNames accepts the pair, only values are copied and the target keeps its own records.
// Otherwise the target must be empty: it is padded first so that each index exists, then filled
// record by record through copyFrom.
bool Register::copyBits(Register *target, const Register *source)
{
    if (!target || !source)
        return false;
    if (target->sameNames(source)) {
        for (int i = 0; i < source->width(); ++i)
            target->setBit(i, source->bitValue(i));
        return true;
    }
    // a slice owns no records, so new ones made for it would belong to nobody
    if (!target->isEmpty() || target->isSlice())
        return false;
    target->padTo(source->width());
    for (int i = 0; i < source->width(); ++i)
        target->m_bits.at(i)->copyFrom(*source->m_bits.at(i));
    return true;
}

// The last character is bit 0, and blanks and dots take no position, so "1010.0001" gives 161. Any
// other character besides '1' takes a position as 0, and positions from 32 up are dropped.
quint32 Register::parseBitString(const QByteArray &text)
{
    quint32 result = 0;
    int position = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char c = text.at(i);
        if (c == ' ' || c == '.')
            continue;
        if (c == '1' && position < 32)
            result |= 1u << position;
        ++position;
    }
    return result;
}

QByteArray Register::stretchBytes(const QByteArray &bytes, int n)
{
    if (n < 1)
        return {};
    // The product is formed in 64 bits and checked before anything is allocated.
    if (qint64(bytes.size()) * n > MaxStretchedBytes) {
        qCWarning(lcModel) << "Stretch factor too large:" << n;
        return {};
    }
    QByteArray result;
    result.reserve(bytes.size() * n);
    for (char c : bytes)
        result.append(n, c);
    return result;
}

// Repeats each bit n times, highest bit of a byte first, by reading output bit j from input bit j
// / n. With n = 2, 0xA0 becomes 0xCC 0x00.
QByteArray Register::stretchBits(const QByteArray &bytes, int n)
{
    if (n < 1)
        return {};
    if (qint64(bytes.size()) * n > MaxStretchedBytes) {
        qCWarning(lcModel) << "Stretch factor too large:" << n;
        return {};
    }
    QByteArray result(bytes.size() * n, '\0');
    const qint64 bits = qint64(result.size()) * 8;
    for (qint64 j = 0; j < bits; ++j) {
        const qint64 in = j / n;
        if ((uchar(bytes.at(in / 8)) >> (7 - in % 8)) & 1)
            result[j / 8] = char(uchar(result.at(j / 8)) | (0x80u >> (j % 8)));
    }
    return result;
}

// Bits are taken lowest first within each byte. For 0x01 and length 4, order 1 gives "1000" and
// any other order "0001".
QByteArray Register::bytesToBitString(const QByteArray &bytes, int length, int order)
{
    // the text never claims more bits than the bytes hold
    length = int(qBound<qint64>(0, qint64(length), qint64(bytes.size()) * 8));
    QByteArray text(length, '0');
    for (int i = 0; i < length; ++i) {
        if ((uchar(bytes.at(i / 8)) >> (i % 8)) & 1)
            text[order == 1 ? i : length - 1 - i] = '1';
    }
    return text;
}

// Only '1' sets a bit, unlike setBitString, where anything but '0' does. The text "1000" with
// bitZeroFirst gives 0x80 with msbFirst and 0x01 without.
QByteArray Register::bitStringToBytes(const QByteArray &text, bool bitZeroFirst, bool msbFirst)
{
    const int length = int(text.size());
    QByteArray bytes((length + 7) / 8, '\0');
    for (int i = 0; i < length; ++i) {
        const char c = text.at(bitZeroFirst ? i : length - 1 - i);
        if (c == '1')
            bytes[i / 8] =
                    char(uchar(bytes.at(i / 8)) | (msbFirst ? 0x80u >> (i % 8) : 1u << (i % 8)));
    }
    return bytes;
}
