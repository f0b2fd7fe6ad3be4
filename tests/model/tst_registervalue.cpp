// Covers the whole-value forms of a register in both bit orders, the whole-register changes, the
// operators, copies and the static conversions, with their signals.
#include "register.h"
#include "registerbit.h"
#include "registerspy.h"

#include <QtTest>

namespace {

// a register of the given width holding the bit text, bit 0 first
Register *makeRegister(const QByteArray &bits)
{
    // The text length sets the width, so character i is bit i. The caller owns the result and the
    // tests hold it in a QScopedPointer. The name R is what the signal tests compare with, and the
    // signals of this first write are over before a spy is attached.
    auto *r = new Register(int(bits.size()), QStringLiteral("R"));
    r->setBitString(bits);
    return r;
}

} // namespace

// Most tests prepare a register, attach a spy and then make one call, so the counts belong to that
// call alone. UpdateGet stands for an announced read, UpdateSet for an announced write and Changed
// for the signals that follow single bits and whole writes; which of them a call sends differs
// from method to method.
class TestRegisterValue : public QObject
{
    Q_OBJECT
private slots:
    void toUInt_readsInBitOrder_data();
    void toUInt_readsInBitOrder();
    void setValue_writesInBitOrder_data();
    void setValue_writesInBitOrder();
    void setValue_onSlice_announcesFromParent();
    void setRangeValue_writesBoundsEitherWay_data();
    void setRangeValue_writesBoundsEitherWay();
    void rangeValue_readsBetweenBounds_data();
    void rangeValue_readsBetweenBounds();
    void assignUInt_writesOnlyUpTo32Bits_data();
    void assignUInt_writesOnlyUpTo32Bits();
    void toByteArray_packsInBothOrders_data();
    void toByteArray_packsInBothOrders();
    void toByteArray_lowByteOfSlice_isFrameByte();
    void bitString_roundTripsInBothOrders_data();
    void bitString_roundTripsInBothOrders();
    void setBitString_signalsPerBitWithoutUpdateSet();
    void fromBytes_mapsInputBits_data();
    void fromBytes_mapsInputBits();
    void fromBytes_tooFewBytes_refusedWithoutPadding_data();
    void fromBytes_tooFewBytes_refusedWithoutPadding();
    void fromBytes_emptySlice_makesNoRecords();
    void fill_writesRangeAndAlwaysAnnounces_data();
    void fill_writesRangeAndAlwaysAnnounces();
    void invertAndMirror_changeBitsAndAnnounce();
    void shift_movesBitsSilently_data();
    void shift_movesBitsSilently();
    void bitwiseWithRegister_needsSameWidth_data();
    void bitwiseWithRegister_needsSameWidth();
    void bitwiseWithUInt_changesLow32Bits_data();
    void bitwiseWithUInt_changesLow32Bits();
    void comparisons_compareValues_data();
    void comparisons_compareValues();
    void complement_copiesInvertedAndAnnouncesSource();
    void copyBits_matchesByNamesOrFillsEmpty();
    void parseBitString_readsFromTheEnd_data();
    void parseBitString_readsFromTheEnd();
    void stretch_repeatsBytesAndBits();
    void stretch_hugeFactor_givesEmpty();
    void bytesToBitString_clampsLength_data();
    void bytesToBitString_clampsLength();
    void bitStringToBytes_packsInBothOrders_data();
    void bitStringToBytes_packsInBothOrders();
};

void TestRegisterValue::toUInt_readsInBitOrder_data()
{
    // The rows wrap their texts in QByteArray because QtTest stores a bare character literal as a
    // QString, which would not match the column type.
    QTest::addColumn<QByteArray>("bits");
    QTest::addColumn<bool>("bitZeroFirst");
    QTest::addColumn<uint>("expected");

    QTest::newRow("4 bits, bit zero first") << QByteArray("1001") << true << 9u;
    QTest::newRow("4 bits, top first") << QByteArray("1001") << false << 9u;
    // Bits 0 and 3 are set. With bit zero first they weigh 1 + 8 = 9; with the top first bit 0
    // weighs 16 and bit 3 weighs 2, which gives 18. The four-bit text reads the same from both
    // ends and gives 9 twice.
    QTest::newRow("5 bits, bit zero first") << QByteArray("10010") << true << 9u;
    QTest::newRow("5 bits, top first") << QByteArray("10010") << false << 18u;
    // Only 32 bits fit the result. Bit 35 falls out, while bit 31 in the next row is the highest
    // one that still counts.
    QTest::newRow("40 bits, bit 35 dropped") << QByteArray(35, '0') + "10000" << true << 0u;
    QTest::newRow("40 bits, bit 31 kept")
            << QByteArray(31, '0') + "1" + QByteArray(8, '0') << true << 0x80000000u;
    // With the top first, bit 39 is the lowest place, so in a wide register the result comes from
    // bits 8 to 39 instead of 0 to 31.
    QTest::newRow("40 bits, top first") << QByteArray(39, '0') + "1" << false << 1u;
    QTest::newRow("empty") << QByteArray() << true << 0u;
}

