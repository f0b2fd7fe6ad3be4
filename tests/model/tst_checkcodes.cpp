// Covers the Hamming single-error-correcting code, the CRC-8 and CRC-16 routines and the
// register CRC.
#include "checkcodes.h"
#include "register.h"

#include <QSignalSpy>

#include <QRandomGenerator>
#include <QtTest>

#include <limits>

namespace {
// These nine ASCII bytes are the customary check input for CRCs, so the expected values below can
// be compared with published check values. The count is odd, which is why the CRC-16 test has to
// put a byte in front before it can form 16-bit words.
const QByteArray checkInput("123456789");

// Holds the bytes with the first byte's top bit as the register's top bit.
QByteArray bitsOf(const QByteArray &bytes)
{
    QByteArray text;
    // The last byte is written first and its bits go from lowest to highest, so the first byte's
    // top bit ends up as the last character. For "1", which is 0x31, the final eight characters
    // are "10001100".
    for (int i = int(bytes.size()) - 1; i >= 0; --i) {
        for (int k = 0; k < 8; ++k)
            text.append((quint8(bytes.at(i)) >> k) & 1 ? '1' : '0');
    }
    return text;
}
} // namespace

// Drives the check-code functions and Register::crc with fixed words and compares the results with
// literals. A slot ending in _data fills a table, and QtTest then runs the slot of the same name
// without the suffix once per row, so column names and types must match what that slot fetches.
// The CRC slots share checkInput, and the register rows repeat the SMBUS and XMODEM results of the
// byte and word routines, which ties the implementations to one another. The Hamming slots count
// positions from 1, so position p is bit p - 1 of the word.
class TestCheckCodes : public QObject
{
    Q_OBJECT
private slots:
    void hammingEncode_knownWord();
    void hamming_correctsEverySingleFlip_data();
    void hamming_correctsEverySingleFlip();
    void hammingCorrect_syndromeBeyondLength_fails();
    void hammingParityBits_followTable_data();
    void hammingParityBits_followTable();
    void hammingParityPositions_listsPowersBelowLength();
    void hammingCheckExtraParity_comparesBitAboveCode();
    void bitParity_countsLowBits_data();
    void bitParity_countsLowBits();
    void isPowerOfTwo_matchesLowestBit_data();
    void isPowerOfTwo_matchesLowestBit();
    void crc8_matchesKnownVectors_data();
    void crc8_matchesKnownVectors();
    void crc8_invalidInput_returnsStart();
    void crc16_matchesKnownVectors_data();
    void crc16_matchesKnownVectors();
    void crc16_invalidInput_returnsZero();
    void registerCrc_dividesBitString_data();
    void registerCrc_dividesBitString();
    void registerCrc_leavesRegisterAlone();
    void registerCrc_widthOutOfRange_returnsZero();
};

// Data 11 is binary 1011 and goes, lowest bit first, to positions 3, 5, 6 and 7 as 1, 1, 0, 1.
// Even parity then gives 1, 0, 0 at positions 1, 2 and 4, which makes 1010101 or 0x55.
void TestCheckCodes::hammingEncode_knownWord()
{
    // The old content must be replaced, not appended to.
    QByteArray checkBits("stale");
    QCOMPARE(hammingEncode(11, 4, true, &checkBits), quint32(0x55));
    // Three parity bits are followed by the extra one, which is 0 because 0x55 has four ones. The
    // explicit length is needed since the expected bytes contain zeros.
    QCOMPARE(checkBits, QByteArray("\x01\x00\x00\x00", 4));
    QCOMPARE(hammingEncode(11, 4, false, &checkBits), quint32(0x55));
    QCOMPARE(checkBits, QByteArray("\x01\x00\x00", 3));
    // With no data bits the data argument is ignored, and the extra parity byte is still
    // delivered.
    QCOMPARE(hammingEncode(0xFFFF, 0, true, &checkBits), quint32(0));
    QCOMPARE(checkBits, QByteArray("\x00", 1));
}

