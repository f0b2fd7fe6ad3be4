// Covers the KDM20841 panel against the chip model on the board emulator: its registers and
// variables as defined, the function dispatch with its help, register reads and writes, bursts and
// their refusals, the generator, DIR, RHB and ERRB switches, the frequency edit and the peers the
// panel opens.
#include "addressnibbleframe.h"
#include "checkbox.h"
#include "frequencyedit.h"
#include "lineedit.h"
#include "logtype.h"
#include "nibblechipmodel.h"
#include "nxtgenerator.h"
#include "peerstub.h"
#include "register.h"
#include "registerbit.h"
#include "registerlayout.h"
#include "spik841.h"
#include "spipanelbench.h"
#include "variable.h"

#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

// Drives a SpiK841 panel through its function names, its bindings and its widgets, and compares
// what comes out: the frames and registers of the chip model, the text commands at the board
// emulator, and the panel's own values, pictures and log. Tests that need traffic use Bench, whose
// start() has to succeed before the panel exists; tests of definitions and limits make do with a
// FakeAppletShell created ahead of the panel. Frames, commands and log lines add up within a test,
// so later comparisons include earlier ones unless the record was cleared in between.
const QString Low = QStringLiteral("image: url(:/board/images/img_signal_low.png)");
const QString High = QStringLiteral("image: url(:/board/images/img_signal_high.png)");
const QString Pwm = QStringLiteral("image: url(:/board/images/img_signal_pwm.png)");
const QString Ext = QStringLiteral("image: url(:/board/images/img_signal_ext.png)");
const QString Burst = QStringLiteral("image: url(:/board/images/img_signal_burst.png)");
// The log texts are compared to the letter, prefix included, so a change of wording in the panel
// has to be made here as well.
const QString ReadError = QStringLiteral("SpiL841:Spi register read error");
const QString WriteError = QStringLiteral("SpiL841:Spi register write error");

// The panel, the raw SPI panel and the KDM20841 model behind the emulator, joined as in the
// program.
struct Bench
{
    Bench() : spi(NibbleChipModel::Chip::KDM20841) { }

    // Returns a bool so that each test can stop through its own QVERIFY. The panel is created only
    // once the emulated board runs, and both records are cleared afterwards, so the tests count
    // from zero whatever the start and the initialisation sent.
    bool start()
    {
        if (!spi.start())
            return false;
        panel = std::make_unique<SpiK841>();
        panel->initialize();
        emulator().clearRecord();
        chip().clearFrames();
        return true;
    }

    NibbleChipModel &chip() { return spi.bench.chip; }
    BoardEmulator &emulator() { return spi.bench.emulator; }
    // The commands the panel sent that were not SPI frames or their gets.
    QList<QByteArray> boardCommands()
    {
        QList<QByteArray> result;
        for (const QByteArray &line : emulator().commands()) {
            if (!line.contains("SPI0CS0DATA"))
                result.append(line);
        }
        return result;
    }
    QStringList failures() const { return spi.shell.logTexts(LogType::Failure); }
    template<class T>
    T *widget(const QString &name)
    {
        // The lookup needs both the object name and the type to match. A right name with a wrong
        // type gives null, so the template argument has to fit the widget in the panel's form.
        return panel->findChild<T *>(name);
    }
    QString picture(const QString &label) { return widget<QLabel>(label)->styleSheet(); }
    uint value(const QString &spec) { return panel->get(spec).toUInt(); }

    SpiPanelBench<NibbleChipModel> spi;
    // Declared after spi so that it is destroyed first: the panel goes away while the shell and
    // the board it works with still exist.
    std::unique_ptr<SpiK841> panel;
};

// The frames of reading these addresses: each read word with its follow-up.
QList<quint16> reads(const QList<int> &addresses)
{
    QList<quint16> frames;
    for (int address : addresses)
        frames << AddressNibbleFrame::readWord(address) << quint16(0x0011);
    return frames;
}

// Gives null both for an unknown name and for a name bound to something other than a register, so
// one QVERIFY on the result catches either case.
Register *registerOf(Applet &panel, const QString &name)
{
    Binding *bound = panel.binding(name);
    return bound && bound->kind == Binding::RegisterKind ? bound->reg : nullptr;
}

} // namespace