void TestRegisterValue::toUInt_readsInBitOrder()
{
    QFETCH(QByteArray, bits);
    QFETCH(bool, bitZeroFirst);
    QScopedPointer<Register> r(makeRegister(bits));
    RegisterSpy spy;
    spy.watch(r.get());
    QTEST(r->toUInt(bitZeroFirst), "expected");
    // The list holds one entry, so a read is announced exactly once and under the register's name.
    QCOMPARE(spy.names(r.get(), RegisterSpy::UpdateGet), QStringList {QStringLiteral("R")});
    // This stands after the signal check, so reads made here cannot disturb it. isNonZero()
    // follows the 32-bit value: with only bit 35 set it is false.
    QCOMPARE(r->isNonZero(), r->value() != 0);
}

void TestRegisterValue::setValue_writesInBitOrder_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("bitZeroFirst");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("updateSets");

    // The value 1 sets bit 0 with bit zero first and bit 3 with the top first. The old bits 1 and
    // 2 are cleared in both cases.
    QTest::newRow("bit zero first") << QByteArray("0110") << 1u << true << QByteArray("1000") << 1;
    QTest::newRow("top first") << QByteArray("0110") << 1u << false << QByteArray("0001") << 1;
    // Writing the value that is already there sends no UpdateSet, but the Changed signals still
    // come.
    QTest::newRow("unchanged") << QByteArray("1000") << 1u << true << QByteArray("1000") << 0;
    QTest::newRow("high bits dropped")
            << QByteArray("0000") << 0xFFu << true << QByteArray("1111") << 1;
    // The value has no bits for places 32 to 39, so they are set to 0 and do not keep their old
    // ones.
    QTest::newRow("40 bits, top cleared") << QByteArray(40, '1') << 0xFFFFFFFFu << true
                                          << QByteArray(32, '1') + QByteArray(8, '0') << 1;
    QTest::newRow("40 bits top first")
            << QByteArray(40, '0') << 1u << false << QByteArray(39, '0') + "1" << 1;
}

void TestRegisterValue::setValue_writesInBitOrder()
{
    QFETCH(QByteArray, before);
    QFETCH(uint, value);
    QFETCH(bool, bitZeroFirst);
    QScopedPointer<Register> r(makeRegister(before));
    RegisterSpy spy;
    spy.watch(r.get());
    r->setValue(value, bitZeroFirst);
    QTEST(r->toBitString(), "after");
    QTEST(spy.count(r.get(), RegisterSpy::UpdateSet), "updateSets");
    // One signal for each bit and one for the register as a whole, so four bits give 5, whether or
    // not a bit took a new value.
    QCOMPARE(spy.count(r.get(), RegisterSpy::Changed), r->width() + 1);
}

// A slice points at the parent's bit records, so a write of 0xA5 to bits 8 to 15 reads as 0xA500
// in the parent. UpdateSet comes from the parent under its own name, while the 8 + 1 Changed
// signals come from the slice. Code that watches only the parent's Changed signal does not notice
// such a write.
void TestRegisterValue::setValue_onSlice_announcesFromParent()
{
    Register r(16, QStringLiteral("SpiIn"));
    Register *slice = r.sliceByRange(8, 15);
    QCOMPARE(slice->width(), 8);
    QCOMPARE(slice->bit(0), r.bit(8));
    RegisterSpy spy;
    spy.watch(&r);
    spy.watch(slice);
    slice->setValue(0xA5);
    QCOMPARE(r.value(), 0xA500u);
    QCOMPARE(spy.names(&r, RegisterSpy::UpdateSet), QStringList {QStringLiteral("SpiIn")});
    QCOMPARE(spy.count(slice, RegisterSpy::UpdateSet), 0);
    QCOMPARE(spy.count(slice, RegisterSpy::Changed), 9);
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 0);
}

void TestRegisterValue::setRangeValue_writesBoundsEitherWay_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("a");
    QTest::addColumn<uint>("b");
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("updateSets");
    QTest::addColumn<int>("changed");

    // Kept as int because QtTest needs the type of a row value to match its column exactly.
    const int onChange = Register::UpdateOnChange;
    const int always = Register::UpdateAlways;
    // The bounds may come in either order: both rows write 5, bits 0 and 2, into bits 0 to 3. The
    // five Changed signals are four bits plus one for the register.
    QTest::newRow("high first") << 4 << onChange << 3u << 0u << 5u << true << QByteArray("1010")
                                << 1 << 5;
    QTest::newRow("low first") << 4 << onChange << 0u << 3u << 5u << true << QByteArray("1010") << 1
                               << 5;
    // A high bound beyond the width is cut to the last bit, here 9, so ten bits are written and 11
    // signals sent.
    QTest::newRow("high above width")
            << 10 << onChange << 0u << 100u << 0xFFFFu << true << QByteArray(10, '1') << 1 << 11;
    QTest::newRow("no bits") << 0 << onChange << 0u << 3u << 5u << false << QByteArray() << 0 << 0;
    // Bits 6 to 9 do not exist in a register of four, so the call returns false and writes
    // nothing. UpdateAlways, in the next row, still announces it once.
    QTest::newRow("empty range, on change")
            << 4 << onChange << 6u << 9u << 5u << false << QByteArray("0000") << 0 << 0;
    QTest::newRow("empty range, always")
            << 4 << always << 6u << 9u << 5u << false << QByteArray("0000") << 1 << 0;
    // The converted -1 is treated as a negative bound, not as a huge one to be cut. It is refused
    // before the update mode matters, so even UpdateAlways sends nothing.
    QTest::newRow("negative bound refused")
            << 4 << always << uint(-1) << 1u << 0xFu << false << QByteArray("0000") << 0 << 0;
    // The signals cover all 40 bits, though the value reaches only the lowest 32; the eight above
    // hold 0.
    QTest::newRow("40 bits, top beyond 32") << 40 << onChange << 0u << 39u << 0xFFFFFFFFu << true
                                            << QByteArray(32, '1') + QByteArray(8, '0') << 1 << 41;
}