void TestCheckCodes::hamming_correctsEverySingleFlip_data()
{
    QTest::addColumn<unsigned>("dataBits");
    // 26 data bits need 5 parity bits, which gives 31 positions, the longest code that
    // hammingParityBitsForData accepts.
    for (unsigned m = 1; m <= 26; ++m)
        QTest::addRow("m=%u", m) << m;
}

void TestCheckCodes::hamming_correctsEverySingleFlip()
{
    QFETCH(unsigned, dataBits);
    const unsigned length = dataBits + hammingParityBitsForData(dataBits);
    // Counting from the data width and from the code length must agree, otherwise encoder and
    // checker would place parity differently.
    QCOMPARE(hammingParityBitsForCode(length), hammingParityBitsForData(dataBits));
    // Seeding with the row's width keeps the words the same from run to run, so a failure can be
    // repeated.
    QRandomGenerator random(dataBits);
    for (int round = 0; round < 8; ++round) {
        // The mask keeps just the data bits; the shift stays defined because dataBits is at most
        // 26.
        const quint32 data = random.generate() & ((quint32(1) << dataBits) - 1);
        QByteArray checkBits;
        const quint32 codeword = hammingEncode(data, dataBits, true, &checkBits);
        QCOMPARE(unsigned(checkBits.size()), hammingParityBitsForData(dataBits) + 1);
        // The extra byte comes last and is the parity of the whole codeword, data and parity
        // positions alike.
        QCOMPARE(quint32(checkBits.back()), bitParity(codeword, length));
        QVERIFY(codeword >> length == 0);
        QVERIFY(hammingCheck(codeword, length));

        // Starting from the complement makes sure the comparison fails if hammingExtract reports
        // success without writing its result.
        quint32 extracted = ~data;
        QVERIFY(hammingExtract(codeword, &extracted, length));
        QCOMPARE(extracted, data);

        quint32 corrected = 0;
        QVERIFY(hammingCorrect(codeword, &corrected, length));
        QCOMPARE(corrected, codeword);

        // Data and parity positions are both flipped, since an error in a parity bit must be
        // repaired as well.
        for (unsigned position = 1; position <= length; ++position) {
            const quint32 damaged = codeword ^ (quint32(1) << (position - 1));
            QVERIFY(!hammingCheck(damaged, length));
            corrected = 0;
            QVERIFY(hammingCorrect(damaged, &corrected, length));
            QCOMPARE(corrected, codeword);
        }
    }
}

void TestCheckCodes::hammingCorrect_syndromeBeyondLength_fails()
{
    // parity bits at 1, 2 and 4 all wrong point at position 7 of a 5-position codeword
    quint32 corrected = 0xDEAD;
    // 0xB has ones at positions 1, 2 and 4 and zeros at the data positions 3 and 5, so all three
    // checks fail and add up to 1 + 2 + 4 = 7.
    QVERIFY(!hammingCorrect(0xB, &corrected, 5));
    // A failed correction leaves the output as the caller set it.
    QCOMPARE(corrected, quint32(0xDEAD));
    QVERIFY(!hammingCheck(0xB, 5));
    // A code of length 1 has no parity positions, so there is nothing that could fail.
    QVERIFY(hammingCheck(0xFFFFFFFF, 1));
}

// For m data bits the count is the smallest p with 2^p >= m + p + 1: 11 bits fit p = 4 exactly (16
// >= 16), while 12 need 5. For a code length n it is the number of powers of two up to n.
void TestCheckCodes::hammingParityBits_followTable_data()
{
    QTest::addColumn<unsigned>("count");
    QTest::addColumn<unsigned>("forData");
    QTest::addColumn<unsigned>("forCode");
    QTest::newRow("0") << 0u << 0u << 0u;
    // Lengths 1 and 2 leave no room for a data bit beside the parity bits, so forCode is 0 for
    // them.
    QTest::newRow("1") << 1u << 2u << 0u;
    QTest::newRow("2") << 2u << 3u << 0u;
    QTest::newRow("3") << 3u << 3u << 2u;
    QTest::newRow("4") << 4u << 3u << 3u;
    QTest::newRow("5") << 5u << 4u << 3u;
    QTest::newRow("11") << 11u << 4u << 4u;
    QTest::newRow("12") << 12u << 5u << 4u;
    QTest::newRow("16") << 16u << 5u << 5u;
    QTest::newRow("26") << 26u << 5u << 5u;
    // 27 data bits would need 6 parity bits and 33 positions, more than a 32-bit word holds, and 0
    // reports that.
    QTest::newRow("27") << 27u << 0u << 5u;
    QTest::newRow("31") << 31u << 0u << 5u;
    QTest::newRow("32") << 32u << 0u << 0u;
}

