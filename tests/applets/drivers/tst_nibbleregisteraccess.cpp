// Covers the register read and write of the KDM20841/44 panels: the words and follow-up at the
// chip, the whole answer handed back, the bank step before each access and the failure texts.
#include "addressnibbleframe.h"
#include "nibblechipmodel.h"
#include "nibbleregisteraccess.h"
#include "spiframes.h"
#include "spipanelbench.h"

#include <QtTest>

// Drives NibbleRegisterAccess through a PanelStub into an emulated chip, then compares what the
// chip model recorded with words built by AddressNibbleFrame. Every test starts its bench,
// initializes the panel and then builds the access over it. Functions ending in _data fill the
// rows that Qt Test feeds to the function named the same without that ending. The metatype
// declared here lets the chip enum travel as a column of those rows.
Q_DECLARE_METATYPE(NibbleChipModel::Chip)

namespace {

// Any value other than KDM20844 comes out as KDM20841, so a third chip would need a branch of its
// own here.
NibbleRegisterAccess::Chip accessChip(NibbleChipModel::Chip chip)
{
    return chip == NibbleChipModel::Chip::KDM20844 ? NibbleRegisterAccess::Chip::KDM20844
                                                   : NibbleRegisterAccess::Chip::KDM20841;
}

} // namespace

class TestNibbleRegisterAccess : public QObject
{
    Q_OBJECT

private slots:
    void readAndWrite_register_reachTheChip_data()
    {
        QTest::addColumn<NibbleChipModel::Chip>("chip");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("chipAddress");
        using C = NibbleChipModel::Chip;
        QTest::newRow("KDM20841 1") << C::KDM20841 << 1 << 1;
        QTest::newRow("KDM20841 4") << C::KDM20841 << 4 << 4;
        QTest::newRow("KDM20844 2") << C::KDM20844 << 2 << 2;
        QTest::newRow("KDM20844 20 in bank A") << C::KDM20844 << 20 << 20;
    }

    void readAndWrite_register_reachTheChip()
    {
        QFETCH(NibbleChipModel::Chip, chip);
        QFETCH(int, address);
        QFETCH(int, chipAddress);
        SpiPanelBench<NibbleChipModel> bench(chip);
        QVERIFY(bench.start());
        PanelStub panel({});
        QVERIFY(panel.initialize());
        NibbleRegisterAccess access(&panel, accessChip(chip));
        // Address 20 lies above 15, so its row first switches the bank by writing 0x80 to register
        // 7; addresses 1, 2 and 4 skip this.
        if (chipAddress > 15)
            QVERIFY(access.writeRegister(7, 0x80));
        // Drops the words sent so far, the bank switch among them, as the list compared below is
        // exact.
        bench.bench.chip.clearFrames();

        // 0x15A needs nine bits; the register keeps the low eight, 0x15A & 0xFF = 0x5A, and the
        // read returns that.
        QVERIFY(access.writeRegister(address, 0x15A));
        QCOMPARE(bench.bench.chip.peekRegister(chipAddress), 0x5Au);
        unsigned int value = 0;
        QVERIFY(access.readRegister(address, &value));
        QCOMPARE(value, 0x5Au);
        QCOMPARE(bench.bench.chip.frames(),
                 QList<quint16>({AddressNibbleFrame::writeWord(address, 0x15A),
                                 AddressNibbleFrame::readWord(address), SpiFrames::FollowUpWord}));
        QVERIFY(bench.shell.logTexts(LogType::Failure).isEmpty());
    }

    void read_answerAboveEightBits_isHandedBackWhole()
    {
        SpiPanelBench<NibbleChipModel> bench(NibbleChipModel::Chip::KDM20841);
        QVERIFY(bench.start());
        PanelStub panel({});
        QVERIFY(panel.initialize());
        NibbleRegisterAccess access(&panel, NibbleRegisterAccess::Chip::KDM20841);
        // The value read back equals the last four hex digits of this reply, 12ab. Cutting it to
        // the register's eight bits is left to the caller, through registerValue().
        bench.bench.chip.replaceNextReply("04000012ab");
        unsigned int value = 0;
        QVERIFY(access.readRegister(5, &value));
        QCOMPARE(value, 0x12ABu);
        QCOMPARE(AddressNibbleFrame::registerValue(value), 0xABu);
    }

    void access_bankStep_runsBeforeTheWordGoesOut_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }

    void access_bankStep_runsBeforeTheWordGoesOut()
    {
        QFETCH(bool, write);
        SpiPanelBench<NibbleChipModel> bench(NibbleChipModel::Chip::KDM20844);
        QVERIFY(bench.start());
        PanelStub panel({});
        QVERIFY(panel.initialize());
        // Each run of the step notes how many words the chip has seen by then. A single 0
        // therefore proves both that it ran once and that it ran before the first word.
        QList<int> framesSeen;
        NibbleRegisterAccess access(&panel, NibbleRegisterAccess::Chip::KDM20844, nullptr,
                                    [&] { framesSeen << bench.bench.chip.frames().size(); });
        QVERIFY(write ? access.writeRegister(3, 1) : access.readRegister(3, nullptr));
        QCOMPARE(framesSeen, QList<int>({0}));
    }

    void access_failedExchange_logsTheChipsTexts_data()
    {
        QTest::addColumn<NibbleChipModel::Chip>("chip");
        QTest::addColumn<bool>("write");
        // How many sets the chip takes before it refuses one: 0 refuses the first word, 1 lets a
        // read's first word through and refuses its follow-up.
        QTest::addColumn<int>("setsTakenFirst");
        QTest::addColumn<QString>("text");
        using C = NibbleChipModel::Chip;
        QTest::newRow("KDM20844 read")
                << C::KDM20844 << false << 0 << "Spik844:Spi register read error";
        QTest::newRow("KDM20844 read, follow-up refused")
                << C::KDM20844 << false << 1 << "Spik844:Spi register read error";
        QTest::newRow("KDM20844 write")
                << C::KDM20844 << true << 0 << "Spik844:Spi register write error";
        QTest::newRow("KDM20841 read")
                << C::KDM20841 << false << 0 << "SpiL841:Spi register read error";
        QTest::newRow("KDM20841 write")
                << C::KDM20841 << true << 0 << "SpiL841:Spi register write error";
    }

    void access_failedExchange_logsTheChipsTexts()
    {
        QFETCH(NibbleChipModel::Chip, chip);
        QFETCH(bool, write);
        QFETCH(int, setsTakenFirst);
        QFETCH(QString, text);
        SpiPanelBench<NibbleChipModel> bench(chip);
        QVERIFY(bench.start());
        PanelStub panel({});
        QVERIFY(panel.initialize());
        NibbleRegisterAccess access(&panel, accessChip(chip));
        bench.bench.chip.refuseSets(1, setsTakenFirst);
        // A marker no exchange here produces: a failed read must leave the caller's variable as it
        // was.
        unsigned int value = 0xBEEF;
        QVERIFY(!(write ? access.writeRegister(3, 0x5A) : access.readRegister(3, &value)));
        QCOMPARE(value, 0xBEEFu);
        // The order counts: the general transfer failure comes first, then the text of the chip.
        QCOMPARE(bench.shell.logTexts(LogType::Failure),
                 QStringList({"SPI data transfer failed", text}));
    }
};

QTEST_MAIN(TestNibbleRegisterAccess)
#include "tst_nibbleregisteraccess.moc"