void TestRegisterValue::setRangeValue_writesBoundsEitherWay()
{
    QFETCH(int, width);
    QFETCH(int, mode);
    QFETCH(uint, a);
    QFETCH(uint, b);
    QFETCH(uint, value);
    Register r(width, QStringLiteral("R"));
    r.setUpdateMode(mode);
    RegisterSpy spy;
    spy.watch(&r);
    QTEST(r.setRangeValue(a, b, value), "ok");
    QTEST(r.toBitString(), "after");
    QTEST(spy.count(&r, RegisterSpy::UpdateSet), "updateSets");
    QTEST(spy.count(&r, RegisterSpy::Changed), "changed");
}

void TestRegisterValue::rangeValue_readsBetweenBounds_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<uint>("expected");
    // contents: bits 1, 2 and 39 of 40
    QTest::newRow("ordered") << 1 << 2 << 3u;
    // The bounds are put in order first, so bits 0 to 2 read 0, 1, 1 from the bottom, which is 6.
    QTest::newRow("reversed") << 2 << 0 << 6u;
    // Place -1 reads as 0 but keeps its weight, so bits 1 and 2 move up one place and weigh 4 + 8
    // = 12.
    QTest::newRow("negative low reads 0") << -1 << 2 << 12u;
    QTest::newRow("low above width") << 40 << 50 << 0u;
    QTest::newRow("top bit beyond 32") << 0 << 39 << 6u;
    // Bit 39 is 39 - 8 = 31 places above the low bound, the last one that fits the result. Counted
    // from 0, as in the row before, it is dropped.
    QTest::newRow("top bit at shift 31") << 8 << 60 << 0x80000000u;
    // The distance from INT_MIN to a real bit does not fit an int, so it needs wider arithmetic.
    // The set bits lie far above the 32 places and give 0.
    QTest::newRow("extreme") << INT_MIN << INT_MAX << 0u;
}

void TestRegisterValue::rangeValue_readsBetweenBounds()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QScopedPointer<Register> r(makeRegister("011" + QByteArray(36, '0') + "1"));
    RegisterSpy spy;
    spy.watch(r.get());
    QTEST(r->rangeValue(a, b), "expected");
    // Reading is announced once for the whole range, also when the range holds no existing bit.
    QCOMPARE(spy.count(r.get(), RegisterSpy::UpdateGet), 1);
}

// Assigning a number differs from setValue(): a register wider than 32 bits is left as it is,
// while setValue() would write the low 32 bits and clear the others. UpdateAlways announces the
// assignment even when nothing was written.
void TestRegisterValue::assignUInt_writesOnlyUpTo32Bits_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("updateSets");
    QTest::newRow("16 bits") << 16 << int(Register::UpdateOnChange)
                             << QByteArray("1010000000000000") << 1;
    QTest::newRow("33 bits, not written")
            << 33 << int(Register::UpdateOnChange) << QByteArray(33, '0') << 0;
    QTest::newRow("33 bits, always")
            << 33 << int(Register::UpdateAlways) << QByteArray(33, '0') << 1;
    QTest::newRow("empty, always") << 0 << int(Register::UpdateAlways) << QByteArray() << 1;
}

void TestRegisterValue::assignUInt_writesOnlyUpTo32Bits()
{
    QFETCH(int, width);
    QFETCH(int, mode);
    Register r(width, QStringLiteral("R"));
    r.setUpdateMode(mode);
    RegisterSpy spy;
    spy.watch(&r);
    r = 5u;
    QTEST(r.toBitString(), "after");
    QTEST(spy.count(&r, RegisterSpy::UpdateSet), "updateSets");
}

void TestRegisterValue::toByteArray_packsInBothOrders_data()
{
    QTest::addColumn<QByteArray>("bits");
    QTest::addColumn<bool>("bitZeroFirst");
    QTest::addColumn<bool>("msbFirst");
    QTest::addColumn<QByteArray>("hex");

    // Bits 0, 1, 8 and 9 are set. Low bit first gives 0x03 in both bytes; with msbFirst the first
    // bit of a byte goes to 0x80, which gives 0xC0 twice.
    const QByteArray tenBits("1100000011");
    QTest::newRow("10 bits, low bit first") << tenBits << true << false << QByteArray("0303");
    QTest::newRow("10 bits, msb first") << tenBits << true << true << QByteArray("c0c0");
    // With the top first, bit 0 is the last of ten places, place 9. That is the second place of
    // the second byte: 0x02 counted from the low end and 0x40 counted from the high end.
    QTest::newRow("10 bits, top first")
            << QByteArray("1000000000") << false << false << QByteArray("0002");
    QTest::newRow("10 bits, top first msb")
            << QByteArray("1000000000") << false << true << QByteArray("0040");
    QTest::newRow("bit 0 with msb first")
            << QByteArray("10000000") << true << true << QByteArray("80");
    QTest::newRow("empty") << QByteArray() << true << false << QByteArray();
}