void TestCheckCodes::hammingParityBits_followTable()
{
    QFETCH(unsigned, count);
    QFETCH(unsigned, forData);
    QFETCH(unsigned, forCode);
    QCOMPARE(hammingParityBitsForData(count), forData);
    QCOMPARE(hammingParityBitsForCode(count), forCode);
}

void TestCheckCodes::hammingParityPositions_listsPowersBelowLength()
{
    QList<quint32> positions;
    QCOMPARE(hammingParityPositions(7, &positions), 3u);
    QCOMPARE(positions, (QList<quint32> {1, 2, 4}));
    // The list is optional. A length of 17 takes in 1, 2, 4, 8 and 16.
    QCOMPARE(hammingParityPositions(17), 5u);
    QCOMPARE(hammingParityPositions(1), 0u);
    // All 32 powers from 2^0 to 2^31 lie below this length. The next one does not fit in 32 bits,
    // so a loop that doubles a 32-bit position must not rely on it exceeding the length.
    QCOMPARE(hammingParityPositions(std::numeric_limits<unsigned>::max()), 32u);
    QCOMPARE(hammingParity(0xFFFFFFFF, 3, 2), quint32(0));
    QCOMPARE(hammingParity(0xFFFFFFFF, 100, 40), quint32(0));
}

void TestCheckCodes::hammingCheckExtraParity_comparesBitAboveCode()
{
    // parity positions 1, 2 and 4 of a 7-position word hold 1, 0, 0
    const quint32 word = 0x55;
    // 1 xor 0 xor 0 is 1, so bit 7, just above the code, has to be set. The parity of the whole
    // word would be 0 here, so the comparison rests on the parity positions alone.
    QVERIFY(hammingCheckExtraParity(word | (1u << 7), 7));
    QVERIFY(!hammingCheckExtraParity(word, 7));
    // Lengths without a usable parity count, too short or beyond the word, are accepted without a
    // comparison.
    QVERIFY(hammingCheckExtraParity(0xFFFFFFFF, 1));
    QVERIFY(hammingCheckExtraParity(0xFFFFFFFF, 33));
}

// Bits at or above the given width do not count: 0x7 has odd parity over 32 bits but even parity
// over its low two. Width 32 is valid, whereas 0 and 33 give 0 although the word has a bit set.
void TestCheckCodes::bitParity_countsLowBits_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<unsigned>("bits");
    QTest::addColumn<quint32>("parity");
    QTest::newRow("three ones") << quint32(0x7) << 32u << quint32(1);
    QTest::newRow("low bits only") << quint32(0x7) << 2u << quint32(0);
    QTest::newRow("top bit") << quint32(0x80000000) << 32u << quint32(1);
    QTest::newRow("zero width") << quint32(1) << 0u << quint32(0);
    QTest::newRow("too wide") << quint32(1) << 33u << quint32(0);
}

void TestCheckCodes::bitParity_countsLowBits()
{
    QFETCH(quint32, word);
    QFETCH(unsigned, bits);
    QFETCH(quint32, parity);
    QCOMPARE(bitParity(word, bits), parity);
}

// The test is whether the lowest set bit equals the value itself. That makes 0 and the smallest
// int pass, while 6 has lowest bit 2 and -4 has lowest bit 4.
void TestCheckCodes::isPowerOfTwo_matchesLowestBit_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("64") << 64 << true;
    QTest::newRow("6") << 6 << false;
    QTest::newRow("-4") << -4 << false;
    QTest::newRow("int min") << std::numeric_limits<int>::min() << true;
}

void TestCheckCodes::isPowerOfTwo_matchesLowestBit()
{
    QFETCH(int, value);
    QFETCH(bool, expected);
    QCOMPARE(isPowerOfTwo(value), expected);
}

