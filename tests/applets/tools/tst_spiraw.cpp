// Covers the raw SPI panel: its data and functions, the frame transfer with and without the
// follow-up frame against chip models on the emulator, its failures and the SPI clock command.
#include "checkbox.h"
#include "chipbench.h"
#include "fakeappletshell.h"
#include "linkchecks.h"
#include "logtype.h"
#include "nibblechipmodel.h"
#include "paritychipmodel.h"
#include "register.h"
#include "spipanelbench.h"
#include "spiraw.h"
#include "variable.h"

#include <QtTest>

#include <limits>
#include <memory>

namespace {

// Drives the SpiRaw panel through its own calls and checks what reached the emulator, what SpiOut
// then holds and what was logged. init() makes a fake shell and a panel with no board; a test then
// starts the parity or the nibble chip, which also sets the shell's boardLink, before it expects
// traffic. SpiIn, SpiOut and SPIFreq are reached through static calls and outlive a panel, so
// init() resets them. spiCommands() keeps only the recorded lines that contain SPI0CS0, in order,
// so other link traffic does not disturb the comparisons.
QList<QByteArray> spiCommands(const BoardEmulator &emulator)
{
    QList<QByteArray> found;
    for (const QByteArray &line : emulator.commands()) {
        if (line.contains("SPI0CS0"))
            found << line;
    }
    return found;
}

} // namespace