void TestRegisterValue::toByteArray_packsInBothOrders()
{
    QFETCH(QByteArray, bits);
    QFETCH(bool, bitZeroFirst);
    QFETCH(bool, msbFirst);
    QFETCH(QByteArray, hex);
    QScopedPointer<Register> r(makeRegister(bits));
    RegisterSpy spy;
    spy.watch(r.get());
    QCOMPARE(r->toByteArray(bitZeroFirst, msbFirst).toHex(), hex);
    QCOMPARE(r->toHex(bitZeroFirst, msbFirst), QString::fromLatin1(hex));
    // One announced read for toByteArray() and one for toHex().
    QCOMPARE(spy.count(r.get(), RegisterSpy::UpdateGet), 2);
}

// Bit 0 of a slice is the first bit of its range, so the bytes of 0x12AB come out without
// shifting: 0xAB from bits 0 to 7 and 0x12 from bits 8 to 15.
void TestRegisterValue::toByteArray_lowByteOfSlice_isFrameByte()
{
    Register spiIn(16, QStringLiteral("SpiIn"));
    spiIn.setValue(0x12AB);
    QCOMPARE(spiIn.sliceByRange(0, 7)->toByteArray(true, false), QByteArray("\xAB", 1));
    QCOMPARE(spiIn.sliceByRange(8, 15)->toByteArray(true, false), QByteArray("\x12", 1));
}

void TestRegisterValue::bitString_roundTripsInBothOrders_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("bitZeroFirst");
    QTest::addColumn<QByteArray>("text");
    // The value 6 reads the same from both ends; the two rows with 3 show that the order matters.
    QTest::newRow("6, bit zero first") << 4 << 6u << true << QByteArray("0110");
    QTest::newRow("3, bit zero first") << 4 << 3u << true << QByteArray("1100");
    QTest::newRow("3, top first") << 4 << 3u << false << QByteArray("0011");
    QTest::newRow("wide, top first")
            << 20 << 0x80001u << false << QByteArray("10000000000000000001");
}

// The text is compared with a fixed expectation before it is read back, so two opposite mistakes
// in writing and reading cannot hide each other. The same order flag must be passed both ways.
void TestRegisterValue::bitString_roundTripsInBothOrders()
{
    QFETCH(int, width);
    QFETCH(uint, value);
    QFETCH(bool, bitZeroFirst);
    QFETCH(QByteArray, text);
    Register r(width, QStringLiteral("R"));
    r.setValue(value);
    QCOMPARE(r.toBitString(bitZeroFirst), text);
    Register back(width, QStringLiteral("B"));
    back.setBitString(text, bitZeroFirst);
    QCOMPARE(back.value(), value);
}

// Setting bits from text sends one Changed signal per bit and one for the register, 4 + 1 = 5, but
// no UpdateSet. Code that waits for UpdateSet is not told about it.
void TestRegisterValue::setBitString_signalsPerBitWithoutUpdateSet()
{
    Register r(4, QStringLiteral("R"));
    RegisterSpy spy;
    spy.watch(&r);
    r.setBitString("0110");
    QCOMPARE(r.value(), 6u);
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 5);
    QCOMPARE(spy.count(&r, RegisterSpy::UpdateSet), 0);

    // the text's length, not the width, decides the positions; outside ones are ignored
    r.setBitString("x0000001", false);
    // Counted from the end, the last character is bit 0 and gives 1, the next three give 0, and
    // the x would be bit 7, outside the four bits.
    QCOMPARE(r.toBitString(), QByteArray("1000"));
    r.setBitString("1", false);
    // A text of one character reaches only bit 0; the other bits keep what they had.
    QCOMPARE(r.toBitString(), QByteArray("1000"));
}

void TestRegisterValue::fromBytes_mapsInputBits_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("mapping");
    QTest::addColumn<bool>("msbFirst");
    QTest::addColumn<QByteArray>("after");

    const QString eight = QStringLiteral("_[8]");
    // Mapping 1 puts input bit k on register bit k, so 0x01 sets bit 0. Mapping 0 turns the whole
    // input round and sets bit 7.
    QTest::newRow("straight") << eight << QByteArray("\x01") << -1 << 1 << false
                              << QByteArray("10000000");
    QTest::newRow("reversed") << eight << QByteArray("\x01") << -1 << 0 << false
                              << QByteArray("00000001");
    QTest::newRow("reversed in byte")
            << eight << QByteArray("\x01") << -1 << 2 << false << QByteArray("00000001");
    // With msbFirst the input is counted from the high end of the byte, so the one in 0x01 is
    // input bit 7.
    QTest::newRow("straight msb first")
            << eight << QByteArray("\x01") << -1 << 1 << true << QByteArray("00000001");
    // Mapping 3 turns the input round inside each field. 0x15 gives 10101000 from its low bit up:
    // A takes 101, which stays 101, B takes 01 and becomes 10, and C takes 000.
    QTest::newRow("per field") << QStringLiteral("A[3];B[2];C[3]") << QByteArray("\x15") << -1 << 3
                               << false << QByteArray("10110000");
    QTest::newRow("fewer than width")
            << eight << QByteArray("\xFF") << 4 << 1 << false << QByteArray("11110000");
    // An unknown mapping writes no bit, yet the call returns true, so the result does not tell
    // whether the mapping was known.
    QTest::newRow("unknown mapping")
            << eight << QByteArray("\xFF") << -1 << 9 << false << QByteArray("00000000");
    // A register without bits is first padded to the count. 0x81 fills bits 0 to 7 and the low
    // four bits of 0x01 fill bits 8 to 11.
    QTest::newRow("empty register padded") << QString() << QByteArray("\x81\x01") << 12 << 1
                                           << false << QByteArray("100000011000");
}