void TestCheckCodes::crc8_matchesKnownVectors_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("polynomial");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("expected");
    QTest::newRow("CRC-8/SMBUS") << 0x00 << 0x07 << 1 << 0xF4;
    QTest::newRow("CRC-8/I-CODE") << 0xFD << 0x1D << 1 << 0x7E;
    // With order 0 the bits are taken lowest first and the polynomial must be passed bit-reversed:
    // 0x31 becomes 0x8C, and 0x07 in the next row becomes 0xE0.
    QTest::newRow("CRC-8/MAXIM, reflected") << 0x00 << 0x8C << 0 << 0xA1;
    QTest::newRow("CRC-8/ROHC, reflected") << 0xFF << 0xE0 << 0 << 0xD0;
}

void TestCheckCodes::crc8_matchesKnownVectors()
{
    QFETCH(int, start);
    QFETCH(int, polynomial);
    QFETCH(int, order);
    QFETCH(int, expected);
    const auto *data = reinterpret_cast<const quint8 *>(checkInput.constData());
    QCOMPARE(int(crc8(quint8(start), polynomial, data, int(checkInput.size()), order)), expected);
}

// An unknown order, an empty or negative length and a null pointer all hand back the start value,
// not zero.
void TestCheckCodes::crc8_invalidInput_returnsStart()
{
    const auto *data = reinterpret_cast<const quint8 *>(checkInput.constData());
    QCOMPARE(crc8(0x5A, 0x07, data, int(checkInput.size()), 2), quint8(0x5A));
    QCOMPARE(crc8(0x5A, 0x07, data, 0, 1), quint8(0x5A));
    QCOMPARE(crc8(0x5A, 0x07, data, -3, 1), quint8(0x5A));
    QCOMPARE(crc8(0x5A, 0x07, nullptr, 4, 1), quint8(0x5A));
}

void TestCheckCodes::crc16_matchesKnownVectors_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("polynomial");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("startCarriesFirstWord");
    QTest::addColumn<int>("expected");
    // a zero byte in front leaves these zero-initialised CRCs unchanged and fills whole words
    QTest::newRow("CRC-16/XMODEM") << 0 << 0x1021 << 1 << false << 0x31C3;
    // 0xA001 is the bit-reversed form of 0x8005.
    QTest::newRow("CRC-16/ARC, reflected") << 0 << 0xA001 << 0 << false << 0xBB3D;
    // The start value is divided like a word in front of the data. The first word, 00 31, can
    // therefore be dropped from the list and passed as the start: 0x0031 here, and 0x3100 with the
    // bytes swapped for order 0.
    QTest::newRow("start value is the first word") << 0x0031 << 0x1021 << 1 << true << 0x31C3;
    QTest::newRow("start value, reflected") << 0x3100 << 0xA001 << 0 << true << 0xBB3D;
}

void TestCheckCodes::crc16_matchesKnownVectors()
{
    QFETCH(int, start);
    QFETCH(int, polynomial);
    QFETCH(int, order);
    QFETCH(bool, startCarriesFirstWord);
    QFETCH(int, expected);
    const QByteArray bytes = QByteArray(1, '\0') + checkInput;
    QList<quint16> words;
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        const quint16 first = quint8(bytes.at(i));
        const quint16 second = quint8(bytes.at(i + 1));
        // The byte that comes first in the stream must be processed first, so it sits in the high
        // half for order 1 and in the low half for the reflected order.
        words.append(order == 1 ? quint16(first << 8 | second) : quint16(second << 8 | first));
    }
    if (startCarriesFirstWord)
        words.removeFirst();
    QCOMPARE(int(crc16(start, polynomial, words.constData(), int(words.size()), order)), expected);
}

