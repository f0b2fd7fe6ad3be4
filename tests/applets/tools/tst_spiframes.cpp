// Covers the SPI frame path to the chip: frame texts, the read-back rules, the speed command and
// the exchange over the real board link against a chip model on the emulator.
#include "chipbench.h"
#include "controlboard.h"
#include "nibblechipmodel.h"
#include "spiframes.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Checks the SpiFrames functions first as plain conversions from data tables, then as whole
// exchanges over a board link to an emulated chip. init() builds and starts a new bench before
// each test function and data row, and cleanup() drops it, so registers, refusals and recorded
// commands do not carry over. Tests of failure preset the output with a marker and check that it
// is still there afterwards. The metatype declaration lets an Outcome be a column in the failure
// table.
Q_DECLARE_METATYPE(SpiFrames::Outcome)

namespace {

// Builds the expected command list, so that one QCOMPARE with the emulator's record checks text,
// number and order of the commands together.
QList<QByteArray> lines(std::initializer_list<const char *> texts)
{
    QList<QByteArray> result;
    for (const char *text : texts)
        result << QByteArray(text);
    return result;
}

} // namespace

class TestSpiFrames : public QObject
{
    Q_OBJECT

private slots:
    // The count 02 stands before the word's digits, and leading zeros stay: 0x0000 must give
    // 020000, not 020.
    void frameText_word_isCountAndFourLowerCaseDigits_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("zero") << 0x0000 << QByteArray("020000");
        QTest::newRow("all ones") << 0xFFFF << QByteArray("02ffff");
        QTest::newRow("mixed") << 0x8A3F << QByteArray("028a3f");
        // Pins the constant to 0x0011, which the exchange tests below rely on when they expect the
        // literal text 020011.
        QTest::newRow("follow-up") << int(SpiFrames::FollowUpWord) << QByteArray("020011");
    }

    void frameText_word_isCountAndFourLowerCaseDigits()
    {
        QFETCH(int, word);
        QFETCH(QByteArray, text);
        QCOMPARE(SpiFrames::frameText(quint16(word)), text);
    }

    // skip is the number of characters dropped before the hex digits are read: 2 drops the count,
    // 6 drops the count and the first word. With 0280001234, skip 2 leaves 80001234 and skip 6
    // leaves 1234; the low 16 bits are 0x1234 both times.
    void replyWord_value_givesLow16BitsOrFails_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("skip");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("word");
        QTest::newRow("one frame") << QByteArray("02abcd") << 2 << true << 0xABCD;
        QTest::newRow("upper case") << QByteArray("02ABCD") << 2 << true << 0xABCD;
        QTest::newRow("short") << QByteArray("0212") << 2 << true << 0x0012;
        // Surplus digits are cut, not refused: 12345 keeps its low 16 bits, 0x2345.
        QTest::newRow("five digits") << QByteArray("0212345") << 2 << true << 0x2345;
        // 0x80001234 is above the largest signed 32-bit number, so reading it into an int would
        // fail where success is wanted.
        QTest::newRow("beyond 32 bits signed") << QByteArray("0280001234") << 2 << true << 0x1234;
        QTest::newRow("follow-up") << QByteArray("0280001234") << 6 << true << 0x1234;
        // 200 hex digits are 800 bits, more than a built-in integer holds, so the result has to
        // rest on the last four digits alone.
        QTest::newRow("very long")
                << QByteArray("02" + QByteArray(200, 'f')) << 2 << true << 0xFFFF;
        // Nothing left after the skip is a failure and must not pass for a word of 0.
        QTest::newRow("nothing after six") << QByteArray("02abcd") << 6 << false << 0;
        QTest::newRow("only the count") << QByteArray("02") << 2 << false << 0;
        QTest::newRow("empty") << QByteArray() << 2 << false << 0;
        QTest::newRow("not hex") << QByteArray("02zz12") << 2 << false << 0;
        // Common number parsers accept a minus sign, and in base 16 a 0x prefix as well; this row
        // and the next demand that only hex digits count.
        QTest::newRow("sign") << QByteArray("02-123") << 2 << false << 0;
        QTest::newRow("hex prefix") << QByteArray("020x12") << 2 << false << 0;
        // Four good digits do not save a value with a stray byte behind them.
        QTest::newRow("garbage at the end") << QByteArray("021234\x01") << 2 << false << 0;
    }

    void replyWord_value_givesLow16BitsOrFails()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, skip);
        QFETCH(bool, ok);
        QFETCH(int, word);
        // No row expects 0xBEEF as its word, so a success that wrote nothing would show, as would
        // a failure that wrote something.
        quint16 got = 0xBEEF;
        QCOMPARE(SpiFrames::replyWord(value, skip, &got), ok);
        QCOMPARE(int(got), ok ? word : 0xBEEF);
    }

    // An empty command marks a speed that must be refused. The limits 1 and 10000 kHz themselves
    // are allowed.
    void speedCommand_kHz_givesHzOrNothing_data()
    {
        QTest::addColumn<double>("kHz");
        QTest::addColumn<QByteArray>("command");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("default") << 300.0 << QByteArray("set SPI0CS0SPEED=300000");
        QTest::newRow("lowest") << 1.0 << QByteArray("set SPI0CS0SPEED=1000");
        QTest::newRow("highest") << 10000.0 << QByteArray("set SPI0CS0SPEED=10000000");
        QTest::newRow("fraction") << 1.5 << QByteArray("set SPI0CS0SPEED=1500");
        // the kHz as shown, and their Hz as shown: 1.001 × 1000 comes out a hair under 1001
        QTest::newRow("fraction a hair off in Hz") << 1.001 << QByteArray("set SPI0CS0SPEED=1001");
        // Times 1000 this is just below 300000, so cutting off the fraction would send 299999; the
        // Hz must be rounded.
        QTest::newRow("a hair under 300")
                << 299.99999999999994 << QByteArray("set SPI0CS0SPEED=300000");
        // The literal is the next double above 10000, so comparing the raw kHz with the limit
        // would refuse it.
        QTest::newRow("a hair over the highest")
                << 10000.000000000002 << QByteArray("set SPI0CS0SPEED=10000000");
        QTest::newRow("a hair under the lowest")
                << 0.99999999999999994 << QByteArray("set SPI0CS0SPEED=1000");
        QTest::newRow("zero") << 0.0 << QByteArray();
        // The tolerance is for rounding noise only: 0.5 is not lifted to 1, and 10000.5 below is
        // not lowered to 10000.
        QTest::newRow("below") << 0.5 << QByteArray();
        QTest::newRow("negative") << -300.0 << QByteArray();
        QTest::newRow("above") << 10000.5 << QByteArray();
        QTest::newRow("huge") << 1e300 << QByteArray();
        // NaN compares false with both limits, so a check that only asks for too low or too high
        // would let it through.
        QTest::newRow("NaN") << std::nan("") << QByteArray();
        QTest::newRow("infinity") << inf << QByteArray();
        QTest::newRow("minus infinity") << -inf << QByteArray();
    }

    void speedCommand_kHz_givesHzOrNothing()
    {
        QFETCH(double, kHz);
        QFETCH(QByteArray, command);
        // A start text that is not empty tells an output left alone from one that was cleared.
        QByteArray got = "untouched";
        QCOMPARE(SpiFrames::speedCommand(kHz, &got), !command.isEmpty());
        QCOMPARE(got, command.isEmpty() ? QByteArray("untouched") : command);
    }

    void init()
    {
        m_bench = std::make_unique<ChipBench<NibbleChipModel>>(NibbleChipModel::Chip::KDM20844);
        QVERIFY(m_bench->start());
    }

    // QTest calls this after a failed test too, so the next one still starts without the old
    // bench.
    void cleanup() { m_bench.reset(); }

    void exchange_singleFrame_setThenGetAndTheChipSeesTheWord()
    {
        // The reply checked at the end is 0, so the start value must differ to prove that
        // exchange() wrote it.
        quint16 reply = 0xBEEF;
        QCOMPARE(SpiFrames::exchange(m_bench->board, 0x305A, false, &reply),
                 SpiFrames::Outcome::Done);
        QCOMPARE(m_bench->emulator.commands(),
                 lines({"set SPI0CS0DATA=02305a", "get SPI0CS0DATA"}));
        QCOMPARE(m_bench->chip.frames(), QList<quint16>({0x305A}));
        QCOMPARE(m_bench->chip.peekRegister(3), 0x5Au);
        // nothing was asked for before the write, so the chip answered 0
        QCOMPARE(reply, quint16(0));
    }

    // The chip answers 0x0300 only with the next frame, so the follow-up word has to go out before
    // the single get, whose second word is the answer.
    void exchange_followUp_sendsBothFramesAndReadsTheSecondWord()
    {
        m_bench->chip.presetRegister(3, 0xA5);
        quint16 reply = 0;
        QCOMPARE(SpiFrames::exchange(m_bench->board, 0x0300, true, &reply),
                 SpiFrames::Outcome::Done);
        QCOMPARE(m_bench->emulator.commands(),
                 lines({"set SPI0CS0DATA=020300", "set SPI0CS0DATA=020011", "get SPI0CS0DATA"}));
        QCOMPARE(reply, quint16(0x00A5));
    }

    // refusedSets is how many sets fail once setsTakenFirst have been accepted, so 1 and 1 hits
    // the follow-up. A null replyValue leaves the chip's own answer in place.
    void exchange_failure_reportsItAndKeepsTheReply_data()
    {
        QTest::addColumn<QByteArray>("setAnswer");
        QTest::addColumn<bool>("followUp");
        QTest::addColumn<int>("refusedSets");
        QTest::addColumn<int>("setsTakenFirst");
        QTest::addColumn<bool>("getRefused");
        QTest::addColumn<QByteArray>("replyValue");
        QTest::addColumn<SpiFrames::Outcome>("outcome");
        QTest::addColumn<int>("setsSent");
        QTest::addColumn<bool>("getSent");
        using O = SpiFrames::Outcome;
        QTest::newRow("frame refused") << QByteArray() << false << 1 << 0 << false << QByteArray()
                                       << O::FrameRefused << 1 << false;
        QTest::newRow("frame refused, no follow-up")
                << QByteArray() << true << 1 << 0 << false << QByteArray() << O::FrameRefused << 1
                << false;
        // Here the set is answered with an unexpected text instead of an error, and that counts as
        // refused just the same.
        QTest::newRow("frame answered busy, no follow-up")
                << QByteArray("busy") << true << 0 << 0 << false << QByteArray() << O::FrameRefused
                << 1 << false;
        QTest::newRow("follow-up refused") << QByteArray() << true << 1 << 1 << false
                                           << QByteArray() << O::FollowUpRefused << 2 << false;
        QTest::newRow("get refused") << QByteArray() << false << 0 << 0 << true << QByteArray()
                                     << O::GetFailed << 1 << true;
        QTest::newRow("garbled") << QByteArray() << false << 0 << 0 << false << QByteArray("02zz12")
                                 << O::BadReply << 1 << true;
        // QByteArray("") is empty but not null, so the test does replace the reply with it.
        QTest::newRow("empty value") << QByteArray() << false << 0 << 0 << false << QByteArray("")
                                     << O::BadReply << 1 << true;
        QTest::newRow("count only") << QByteArray() << false << 0 << 0 << false << QByteArray("00")
                                    << O::BadReply << 1 << true;
        // Skipping count and first word leaves nothing of 02abcd; the first word must not be
        // handed out as the follow-up's answer.
        QTest::newRow("one word for a pair") << QByteArray() << true << 0 << 0 << false
                                             << QByteArray("02abcd") << O::BadReply << 2 << true;
    }

    void exchange_failure_reportsItAndKeepsTheReply()
    {
        QFETCH(QByteArray, setAnswer);
        QFETCH(bool, followUp);
        QFETCH(int, refusedSets);
        QFETCH(int, setsTakenFirst);
        QFETCH(bool, getRefused);
        QFETCH(QByteArray, replyValue);
        QFETCH(SpiFrames::Outcome, outcome);
        QFETCH(int, setsSent);
        QFETCH(bool, getSent);
        if (!setAnswer.isEmpty())
            m_bench->emulator.setOddAnswer("SPI0CS0DATA", setAnswer,
                                           BoardEmulator::OddLines::SetsOnly);
        m_bench->chip.refuseSets(refusedSets, setsTakenFirst);
        m_bench->chip.refuseGets(getRefused ? 1 : 0);
        // Testing isEmpty() here would skip the row that wants an empty reply.
        if (!replyValue.isNull())
            m_bench->chip.replaceNextReply(replyValue);

        quint16 reply = 0xBEEF;
        QCOMPARE(SpiFrames::exchange(m_bench->board, 0x0300, followUp, &reply), outcome);
        QCOMPARE(reply, quint16(0xBEEF));
        int sets = 0;
        int gets = 0;
        for (const QByteArray &line : m_bench->emulator.commands()) {
            sets += line.startsWith("set SPI0CS0DATA=") ? 1 : 0;
            gets += line == "get SPI0CS0DATA" ? 1 : 0;
        }
        QCOMPARE(sets, setsSent);
        QCOMPARE(gets, getSent ? 1 : 0);
    }

    void exchange_mockup_readsZeroWithoutFailure()
    {
        // the mock-up stands for a board with no chip: every exchange is done and reads 0, the
        // follow-up's second word included, however the exchanges follow one another
        ControlBoard mockup;
        QVERIFY(mockup.connectBoard(QStringLiteral("mockup")));
        // This order covers a follow-up after a single frame, after another follow-up, and a
        // single frame after a follow-up.
        for (const bool followUp : {false, true, true, false}) {
            quint16 reply = 0xBEEF;
            QCOMPARE(SpiFrames::exchange(mockup, 0x8A3F, followUp, &reply),
                     SpiFrames::Outcome::Done);
            QCOMPARE(reply, quint16(0));
        }
        mockup.disconnectBoard(ControlBoard::DisconnectByUser);
    }

    void exchange_disconnected_failsWithoutTraffic()
    {
        m_bench->board.disconnectBoard(ControlBoard::DisconnectByUser);
        // the disconnect returns the board to 115200; that line may still be on its way
        m_bench->emulator.waitForCommand("set baudrate=", 10000);
        // Cleared only after the wait, so that a late baud rate line cannot spoil the check for an
        // empty record.
        m_bench->emulator.clearRecord();
        quint16 reply = 0xBEEF;
        QCOMPARE(SpiFrames::exchange(m_bench->board, 0x0300, true, &reply),
                 SpiFrames::Outcome::FrameRefused);
        QCOMPARE(reply, quint16(0xBEEF));
        QVERIFY(m_bench->emulator.commands().isEmpty());
    }

private:
    std::unique_ptr<ChipBench<NibbleChipModel>> m_bench;
};

// No widgets are used, so an application object without a GUI is enough. The moc include is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSpiFrames)
#include "tst_spiframes.moc"