void TestRegisterValue::fromBytes_mapsInputBits()
{
    QFETCH(QString, definition);
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(int, mapping);
    QFETCH(bool, msbFirst);
    Register r;
    r.setDefinition(definition);
    QVERIFY(r.fromBytes(bytes, count, mapping, msbFirst));
    QTEST(r.toBitString(), "after");

    Register fromHex;
    fromHex.setDefinition(definition);
    // Hex text must take the same path as raw bytes, so a second register with the same definition
    // has to end up with equal bits.
    QVERIFY(fromHex.fromHex(QString::fromLatin1(bytes.toHex()), count, mapping, msbFirst));
    QCOMPARE(fromHex.toBitString(), r.toBitString());
}

void TestRegisterValue::fromBytes_tooFewBytes_refusedWithoutPadding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    // Nine bits need two bytes, so a single byte is refused instead of being filled up with zeros.
    QTest::newRow("one byte short") << QByteArray("\x01") << 9;
    // Rounding INT_MAX up to whole bytes by adding 7 would overflow an int, so the comparison has
    // to avoid that sum.
    QTest::newRow("untrusted huge count") << QByteArray("\x01") << INT_MAX;
    QTest::newRow("no bytes") << QByteArray() << 1;
}

// The register starts empty, so the size check must come before the padding. Otherwise a refused
// call would leave new bits and their signals behind, up to the huge count in the rows.
void TestRegisterValue::fromBytes_tooFewBytes_refusedWithoutPadding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    Register r;
    RegisterSpy spy;
    spy.watch(&r);
    QVERIFY(!r.fromBytes(bytes, count, 1, false));
    QVERIFY(r.isEmpty());
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 0);
}

void TestRegisterValue::fromBytes_emptySlice_makesNoRecords()
{
    Register r;
    r.setDefinition(QStringLiteral("A[8]"));
    // An unknown field name gives a slice without bits, not a null pointer.
    Register *slice = r.sliceByName(QStringLiteral("NONE"));
    QVERIFY(slice->isEmpty());
    // a slice owns no records, so padding it would make bits that nobody deletes
    QVERIFY(slice->fromBytes(QByteArray("\xff"), -1, 1, false));
    QVERIFY(slice->isEmpty());
    QCOMPARE(r.width(), 8);
    QCOMPARE(r.value(), 0u);
}

void TestRegisterValue::fill_writesRangeAndAlwaysAnnounces_data()
{
    // The columns follow the argument order of fill(), where the end comes before the start.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("changed");

    // Nothing changes here, but four Changed signals and one UpdateSet are still sent. There is no
    // extra signal for the whole register, unlike setValue().
    QTest::newRow("all ones already")
            << QByteArray("1111") << 1 << -1 << 0 << QByteArray("1111") << 4;
    QTest::newRow("all zeros") << QByteArray("1111") << 0 << -1 << 0 << QByteArray("0000") << 4;
    // The end is not included: start 1 and end 3 write bits 1 and 2. An end of -1 stands for the
    // width.
    QTest::newRow("middle") << QByteArray("0000") << 1 << 3 << 1 << QByteArray("0110") << 2;
    // The end is cut to the width, so two bits are written. A negative start is raised to 0 in the
    // next row.
    QTest::newRow("huge end clamped")
            << QByteArray("0000") << 1 << INT_MAX << 2 << QByteArray("0011") << 2;
    QTest::newRow("negative start")
            << QByteArray("0000") << 1 << 2 << INT_MIN << QByteArray("1100") << 2;
}

void TestRegisterValue::fill_writesRangeAndAlwaysAnnounces()
{
    QFETCH(QByteArray, before);
    QFETCH(int, value);
    QFETCH(int, end);
    QFETCH(int, start);
    QScopedPointer<Register> r(makeRegister(before));
    RegisterSpy spy;
    spy.watch(r.get());
    r->fill(value, end, start);
    QTEST(r->toBitString(), "after");
    // One announcement per call, also for the row in which the bits already held the value.
    QCOMPARE(spy.count(r.get(), RegisterSpy::UpdateSet), 1);
    QTEST(spy.count(r.get(), RegisterSpy::Changed), "changed");
}

void TestRegisterValue::invertAndMirror_changeBitsAndAnnounce()
{
    Register r(8, QStringLiteral("R"));
    r.setValue(0x0F);
    Register *slice = r.sliceByRange(0, 3);
    RegisterSpy spy;
    spy.watch(&r);
    spy.watch(slice);

    // The slice covers the four ones of 0x0F, so the parent falls to 0. The write is announced by
    // the parent, and the slice sends no Changed signal.
    slice->invert();
    QCOMPARE(r.value(), 0x00u);
    QCOMPARE(spy.count(&r, RegisterSpy::UpdateSet), 1);
    QCOMPARE(spy.count(slice, RegisterSpy::Changed), 0);

    spy.clear();
    // The text has four characters, so it sets bits 0 to 3 and leaves bits 4 to 7 at 0. Its own
    // signals are cleared before the call under test.
    r.setBitString("1100");
    spy.clear();
    // mirror announces from the written register itself, even a slice
    slice->mirror();
    // Only the slice's four bits turn round, 1100 to 0011; the upper half stays as it was.
    QCOMPARE(r.toBitString(), QByteArray("00110000"));
    QCOMPARE(spy.count(slice, RegisterSpy::UpdateSet), 1);
    QCOMPARE(spy.count(&r, RegisterSpy::UpdateSet), 0);
    QCOMPARE(spy.count(slice, RegisterSpy::Changed), 5);
}