class TestSpiRaw : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_shell = std::make_unique<FakeAppletShell>();
        SpiRaw::spiIn().setValue(0);
        SpiRaw::spiOut().setValue(0);
        // The range comes before the value, because a test below widens it to infinity and may
        // leave an unusable clock behind.
        SpiRaw::spiFreq().setRange(1, 10000);
        SpiRaw::spiFreq().setValue(300);
        m_applet = std::make_unique<SpiRaw>();
        QVERIFY(m_applet->initialize());
        m_applet->activate();
    }

    void cleanup()
    {
        // the toggle action initialize() made has no owner until a controller takes it
        m_applet->releaseAction();
        // The panel goes first, while the board it may use still exists. boardLink holds just the
        // address of a bench's board, so the benches must outlive the panel.
        m_applet.reset();
        m_parity.reset();
        m_nibble.reset();
        m_shell.reset();
    }

    void initialize_namesDataFunctionsAndForm()
    {
        QCOMPARE(m_applet->objectName(), QStringLiteral("SpiRaw"));
        QCOMPARE(m_applet->windowTitle(), QStringLiteral("SPI Raw"));
        const auto &help = m_applet->functionHelpMap();
        QCOMPARE(help.keys(), QStringList({"Transfer", "setSPIFreq"}));
        QCOMPARE(help.value("Transfer").description, QStringLiteral("SPI Write and Read"));
        QCOMPARE(help.value("setSPIFreq").description, QStringLiteral("Sets SPI frequency"));

        // Only the first three names and their order are fixed here; further bindings may follow
        // them.
        QCOMPARE(m_applet->bindingNames().mid(0, 3), QStringList({"SpiIn", "SpiOut", "SPIFreq"}));
        QCOMPARE(m_applet->binding("SpiIn")->reg->width(), 16);
        QCOMPARE(m_applet->binding("SpiOut")->reg->width(), 16);
        const Variable *freq = m_applet->binding("SPIFreq")->var;
        QCOMPARE(freq->value(), 300.0);
        QCOMPARE(freq->description(), QStringLiteral("SPI Clk. Freq. kHz"));
        QCOMPARE(freq->minimum(), 1.0);
        QCOMPARE(freq->maximum(), 10000.0);
        // sixteen bit boxes and the word's edit for each word
        QCOMPARE(m_applet->binding("SpiIn")->controls.size(), 17);
        QCOMPARE(m_applet->binding("SpiOut")->controls.size(), 17);
        QCOMPARE(m_applet->size(), QSize(500, 275));
    }

    // Each word is sent as a single frame. The write row expects 0x0155 as well, because the chip
    // answers a write with what the register held before it.
    void run_Transfer_sendsSpiInAndShowsTheAnswer_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("answer");
        // the chip holds 0x155 in register 1 and answers a bad-parity frame with SPIERR alone
        QTest::newRow("read register 1") << 0x0400 << QByteArray("020400") << 0x0155;
        QTest::newRow("write register 1, old content back")
                << 0x8A3F << QByteArray("028a3f") << 0x0155;
        // The chip wants an odd number of ones. 0x0400 has one and 0x8A3F has nine (1 + 2 + 2 +
        // 4), so both are accepted; 0x0000 has none and 0xFFFF sixteen, so both give 0x8000.
        QTest::newRow("zero, even parity") << 0x0000 << QByteArray("020000") << 0x8000;
        QTest::newRow("all ones, even parity") << 0xFFFF << QByteArray("02ffff") << 0x8000;
    }

    void run_Transfer_sendsSpiInAndShowsTheAnswer()
    {
        QFETCH(int, word);
        QFETCH(QByteArray, frame);
        QFETCH(int, answer);
        startParityChip();
        m_parity->chip.presetRegister(1, 0x155);

        QVERIFY(m_applet->set("SpiIn[]", uint(word)));
        // The flag picks the word whose controls are read: true for SpiIn, false for SpiOut.
        // Checking the controls as well as the value shows that the two agree.
        QCOMPARE(shownSpiWord(*m_applet, true), quint32(word));
        QCOMPARE(m_applet->run("Transfer"), QVariant(true));

        QCOMPARE(spiCommands(m_parity->emulator),
                 QList<QByteArray>({"set SPI0CS0DATA=" + frame, "get SPI0CS0DATA"}));
        QCOMPARE(m_parity->chip.frames(), QList<quint16>({quint16(word)}));
        // This chip's answer belongs to the frame just sent, so no follow-up is needed, unlike
        // with the nibble chip further down.
        QCOMPARE(m_applet->get("SpiOut[]").toUInt(), uint(answer));
        QCOMPARE(shownSpiWord(*m_applet, false), quint32(answer));
        QVERIFY(m_shell->logTexts(LogType::Failure).isEmpty());
    }

    // The counts are of lines that reached the emulator, so a refused set or get still counts as
    // sent. Without a usable link both are 0.
    void transfer_failure_logsAndKeepsSpiOut_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("setsSent");
        QTest::addColumn<int>("getsSent");
        QTest::newRow("no board link") << "no link" << 0 << 0;
        QTest::newRow("board disconnected") << "disconnected" << 0 << 0;
        QTest::newRow("frame refused") << "set refused" << 1 << 0;
        QTest::newRow("read-back refused") << "get refused" << 1 << 1;
        QTest::newRow("garbled read-back") << "garbled" << 1 << 1;
        QTest::newRow("empty read-back") << "empty" << 1 << 1;
    }

    void transfer_failure_logsAndKeepsSpiOut()
    {
        QFETCH(QString, fault);
        QFETCH(int, setsSent);
        QFETCH(int, getsSent);
        startParityChip();
        // A recognisable old answer: after a failure SpiOut must still show it, not 0 or a part of
        // the bad reply.
        SpiRaw::spiOut().setValue(0x1234);
        // The link is taken away only after startParityChip(), which sets it. The bench runs all
        // the same, so its record can prove that nothing was sent.
        if (fault == "no link")
            m_shell->boardLink = nullptr;
        if (fault == "disconnected") {
            // There is no need to wait for the baud rate line that a disconnect sends, since
            // spiCommands() leaves it out.
            m_parity->board.disconnectBoard(ControlBoard::DisconnectByUser);
            m_parity->emulator.clearRecord();
        }
        if (fault == "set refused")
            m_parity->chip.refuseSets(1);
        if (fault == "get refused")
            m_parity->chip.refuseGets(1);
        if (fault == "garbled")
            m_parity->chip.replaceNextReply("02zz12");
        if (fault == "empty")
            m_parity->chip.replaceNextReply("");
        QVERIFY(m_applet->set("SpiIn[]", 0x0400u));

        // Called directly, because run("Transfer") returns true even when the transfer fails.
        QVERIFY(!m_applet->transfer());
        QCOMPARE(m_applet->get("SpiOut[]").toUInt(), 0x1234u);
        // The whole list is compared, so a second message for the same failure would fail the
        // test.
        QCOMPARE(m_shell->logTexts(LogType::Failure), QStringList({"SPI data transfer failed"}));
        int sets = 0;
        int gets = 0;
        for (const QByteArray &line : spiCommands(m_parity->emulator)) {
            sets += line.startsWith("set ") ? 1 : 0;
            gets += line.startsWith("get ") ? 1 : 0;
        }
        QCOMPARE(sets, setsSent);
        QCOMPARE(gets, getsSent);
    }

    // For Transfer, the result of run() says that the name was found and called, not that the chip
    // answered. The log line is what tells the user, so it must appear here too.
    void run_Transfer_failedTransfer_stillTrueWithTheFailureLogged()
    {
        startParityChip();
        m_parity->chip.refuseSets(-1);
        QCOMPARE(m_applet->run("Transfer"), QVariant(true));
        QCOMPARE(m_shell->logTexts(LogType::Failure), QStringList({"SPI data transfer failed"}));
    }

    void transferWithFollowUp_takesTheWordOfTheNextFrame()
    {
        startNibbleChip();
        // 0x0300 asks for register 3, but its content 0xA5 comes back only with the following
        // frame. A transfer without the follow-up would show the answer to whatever went before.
        m_nibble->chip.presetRegister(3, 0xA5);
        QVERIFY(m_applet->set("SpiIn[]", 0x0300u));
        QVERIFY(m_applet->transferWithFollowUp());
        QCOMPARE(spiCommands(m_nibble->emulator),
                 QList<QByteArray>(
                         {"set SPI0CS0DATA=020300", "set SPI0CS0DATA=020011", "get SPI0CS0DATA"}));
        QCOMPARE(m_applet->get("SpiOut[]").toUInt(), 0xA5u);
        // SpiIn keeps the caller's word, not the follow-up
        QCOMPARE(m_applet->get("SpiIn[]").toUInt(), 0x0300u);
    }

    // setsTakenFirst says how many sets succeed before the one refusal: 0 hits the caller's frame,
    // 1 hits the follow-up.
    void transferWithFollowUp_refusedFrame_sendsNoGet_data()
    {
        QTest::addColumn<int>("setsTakenFirst");
        QTest::addColumn<QList<QByteArray>>("sent");
        // nothing more goes out after a frame the board did not take
        QTest::newRow("first frame refused")
                << 0 << QList<QByteArray>({"set SPI0CS0DATA=020300"});
        QTest::newRow("follow-up refused")
                << 1 << QList<QByteArray>({"set SPI0CS0DATA=020300", "set SPI0CS0DATA=020011"});
    }

    void transferWithFollowUp_refusedFrame_sendsNoGet()
    {
        QFETCH(int, setsTakenFirst);
        QFETCH(QList<QByteArray>, sent);
        startNibbleChip();
        SpiRaw::spiOut().setValue(0x4321);
        m_nibble->chip.refuseSets(1, setsTakenFirst);
        QVERIFY(m_applet->set("SpiIn[]", 0x0300u));
        QVERIFY(!m_applet->transferWithFollowUp());
        // Comparing the full list shows both that the lines up to the refusal went out and that no
        // get came after it.
        QCOMPARE(spiCommands(m_nibble->emulator), sent);
        QCOMPARE(m_applet->get("SpiOut[]").toUInt(), 0x4321u);
        QCOMPARE(m_shell->logTexts(LogType::Failure), QStringList({"SPI data transfer failed"}));
    }

    void transfer_startedDuringAnother_isRefusedAndTheFirstKeepsItsAnswer()
    {
        startParityChip();
        m_parity->chip.presetRegister(1, 0x155);
        m_parity->chip.presetRegister(2, 0x2AA);
        // a slow board: the first transfer waits, and events run meanwhile
        m_parity->emulator.setReplyDelayMs(150);
        // Starts as true so that the test also fails if the timer never fires during the first
        // transfer.
        bool nestedResult = true;
        // 20 ms falls well inside the 150 ms reply delay, so the second call arrives while the
        // first still waits. With the panel as context, the call is dropped if the panel is gone
        // by then.
        QTimer::singleShot(20, m_applet.get(), [&] {
            // SpiIn changes in the middle of the first transfer; the chip must still see 0x0400
            // alone, and SpiOut must get that frame's answer, 0x155.
            QVERIFY(m_applet->set("SpiIn[]", 0x0A00u));
            nestedResult = m_applet->transfer();
        });
        QVERIFY(m_applet->set("SpiIn[]", 0x0400u));
        QVERIFY(m_applet->transfer());
        QVERIFY(!nestedResult);
        QCOMPARE(m_parity->chip.frames(), QList<quint16>({0x0400}));
        QCOMPARE(m_applet->get("SpiOut[]").toUInt(), 0x155u);
        // The one failure line comes from the refused inner call, as the outer transfer succeeded.
        QCOMPARE(m_shell->logTexts(LogType::Failure), QStringList({"SPI data transfer failed"}));
    }

    // The panel holds kHz and the board wants Hz, so 300 becomes 300000. The first and last
    // allowed clocks are covered too.
    void run_setSPIFreq_sendsTheClockInHz_data()
    {
        QTest::addColumn<int>("kHz");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("default") << 300 << QByteArray("set SPI0CS0SPEED=300000");
        QTest::newRow("lowest") << 1 << QByteArray("set SPI0CS0SPEED=1000");
        QTest::newRow("highest") << 10000 << QByteArray("set SPI0CS0SPEED=10000000");
    }

    void run_setSPIFreq_sendsTheClockInHz()
    {
        QFETCH(int, kHz);
        QFETCH(QByteArray, command);
        startParityChip();
        QVERIFY(m_applet->set("SPIFreq", kHz));
        QCOMPARE(m_applet->run("setSPIFreq"), QVariant(true));
        QCOMPARE(spiCommands(m_parity->emulator), QList<QByteArray>({command}));
        // The part after the equals sign, 300000 in the first row, must also be what the emulator
        // now holds, so the command was taken and not merely sent.
        QCOMPARE(m_parity->emulator.value("SPI0CS0SPEED"), command.mid(command.indexOf('=') + 1));
    }

    void run_setSPIFreq_notAcknowledged_failsWithOneLineAtMost_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: SPI0CS0SPEED:err, already red in the traffic
        QTest::newRow(":err") << QByteArray();
        QTest::newRow("busy") << QByteArray("busy");
        QTest::newRow("another item's ok") << QByteArray("DIO99:ok");
    }

    void run_setSPIFreq_notAcknowledged_failsWithOneLineAtMost()
    {
        QFETCH(QByteArray, answer);
        startParityChip();
        BoardEmulator &emulator = m_parity->emulator;
        // Gives the item a known old speed that differs from the 500000 about to be sent, so the
        // check further down can show that the refused command changed nothing.
        emulator.setValue("SPI0CS0SPEED", "300000");
        // An empty answer column picks the plain error reply; other texts are sent back as they
        // stand in place of the ok.
        if (answer.isEmpty())
            emulator.setFailing("SPI0CS0SPEED", true);
        else
            emulator.setOddAnswer("SPI0CS0SPEED", answer);
        QVERIFY(m_applet->set("SPIFreq", 500));
        // A spy records only from its creation on, so messages from starting the bench are not
        // counted.
        QSignalSpy boardLog(&m_parity->board, &ControlBoard::signal_log);

        QString refusal;
        // Used instead of run() because it also hands back the refusal text a client would get.
        QVERIFY(!m_applet->runFromClient("setSPIFreq", nullptr, {}, {}, {}, {}, {}, &refusal));
        QCOMPARE(refusal, QStringLiteral("setSPIFreq failed"));
        QCOMPARE(spiCommands(emulator), QList<QByteArray>({"set SPI0CS0SPEED=500000"}));
        QCOMPARE(emulator.value("SPI0CS0SPEED"), QByteArray("300000"));
        QStringList named;
        // An odd answer must be named in exactly one error line of the board's log; for the plain
        // error the list stays empty, so no such line may appear.
        if (!answer.isEmpty())
            named << LinkChecks::notTakenLine("set SPI0CS0SPEED=500000", answer);
        QCOMPARE(LinkChecks::texts(boardLog, LogType::Error), named);
        // The board's log and the shell's are separate. The panel must not add a failure line of
        // its own here.
        QVERIFY(m_shell->logTexts(LogType::Failure).isEmpty());
    }

    void run_setSPIFreq_unusableClock_sendsNothingAndSaysWhy_data()
    {
        QTest::addColumn<double>("kHz");
        // NaN never gets past the variable; the command's own table covers it
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("zero") << 0.0;
        // The variable accepts 20000 once its range is widened, so the limit of 10000 must be kept
        // by the command itself.
        QTest::newRow("above the board's range") << 20000.0;
        // 1e12 kHz would be 1e15 Hz, far above the 2147483647 a 32-bit int can hold, so it has to
        // be refused before any conversion.
        QTest::newRow("beyond any int") << 1e12;
    }

    void run_setSPIFreq_unusableClock_sendsNothingAndSaysWhy()
    {
        QFETCH(double, kHz);
        startParityChip();
        // a variable whose limits were widened is the only way such a value gets in
        const double inf = std::numeric_limits<double>::infinity();
        SpiRaw::spiFreq().setRange(-inf, inf);
        QVERIFY(SpiRaw::spiFreq().setValue(kHz));
        // An unusable clock still returns true, unlike a command the board does not acknowledge;
        // only the log line tells the user.
        QCOMPARE(m_applet->run("setSPIFreq"), QVariant(true));
        QVERIFY(spiCommands(m_parity->emulator).isEmpty());
        const QStringList failures = m_shell->logTexts(LogType::Failure);
        // Checked before first() is called, which needs a list that is not empty; a failed
        // QCOMPARE leaves the test at this point.
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains("SPI clock"), qPrintable(failures.first()));
    }

    // Names must match exactly, including case: transfer is not Transfer.
    void run_otherName_returnsFalseAndSendsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << "Transfers";
        QTest::newRow("case differs") << "transfer";
        QTest::newRow("help call") << "__";
        QTest::newRow("empty") << "";
    }

    void run_otherName_returnsFalseAndSendsNothing()
    {
        QFETCH(QString, name);
        startParityChip();
        QCOMPARE(m_applet->run(name), QVariant(false));
        QVERIFY(spiCommands(m_parity->emulator).isEmpty());
        // Calling an unknown name must not add an entry to the help map.
        QCOMPARE(m_applet->functionHelpMap().size(), 2);
    }

