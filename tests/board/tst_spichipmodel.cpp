// Covers the chip models' side of SPI0CS0DATA on the emulator: what a set must look like, what a
// get answers, and that other commands still reach the emulator.
#include "chipbench.h"
#include "nibblechipmodel.h"

#include <QtTest>

// Sends command text through board.transfer() and checks both the reply and what the command left
// behind: the frames the chip model recorded, or the value the emulator stored. Each test gets a
// fresh bench with a KDM20841 model, so kept words, register presets and frames never carry over
// from one test to the next. The bench has to start in init() before a test can use it, and
// cleanup() drops it again.
class TestSpiChipModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_bench = std::make_unique<ChipBench<NibbleChipModel>>(NibbleChipModel::Chip::KDM20841);
        QVERIFY(m_bench->start());
    }

    void cleanup() { m_bench.reset(); }

    void set_malformedValue_isRefusedAndReachesNoChip_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("count only") << QByteArray("02");
        QTest::newRow("half a count") << QByteArray("0");
        QTest::newRow("zero count") << QByteArray("00");
        // Count 03 agrees with the three bytes that follow, so the odd count alone is the ground
        // for refusal.
        QTest::newRow("odd count") << QByteArray("03123456");
        // Count 02 calls for four hex digits: three follow here and five in the next row.
        QTest::newRow("too short") << QByteArray("02123");
        QTest::newRow("too long") << QByteArray("0212345");
        QTest::newRow("not hex") << QByteArray("0212x4");
        QTest::newRow("count not hex") << QByteArray("zz1234");
    }

    void set_malformedValue_isRefusedAndReachesNoChip()
    {
        QFETCH(QByteArray, value);
        QByteArray reply;
        // transfer() returns true for a refused value too; the refusal shows only in the reply
        // text.
        QVERIFY(m_bench->board.transfer("set SPI0CS0DATA=" + value, &reply));
        QCOMPARE(reply.trimmed(), QByteArray("SPI0CS0DATA:err"));
        QVERIFY(m_bench->chip.frames().isEmpty());
    }

    void get_afterFrames_answersCountAndEveryWordOnce()
    {
        m_bench->chip.presetRegister(2, 0x5A);
        QByteArray reply;
        // one set may carry several words; each is one frame
        QVERIFY(m_bench->board.transfer("set SPI0CS0DATA=0402000011", &reply));
        QCOMPARE(reply.trimmed(), QByteArray("SPI0CS0DATA:ok"));
        QVERIFY(m_bench->board.transfer("set SPI0CS0DATA=020011"));
        // Count 04 holds the two words 0200 and 0011, and the second set adds one more 0011.
        QCOMPARE(m_bench->chip.frames(), QList<quint16>({0x0200, 0x0011, 0x0011}));

        reply.clear();
        QVERIFY(m_bench->board.transfer("get SPI0CS0DATA", &reply));
        // Count 06 is six bytes, or three words: 0000, 005a, 0000. The preset 5A comes back in the
        // word after the 0200 frame, not in the same one.
        QCOMPARE(reply.trimmed(), QByteArray("SPI0CS0DATA=060000005a0000"));
        reply.clear();
        QVERIFY(m_bench->board.transfer("get SPI0CS0DATA", &reply));
        // The first get used up the kept words, so only a zero count is left.
        QCOMPARE(reply.trimmed(), QByteArray("SPI0CS0DATA=00"));
    }

    void get_afterManyFrames_keepsTheNewestOnly()
    {
        for (int i = 0; i < SpiChipModel::MaxKeptWords + 6; ++i)
            QVERIFY(m_bench->board.transfer("set SPI0CS0DATA=020011"));
        QByteArray reply;
        QVERIFY(m_bench->board.transfer("get SPI0CS0DATA", &reply));
        // Each kept word adds two to the count and four digits to the data. number() does not pad,
        // so this text matches a two-digit count only while twice MaxKeptWords lies between 16 and
        // 255.
        const QByteArray expected =
                "SPI0CS0DATA=" + QByteArray::number(2 * SpiChipModel::MaxKeptWords, 16) +
                QByteArray(4 * SpiChipModel::MaxKeptWords, '0');
        QCOMPARE(reply.trimmed(), expected);
    }

    void otherCommands_reachTheEmulator()
    {
        QByteArray reply;
        QVERIFY(m_bench->board.transfer("set SPI0CS0SPEED=300000", &reply));
        QCOMPARE(reply.trimmed(), QByteArray("SPI0CS0SPEED:ok"));
        // Asking the emulator itself proves that the value arrived there, which the ok reply alone
        // would not.
        QCOMPARE(m_bench->emulator.value("SPI0CS0SPEED"), QByteArray("300000"));
        reply.clear();
        QVERIFY(m_bench->board.transfer("get SPI0CS0SPEED", &reply));
        QCOMPARE(reply.trimmed(), QByteArray("SPI0CS0SPEED=300000"));
    }

private:
    std::unique_ptr<ChipBench<NibbleChipModel>> m_bench;
};

QTEST_GUILESS_MAIN(TestSpiChipModel)
#include "tst_spichipmodel.moc"
