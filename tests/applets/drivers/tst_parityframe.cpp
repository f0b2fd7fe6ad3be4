// Covers the parity-framed SPI words of the KDM20846/47 and the decoding of their replies, on
// their own and against the chip model through the real board link.
#include "chipbench.h"
#include "paritychipmodel.h"
#include "parityframe.h"
#include "spiframes.h"

#include <QtTest>

using Fields = QList<ParityFrame::Field>;
// Makes the field list usable as a QVariant, which test data columns need: addColumn<Fields> and
// QFETCH(Fields, ...) below would not compile without it.
Q_DECLARE_METATYPE(Fields)
Q_DECLARE_METATYPE(ParityChipModel::Chip)

namespace {

// Counts the set bits of a whole 16-bit word, independently of ParityFrame::parity, so a mistake
// there cannot hide itself in the odd-ones check.
int ones(quint16 word)
{
    int count = 0;
    for (int i = 0; i < 16; ++i)
        count += (word >> i) & 1;
    return count;
}

// Turns a field list into one line such as "SPIERR=0 UV=1 DATA=341". Comparing these strings
// checks names, values, order and number of fields at once, and a failing QCOMPARE prints both
// lists in readable form.
QString shown(const Fields &fields)
{
    QStringList items;
    for (const ParityFrame::Field &field : fields)
        items << QStringLiteral("%1=%2").arg(QLatin1String(field.name)).arg(field.value);
    return items.join(QLatin1Char(' '));
}

// Every chip register holds a value of its own, so a read shows which one answered.
quint32 presetValue(int address)
{
    // For addresses 0 to 31 the product is at most 217, so it never touches bit 9 (0x200) and the
    // result stays distinct and within the 10 data bits. Address 1 gives 0x207, address 31 gives
    // 0x2D9. Bit 9 also keeps each value nonzero, so an empty reply cannot pass for register 0.
    return 0x200 | quint32(address * 7);
}

} // namespace

class TestParityFrame : public QObject
{
    Q_OBJECT

private slots:
    // Rows for the test function of the same name without _data. Qt Test checks the type of each
    // streamed value against its column, hence the u suffix on the quint32 values and none on the
    // int count.
    void parity_word_isXorOfLowBits_data()
    {
        QTest::addColumn<quint32>("word");
        QTest::addColumn<int>("count");
        QTest::addColumn<quint32>("parity");
        QTest::newRow("no bits counted") << 0xFFFFu << 0 << 0u;
        QTest::newRow("zero") << 0u << 16 << 0u;
        QTest::newRow("one bit") << 0x0400u << 16 << 1u;
        QTest::newRow("sixteen ones") << 0xFFFFu << 16 << 0u;
        // Bits 15 and 16 are both set, but a count of 16 takes in bit 15 only, so the parity is 1.
        // Counting one bit too many would give 0.
        QTest::newRow("bit above the count") << 0x18000u << 16 << 1u;
        QTest::newRow("all 32") << 0x80000001u << 32 << 0u;
        // Shifting a 32-bit word by 32 or more is undefined in C++, so a count past the width must
        // be limited to the 32 bits there are. Bit 31 is then the single one counted.
        QTest::newRow("count past 32") << 0x80000000u << 40 << 1u;
    }

    void parity_word_isXorOfLowBits()
    {
        QFETCH(quint32, word);
        QFETCH(int, count);
        QFETCH(quint32, parity);
        QCOMPARE(ParityFrame::parity(word, count), parity);
    }