private:
    // boardLink is set last, so the panel gets the board only once the bench is running. Tests
    // call this before their first transfer, since init() leaves the shell without this board.
    void startParityChip()
    {
        m_parity = std::make_unique<ChipBench<ParityChipModel>>(ParityChipModel::Chip::KDM20847);
        QVERIFY(m_parity->start());
        m_shell->boardLink = &m_parity->board;
    }

    // Serves the follow-up tests, whose chip answers one frame late. Only one of the two benches
    // is started in a test, as both set the same boardLink.
    void startNibbleChip()
    {
        m_nibble = std::make_unique<ChipBench<NibbleChipModel>>(NibbleChipModel::Chip::KDM20844);
        QVERIFY(m_nibble->start());
        m_shell->boardLink = &m_nibble->board;
    }

    // Members are destroyed in reverse order of declaration, which would end the benches before
    // the panel; cleanup() therefore resets them itself in the order needed.
    std::unique_ptr<FakeAppletShell> m_shell;
    std::unique_ptr<SpiRaw> m_applet;
    std::unique_ptr<ChipBench<ParityChipModel>> m_parity;
    std::unique_ptr<ChipBench<NibbleChipModel>> m_nibble;
};

// The panel is a widget with a title, a size and controls, so this test needs the full application
// object and not the guiless one.
QTEST_MAIN(TestSpiRaw)
#include "tst_spiraw.moc"