void TestRegisterValue::shift_movesBitsSilently_data()
{
    QTest::addColumn<bool>("up");
    QTest::addColumn<uint>("count");
    QTest::addColumn<int>("fill");
    QTest::addColumn<QByteArray>("after");
    // contents before: 1101
    QTest::newRow("up one") << true << 1u << 0 << QByteArray("0110");
    QTest::newRow("up two, fill 1") << true << 2u << 1 << QByteArray("1111");
    QTest::newRow("down one") << false << 1u << 0 << QByteArray("1010");
    QTest::newRow("down one, fill 1") << false << 1u << 1 << QByteArray("1011");
    // The count is larger than an int can hold, so it must be compared with the width before it is
    // used as an index. The whole register then takes the fill value.
    QTest::newRow("up huge count") << true << 4000000000u << 1 << QByteArray("1111");
    QTest::newRow("down huge count") << false << 4000000000u << 0 << QByteArray("0000");
    QTest::newRow("zero count") << true << 0u << 0 << QByteArray("1101");
}

void TestRegisterValue::shift_movesBitsSilently()
{
    QFETCH(bool, up);
    QFETCH(uint, count);
    QFETCH(int, fill);
    QScopedPointer<Register> r(makeRegister("1101"));
    RegisterSpy spy;
    spy.watch(r.get());
    if (up)
        r->shiftUp(count, fill);
    else
        r->shiftDown(count, fill);
    QTEST(r->toBitString(), "after");
    // A shift tells nobody: neither a Changed signal nor an UpdateSet is sent, so code that shows
    // the register must refresh itself.
    QCOMPARE(spy.count(r.get(), RegisterSpy::Changed) + spy.count(r.get(), RegisterSpy::UpdateSet),
             0);

    // With no bits there is nothing to move, and the shift must return without touching an index.
    Register empty;
    empty.shiftUp(3);
    empty.shiftDown(3);
    QVERIFY(empty.isEmpty());
}

void TestRegisterValue::bitwiseWithRegister_needsSameWidth_data()
{
    QTest::addColumn<QByteArray>("other");
    QTest::addColumn<QByteArray>("andResult");
    QTest::addColumn<QByteArray>("orResult");
    QTest::addColumn<QByteArray>("xorResult");
    // this register holds 1100
    QTest::newRow("same width") << QByteArray("1010") << QByteArray("1000") << QByteArray("1110")
                                << QByteArray("0110");
    // A different width makes the operator do nothing to the bits, so 1100 stays in all three
    // columns. It does not work on the shared low bits.
    QTest::newRow("other width") << QByteArray("101") << QByteArray("1100") << QByteArray("1100")
                                 << QByteArray("1100");
}

void TestRegisterValue::bitwiseWithRegister_needsSameWidth()
{
    QFETCH(QByteArray, other);
    QScopedPointer<Register> b(makeRegister(other));
    // The parameter type written in the struct picks the overload that takes a register; the
    // operators also exist for a number.
    const struct
    {
        Register &(Register::*op)(const Register &);
        const char *column;
    } ops[] = {{&Register::operator&=, "andResult"},
               {&Register::operator|=, "orResult"},
               {&Register::operator^=, "xorResult"}};
    for (const auto &o : ops) {
        // The operators change their left side, so each one needs a fresh register holding 1100.
        QScopedPointer<Register> a(makeRegister("1100"));
        RegisterSpy spy;
        spy.watch(a.get());
        ((*a).*o.op)(*b);
        QTEST(a->toBitString(), o.column);
        // announced even when nothing changed; the records are written without changed()
        QCOMPARE(spy.count(a.get(), RegisterSpy::UpdateSet), 1);
        QCOMPARE(spy.count(a.get(), RegisterSpy::Changed), 0);
    }
}

void TestRegisterValue::bitwiseWithUInt_changesLow32Bits_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<uint>("before");
    QTest::addColumn<uint>("operand");
    QTest::addColumn<uint>("andResult");
    QTest::addColumn<uint>("orResult");
    QTest::addColumn<uint>("xorResult");
    // The register has 16 bits, so only 0x5678 of the operand counts: 0x00F0 and 0x5678 give
    // 0x0070, or gives 0x56F8 and exclusive or gives 0x5688.
    QTest::newRow("16 bits") << 16 << 0x00F0u << 0x12345678u << 0x0070u << 0x56F8u << 0x5688u;
    QTest::newRow("32 bits") << 32 << 0xFFFF0000u << 0x0F0F0F0Fu << 0x0F0F0000u << 0xFFFF0F0Fu
                             << 0xF0F00F0Fu;
}