    // The expected words fix two layouts. A read has bit 15 clear, five address bits from bit 10
    // and parity in bit 9: address 5 gives 0x1400 with two ones, so parity makes it 0x1600. A
    // write has bit 15 set, four address bits from bit 11, parity in bit 10 and data in bits 0 to
    // 9: 0x3FF to address 2 gives 0x93FF with twelve ones, so parity makes it 0x97FF.
    void frame_access_givesWordWithOddOnesAndReachesTheChip_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("address");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<int>("word");
        QTest::newRow("read 0") << false << 0 << 0u << 0x0200;
        QTest::newRow("read 1") << false << 1 << 0u << 0x0400;
        QTest::newRow("read 5") << false << 5 << 0u << 0x1600;
        QTest::newRow("read 12") << false << 12 << 0u << 0x3200;
        QTest::newRow("read 31") << false << 31 << 0u << 0x7C00;
        // Only the low five address bits fit a read: 33 & 31 is 1.
        QTest::newRow("read 33 is read 1") << false << 33 << 0u << 0x0400;
        QTest::newRow("write 0 to 1") << true << 1 << 0x000u << 0x8C00;
        QTest::newRow("write 0x0AB to 1") << true << 1 << 0x0ABu << 0x88AB;
        QTest::newRow("write 0x3FF to 2") << true << 2 << 0x3FFu << 0x97FF;
        QTest::newRow("write 0x155 to 11") << true << 11 << 0x155u << 0xD955;
        // Bit 10 is the parity position in a write. Data that reached it would corrupt the parity,
        // so the value is cut to 10 bits first; 0x9800 already has three ones and needs no parity
        // bit.
        QTest::newRow("write 0x400 to 3 drops bit 10") << true << 3 << 0x400u << 0x9800;
        // A write carries four address bits, one fewer than a read, so 16 wraps to 0 here while a
        // read could still reach it.
        QTest::newRow("write to 16 is write to 0") << true << 16 << 0x000u << 0x8000;
        QTest::newRow("write 0x2AA to 12") << true << 12 << 0x2AAu << 0xE6AA;
    }

    void frame_access_givesWordWithOddOnesAndReachesTheChip()
    {
        QFETCH(bool, write);
        QFETCH(int, address);
        QFETCH(quint32, value);
        QFETCH(int, word);
        const quint16 built =
                write ? ParityFrame::writeWord(address, value) : ParityFrame::readWord(address);
        // The column is an int so that rows can hold plain hex literals; the cast brings it to the
        // type of the built word.
        QCOMPARE(built, quint16(word));
        QCOMPARE(ones(built) % 2, 1);

        ChipBench<ParityChipModel> bench(ParityChipModel::Chip::KDM20847);
        QVERIFY(bench.start());
        // All 32 addresses a read can name are filled, so a wrongly encoded address returns
        // another register's value and fails the comparison.
        for (int a = 0; a < 32; ++a)
            bench.chip.presetRegister(a, presetValue(a));
        quint16 reply = 0;
        QCOMPARE(SpiFrames::exchange(bench.board, built, false, &reply), SpiFrames::Outcome::Done);
        // One exchange must put exactly one frame on the bus, with the bits unchanged by the board
        // link.
        QCOMPARE(bench.chip.frames(), QList<quint16>({built}));
        QCOMPARE(bench.chip.parityErrors(), 0);
        if (write) {
            // The same four-bit wrap as in the write word: 16 becomes 0.
            const int target = address & 0x0F;
            // the configuration registers take the data; the no-operation register ignores it
            const quint32 expected = target == 0 ? presetValue(0) : (value & 0x3FF);
            QCOMPARE(bench.chip.peekRegister(target), expected);
        } else {
            // Bits 10 to 15 of a read reply are not data, so they are masked off before comparing.
            // The address wraps at five bits here, as in the read word.
            QCOMPARE(reply & 0x3FFu, presetValue(address & 0x1F) & 0x3FF);
        }
    }

    // The three reply kinds lay out their bits differently, and the reply itself does not say
    // which kind it is: the caller has to know which frame came before.
    void decode_reply_givesFieldsInOrder_data()
    {
        QTest::addColumn<int>("kind"); // 0 read, 1 write after read, 2 write after write
        QTest::addColumn<bool>("withBemfRes");
        QTest::addColumn<int>("reply");
        QTest::addColumn<Fields>("fields");
        QTest::newRow("read all ones")
                << 0 << true << 0xFFFF << Fields {{"SPIERR", 1}, {"UV", 1}, {"ELDEF", 1},
                                                  {"TSD", 1},    {"TW", 1}, {"DATA", 1023}};
        QTest::newRow("read zero")
                << 0 << true << 0x0000 << Fields {{"SPIERR", 0}, {"UV", 0}, {"ELDEF", 0},
                                                  {"TSD", 0},    {"TW", 0}, {"DATA", 0}};
        QTest::newRow("read skips bit 14")
                << 0 << true << 0x4000 << Fields {{"SPIERR", 0}, {"UV", 0}, {"ELDEF", 0},
                                                  {"TSD", 0},    {"TW", 0}, {"DATA", 0}};
        // 0xA5A5 tells neighbouring bits apart: bits 15, 13 and 10 are SPIERR, UV and TW, bits 12
        // and 11 are clear, and the low ten bits leave 0x1A5.
        QTest::newRow("read mixed")
                << 0 << false << 0xA5A5 << Fields {{"SPIERR", 1}, {"UV", 1}, {"ELDEF", 0},
                                                   {"TSD", 0},    {"TW", 1}, {"DATA", 0x1A5}};
        // After a read, the write reply holds its flags in the low bits: BemfRes in bit 4, then
        // UV, ELDEF, TSD and TW down to bit 0. 0x0013 sets bits 4, 1 and 0. SPIERR stays in bit
        // 15.
        QTest::newRow("write after read, KDM20847")
                << 1 << true << 0x0013 << Fields {{"SPIERR", 0}, {"BemfRes", 1}, {"UV", 0},
                                                  {"ELDEF", 0},  {"TSD", 1},     {"TW", 1}};
        // The same word as the row above, with bit 4 left out of the list instead of being
        // reported as 0.
        QTest::newRow("write after read, KDM20846")
                << 1 << false << 0x0013
                << Fields {{"SPIERR", 0}, {"UV", 0}, {"ELDEF", 0}, {"TSD", 1}, {"TW", 1}};
        QTest::newRow("write after read, SPIERR and UV")
                << 1 << false << 0x8008
                << Fields {{"SPIERR", 1}, {"UV", 1}, {"ELDEF", 0}, {"TSD", 0}, {"TW", 0}};
        // This kind carries no flags; the upper six bits are dropped even when set.
        QTest::newRow("write after write") << 2 << true << 0xFFFF << Fields {{"DATA", 1023}};
    }

    void decode_reply_givesFieldsInOrder()
    {
        QFETCH(int, kind);
        QFETCH(bool, withBemfRes);
        QFETCH(int, reply);
        QFETCH(Fields, fields);
        const quint16 word = quint16(reply);
        const Fields got = kind == 0 ? ParityFrame::decodeRead(word)
                : kind == 1          ? ParityFrame::decodeWriteAfterRead(word, withBemfRes)
                                     : ParityFrame::decodeWriteAfterWrite(word);
        QCOMPARE(shown(got), shown(fields));
    }

    // Each row gives the flags raised in the chip model and the two field lists expected from
    // them, first for the read, then for the write after it. BemfRes shows up only in the second
    // list, as a read reply has no field for it.
    void chipReplies_readWriteWrite_decodeAsStatusThenData_data()
    {
        QTest::addColumn<ParityChipModel::Chip>("chip");
        QTest::addColumn<int>("status");
        QTest::addColumn<Fields>("afterRead");
        QTest::addColumn<Fields>("afterWrite");
        using C = ParityChipModel::Chip;
        QTest::newRow("KDM20847 quiet")
                << C::KDM20847 << 0 << Fields {{"SPIERR", 0}, {"UV", 0}, {"ELDEF", 0},
                                               {"TSD", 0},    {"TW", 0}, {"DATA", 0x155}}
                << Fields {{"SPIERR", 0}, {"BemfRes", 0}, {"UV", 0},
                           {"ELDEF", 0},  {"TSD", 0},     {"TW", 0}};
        QTest::newRow("KDM20847 every flag")
                << C::KDM20847
                << int(ParityChipModel::TW | ParityChipModel::TSD | ParityChipModel::ELDEF |
                       ParityChipModel::UV | ParityChipModel::BemfRes)
                << Fields {{"SPIERR", 0}, {"UV", 1}, {"ELDEF", 1},
                           {"TSD", 1},    {"TW", 1}, {"DATA", 0x155}}
                << Fields {{"SPIERR", 0}, {"BemfRes", 1}, {"UV", 1},
                           {"ELDEF", 1},  {"TSD", 1},     {"TW", 1}};
        QTest::newRow("KDM20847 thermal")
                << C::KDM20847 << int(ParityChipModel::TW | ParityChipModel::TSD)
                << Fields {{"SPIERR", 0}, {"UV", 0}, {"ELDEF", 0},
                           {"TSD", 1},    {"TW", 1}, {"DATA", 0x155}}
                << Fields {{"SPIERR", 0}, {"BemfRes", 0}, {"UV", 0},
                           {"ELDEF", 0},  {"TSD", 1},     {"TW", 1}};
        QTest::newRow("KDM20846 has no BemfRes")
                << C::KDM20846 << int(ParityChipModel::UV | ParityChipModel::BemfRes)
                << Fields {{"SPIERR", 0}, {"UV", 1}, {"ELDEF", 0},
                           {"TSD", 0},    {"TW", 0}, {"DATA", 0x155}}
                << Fields {{"SPIERR", 0}, {"UV", 1}, {"ELDEF", 0}, {"TSD", 0}, {"TW", 0}};
    }

    // The order of the three exchanges matters, because the reply to a write depends on the frame
    // before it: the first write follows a read and answers flags, the second follows a write and
    // answers data. Another frame in between would change which decoder fits.
    void chipReplies_readWriteWrite_decodeAsStatusThenData()
    {
        QFETCH(ParityChipModel::Chip, chip);
        QFETCH(int, status);
        QFETCH(Fields, afterRead);
        QFETCH(Fields, afterWrite);
        const bool withBemfRes = chip == ParityChipModel::Chip::KDM20847;
        ChipBench<ParityChipModel> bench(chip);
        QVERIFY(bench.start());
        bench.chip.presetRegister(2, 0x155);
        bench.chip.setStatus(status);

        quint16 reply = 0;
        QCOMPARE(SpiFrames::exchange(bench.board, ParityFrame::readWord(2), false, &reply),
                 SpiFrames::Outcome::Done);
        QCOMPARE(shown(ParityFrame::decodeRead(reply)), shown(afterRead));
        QCOMPARE(SpiFrames::exchange(bench.board, ParityFrame::writeWord(2, 0x0F0), false, &reply),
                 SpiFrames::Outcome::Done);
        QCOMPARE(shown(ParityFrame::decodeWriteAfterRead(reply, withBemfRes)), shown(afterWrite));
        // a second write answers what the register held before it
        QCOMPARE(SpiFrames::exchange(bench.board, ParityFrame::writeWord(2, 0x00F), false, &reply),
                 SpiFrames::Outcome::Done);
        QCOMPARE(shown(ParityFrame::decodeWriteAfterWrite(reply)), shown(Fields {{"DATA", 0x0F0}}));
        // The second write took effect too, although its reply showed the older 0x0F0.
        QCOMPARE(bench.chip.peekRegister(2), 0x00Fu);
    }

    void chip_frameWithEvenOnes_setsSpiErrAndChangesNothing()
    {
        ChipBench<ParityChipModel> bench(ParityChipModel::Chip::KDM20847);
        QVERIFY(bench.start());
        bench.chip.presetRegister(1, 0x123);
        // Inverts bit 0 of the next frame on its way to the chip. The write word 0x88AB has seven
        // ones; it arrives as 0x88AA with six, which breaks the odd-ones rule.
        bench.chip.flipNextFrame(0x0001);

        quint16 reply = 0;
        QCOMPARE(SpiFrames::exchange(bench.board, ParityFrame::writeWord(1, 0x0AB), false, &reply),
                 SpiFrames::Outcome::Done);
        // The rejected frame is answered with bit 15 alone, without flags or data.
        QCOMPARE(reply, quint16(0x8000));
        QCOMPARE(bench.chip.parityErrors(), 1);
        QCOMPARE(bench.chip.peekRegister(1), 0x123u);

        // the next good frame reports the error once and clears it
        QCOMPARE(SpiFrames::exchange(bench.board, ParityFrame::readWord(1), false, &reply),
                 SpiFrames::Outcome::Done);
        // Relies on SPIERR being the first field decodeRead returns.
        QCOMPARE(ParityFrame::decodeRead(reply).first().value, 1u);
        QCOMPARE(reply & 0x3FFu, 0x123u);
        QCOMPARE(SpiFrames::exchange(bench.board, ParityFrame::readWord(1), false, &reply),
                 SpiFrames::Outcome::Done);
        QCOMPARE(ParityFrame::decodeRead(reply).first().value, 0u);
    }

    // Which addresses refuse a write depends on the chip.
    void chip_statusRegister_ignoresWrites_data()
    {
        QTest::addColumn<ParityChipModel::Chip>("chip");
        QTest::addColumn<int>("address");
        using C = ParityChipModel::Chip;
        QTest::newRow("KDM20847 no-operation") << C::KDM20847 << 0;
        QTest::newRow("KDM20847 status 5") << C::KDM20847 << 5;
        QTest::newRow("KDM20847 status 10") << C::KDM20847 << 10;
        QTest::newRow("KDM20846 address 3") << C::KDM20846 << 3;
        QTest::newRow("KDM20846 status 8") << C::KDM20846 << 8;
    }

    void chip_statusRegister_ignoresWrites()
    {
        QFETCH(ParityChipModel::Chip, chip);
        QFETCH(int, address);
        ChipBench<ParityChipModel> bench(chip);
        QVERIFY(bench.start());
        bench.chip.presetRegister(address, 0x0C3);
        // The data differs from the preset 0x0C3, so a write that got through would show. The
        // exchange itself still ends as Done: the chip ignores the data without reporting a
        // failure. The reply is not needed, hence the null pointer.
        QCOMPARE(SpiFrames::exchange(bench.board, ParityFrame::writeWord(address, 0x3FF), false,
                                     nullptr),
                 SpiFrames::Outcome::Done);
        QCOMPARE(bench.chip.peekRegister(address), 0x0C3u);
    }
};

// Runs the tests with a QCoreApplication, which gives an event loop but needs no display; code
// that creates widgets could not run under it.
QTEST_GUILESS_MAIN(TestParityFrame)
#include "tst_parityframe.moc"