void TestCheckCodes::crc16_invalidInput_returnsZero()
{
    const quint16 words[] = {0x1234};
    QCOMPARE(crc16(0, 0x1021, words, 0, 1), quint16(0));
    // A count of 0 is valid input, and the start value alone is then divided as if it were a
    // single word.
    QCOMPARE(crc16(0x1234, 0x1021, words, 0, 1), crc16(0, 0x1021, words, 1, 1));
    // Unlike crc8, a bad order, a negative count or a null pointer gives 0 here and not the start
    // value.
    QCOMPARE(crc16(0x1234, 0x1021, words, 1, 2), quint16(0));
    QCOMPARE(crc16(0x1234, 0x1021, words, -1, 1), quint16(0));
    QCOMPARE(crc16(0x1234, 0x1021, nullptr, 1, 1), quint16(0));
}

void TestCheckCodes::registerCrc_dividesBitString_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("polynomial");
    QTest::addColumn<bool>("padding");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("CRC-8/SMBUS") << checkInput << 8 << 0 << 0x07 << true << quint32(0xF4);
    // The leading term is implied, so giving it explicitly must not change the result.
    QTest::newRow("x^8 term given") << checkInput << 8 << 0 << 0x107 << true << quint32(0xF4);
    QTest::newRow("CRC-16/XMODEM") << checkInput << 16 << 0 << 0x1021 << true << quint32(0x31C3);
    QTest::newRow("CRC-32/XFER") << checkInput << 32 << 0 << 0xAF << true << quint32(0xBD0BE338);
    // Padding appends as many zero bits as the CRC is wide. Without it the result is the plain
    // remainder 0xFE, and eight further zero bits turn that into the 0xF4 of the padded row.
    QTest::newRow("without padding") << checkInput << 8 << 0 << 0x07 << false << quint32(0xFE);
    // the seed stands above the register: x^8 mod (x^8+x^2+x+1) is x^2+x+1
    QTest::newRow("seed only") << QByteArray(1, '\0') << 8 << 1 << 0x07 << false << quint32(0x07);
    // Eight more zeros square the previous remainder: (x^2+x+1)^2 is x^4+x^2+1 over GF(2), or
    // 0x15.
    QTest::newRow("seed, padded") << QByteArray(1, '\0') << 8 << 1 << 0x07 << true << quint32(0x15);
    QTest::newRow("zero register") << QByteArray(2, '\0') << 8 << 0 << 0x07 << true << quint32(0);
}

void TestCheckCodes::registerCrc_dividesBitString()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, width);
    QFETCH(int, seed);
    QFETCH(int, polynomial);
    QFETCH(bool, padding);
    QFETCH(quint32, expected);
    Register reg(int(bytes.size()) * 8, QStringLiteral("R"));
    reg.setBitString(bitsOf(bytes));
    QCOMPARE(reg.crc(width, seed, polynomial, padding), expected);
}

void TestCheckCodes::registerCrc_leavesRegisterAlone()
{
    Register reg(72, QStringLiteral("R"));
    reg.setBitString(bitsOf(checkInput));
    const QByteArray before = reg.toBitString();
    // The spies are attached after the register is filled, so signals from filling it are not
    // counted.
    QSignalSpy changed(&reg, &Register::changed);
    QSignalSpy updateSet(&reg, &Register::signal_updateSet);
    QSignalSpy updateGet(&reg, &Register::signal_updateGet);
    QCOMPARE(reg.crc(16, 0, 0x1021, true), quint32(0x31C3));
    QCOMPARE(reg.width(), 72);
    QCOMPARE(reg.toBitString(), before);
    // Counts cannot be negative, so a sum of 0 means that none of the three signals was emitted.
    QCOMPARE(changed.count() + updateSet.count() + updateGet.count(), 0);
}

void TestCheckCodes::registerCrc_widthOutOfRange_returnsZero()
{
    Register reg(8, QStringLiteral("R"));
    reg.setBitString("11111111");
    // The expected warning has to be announced before the call that emits it, and once per call,
    // because one announcement covers one message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside 1 to 32")));
    // Seed and register are both non-zero, so the 0 comes from the rejected width and not from
    // empty input.
    QCOMPARE(reg.crc(0, 1, 0x07, true), quint32(0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside 1 to 32")));
    QCOMPARE(reg.crc(33, 1, 0x07, true), quint32(0));
}

QTEST_GUILESS_MAIN(TestCheckCodes)
#include "tst_checkcodes.moc"
