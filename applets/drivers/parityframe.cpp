/*
 * Packs register addresses and data into 16-bit command words and splits replies into named
 * fields. Both builders mask their inputs so that the parity position starts clear, then share one
 * helper that makes the count of ones odd. No state is kept here: the caller must know which
 * decoder fits a reply.
 */
#include "parityframe.h"

#include <cstring>

namespace ParityFrame {

namespace {

constexpr quint32 DataMask = 0x3FF;

quint32 bitOf(quint16 word, int bit)
{
    return (word >> bit) & 1u;
}

// Sets parityBit when word holds an even number of ones, so the frame holds an odd number.
quint16 withOddParity(quint16 word, int parityBit)
{
    return parity(word, 16) ? word : quint16(word | (1u << parityBit));
}

} // namespace

bool Field::operator==(const Field &other) const
{
    // Compares the text of the names, since equal literals may have different addresses; neither
    // name may be null.
    return std::strcmp(name, other.name) == 0 && value == other.value;
}

quint32 parity(quint32 word, int count)
{
    quint32 result = 0;
    for (int i = 0; i < count && i < 32; ++i)
        result ^= (word >> i) & 1u;
    return result;
}

quint16 readWord(int address)
{
    return withOddParity(quint16((quint32(address) << 10) & 0x7C00), 9);
}

quint16 writeWord(int address, quint32 value)
{
    const quint32 body = ((quint32(address) << 11) & 0x7800) | (value & DataMask);
    // The write flag counts towards the parity: address 1 with value 5 gives 0x8805, four ones, so
    // bit 10 is set and the word becomes 0x8C05.
    return withOddParity(quint16(0x8000 | body), 10);
}

QList<Field> decodeRead(quint16 reply)
{
    return {{"SPIERR", bitOf(reply, 15)}, {"UV", bitOf(reply, 13)}, {"ELDEF", bitOf(reply, 12)},
            {"TSD", bitOf(reply, 11)},    {"TW", bitOf(reply, 10)}, {"DATA", reply & DataMask}};
}

QList<Field> decodeWriteAfterRead(quint16 reply, bool withBemfRes)
{
    QList<Field> fields {{"SPIERR", bitOf(reply, 15)}};
    if (withBemfRes)
        fields.append({"BemfRes", bitOf(reply, 4)});
    fields.append({{"UV", bitOf(reply, 3)},
                   {"ELDEF", bitOf(reply, 2)},
                   {"TSD", bitOf(reply, 1)},
                   {"TW", bitOf(reply, 0)}});
    return fields;
}

QList<Field> decodeWriteAfterWrite(quint16 reply)
{
    return {{"DATA", reply & DataMask}};
}

} // namespace ParityFrame