class TestSpiK841 : public QObject
{
    Q_OBJECT

private slots:
    void init_bindsElevenRegistersAndFourVariables()
    {
        FakeAppletShell shell;
        SpiK841 panel;
        QCOMPARE(panel.objectName(), QStringLiteral("SpiK841"));
        QCOMPARE(panel.windowTitle(), QStringLiteral("KDM20841"));
        QVERIFY(panel.initialize());
        const QStringList registers {"REG01K841", "REG02K841", "REG03K841", "REG04K841",
                                     "REG05K841", "REG06K841", "REG07K841", "REG08K841",
                                     "REG09K841", "REG0AK841", "REG0BK841"};
        const QStringList variables {"NXTPulse", "BurstVal", "NXTFreqVal", "ERRBext"};
        // The order counts as well as the names: the eleven registers come first, by address, then
        // the four variables.
        QCOMPARE(panel.bindingNames(), registers + variables);
        for (int i = 0; i < registers.size(); ++i) {
            Register *reg = registerOf(panel, registers[i]);
            QVERIFY(reg);
            QCOMPARE(reg->width(), 8);
            QCOMPARE(reg->toUInt(true), 0u);
            // The register as a whole is writable even where its fields are marked read-only, as
            // in the status registers. That is what lets the tests preset such a register through
            // its whole-register spec.
            QVERIFY(!reg->isReadOnly());
            // The address is kept as decimal text, so REG0AK841 carries "10" and not "0A". The
            // first four registers are configuration, the other seven status.
            QCOMPARE(reg->attribute(QStringLiteral("addr")), QString::number(i + 1));
            QCOMPARE(reg->attribute(QStringLiteral("purpose")),
                     i < 4 ? QStringLiteral("Config") : QStringLiteral("Status"));
        }
        QCOMPARE(&panel.reg07, registerOf(panel, QStringLiteral("REG07K841")));
    }