void TestRegisterValue::bitwiseWithUInt_changesLow32Bits()
{
    QFETCH(int, width);
    QFETCH(uint, before);
    QFETCH(uint, operand);
    // Same table as for registers, with the parameter type quint32 to pick the number overloads.
    const struct
    {
        Register &(Register::*op)(quint32);
        const char *column;
    } ops[] = {{&Register::operator&=, "andResult"},
               {&Register::operator|=, "orResult"},
               {&Register::operator^=, "xorResult"}};
    for (const auto &o : ops) {
        Register r(width, QStringLiteral("R"));
        r.setValue(before);
        RegisterSpy spy;
        spy.watch(&r);
        (r.*o.op)(operand);
        QTEST(r.value(), o.column);
        QCOMPARE(spy.count(&r, RegisterSpy::UpdateSet), 1);
    }
}

void TestRegisterValue::comparisons_compareValues_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<uint>("number");
    QTest::addColumn<bool>("equalRegisters");
    QTest::addColumn<bool>("equalNumber");
    QTest::newRow("same") << QByteArray("1010") << QByteArray("1010") << 5u << true << true;
    // Only the low four bits of 0xF5 are compared, and 5 is 1010 with bit 0 first, so the number
    // is equal. The registers differ in bit 3.
    QTest::newRow("number above width ignored")
            << QByteArray("1010") << QByteArray("1011") << 0xF5u << false << true;
    // Both texts stand for the value 1, but registers of different widths are not equal.
    QTest::newRow("other width") << QByteArray("10") << QByteArray("100") << 2u << false << false;
    // Without bits there is nothing that could differ, so an empty register equals another empty
    // one and also the number 7.
    QTest::newRow("both empty") << QByteArray() << QByteArray() << 7u << true << true;
    // Comparing with 0 looks at bit 39 too and finds a difference, although value() would drop
    // that bit and give 0. For wide registers this is not the same as testing isNonZero().
    QTest::newRow("40 bits, top set")
            << QByteArray(39, '0') + "1" << QByteArray(40, '0') << 0u << false << false;
}

void TestRegisterValue::comparisons_compareValues()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(uint, number);
    QFETCH(bool, equalRegisters);
    QFETCH(bool, equalNumber);
    QScopedPointer<Register> ra(makeRegister(a));
    QScopedPointer<Register> rb(makeRegister(b));
    QCOMPARE(*ra == *rb, equalRegisters);
    QCOMPARE(*ra != *rb, !equalRegisters);
    QCOMPARE(*ra == number, equalNumber);
    QCOMPARE(*ra != number, !equalNumber);
}

void TestRegisterValue::complement_copiesInvertedAndAnnouncesSource()
{
    Register r;
    r.setDefinition(QStringLiteral("@register=R;A[2];B[2]"));
    // The value 3 fills field A, so B holds 00 and its complement is 11.
    r.setValue(0x3);
    Register *slice = r.sliceByName("B");
    RegisterSpy spy;
    spy.watch(&r);
    spy.watch(slice);
    const Register inverted = ~*slice;
    QCOMPARE(inverted.toBitString(), QByteArray("11"));
    QCOMPARE(inverted.bit(0)->name(), QStringLiteral("B"));
    // The result has records of its own, so the parent keeps its value 3, and the result can be
    // used without the slice.
    QVERIFY(!inverted.isSlice());
    QCOMPARE(r.value(), 0x3u);
    // The operator only reads its operand, yet it sends an UpdateSet, and it comes from the parent
    // rather than the slice.
    QCOMPARE(spy.names(&r, RegisterSpy::UpdateSet), QStringList {QStringLiteral("R")});
    QCOMPARE(spy.count(slice, RegisterSpy::UpdateSet), 0);
}

void TestRegisterValue::copyBits_matchesByNamesOrFillsEmpty()
{
    Register source;
    source.setDefinition(QStringLiteral("@field=A[2] @value=3 @descr=first @unit=V;B"));

    Register other;
    other.setDefinition(QStringLiteral("X[3]"));
    // Both registers have three bits, but the names differ, so the copy is refused and the target
    // keeps its zeros.
    QVERIFY(!Register::copyBits(&other, &source));
    QCOMPARE(other.toBitString(), QByteArray("000"));

    Register empty;
    RegisterSpy spy;
    spy.watch(&empty);
    // An empty target is filled instead: it receives bits with the names, groups, descriptions and
    // attributes of the source. A holds 3 and B holds 0, which gives 110, with one Changed signal
    // for each new bit.
    QVERIFY(Register::copyBits(&empty, &source));
    QCOMPARE(empty.toBitString(), QByteArray("110"));
    QCOMPARE(empty.bit(1)->description(), QStringLiteral("first"));
    QCOMPARE(empty.bit(1)->attribute(QStringLiteral("unit")), QStringLiteral("V"));
    QCOMPARE(empty.bit(2)->group(), 1);
    QCOMPARE(spy.count(&empty, RegisterSpy::Changed), 3);

    // same names: values only, bit by bit
    source.setBit(2, 1);
    Register same;
    same.setDefinition(QStringLiteral("A[2];B"));
    // Assignment between registers goes by the same names. Bit 2 of the source was set just
    // before, so the target reads 111.
    same = source;
    QCOMPARE(same.toBitString(), QByteArray("111"));

    // A null pointer on either side gives false, so callers can pass the result of a failed
    // lookup.
    QVERIFY(!Register::copyBits(nullptr, &source));
    QVERIFY(!Register::copyBits(&empty, nullptr));
    // an empty slice owns no records, so nothing may be made for it
    Register *emptySlice = source.sliceByName("none");
    QVERIFY(!Register::copyBits(emptySlice, &source));
    QVERIFY(emptySlice->isEmpty());
}

