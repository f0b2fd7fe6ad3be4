// Covers the address-nibble SPI words of the KDM20841/44, on their own and against the chip
// model through the real board link, with the KDM20844's register banks.
#include "addressnibbleframe.h"
#include "chipbench.h"
#include "nibblechipmodel.h"
#include "spiframes.h"

#include <QtTest>

// Makes the chip enum known to Qt's meta-type system, so that data slots can use it as a column
// type and QFETCH can take it out again. The tests first check the words as plain numbers, then
// send them through a ChipBench: SpiFrames::exchange carries a word over the board link, and the
// chip model is inspected directly with peekRegister, frames and mappedAddress. Each chip test
// starts a bench of its own, so no register value or bank choice carries over to the next.
Q_DECLARE_METATYPE(NibbleChipModel::Chip)

class TestAddressNibbleFrame : public QObject
{
    Q_OBJECT

private slots:
    // A read carries the address in bits 11..8, a write carries it in bits 15..12 with the data in
    // bits 7..0. Writing 0x5A to 3 gives 0x3000 | 0x5A = 0x305A.
    void words_access_haveAddressAndDataInTheirPlaces_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("address");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<int>("word");
        QTest::newRow("read 0") << false << 0 << 0u << 0x0000;
        QTest::newRow("read 1") << false << 1 << 0u << 0x0100;
        QTest::newRow("read 3") << false << 3 << 0u << 0x0300;
        QTest::newRow("read 15") << false << 15 << 0u << 0x0F00;
        // Only four address bits fit: 20 is 0x14, and its low nibble is 4. The fifth bit is lost
        // in the word, which is why the KDM20844 needs a bank bit.
        QTest::newRow("read 20 is read 4") << false << 20 << 0u << 0x0400;
        QTest::newRow("read 31 is read 15") << false << 31 << 0u << 0x0F00;
        QTest::newRow("write 0x5A to 3") << true << 3 << 0x5Au << 0x305A;
        QTest::newRow("write 0x35 to 2") << true << 2 << 0x35u << 0x2035;
        // Bit 8 of 0x1AB would fall into the unused bits 11..8, so the data is cut to 0xAB.
        QTest::newRow("write 0x1AB to 7 keeps eight bits") << true << 7 << 0x1ABu << 0x70AB;
        QTest::newRow("write 0x81 to 30 is to 14") << true << 30 << 0x81u << 0xE081;
        QTest::newRow("write 0xFF to 15") << true << 15 << 0xFFu << 0xF0FF;
    }

    void words_access_haveAddressAndDataInTheirPlaces()
    {
        QFETCH(bool, write);
        QFETCH(int, address);
        QFETCH(quint32, value);
        QFETCH(int, word);
        const quint16 built = write ? AddressNibbleFrame::writeWord(address, value)
                                    : AddressNibbleFrame::readWord(address);
        QCOMPARE(built, quint16(word));
        // a read never fills bits 15..12 or 7..0, a write never bits 11..8
        QCOMPARE(built & (write ? 0x0F00 : 0xF0FF), 0);
    }

    // The upper byte of a reply is no part of the register value: 0x12AB gives 0xAB.
    void registerValue_reply_keepsTheLowByte()
    {
        QCOMPARE(AddressNibbleFrame::registerValue(0x12AB), 0xABu);
        QCOMPARE(AddressNibbleFrame::registerValue(0x00FF), 0xFFu);
    }

    void chip_writeThenRead_roundTripsEveryConfigRegister_data()
    {
        QTest::addColumn<NibbleChipModel::Chip>("chip");
        QTest::addColumn<int>("address");
        QTest::addColumn<quint32>("value");
        using C = NibbleChipModel::Chip;
        QTest::newRow("KDM20841 1") << C::KDM20841 << 1 << 0x5Au;
        QTest::newRow("KDM20841 4") << C::KDM20841 << 4 << 0xFFu;
        QTest::newRow("KDM20844 3") << C::KDM20844 << 3 << 0xA5u;
        QTest::newRow("KDM20844 6") << C::KDM20844 << 6 << 0x01u;
        // 0x7F sets every bit but bit 7, which is AD4, so this write does not switch the bank
        // before the register is read back.
        QTest::newRow("KDM20844 7 without AD4") << C::KDM20844 << 7 << 0x7Fu;
    }

    void chip_writeThenRead_roundTripsEveryConfigRegister()
    {
        QFETCH(NibbleChipModel::Chip, chip);
        QFETCH(int, address);
        QFETCH(quint32, value);
        ChipBench<NibbleChipModel> bench(chip);
        QVERIFY(bench.start());

        const quint16 write = AddressNibbleFrame::writeWord(address, value);
        QCOMPARE(SpiFrames::exchange(bench.board, write, false, nullptr), SpiFrames::Outcome::Done);
        // Looks into the model directly, so a fault in the write is told apart from one in the
        // read that follows.
        QCOMPARE(bench.chip.peekRegister(address), value);

        const quint16 read = AddressNibbleFrame::readWord(address);
        quint16 reply = 0;
        // With true, a follow-up word is sent after the read, and its frame brings the answer
        // back.
        QCOMPARE(SpiFrames::exchange(bench.board, read, true, &reply), SpiFrames::Outcome::Done);
        QCOMPARE(AddressNibbleFrame::registerValue(reply), value);
        // Pins the traffic as well as the values: one frame for the write, two for the read.
        QCOMPARE(bench.chip.frames(), QList<quint16>({write, read, SpiFrames::FollowUpWord}));
    }

    void chip_read_answersInTheNextFrameOnly()
    {
        ChipBench<NibbleChipModel> bench(NibbleChipModel::Chip::KDM20841);
        QVERIFY(bench.start());
        bench.chip.presetRegister(9, 0x3C);
        // without the follow-up the read's own frame carries nothing yet
        quint16 reply = 0xBEEF;
        QCOMPARE(SpiFrames::exchange(bench.board, AddressNibbleFrame::readWord(9), false, &reply),
                 SpiFrames::Outcome::Done);
        // The 0xBEEF put in beforehand shows that the reply really was overwritten with 0 and not
        // just left alone.
        QCOMPARE(reply, quint16(0));
        // the next frame, whatever it is, brings the register
        QCOMPARE(SpiFrames::exchange(bench.board, AddressNibbleFrame::writeWord(1, 0), false,
                                     &reply),
                 SpiFrames::Outcome::Done);
        // A write to register 1 collects the answer for register 9, so the reply belongs to the
        // frame before and not to the word just sent.
        QCOMPARE(reply, quint16(0x3C));
    }

    // The last column is the register expected to answer. With AD4 set, nibble 4 means 4 + 16 =
    // 20, while register 5 has no twin and answers in both banks.
    void chip_bank_followsAd4_data()
    {
        QTest::addColumn<NibbleChipModel::Chip>("chip");
        QTest::addColumn<quint32>("register7");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("answering");
        using C = NibbleChipModel::Chip;
        QTest::newRow("KDM20844 AD4 0, nibble 4") << C::KDM20844 << 0x00u << 4 << 4;
        QTest::newRow("KDM20844 AD4 1, nibble 4") << C::KDM20844 << 0x80u << 4 << 20;
        QTest::newRow("KDM20844 AD4 1, nibble 14") << C::KDM20844 << 0x80u << 14 << 30;
        QTest::newRow("KDM20844 AD4 1, nibble 15") << C::KDM20844 << 0x80u << 15 << 31;
        QTest::newRow("KDM20844 AD4 0, address 31") << C::KDM20844 << 0x00u << 31 << 15;
        QTest::newRow("KDM20844 AD4 1, register without twin") << C::KDM20844 << 0x80u << 5 << 5;
        QTest::newRow("KDM20844 other bits of 7") << C::KDM20844 << 0x7Fu << 4 << 4;
        QTest::newRow("KDM20841 has one bank") << C::KDM20841 << 0x80u << 4 << 4;
    }

    void chip_bank_followsAd4()
    {
        QFETCH(NibbleChipModel::Chip, chip);
        QFETCH(quint32, register7);
        QFETCH(int, address);
        QFETCH(int, answering);
        ChipBench<NibbleChipModel> bench(chip);
        QVERIFY(bench.start());
        // Gives each register a value that names it: 4 holds 0x44, 20 holds 0x54. It must run
        // before register 7 is set below, since it also fills 7, with 0x47, where AD4 is 0.
        for (int a = 1; a < 32; ++a)
            bench.chip.presetRegister(a, quint32(a + 0x40));
        if (chip == NibbleChipModel::Chip::KDM20844) {
            // the bank is chosen by writing register 7, as the panel does
            QCOMPARE(SpiFrames::exchange(bench.board, AddressNibbleFrame::writeWord(7, register7),
                                         false, nullptr),
                     SpiFrames::Outcome::Done);
        } else {
            // Put straight into the model, so bit 7 is set without relying on this chip to accept
            // a write at address 7.
            bench.chip.presetRegister(7, register7);
        }
        // Asks the model for its mapping first; the read below then has to reach the same register
        // over the link.
        QCOMPARE(bench.chip.mappedAddress(address), answering);

        quint16 reply = 0;
        QCOMPARE(SpiFrames::exchange(bench.board, AddressNibbleFrame::readWord(address), true,
                                     &reply),
                 SpiFrames::Outcome::Done);
        // For nibble 4 with AD4 set this expects 20 + 0x40 = 0x54; the wrong bank would give 0x44.
        QCOMPARE(AddressNibbleFrame::registerValue(reply), quint32(answering + 0x40));
    }

    void chip_bankB_takesWritesToItsConfigRegister()
    {
        ChipBench<NibbleChipModel> bench(NibbleChipModel::Chip::KDM20844);
        QVERIFY(bench.start());
        bench.chip.presetRegister(4, 0x11);
        // The order matters: 20 and 4 both go out as nibble 4, as 0x401F and 0x4022, and only the
        // write to register 7 before each of them decides which register is meant.
        const QList<quint16> words {
                AddressNibbleFrame::writeWord(7, 0x80), AddressNibbleFrame::writeWord(20, 0x1F),
                AddressNibbleFrame::writeWord(7, 0x00), AddressNibbleFrame::writeWord(4, 0x22)};
        for (const quint16 word : words)
            QCOMPARE(SpiFrames::exchange(bench.board, word, false, nullptr),
                     SpiFrames::Outcome::Done);
        // Both values must survive: had the bank not switched, 0x1F would have gone to register 4
        // and then been replaced by 0x22.
        QCOMPARE(bench.chip.peekRegister(20), 0x1Fu);
        QCOMPARE(bench.chip.peekRegister(4), 0x22u);
    }

    void chip_statusRegister_ignoresWrites_data()
    {
        QTest::addColumn<NibbleChipModel::Chip>("chip");
        QTest::addColumn<int>("address");
        using C = NibbleChipModel::Chip;
        QTest::newRow("KDM20841 status 5") << C::KDM20841 << 5;
        QTest::newRow("KDM20841 status 11") << C::KDM20841 << 11;
        QTest::newRow("KDM20844 status 8") << C::KDM20844 << 8;
        QTest::newRow("KDM20844 status 15") << C::KDM20844 << 15;
    }

    void chip_statusRegister_ignoresWrites()
    {
        QFETCH(NibbleChipModel::Chip, chip);
        QFETCH(int, address);
        ChipBench<NibbleChipModel> bench(chip);
        QVERIFY(bench.start());
        // Preset with some bits set, because a write of 0x00 to a register already at zero would
        // prove nothing.
        bench.chip.presetRegister(address, 0xC3);
        // The exchange itself still ends in Done: the frame is carried normally, and only the
        // register's content shows that the write had no effect.
        QCOMPARE(SpiFrames::exchange(bench.board, AddressNibbleFrame::writeWord(address, 0x00),
                                     false, nullptr),
                 SpiFrames::Outcome::Done);
        QCOMPARE(bench.chip.peekRegister(address), 0xC3u);
    }
};

// No widgets are involved, so a QCoreApplication is enough and the test needs no display. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestAddressNibbleFrame)
#include "tst_addressnibbleframe.moc"