    // Each expected text lists the fields from bit 0 upwards as name and bit range, with "ro"
    // after those that are read-only. The ranges of a row cover eight bits without a gap, unused
    // bits included.
    void registerLayout_matchesTheChip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("REG01") << "REG01K841"
                               << "StThr[3:0] MOTEN[4] NXTP[5] RHBP[6] DIRP[7]";
        QTest::newRow("REG02") << "REG02K841"
                               << "IRUN[3:0] IHOLD[7:4]";
        QTest::newRow("REG03") << "REG03K841"
                               << "SM[2:0] SLP[3] EMC[5:4] DIAGEN[6] UNUSED[7]";
        QTest::newRow("REG04") << "REG04K841"
                               << "StTo[7:0]";
        QTest::newRow("REG05") << "REG05K841"
                               << "HR[0]ro STALL[1]ro TW[2]ro TSD[3]ro OPEN[4]ro SHORT[5]ro "
                                  "SPI[6]ro PAR[7]ro";
        QTest::newRow("REG06") << "REG06K841"
                               << "MSP[5:0]ro RHBpin[6]ro PAR[7]ro";
        QTest::newRow("REG07") << "REG07K841"
                               << "Bemf[4:0]ro Bemfs[5]ro DIRpin[6]ro PAR[7]ro";
        QTest::newRow("REG08") << "REG08K841"
                               << "PWMX[4:0]ro SignX[5]ro T/BX[6]ro PAR[7]ro";
        QTest::newRow("REG09") << "REG09K841"
                               << "PWMY[4:0]ro SignY[5]ro T/BY[6]ro PAR[7]ro";
        QTest::newRow("REG0A") << "REG0AK841"
                               << "SHRTXNT[0]ro SHRTXPT[1]ro SHRTXNB[2]ro SHRTXPB[3]ro "
                                  "UNUSED[5:4] OPENX[6]ro PAR[7]ro";
        QTest::newRow("REG0B") << "REG0BK841"
                               << "SHRTYNT[0]ro SHRTYPT[1]ro SHRTYNB[2]ro SHRTYPB[3]ro "
                                  "UNUSED[5:4] OPENY[6]ro PAR[7]ro";
    }

    void registerLayout_matchesTheChip()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        FakeAppletShell shell;
        SpiK841 panel;
        panel.initialize();
        Register *reg = registerOf(panel, name);
        QVERIFY(reg);
        QCOMPARE(layout(*reg), expected);
    }

    void descriptions_areTheChipsTexts_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("description");
        QTest::newRow("StThr") << "REG01K841[StThr]"
                               << "Threshold level for stall detection, when 0, stall detection is "
                                  "disabled";
        QTest::newRow("RHBP keeps its markup") << "REG01K841[RHBP]"
                                               << "Polarity of RHB pin, which controls RUN/HOLD "
                                                  "status, RHBP is 1 inverts logic polarity of the "
                                                  "RHB pin (Hold is NOT(RHB XOR <RHBP>))";
        QTest::newRow("DIRP keeps its bracket")
                << "REG01K841[DIRP]"
                << "Polarity of DIR pin, which controls direction status, DIRP is 1 inverts the "
                   "logic polarity of the DIR pin)";
        // the current of each mode is described as on the KDM20844, whose register is the same
        QTest::newRow("IRUN is the RUN current") << "REG02K841[IRUN]"
                                                 << "Current amplitude in RUN mode";
        QTest::newRow("IHOLD is the HOLD current") << "REG02K841[IHOLD]"
                                                   << "Current amplitude in HOLD mode";
        QTest::newRow("DIAGEN") << "REG03K841[DIAGEN]"
                                << "Enables automatic diagnostic at rising edge of <MOTEN> bit";
        QTest::newRow("UNUSED") << "REG03K841[UNUSED]"
                                << "";
        QTest::newRow("StTo") << "REG04K841[StTo]"
                              << "Max difference between two successive full step next pulse "
                                 "periods (timeout),after this time the BEMF sample is taken to "
                                 "verify stall";
        QTest::newRow("HR") << "REG05K841[HR]"
                            << "Hard reset flag, 1 indicates a hard reset has occurred";
        QTest::newRow("T/BX") << "REG08K841[T/BX]"
                              << "PWM Regulation mode on X coil (Top is 1 or Bottom is 0 "
                                 "regulation)";
        QTest::newRow("PAR of SR7") << "REG0BK841[PAR]"
                                    << "Parity bit for SR7";
    }

    void descriptions_areTheChipsTexts()
    {
        QFETCH(QString, spec);
        QFETCH(QString, description);
        FakeAppletShell shell;
        SpiK841 panel;
        panel.initialize();
        Register *reg = registerOf(panel, Applet::specName(spec));
        QVERIFY(reg);
        // Takes the field name out of the spec: "REG01K841[StThr]" leaves "StThr]" after the
        // bracket, and chopping one character gives "StThr". Names with a slash, such as T/BX,
        // pass unchanged.
        const int first = reg->indexOfName(spec.section(QLatin1Char('['), 1).chopped(1));
        QVERIFY(first >= 0);
        QCOMPARE(reg->bit(first)->description(), description);
    }

    void variables_haveTheirDefaultsAndLimits()
    {
        FakeAppletShell shell;
        SpiK841 panel;
        panel.initialize();
        QCOMPARE(panel.get(QStringLiteral("NXTFreqVal")).toDouble(), 1000.0);
        QCOMPARE(panel.get(QStringLiteral("BurstVal")).toDouble(), 1.0);
        QCOMPARE(panel.get(QStringLiteral("ERRBext")).toDouble(), 0.0);
        QCOMPARE(panel.get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
        // The count is limited to 1 through 10000000 by the variable itself. A value outside is
        // refused by set() and not clamped, so both neighbours of the range are tried along with
        // its upper end.
        QVERIFY(!panel.set(QStringLiteral("BurstVal"), 0));
        QVERIFY(!panel.set(QStringLiteral("BurstVal"), 10000001));
        QVERIFY(panel.set(QStringLiteral("BurstVal"), 10000000));
        // the frequency's limits belong to its edit, not to the variable
        QVERIFY(panel.set(QStringLiteral("NXTFreqVal"), 50000));
        QVERIFY(panel.set(QStringLiteral("NXTFreqVal"), -3));
        // The switch variables ERRBext and NXTPulse are real numbers too, which is why the tests
        // compare them with 0.0 and 1.0 and not with a bool.
        for (const Variable *variable :
             {&panel.nxtFreqVal, &panel.burstVal, &panel.errbExt, &panel.nxtPulse})
            QCOMPARE(variable->type(), Variable::TypeReal);
    }

    void run_fillsTheHelpAndAnswersFalse()
    {
        FakeAppletShell shell;
        SpiK841 panel;
        panel.initialize();
        const QList<QPair<QString, QString>> expected {
                {"WriteREG01K841", "Write register 0x01"},
                {"WriteREG02K841", "Write register 0x02"},
                {"WriteREG03K841", "Write register 0x03"},
                {"WriteREG04K841", "Write register 0x04"},
                {"Sleep", "Set motor to sleep mode"},
                {"DisableMotor", "Disable Motor"},
                {"UpdateAll", "Update All and enable motor"},
                {"ReadREG01K841", "Read register 0x01"},
                {"ReadREG02K841", "Read register 0x02"},
                {"ReadREG03K841", "Read register 0x03"},
                {"ReadREG04K841", "Read register 0x04"},
                {"ReadREG05K841", "Read register 0x05"},
                {"ReadREG06K841", "Read register 0x06"},
                {"ReadREG07K841", "Read register 0x07"},
                {"ReadREG08K841", "Read register 0x08"},
                {"ReadREG09K841", "Read register 0x09"},
                {"ReadREG0AK841", "Read register 0x0A"},
                {"ReadREG0BK841", "Read register 0x0B"},
                {"ReadAll", "Read all status registers"},
                {"SendBurst", "Send burst of pulses"},
                {"NXTFreq", "Set NXT pulse frequency"},
                {"MotionProfile", "Open motion profile."},
                {"OpenChar", "open Bemf stepper motor characteristic"}};
        const auto &help = panel.functionHelpMap();
        // Comparing the sizes first makes an extra function fail as well; the loop below would
        // only notice a missing or changed one.
        QCOMPARE(help.size(), expected.size());
        for (const auto &[name, text] : expected) {
            QVERIFY2(help.contains(name), qPrintable(name));
            QCOMPARE(help.value(name).description, text);
            QVERIFY(help.value(name).parameters.isEmpty() && help.value(name).returns.isEmpty());
        }
        // The help is already filled by initialize(). Running "__" again must leave the map at the
        // same size, and its answer is false like that of the other functions run here.
        const QVariant result = panel.run(QStringLiteral("__"), 1, 2, 3, 4, 5);
        QCOMPARE(result.typeId(), QMetaType::Bool);
        QCOMPARE(result.toBool(), false);
        QCOMPARE(panel.functionHelpMap().size(), expected.size());
    }

    void run_matchesOnlyTheBareName_data()
    {
        QTest::addColumn<QString>("function");
        QTest::newRow("lower case") << "sleep";
        QTest::newRow("trailing blank") << "Sleep ";
        QTest::newRow("parentheses") << "Sleep()";
        QTest::newRow("applet name") << "SpiK841.Sleep";
        QTest::newRow("the register that is not there") << "ReadREG14K841";
        QTest::newRow("initialisation") << "__";
    }

    // A name that does not match exactly has to be ignored without any trace. Every row therefore
    // expects the plain false, no frame, no board command and a SLP bit still at 0.
    void run_matchesOnlyTheBareName()
    {
        QFETCH(QString, function);
        Bench bench;
        QVERIFY(bench.start());
        QCOMPARE(bench.panel->run(function), QVariant(false));
        QVERIFY(bench.chip().frames().isEmpty());
        QVERIFY(bench.boardCommands().isEmpty());
        QCOMPARE(bench.value(QStringLiteral("REG03K841[SLP]")), 0u);
    }

    void writeFunctions_sendTheRegisterToItsAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("address");
        QTest::addColumn<uint>("value");
        QTest::newRow("REG01") << "REG01K841" << 1 << 0xD5u;
        QTest::newRow("REG02") << "REG02K841" << 2 << 0x35u;
        QTest::newRow("REG03") << "REG03K841" << 3 << 0x5Au;
        QTest::newRow("REG04") << "REG04K841" << 4 << 0xFFu;
    }

    void writeFunctions_sendTheRegisterToItsAddress()
    {
        QFETCH(QString, name);
        QFETCH(int, address);
        QFETCH(uint, value);
        Bench bench;
        QVERIFY(bench.start());
        // Empty brackets address the whole register instead of one field. The extra argument 7
        // passed to run() below has no influence on the frame.
        QVERIFY(bench.panel->set(name + "[]", value));
        QCOMPARE(bench.panel->run("Write" + name, 7), QVariant(false));
        // The address fills the top four bits and the value the low eight: register 1 with 0xD5
        // goes out as 0x10D5, register 4 with 0xFF as 0x40FF.
        QCOMPARE(bench.chip().frames(), QList<quint16>({quint16((address << 12) | value)}));
        QCOMPARE(bench.chip().peekRegister(address), quint32(value));
        QVERIFY(bench.failures().isEmpty());
    }

    void readFunctions_storeTheRegister_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("address");
        QTest::newRow("configuration") << "REG02K841" << 2;
        QTest::newRow("status") << "REG05K841" << 5;
        QTest::newRow("address 10") << "REG0AK841" << 10;
        QTest::newRow("address 11") << "REG0BK841" << 11;
    }

    // The value is placed in the chip only, so the panel can have 0xC3 just by reading it.
    // Addresses 10 and 11 are among the rows because their names use the hexadecimal digits A and
    // B.
    void readFunctions_storeTheRegister()
    {
        QFETCH(QString, name);
        QFETCH(int, address);
        Bench bench;
        QVERIFY(bench.start());
        bench.chip().presetRegister(address, 0xC3);
        bench.panel->activate();
        bench.panel->run("Read" + name);
        QCOMPARE(bench.chip().frames(), reads({address}));
        QCOMPARE(bench.value(name + "[]"), 0xC3u);
        QVERIFY(bench.failures().isEmpty());
    }

    void readFunctions_keepOnlyTheLowByte()
    {
        Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        // the follow-up frame's answer holds bits above the register's eight
        bench.chip().replaceNextReply("04000001a5");
        bench.panel->run(QStringLiteral("ReadREG07K841"));
        QCOMPARE(bench.value(QStringLiteral("REG07K841[]")), 0xA5u);
        // 0xA5 is 1010 0101 in binary: bits 4 to 0 give Bemf = 5, and bit 6, DIRpin, is 0. The
        // widgets have to show the same split as the register.
        QCOMPARE(bench.value(QStringLiteral("REG07K841[Bemf]")), 0x05u);
        auto *bemf = bench.widget<CustomControls::LineEdit>(QStringLiteral("lineEdit_6"));
        QCOMPARE(bemf->value(), 5.0);
        auto *dirPin = bench.widget<QCheckBox>(QStringLiteral("checkBox_59"));
        QVERIFY(!dirPin->isChecked());
        QVERIFY(bench.widget<QCheckBox>(QStringLiteral("checkBox_32"))->isChecked());
    }

    void readFunctions_keepTheRegisterWhenTheReadFails()
    {
        Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        QVERIFY(bench.panel->set(QStringLiteral("REG05K841[]"), 0x12));
        // The chip holds 0xFF, which would set every bit if it were stored. The 0x12 still in the
        // register afterwards shows that a failed read leaves the old value alone.
        bench.chip().presetRegister(5, 0xFF);
        bench.chip().refuseGets(1);
        bench.panel->run(QStringLiteral("ReadREG05K841"));
        QCOMPARE(bench.value(QStringLiteral("REG05K841[]")), 0x12u);
        QVERIFY(!bench.widget<QCheckBox>(QStringLiteral("checkBox_22"))->isChecked());
        // Two lines are logged for one failure, first the one about the transfer and then the
        // panel's own.
        QCOMPARE(bench.failures(),
                 QStringList({QStringLiteral("SPI data transfer failed"), ReadError}));
    }

    void readAll_readsTheElevenRegistersInOrder()
    {
        Bench bench;
        QVERIFY(bench.start());
        for (int address = 1; address <= 11; ++address)
            bench.chip().presetRegister(address, quint32(0x40 + address));
        // the third read never reaches the chip; the rest go on
        bench.chip().refuseSets(1, 4);
        QVERIFY(bench.panel->set(QStringLiteral("REG03K841[]"), 0x3C));
        bench.panel->run(QStringLiteral("ReadAll"));
        // nothing more of the refused read goes out, not even its follow-up
        const QList<int> addresses {1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
        QCOMPARE(bench.chip().frames(), reads(addresses));
        for (int address : addresses) {
            // Builds the name from the address: 10 becomes "0a" in two hexadecimal digits, and
            // toUpper() turns it into REG0AK841.
            const QString name =
                    QStringLiteral("REG%1K841[]").arg(address, 2, 16, QLatin1Char('0')).toUpper();
            QCOMPARE(bench.value(name), uint(0x40 + address));
        }
        // The chip has 0x43 at this address, so the 0x3C set beforehand can only remain if the
        // failed read stored nothing.
        QCOMPARE(bench.value(QStringLiteral("REG03K841[]")), 0x3Cu);
        QCOMPARE(bench.failures().count(ReadError), 1);
    }

    void updateAll_enablesTheMotorAndWritesTheConfigurationInOrder()
    {
        Bench bench;
        QVERIFY(bench.start());
        QVERIFY(bench.panel->set(QStringLiteral("REG01K841[StThr]"), 9));
        QVERIFY(bench.panel->set(QStringLiteral("REG02K841[]"), 0x21));
        QVERIFY(bench.panel->set(QStringLiteral("REG03K841[]"), 0x13));
        QVERIFY(bench.panel->set(QStringLiteral("REG04K841[]"), 0x80));
        bench.panel->run(QStringLiteral("UpdateAll"));
        QCOMPARE(bench.value(QStringLiteral("REG01K841[MOTEN]")), 1u);
        // StThr = 9 and the MOTEN bit, worth 0x10, make 0x19, hence the first frame 0x1019. The
        // other three registers go out as they were set, in address order.
        QCOMPARE(bench.chip().frames(), QList<quint16>({0x1019, 0x2021, 0x3013, 0x4080}));
        QCOMPARE(bench.chip().peekRegister(1), 0x19u);

        // with no answer from the board every write fails, in order, and MOTEN stays
        bench.chip().refuseSets(-1);
        QVERIFY(bench.panel->set(QStringLiteral("REG01K841[MOTEN]"), 0));
        bench.spi.shell.logs.clear();
        bench.panel->run(QStringLiteral("UpdateAll"));
        QCOMPARE(bench.value(QStringLiteral("REG01K841[MOTEN]")), 1u);
        const QString lost = QStringLiteral("SPI data transfer failed");
        QCOMPARE(bench.failures(),
                 QStringList(
                         {lost, WriteError, lost, WriteError, lost, WriteError, lost, WriteError}));
    }

    void sleepAndDisable_setTheirFieldAndWriteIt_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("field");
        QTest::addColumn<uint>("value");
        QTest::addColumn<int>("address");
        QTest::newRow("Sleep") << "Sleep"
                               << "REG03K841[SLP]" << 1u << 3;
        QTest::newRow("DisableMotor") << "DisableMotor"
                                      << "REG01K841[MOTEN]" << 0u << 1;
    }

    // Both functions change one bit of a register that is otherwise filled with 0x55, so lost
    // neighbours would show. Sleep sets bit 3 of REG03, giving 0x5D; DisableMotor clears bit 4 of
    // REG01, giving 0x45.
    void sleepAndDisable_setTheirFieldAndWriteIt()
    {
        QFETCH(QString, function);
        QFETCH(QString, field);
        QFETCH(uint, value);
        QFETCH(int, address);
        Bench bench;
        QVERIFY(bench.start());
        const QString whole = field.section(QLatin1Char('['), 0, 0) + QStringLiteral("[]");
        QVERIFY(bench.panel->set(whole, 0x55));
        // Puts the field at the opposite of what the function should leave, so the comparison
        // cannot pass on a value that was already there.
        QVERIFY(bench.panel->set(field, 1 - value));
        bench.panel->run(function, 1, 2, 3, 4, 5);
        QCOMPARE(bench.value(field), value);
        QCOMPARE(bench.chip().frames().size(), 1);
        QCOMPARE(bench.chip().peekRegister(address), quint32(bench.value(whole)));
        // without a board the field still changes and the failure is logged
        bench.spi.shell.boardLink = nullptr;
        QVERIFY(bench.panel->set(field, 1 - value));
        bench.panel->run(function);
        QCOMPARE(bench.value(field), value);
        QVERIFY(bench.failures().contains(WriteError));
    }

    void sendBurst_sendsFrequencyAndCountThenWaits_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("pulses");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<qint64>("waitMs");
        // The wait is the number of pulses divided by the frequency, in milliseconds and rounded
        // up so that it is not shorter than the burst: 1000 / 3 = 333.3 becomes 334.
        QTest::newRow("3 Hz") << 3.0 << 1.0
                              << QList<QByteArray> {"set PWM0FREQ=3", "set PWM0BURST=1"}
                              << qint64(334);
        QTest::newRow("2 Hz, 3 pulses")
                << 2.0 << 3.0 << QList<QByteArray> {"set PWM0FREQ=2", "set PWM0BURST=3"}
                << qint64(1500);
        QTest::newRow("2.5 ms rounded up")
                << 400.0 << 1.0 << QList<QByteArray> {"set PWM0FREQ=400", "set PWM0BURST=1"}
                << qint64(3);
        // The command carries whole hertz, so 1000.9 is sent as 1000. Ten pulses at 1000.9 Hz last
        // 9.99 ms, which rounds up to 10.
        QTest::newRow("sent truncated, timed exactly")
                << 1000.9 << 10.0 << QList<QByteArray> {"set PWM0FREQ=1000", "set PWM0BURST=10"}
                << qint64(10);
        // Ten million pulses at 1 Hz take 10000000000 ms, more than a 32-bit int can hold, so the
        // hold length has to be a 64-bit number all the way through.
        QTest::newRow("115 days") << 1.0 << 1e7
                                  << QList<QByteArray> {"set PWM0FREQ=1", "set PWM0BURST=10000000"}
                                  << qint64(10000000000);
    }

    void sendBurst_sendsFrequencyAndCountThenWaits()
    {
        QFETCH(double, hz);
        QFETCH(double, pulses);
        QFETCH(QList<QByteArray>, commands);
        QFETCH(qint64, waitMs);
        Bench bench;
        QVERIFY(bench.start());
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), hz));
        QVERIFY(bench.panel->set(QStringLiteral("BurstVal"), pulses));
        ControlBoard &board = bench.spi.bench.board;
        // the argument is ignored
        QCOMPARE(bench.panel->run(QStringLiteral("SendBurst"), 5), QVariant(false));
        // the commands are out and the board is held for the burst's length
        QVERIFY(board.isHeld());
        QCOMPARE(board.holdLengthMs(), waitMs);
        QCOMPARE(bench.boardCommands(), commands);
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Burst);
        // Ends the hold at once instead of waiting for it in real time, which for the longest row
        // would be 115 days. The picture returns to low only at this point.
        board.expireHold();
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Low);
        QVERIFY(bench.failures().isEmpty());
    }

    void sendBurst_refusesWhatCannotBeTimed_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("pulses");
        QTest::newRow("zero Hz") << 0.0 << 1.0;
        QTest::newRow("negative Hz") << -10.0 << 1.0;
        QTest::newRow("frequency no int holds") << 1e15 << 1.0;
        QTest::newRow("half a hertz") << 0.5 << 1.0;
    }

    // The check comes before anything is sent: no frequency command goes out ahead of a refused
    // burst, the board is not held and a single line is logged. 0.5 Hz belongs here because it
    // would be sent as 0 after truncation.
    void sendBurst_refusesWhatCannotBeTimed()
    {
        QFETCH(double, hz);
        QFETCH(double, pulses);
        Bench bench;
        QVERIFY(bench.start());
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), hz));
        QVERIFY(bench.panel->set(QStringLiteral("BurstVal"), pulses));
        bench.panel->run(QStringLiteral("SendBurst"));
        QVERIFY(!bench.spi.bench.board.isHeld());
        QVERIFY(bench.boardCommands().isEmpty());
        // The burst picture must not appear for a burst that was refused, so the label still shows
        // the low level.
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Low);
        QCOMPARE(bench.failures().size(), 1);
        QVERIFY(bench.failures().first().startsWith(QStringLiteral("Burst not sent: ")));
    }

    void nxtFreq_sendsTheFrequencyOnly()
    {
        Bench bench;
        QVERIFY(bench.start());
        bench.panel->run(QStringLiteral("NXTFreq"));
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"set PWM0FREQ=1000"}));
        // The value is cut and not rounded, so 50000.9 goes out as 50000. It was stored in the
        // variable directly, and a frequency set that way is not held to the limits of the edit.
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 50000.9));
        bench.panel->run(QStringLiteral("NXTFreq"));
        QCOMPARE(bench.boardCommands().last(), QByteArray("set PWM0FREQ=50000"));
        // nothing no int holds goes out, nor a frequency below 1 Hz
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 1e12));
        bench.panel->run(QStringLiteral("NXTFreq"));
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 0.5));
        bench.panel->run(QStringLiteral("NXTFreq"));
        // Still the two commands from above, as both refused values sent nothing. Each of them
        // added one line to the log instead.
        QCOMPARE(bench.boardCommands().size(), 2);
        QCOMPARE(bench.failures().size(), 2);
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Low);
    }

    void mcuSwitch_startsTheGeneratorAndGreysTheBurst()
    {
        Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        // Cleared once more after activate(), so that the list below contains nothing but what the
        // click caused.
        bench.emulator().clearRecord();
        auto *mcu = bench.widget<QCheckBox>(QStringLiteral("NXTPulse"));
        mcu->click();
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"set PWM0START"}));
        for (const char *name : {"NXText_3", "pushButton_NXTburst", "lineEdit_BurstVal", "label_4"})
            QVERIFY2(!bench.widget<QWidget>(QLatin1String(name))->isEnabled(), name);
        // The frequency stays editable while the generator runs; only the burst controls and the
        // external switch are locked.
        QVERIFY(bench.widget<QWidget>(QStringLiteral("lineEdit_NXTfreq"))->isEnabled());
        QVERIFY(bench.widget<QWidget>(QStringLiteral("pushButton_NXTfreq"))->isEnabled());
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Pwm);
        QCOMPARE(bench.panel->get(QStringLiteral("NXTPulse")).toDouble(), 1.0);
        // another applet clears NXTPulse: the box follows and stops the generator
        QVERIFY(bench.panel->set(QStringLiteral("NXTPulse"), 0));
        QVERIFY(!mcu->isChecked());
        // The record was not cleared in between, so the start from the click is still first. The
        // stop was sent without a click, by setting the variable alone.
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"set PWM0START", "set PWM0STOP"}));
        for (const char *name : {"NXText_3", "pushButton_NXTburst", "lineEdit_BurstVal", "label_4"})
            QVERIFY2(bench.widget<QWidget>(QLatin1String(name))->isEnabled(), name);
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Low);
    }

    void externalSwitch_handsTheLineOver()
    {
        Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        auto *mcu = bench.widget<QCheckBox>(QStringLiteral("NXTPulse"));
        mcu->click();
        // the generator box is greyed while the board's generator runs; automation still reaches
        // the slot
        bench.emulator().clearRecord();
        auto *external = bench.widget<QCheckBox>(QStringLiteral("NXText_3"));
        // setChecked() is needed because click() does nothing on a disabled box, and this one is
        // disabled while MCU is ticked.
        external->setChecked(true);
        // The generator has to be stopped before the pin is set up for the external signal. The
        // stop is expected twice in a row, and the comparison is exact, so dropping either one
        // fails the test.
        QCOMPARE(bench.boardCommands(),
                 QList<QByteArray>(
                         {"set PWM0STOP", "set PWM0STOP", "set DIO14CONF=10", "set DIO14DIR=1"}));
        QCOMPARE(bench.panel->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
        QVERIFY(!mcu->isChecked());
        const QStringList greyed {
                "NXTPulse", "pushButton_NXTburst", "pushButton_NXTfreq", "label_3",
                "label_4",  "lineEdit_NXTfreq",    "lineEdit_BurstVal"};
        for (const QString &name : greyed)
            QVERIFY2(!bench.widget<QWidget>(name)->isEnabled(), qPrintable(name));
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Ext);

        bench.emulator().clearRecord();
        external->setChecked(false);
        // Going back takes the opposite settings of the pin, 00 and 0 in place of 10 and 1, after
        // the generator output has been configured again. No start command is among them.
        QCOMPARE(bench.boardCommands(),
                 QList<QByteArray>({"set PWM0CONF", "set DIO14CONF=00", "set DIO14DIR=0"}));
        for (const QString &name : greyed)
            QVERIFY2(bench.widget<QWidget>(name)->isEnabled(), qPrintable(name));
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Low);
        // the board's generator stays off until MCU is ticked again
        QCOMPARE(bench.panel->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
    }

    void pinSwitches_driveTheirPins_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QByteArray>("pin");
        QTest::newRow("DIR") << "DIRpin"
                             << "label_26" << QByteArray("DIO23");
        QTest::newRow("RHB") << "RHBpin"
                             << "label_33" << QByteArray("DIO9");
    }

    // One click ticks the box and sends 1, the next unticks it and sends 0. Both commands are
    // compared together after the second click, since the record keeps adding up.
    void pinSwitches_driveTheirPins()
    {
        QFETCH(QString, box);
        QFETCH(QString, label);
        QFETCH(QByteArray, pin);
        Bench bench;
        QVERIFY(bench.start());
        auto *check = bench.widget<QCheckBox>(box);
        QVERIFY(check->accessibleName().isEmpty());
        check->click();
        QCOMPARE(bench.picture(label), High);
        check->click();
        QCOMPARE(bench.boardCommands(),
                 QList<QByteArray>({"set " + pin + "=1", "set " + pin + "=0"}));
        QCOMPARE(bench.picture(label), Low);
        // with no board the picture still follows the box
        bench.spi.bench.board.disconnectBoard(ControlBoard::DisconnectByUser);
        check->click();
        QCOMPARE(bench.picture(label), High);
    }

    void errbBox_showsTheVariableAndSendsNothing()
    {
        Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        auto *errb = bench.widget<QCheckBox>(QStringLiteral("Errbext"));
        // The box and the variable follow each other in both directions: the click sets ERRBext to
        // 1, and the value written below unticks the box again. Neither direction causes board or
        // SPI traffic.
        errb->click();
        QCOMPARE(bench.picture(QStringLiteral("label_29")), High);
        QCOMPARE(bench.panel->get(QStringLiteral("ERRBext")).toDouble(), 1.0);
        // the KDM20847 panel's poll writes the variable
        bench.panel->errbExt.setValue(0);
        QVERIFY(!errb->isChecked());
        QCOMPARE(bench.picture(QStringLiteral("label_29")), Low);
        QVERIFY(bench.boardCommands().isEmpty());
        QVERIFY(bench.chip().frames().isEmpty());
    }

    void frequencyEdit_keepsTheFrequencyInRange_data() { addFrequencyEditData({"K841"}); }

    // The rows come from addFrequencyEditData and the check from checkFrequencyEdit, so this test
    // only supplies an initialised and activated panel. K841 is the one panel asked for.
    void frequencyEdit_keepsTheFrequencyInRange()
    {
        FakeAppletShell shell;
        SpiK841 panel;
        panel.initialize();
        panel.activate();
        checkFrequencyEdit(&panel);
    }

    void frequencyEdit_upDownStopAtTheLimits_data() { addFrequencyStepData({"K841"}); }

    // Same arrangement as the range test, with the step helpers: the rows are for K841 only and
    // the panel has to be activated before the check.
    void frequencyEdit_upDownStopAtTheLimits()
    {
        FakeAppletShell shell;
        SpiK841 panel;
        panel.initialize();
        panel.activate();
        checkFrequencyStep(&panel);
    }

    void frequencyEdit_clampsFractionsOnlyBelowOne()
    {
        FakeAppletShell shell;
        SpiK841 panel;
        panel.initialize();
        auto *edit =
                panel.findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_NXTfreq"));
        // a value the variable took from elsewhere is checked when the edit is left
        QVERIFY(panel.set(QStringLiteral("NXTFreqVal"), 0.5));
        // Emitting the signal stands for leaving the edit, without focus or key events. The check
        // runs on this signal, so 0.5 is lifted to 1 here and not when the variable was set.
        emit edit->editingFinished();
        QCOMPARE(panel.get(QStringLiteral("NXTFreqVal")).toDouble(), 1.0);
        QVERIFY(panel.set(QStringLiteral("NXTFreqVal"), 1500.25));
        emit edit->editingFinished();
        // A fraction above 1 is kept as it is: the edit clamps to its range and does not round to
        // whole hertz.
        QCOMPARE(panel.get(QStringLiteral("NXTFreqVal")).toDouble(), 1500.25);
        // elsewhere nothing clamps it
        QVERIFY(panel.set(QStringLiteral("NXTFreqVal"), 40000));
        QCOMPARE(panel.get(QStringLiteral("NXTFreqVal")).toDouble(), 40000.0);
    }

    // The panel finds the other applets by name, so the stubs have to be initialised under the
    // names ProfileMotion and Characteristic before the functions run. Opening them sends nothing
    // to the board.
    void peers_areOpenedByName()
    {
        Bench bench;
        QVERIFY(bench.start());
        auto *profile = new PeerStub(QStringLiteral("ProfileMotion"));
        auto *sweep = new PeerStub(QStringLiteral("Characteristic"));
        profile->initialize();
        sweep->initialize();
        // each window owns its applet
        std::unique_ptr<QWidget> profileWindow(profile->createWindow(0, nullptr));
        std::unique_ptr<QWidget> sweepWindow(sweep->createWindow(0, nullptr));
        // The device choice starts at 0 so that the change to 2 made by OpenChar can be seen.
        sweep->device.setInteger(0);
        bench.panel->run(QStringLiteral("OpenChar"));
        QCOMPARE(sweep->device.value(), 2.0);
        QVERIFY(sweepWindow->isVisible());
        // already on this chip, the window still comes up
        sweepWindow->hide();
        bench.panel->run(QStringLiteral("OpenChar"));
        QVERIFY(sweepWindow->isVisible());
        bench.panel->run(QStringLiteral("MotionProfile"));
        QVERIFY(profileWindow->isVisible());
        QVERIFY(bench.failures().isEmpty());
        QVERIFY(bench.boardCommands().isEmpty());
    }
};

// Provides main() for the test class. The .moc include below belongs with it, since the class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(TestSpiK841)
#include "tst_spik841.moc"