void TestRegisterValue::parseBitString_readsFromTheEnd_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("expected");
    // The last character is bit 0, and blanks and dots take no place, so the text counts as 101,
    // which is 5.
    QTest::newRow("blank skipped") << QByteArray("10 1") << 5u;
    QTest::newRow("dots skipped") << QByteArray("1.0.1") << 5u;
    // An unknown character takes a place and counts as 0, unlike a blank or a dot. If it were
    // skipped, the result would be 3.
    QTest::newRow("other character is 0") << QByteArray("1x1") << 5u;
    QTest::newRow("40 ones") << QByteArray(40, '1') << 0xFFFFFFFFu;
    // The one stands 32 places from the end, above the highest bit of the result, so it is dropped
    // without a warning.
    QTest::newRow("bit 32 dropped") << QByteArray("1") + QByteArray(32, '0') << 0u;
    QTest::newRow("empty") << QByteArray() << 0u;
}

void TestRegisterValue::parseBitString_readsFromTheEnd()
{
    QFETCH(QByteArray, text);
    QTEST(Register::parseBitString(text), "expected");
}

void TestRegisterValue::stretch_repeatsBytesAndBits()
{
    QCOMPARE(Register::stretchBytes("ab", 3), QByteArray("aaabbb"));
    QCOMPARE(Register::stretchBytes("ab", 0), QByteArray());
    // 0xA0 = 1010 0000: each bit twice gives 1100 1100 0000 0000
    QCOMPARE(Register::stretchBits(QByteArray("\xA0", 1), 2).toHex(), QByteArray("cc00"));
    // Three copies of the top bit give 111, and the seven zeros become 21, so 24 bits fill three
    // bytes.
    QCOMPARE(Register::stretchBits(QByteArray("\x80", 1), 3).toHex(), QByteArray("e00000"));
    // A factor of zero or less gives an empty array and no warning.
    QCOMPARE(Register::stretchBits("a", -1), QByteArray());
}

// Four bytes times INT_MAX is more than an int can count, so the size must be worked out in a
// wider type and refused before memory is taken. An ignoreMessage() call covers one message, so it
// is repeated before the second stretch.
void TestRegisterValue::stretch_hugeFactor_givesEmpty()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too large")));
    QCOMPARE(Register::stretchBytes("abcd", INT_MAX), QByteArray());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too large")));
    QCOMPARE(Register::stretchBits("abcd", INT_MAX), QByteArray());
}

void TestRegisterValue::bytesToBitString_clampsLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("order");
    QTest::addColumn<QByteArray>("text");
    // 0x05 has bits 0 and 2 set, so its first four bits from the low end read 1010. Order 0 turns
    // round only the four requested characters, not the whole byte.
    QTest::newRow("low bit first") << QByteArray("\x05") << 4 << 1 << QByteArray("1010");
    QTest::newRow("reversed") << QByteArray("\x05") << 4 << 0 << QByteArray("0101");
    QTest::newRow("two bytes") << QByteArray("\x01\x80", 2) << 16 << 1
                               << QByteArray("1000000000000001");
    // The length is cut to the eight bits that exist, so a huge one neither reads past the bytes
    // nor reserves memory for itself.
    QTest::newRow("length above bytes clamped")
            << QByteArray("\x01") << 1000000000 << 1 << QByteArray("10000000");
    QTest::newRow("negative length") << QByteArray("\x01") << -5 << 1 << QByteArray();
}

void TestRegisterValue::bytesToBitString_clampsLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(int, order);
    QTEST(Register::bytesToBitString(bytes, length, order), "text");
}

void TestRegisterValue::bitStringToBytes_packsInBothOrders_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("bitZeroFirst");
    QTest::addColumn<bool>("msbFirst");
    QTest::addColumn<QByteArray>("hex");
    // Characters 0 and 9 are set. Character 9 is the second place of the second byte, 0x02 from
    // the low end or 0x40 with msbFirst.
    QTest::newRow("low bit first")
            << QByteArray("1000000001") << true << false << QByteArray("0102");
    QTest::newRow("msb first") << QByteArray("1000000001") << true << true << QByteArray("8040");
    QTest::newRow("from the back")
            << QByteArray("1000000001") << false << false << QByteArray("0102");
    // The last character is bit 0, so 110 sets bits 1 and 2 and gives 0x06. Read from the front it
    // would give 0x03.
    QTest::newRow("from the back, three")
            << QByteArray("110") << false << false << QByteArray("06");
    QTest::newRow("empty") << QByteArray() << true << false << QByteArray();
}

void TestRegisterValue::bitStringToBytes_packsInBothOrders()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, bitZeroFirst);
    QFETCH(bool, msbFirst);
    QTEST(Register::bitStringToBytes(text, bitZeroFirst, msbFirst).toHex(), "hex");
}

// As these tests use no widgets, the macro sets up a QCoreApplication only.
QTEST_GUILESS_MAIN(TestRegisterValue)
#include "tst_registervalue.moc"
