// Covers the KDM20844 panel against the chip model on the board emulator: its registers and
// variables, the two register banks (which register an address reaches, which controls are
// enabled, which functions are refused, how the panel learns the chip's bank), every function
// with its help, UpdateAll's order, bursts and their refusals, the generator, pin and ERRB
// switches, and the peers it opens.
#include "addressnibbleframe.h"
#include "applet.h"
#include "checkbox.h"
#include "frequencyedit.h"
#include "logtype.h"
#include "nibblechipmodel.h"
#include "nxtgenerator.h"
#include "peerstub.h"
#include "pushbutton.h"
#include "registerlayout.h"
#include "spik844.h"
#include "spipanelbench.h"
#include "variable.h"

#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

// picture() returns a label's complete style sheet and the tests compare it for equality, so these
// strings must match what the panel sets character for character. A change of an image path in the
// panel has to be repeated here.
const QString Low = QStringLiteral("image: url(:/board/images/img_signal_low.png)");
const QString High = QStringLiteral("image: url(:/board/images/img_signal_high.png)");
const QString Pwm = QStringLiteral("image: url(:/board/images/img_signal_pwm.png)");
const QString Ext = QStringLiteral("image: url(:/board/images/img_signal_ext.png)");
const QString Burst = QStringLiteral("image: url(:/board/images/img_signal_burst.png)");

// Second word of a register read. readFrames() puts it behind the address word, so a read leaves
// two frames in the chip's record and a write leaves one.
constexpr quint16 FollowUp = 0x0011;
// Bit 7 of register 7, the AD4 field that selects the bank: 0 for bank 0, 1 for bank A. With the
// other bits at 0x05, 0x05 | 0x80 = 0x85 selects bank A.
constexpr quint32 Ad4 = 0x80;

// The bank-0 and bank-A controls the panel switches.
const QStringList BankZeroWidgets {"pushButton_7",  "pushButton_8", "lineEdit_2",    "label_8",
                                   "pushButton_27", "lineEdit_9",   "label_14",      "checkBox_38",
                                   "checkBox_37",   "checkBox_36",  "pushButton_28", "lineEdit_10",
                                   "label_15",      "checkBox_39",  "checkBox_41",   "checkBox_40"};
// writeREG07_switchesTheBankControls compares the number of enabled widgets with fixed counts, 16
// for the bank-0 list and 24 for this one. A control added to the form and to one of the lists
// needs that count changed too.
const QStringList BankAWidgets {"pushButton_25", "pushButton_26", "checkBox_8",    "checkBox_10",
                                "comboBox_3",    "checkBox_13",   "pushButton_31", "checkBox_42",
                                "checkBox_44",   "checkBox_48",   "checkBox_49",   "checkBox_57",
                                "checkBox_56",   "checkBox_52",   "checkBox_51",   "pushButton_32",
                                "checkBox_43",   "checkBox_45",   "checkBox_47",   "checkBox_46",
                                "checkBox_59",   "checkBox_58",   "checkBox_60",   "checkBox_61"};

// The panel, the raw SPI panel and the chip model behind the emulator, joined as in the program.
struct K844Bench
{
    K844Bench() : spi(NibbleChipModel::Chip::KDM20844) { }

    // The emulator side starts before the panel is built. If it fails, the panel pointer stays
    // null, so callers must check the result before using the panel. The closing clear() drops
    // whatever start-up sent or logged, so a test begins with empty records.
    bool start()
    {
        if (!spi.start())
            return false;
        panel = std::make_unique<SpiK844>();
        panel->initialize();
        clear();
        return true;
    }
    // Empties the records of commands, frames and log lines. The chip's registers, the panel's
    // model and the bank it knows keep their values, so a test can prepare a state first and then
    // record from here.
    void clear()
    {
        spi.bench.emulator.clearRecord();
        spi.bench.chip.clearFrames();
        spi.shell.logs.clear();
    }

    NibbleChipModel &chip() { return spi.bench.chip; }
    BoardEmulator &emulator() { return spi.bench.emulator; }
    // The commands sent that were not SPI frames or their gets.
    QList<QByteArray> boardCommands()
    {
        QList<QByteArray> result;
        for (const QByteArray &line : emulator().commands()) {
            // SPI traffic passes through the same emulator as the pin and generator commands.
            // Without this filter the exact command lists in the generator and pin tests would
            // also hold the text of register accesses.
            if (!line.contains("SPI0CS0DATA"))
                result.append(line);
        }
        return result;
    }
    QStringList failures() const { return spi.shell.logTexts(LogType::Failure); }
    // Keeps the messages that carry the panel's own prefix. Messages without it, such as "Burst
    // not sent: ...", are found through failures() instead.
    QStringList panelFailures() const
    {
        return failures().filter(QRegularExpression(QStringLiteral("^Spik844:")));
    }
    // findChild matches both the object name and the type T and gives null if either differs.
    // picture() and several tests use the result at once, so the name must exist in the form with
    // that type.
    template<class T>
    T *widget(const QString &name)
    {
        return panel->findChild<T *>(name);
    }
    QString picture(const QString &label) { return widget<QLabel>(label)->styleSheet(); }
    // Selects the bank in the chip and the panel the way a user does.
    void selectBank(bool bankA)
    {
        // Setting the field changes the model alone; the bank switches when WriteREG07K844 sends
        // the whole register and the chip takes it. The other bits of register 7 go out as the
        // model holds them, so a test that wants its own values there must set them after this
        // call.
        panel->set(QStringLiteral("REG07K844[AD4]"), bankA ? 1 : 0);
        panel->run(QStringLiteral("WriteREG07K844"));
        // Removes the frame of the bank write, so that the frame lists in the tests start with the
        // function under test.
        clear();
    }

    // Declared before the panel and therefore destroyed after it: the shell, the board and the
    // chip model still exist while the panel's destructor runs.
    SpiPanelBench<NibbleChipModel> spi;
    std::unique_ptr<SpiK844> panel;
};

// Gives null both for a name that is not bound and for one bound to something other than a
// register, such as the variable BurstVal. Callers check the pointer with QVERIFY before using it.
Register *registerOf(Applet &panel, const QString &name)
{
    Binding *bound = panel.binding(name);
    return bound && bound->kind == Binding::RegisterKind ? bound->reg : nullptr;
}

// Builds the frames expected from reading the addresses in the given order. readFrames({0x0B})
// gives two words, the read word for 11 and then 0x0011; fifteen addresses give thirty words. The
// tests compare whole lists, so a change in reading order fails them.
QList<quint16> readFrames(const QList<int> &addresses)
{
    QList<quint16> frames;
    for (int address : addresses)
        frames << AddressNibbleFrame::readWord(address) << FollowUp;
    return frames;
}

using Writes = QList<QPair<int, quint32>>;

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. The tests build their own shell, panel or bench, so
// no bank, register or log carries over from one row to the next.
class TestSpiK844 : public QObject
{
    Q_OBJECT

private slots:
    // --- registers and variables

    void registers_areBoundInMemberOrder()
    {
        // The shell is created before the panel and so outlives it. Tests that need neither a chip
        // nor board traffic use this lighter pair instead of K844Bench.
        FakeAppletShell shell;
        SpiK844 panel;
        QCOMPARE(panel.objectName(), QStringLiteral("SpiK844"));
        QCOMPARE(panel.windowTitle(), QStringLiteral("KDM20844"));
        // Bank 0 is the answer even before initialize() and before anything was read from a chip.
        // isBankKnown() is what tells this starting value from a bank learned from the chip.
        QVERIFY(!panel.addressBank());
        QVERIFY(panel.initialize());
        const QStringList names {"REG01K844", "REG02K844", "REG03K844", "REG04K844", "REG14K844",
                                 "REG05K844", "REG06K844", "REG07K844", "REG08K844", "REG09K844",
                                 "REG0AK844", "REG0BK844", "REG0CK844", "REG0DK844", "REG0EK844",
                                 "REG0FK844", "REG1EK844", "REG1FK844", "BurstVal",  "NXTFreqVal",
                                 "ERRBext",   "NXTPulse"};
        // The order counts as well as the names: REG14K844 stands right after REG04K844, its
        // partner in the other bank, and the four variables follow the registers.
        QCOMPARE(panel.bindingNames(), names);
        // The first 18 names are registers. The remaining four are variables, for which
        // registerOf() would give null.
        for (const QString &name : names.mid(0, 18)) {
            Register *reg = registerOf(panel, name);
            QVERIFY2(reg, qPrintable(name));
            QCOMPARE(reg->width(), 8);
            // the address is written in the name in hexadecimal, the attribute in decimal
            const int address = name.mid(3, 2).toInt(nullptr, 16);
            // For REG14K844 the two characters "14" are read as 0x14 = 20, so the attribute must
            // be the text "20".
            QCOMPARE(reg->attribute(QStringLiteral("addr")), QString::number(address));
            // The configuration registers are 0x01 to 0x07 and 0x14. The rest of the list, 0x08 to
            // 0x0F, 0x1E and 0x1F, must be marked as status.
            const bool config = address <= 7 || address == 0x14;
            QCOMPARE(reg->attribute(QStringLiteral("purpose")),
                     config ? QStringLiteral("Config") : QStringLiteral("Status"));
        }
        QVERIFY(!panel.accessParameter(0, QStringLiteral("REG01K844")));
        QVERIFY(!panel.accessParameter(1, QStringLiteral("REG01K844")));
        // The value 0x7 has three set bits, an odd number, so a length of 3 gives 1. A length of 0
        // covers no bits and gives 0 for the same value.
        QCOMPARE(SpiK844::parity(0x7, 3), 1u);
        QCOMPARE(SpiK844::parity(0x7, 0), 0u);
    }

    void registerLayout_matchesTheChip_data()
    {
        // The expected text lists the fields from bit 0 upwards, with [high:low] for a field of
        // several bits and "ro" behind a read-only one. The bit ranges in a row join without a gap
        // from 0 to 7, so a moved or resized field changes the text.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CR1") << "REG01K844"
                             << "StThr[3:0] MOTEN[4] NXTP[5] RHBP[6] DIRP[7]";
        QTest::newRow("CR2") << "REG02K844"
                             << "IRUN[3:0] IHOLD[7:4]";
        QTest::newRow("CR3") << "REG03K844"
                             << "SM[2:0] SLP[3] EMC[5:4] DIAGEN[6] EnhBemfEn[7]";
        QTest::newRow("CR4") << "REG04K844"
                             << "StTo[7:0]";
        QTest::newRow("CR5") << "REG05K844"
                             << "SpThr[7:0]";
        QTest::newRow("CR6") << "REG06K844"
                             << "UV2Thr[3:0] UV1Thr[7:4]";
        QTest::newRow("CR7") << "REG07K844"
                             << "UV3MIntEn[0] UV3IntEn[1] UV2MIntEn[2] UV2IntEn[3] UV1IntEn[4] "
                                "BemfResIntEn[5] BemfGain[6] AD4[7]";
        // CR4A at 0x14 shares its low four address bits with CR4 at 0x04, as 0x1E does with 0x0E
        // and 0x1F with 0x0F. These three pairs are what AD4 tells apart; the bank tests below
        // turn on them.
        QTest::newRow("CR4A") << "REG14K844"
                              << "OpenHiZ[0] OpenDis[1] OpenDet[3:2] IBOOST[4] UNUSED[7:5]";
        QTest::newRow("SR1") << "REG08K844"
                             << "HR[0]ro STALL[1]ro TW[2]ro TSD[3]ro OPEN[4]ro SHORT[5]ro "
                                "SPI[6]ro PAR[7]ro";
        QTest::newRow("SR2") << "REG09K844"
                             << "UV3M[0]ro UV3[1]ro UV2M[2]ro UV2[3]ro UV1[4]ro BemfRes[5]ro "
                                "ORErr[6]ro PAR[7]ro";
        QTest::newRow("SR3") << "REG0AK844"
                             << "MSP[6:0]ro PAR[7]ro";
        QTest::newRow("SR4") << "REG0BK844"
                             << "Bemf[4:0]ro Bemfs[5]ro BemfCoil[6]ro PAR[7]ro";
        QTest::newRow("SR5") << "REG0CK844"
                             << "Sp[7:0]ro";
        QTest::newRow("SR6") << "REG0DK844"
                             << "Sl[6:0]ro PAR[7]ro";
        QTest::newRow("SR7") << "REG0EK844"
                             << "PWMX[4:0]ro SignX[5]ro TBX[6]ro PAR[7]ro";
        QTest::newRow("SR8") << "REG0FK844"
                             << "PWMY[4:0]ro SignY[5]ro TBY[6]ro PAR[7]ro";
        QTest::newRow("SR7A") << "REG1EK844"
                              << "SHRTXNT[0]ro SHRTXPT[1]ro SHRTXNB[2]ro SHRTXPB[3]ro "
                                 "STEP1pin[4]ro STEP0pin[5]ro OPENX[6]ro PAR[7]ro";
        QTest::newRow("SR8A") << "REG1FK844"
                              << "SHRTYNT[0]ro SHRTYPT[1]ro SHRTYNB[2]ro SHRTYPB[3]ro "
                                 "DIRpin[4]ro RHBpin[5]ro OPENY[6]ro PAR[7]ro";
    }

    void registerLayout_matchesTheChip()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        FakeAppletShell shell;
        SpiK844 panel;
        panel.initialize();
        Register *reg = registerOf(panel, name);
        QVERIFY(reg);
        QCOMPARE(layout(*reg), expected);
    }

    void descriptions_areTheChipsTexts_data()
    {
        // The texts are compared character for character, so spacing and punctuation count.
        // Rewording a description in the panel means changing its row here as well.
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("description");
        QTest::newRow("DIRP, closing bracket kept")
                << "REG01K844[DIRP]"
                << "Polarity of DIR pin, which controls direction status, DIRP is 1 inverts the "
                   "logic polarity of the DIR pin)";
        QTest::newRow("IRUN") << "REG02K844[IRUN]"
                              << "Current amplitude in RUN mode";
        QTest::newRow("IHOLD") << "REG02K844[IHOLD]"
                               << "Current amplitude in HOLD mode";
        QTest::newRow("BemfGain, two blanks") << "REG07K844[BemfGain]"
                                              << "Gain of BEMF measurement channel  0 gain 0.5, 1 "
                                                 "gain 0.25";
        QTest::newRow("OpenDis") << "REG14K844[OpenDis]"
                                 << "When bit is set, Open Coil detection status is flagged, but "
                                    "drivers control remain active for both coils, OpenDis bit "
                                    "setting has higher priority tha OpenHiZ bit";
        QTest::newRow("UNUSED") << "REG14K844[UNUSED]"
                                << "";
        QTest::newRow("HR") << "REG08K844[HR]"
                            << "Hard reset flag 1 indicates a hard reset has occurred";
        QTest::newRow("Sl") << "REG0DK844[Sl]"
                            << "Step loss register counts number of NXT pulses arrived after "
                               "activation of undervoltage event or other failure state when NXT "
                               "pulses are ignored (e.g. TSD, OVC, STALL). Counter keeps maximum "
                               "value of 127 after more pulses have been received (no overflow)";
        QTest::newRow("DIRpin") << "REG1FK844[DIRpin]"
                                << "Read out of DIR pin logic status";
        QTest::newRow("SR8A PAR") << "REG1FK844[PAR]"
                                  << "Parity bit for SR8A";
    }

    void descriptions_areTheChipsTexts()
    {
        QFETCH(QString, spec);
        QFETCH(QString, description);
        FakeAppletShell shell;
        SpiK844 panel;
        panel.initialize();
        Register *reg = registerOf(panel, Applet::specName(spec));
        QVERIFY(reg);
        // Cuts the field name out of the brackets: "REG01K844[DIRP]" gives "DIRP]" after the split
        // and "DIRP" once the last character is dropped.
        const QString field = spec.section(QLatin1Char('['), 1).chopped(1);
        const QPair<int, int> place = fieldPlace(*reg, field);
        // The first number of the pair becomes a bit index two lines down, so a field that was not
        // found, reported as a negative number, has to stop the test here.
        QVERIFY(place.first >= 0);
        QCOMPARE(reg->bit(place.first)->description(), description);
    }

    void variables_haveTheirDefaultsAndLimits()
    {
        FakeAppletShell shell;
        SpiK844 panel;
        panel.initialize();
        QCOMPARE(panel.get(QStringLiteral("NXTFreqVal")).toDouble(), 1000.0);
        QCOMPARE(panel.get(QStringLiteral("BurstVal")).toDouble(), 1.0);
        QCOMPARE(panel.get(QStringLiteral("ERRBext")).toDouble(), 0.0);
        QCOMPARE(panel.get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
        QVERIFY(panel.set(QStringLiteral("BurstVal"), 250));
        // Zero and 10000001 are refused while 1 is the default and 10000000 is used by a burst row
        // below, so the limits are 1 and ten million. A refused set leaves the old value in place,
        // which is why 250 is read back.
        QVERIFY(!panel.set(QStringLiteral("BurstVal"), 0));
        QVERIFY(!panel.set(QStringLiteral("BurstVal"), 10000001));
        QCOMPARE(panel.get(QStringLiteral("BurstVal")).toDouble(), 250.0);
        // The frequency variable has no lower limit of its own and takes even -3. The check comes
        // at use: SendBurst and NXTFreq refuse a frequency they cannot send.
        QVERIFY(panel.set(QStringLiteral("NXTFreqVal"), -3));
        for (Variable *variable :
             {&panel.nxtFreqVal, &panel.burstVal, &panel.errbExt, &panel.nxtPulse})
            QCOMPARE(variable->type(), Variable::TypeReal);
    }

    // --- functions and their help

    void run_fillsTheHelpAndAnswersFalse()
    {
        K844Bench bench;
        QVERIFY(bench.start());
        const QMap<QString, QString> expected {
                {"WriteREG01K844", "Write register 0x01"},
                {"WriteREG02K844", "Write register 0x02"},
                {"WriteREG03K844", "Write register 0x03"},
                {"WriteREG04K844", "Write register 0x04"},
                {"WriteREG05K844", "Write register 0x05"},
                {"WriteREG06K844", "Write register 0x06"},
                {"WriteREG07K844", "Write register 0x07"},
                {"WriteREG14K844", "Write register 0x14"},
                {"Sleep", "Set motor to sleep mode"},
                {"DisableMotor", "Disable Motor"},
                {"UpdateAll", "Update All and enable motor"},
                {"ReadREG01K844", "Read register 0x01"},
                {"ReadREG02K844", "Read register 0x02"},
                {"ReadREG03K844", "Read register 0x03"},
                {"ReadREG04K844", "Read register 0x04"},
                {"ReadREG05K844", "Read register 0x05"},
                {"ReadREG06K844", "Read register 0x06"},
                {"ReadREG07K844", "Read register 0x07"},
                {"ReadREG14K844", "Read register 0x14"},
                {"ReadREG08K844", "Read register 0x08"},
                {"ReadREG09K844", "Read register 0x09"},
                {"ReadREG0AK844", "Read register 0x0A"},
                {"ReadREG0BK844", "Read register 0x0B"},
                {"ReadREG0CK844", "Read register 0x0C"},
                {"ReadREG0DK844", "Read register 0x0D"},
                {"ReadREG0EK844", "Read register 0x0E"},
                {"ReadREG0FK844", "Read register 0x0F"},
                {"ReadREG1EK844", "Read register 0x1E"},
                {"ReadREG1FK844", "Read register 0x1F"},
                {"ReadAll", "Read all status registers"},
                {"SendBurst", "Send burst of pulses"},
                {"NXTFreq", "Set NXT pulse frequency"},
                {"ReadERRBext", "Read extern ERRB pin"},
                {"MotionProfile", "Open motion profile."},
                {"OpenChar", "open Bemf stepper motor characteristic"}};
        const auto &help = bench.panel->functionHelpMap();
        // Together with the lookup of the 35 expected names, the exact size proves that the map
        // holds these functions and no others. A new panel function needs a line in the list above
        // and both size checks raised.
        QCOMPARE(help.size(), 35);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QVERIFY2(help.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(help.value(it.key()).description, it.value());
            QVERIFY(help.value(it.key()).parameters.isEmpty());
            QVERIFY(help.value(it.key()).returns.isEmpty());
        }
        // a second "__" and names that are not quite a function do nothing and answer false
        for (const QString &name :
             {QStringLiteral("__"), QStringLiteral("sleep"), QStringLiteral("Sleep "),
              QStringLiteral("Sleep()"), QStringLiteral("SpiK844.Sleep"), QString()}) {
            // Function names are matched whole and with their case, so a trailing blank, brackets
            // or a class prefix is enough to miss. The checks after the loop show that such a call
            // adds no help entry and sends nothing.
            const QVariant result = bench.panel->run(name, 1, 2, 3, 4, 5);
            // The type is tested besides the value because an invalid QVariant also converts to
            // false. Callers get a real boolean.
            QCOMPARE(result.typeId(), QMetaType::Bool);
            QCOMPARE(result.toBool(), false);
        }
        QCOMPARE(bench.panel->functionHelpMap().size(), 35);
        QVERIFY(bench.chip().frames().isEmpty());
        QVERIFY(bench.emulator().commands().isEmpty());
        // a button takes its tooltip from the help
        auto *button = bench.widget<CustomControls::PushButton>(QStringLiteral("pushButton_21"));
        QVERIFY(button->descriptionText().startsWith(QStringLiteral("Read all status registers")));
    }

    void readFunctions_storeTheRegisterBits()
    {
        K844Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        // 0x65 is 0110 0101 in binary. Bits 4 to 0 hold 00101, so Bemf reads 5; bits 5 and 6 are
        // set, so Bemfs and BemfCoil are 1, and the parity bit 7 is 0.
        bench.chip().presetRegister(0x0B, 0x65);
        bench.panel->run(QStringLiteral("ReadREG0BK844"));
        QCOMPARE(bench.chip().frames(), readFrames({0x0B}));
        QCOMPARE(bench.panel->get(QStringLiteral("REG0BK844[]")).toUInt(), 0x65u);
        QCOMPARE(bench.panel->get(QStringLiteral("REG0BK844[Bemf]")).toUInt(), 5u);
        QVERIFY(bench.widget<QCheckBox>(QStringLiteral("checkBox_33"))->isChecked());
        // only the low eight bits of a reply are the register's
        bench.chip().replaceNextReply("04000001a5");
        bench.panel->run(QStringLiteral("ReadREG0BK844"));
        // The digits in front of the final a5 belong to the reply but not to the register, so the
        // stored value is 0xA5.
        QCOMPARE(bench.panel->get(QStringLiteral("REG0BK844[]")).toUInt(), 0xA5u);
        // a failed read keeps the register and its controls
        bench.chip().refuseSets(1);
        bench.panel->run(QStringLiteral("ReadREG0BK844"));
        // The value of the last good read stays, rather than falling to 0. ReadERRBext behaves
        // differently: there a failed read sets the variable to 0.
        QCOMPARE(bench.panel->get(QStringLiteral("REG0BK844[]")).toUInt(), 0xA5u);
        QVERIFY(bench.failures().contains(QStringLiteral("Spik844:Spi register read error")));
    }

    void readAll_readsTheSelectedBank_data()
    {
        QTest::addColumn<bool>("bankA");
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<QList<int>>("chipRegisters");
        // Both rows send the same addresses; what differs is the register that answers: 4, 14 and
        // 15 in bank 0, and 16 higher, 20, 30 and 31, in bank A. Register 7 is read before these
        // three, so the panel has the chip's current bank when it decides where to store their
        // replies.
        QTest::newRow("bank 0") << false
                                << QList<int> {1, 2, 3, 5, 6, 7, 4, 8, 9, 10, 11, 12, 13, 14, 15}
                                << QList<int> {4, 14, 15};
        QTest::newRow("bank A") << true
                                << QList<int> {1, 2, 3, 5, 6, 7, 4, 8, 9, 10, 11, 12, 13, 14, 15}
                                << QList<int> {20, 30, 31};
    }

    void readAll_readsTheSelectedBank()
    {
        QFETCH(bool, bankA);
        QFETCH(QList<int>, addresses);
        QFETCH(QList<int>, chipRegisters);
        K844Bench bench;
        QVERIFY(bench.start());
        bench.selectBank(bankA);
        // Each register holds its own address as its value, so the value read back names the
        // register that answered. In bank A a read of address 4 must bring 20, not 4.
        for (int address : {4, 14, 15, 20, 30, 31})
            bench.chip().presetRegister(address, quint32(address));
        bench.panel->run(QStringLiteral("ReadAll"));
        // the words carry four address bits; the chip's bank decides which register answers
        QCOMPARE(bench.chip().frames(), readFrames(addresses));
        const QStringList bankRegisters = bankA
                ? QStringList {"REG14K844", "REG1EK844", "REG1FK844"}
                : QStringList {"REG04K844", "REG0EK844", "REG0FK844"};
        const QStringList otherRegisters = !bankA
                ? QStringList {"REG14K844", "REG1EK844", "REG1FK844"}
                : QStringList {"REG04K844", "REG0EK844", "REG0FK844"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(bench.panel->get(bankRegisters[i] + "[]").toUInt(), uint(chipRegisters[i]));
            // The partner in the other bank keeps its 0. A reply stored under both names, or under
            // the wrong one, would show here.
            QCOMPARE(bench.panel->get(otherRegisters[i] + "[]").toUInt(), 0u);
        }
        // reading REG07K844 keeps the panel in the bank the chip addresses
        QCOMPARE(bench.panel->addressBank(), bankA);
        QVERIFY(bench.failures().isEmpty());
    }

    void registerFunctions_reachTheRegisterOfTheSelectedBank_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bankA");
        QTest::addColumn<int>("chipRegister");
        QTest::addColumn<bool>("writable");
        QTest::newRow("CR1") << "REG01K844" << false << 1 << true;
        QTest::newRow("CR3") << "REG03K844" << false << 3 << true;
        // This row and the next use registers outside the three pairs. They must be reached in
        // bank A just as in bank 0, with no refusal.
        QTest::newRow("CR6 in bank A") << "REG06K844" << true << 6 << true;
        QTest::newRow("SR4 in bank A") << "REG0BK844" << true << 11 << false;
        QTest::newRow("CR4") << "REG04K844" << false << 4 << true;
        QTest::newRow("CR4A") << "REG14K844" << true << 20 << true;
        QTest::newRow("SR7") << "REG0EK844" << false << 14 << false;
        QTest::newRow("SR7A") << "REG1EK844" << true << 30 << false;
        QTest::newRow("SR8") << "REG0FK844" << false << 15 << false;
        QTest::newRow("SR8A") << "REG1FK844" << true << 31 << false;
    }

    void registerFunctions_reachTheRegisterOfTheSelectedBank()
    {
        QFETCH(QString, name);
        QFETCH(bool, bankA);
        QFETCH(int, chipRegister);
        QFETCH(bool, writable);
        K844Bench bench;
        QVERIFY(bench.start());
        bench.selectBank(bankA);
        // every register but the bank register holds a value of its own
        for (int address = 1; address < 32; ++address) {
            // The other registers get 0x41 to 0x5F, different values that fit in eight bits.
            // Register 7 is left out because 0x47 has bit 7 clear: it would put the chip back in
            // bank 0 and spoil the bank-A rows.
            if (address != 7)
                bench.chip().presetRegister(address, quint32(0x40 + address));
        }
        // the words carry four address bits; the chip's bank decides which register answers
        bench.panel->run("Read" + name);
        // The word on the wire keeps four address bits: 20 & 0xF = 4 for CR4A, 30 & 0xF = 14 for
        // SR7A. The value compared next shows which of the two partners the chip chose.
        QCOMPARE(bench.chip().frames(), readFrames({chipRegister & 0xF}));
        QCOMPARE(bench.panel->get(name + "[]").toUInt(), quint32(0x40 + chipRegister));
        if (writable) {
            bench.clear();
            QVERIFY(bench.panel->set(name + "[]", 0x5A));
            // The argument 7 is ignored; the register's model value 0x5A goes out. The false
            // result says nothing about success, since it is returned for a write that worked.
            // Errors show in the log.
            QCOMPARE(bench.panel->run("Write" + name, 7), QVariant(false));
            QCOMPARE(bench.chip().frames(),
                     QList<quint16>({AddressNibbleFrame::writeWord(chipRegister, 0x5A)}));
            QCOMPARE(bench.chip().peekRegister(chipRegister), 0x5Au);
        }
        QVERIFY(bench.failures().isEmpty());
    }

    void bankRegisters_ofTheOtherBankAreRefused_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("bankA");
        QTest::newRow("ReadREG14K844 in bank 0") << "ReadREG14K844" << false;
        QTest::newRow("WriteREG14K844 in bank 0") << "WriteREG14K844" << false;
        QTest::newRow("ReadREG1EK844 in bank 0") << "ReadREG1EK844" << false;
        QTest::newRow("ReadREG1FK844 in bank 0") << "ReadREG1FK844" << false;
        QTest::newRow("ReadREG04K844 in bank A") << "ReadREG04K844" << true;
        QTest::newRow("WriteREG04K844 in bank A") << "WriteREG04K844" << true;
        QTest::newRow("ReadREG0EK844 in bank A") << "ReadREG0EK844" << true;
        QTest::newRow("ReadREG0FK844 in bank A") << "ReadREG0FK844" << true;
    }

    void bankRegisters_ofTheOtherBankAreRefused()
    {
        QFETCH(QString, function);
        QFETCH(bool, bankA);
        K844Bench bench;
        QVERIFY(bench.start());
        bench.selectBank(bankA);
        bench.chip().presetRegister(4, 0x44);
        bench.chip().presetRegister(20, 0x14);
        // The search minds case, so it passes over "Read" and stops at "REG": "ReadREG14K844"
        // gives "REG14K844".
        const QString name = function.mid(function.indexOf(QLatin1String("REG")));
        // 0x3C differs from 0x44 and 0x14, the values in the chip, and from 0. If a refused read
        // stored a reply or cleared the register, the model would no longer hold 0x3C.
        QVERIFY(bench.panel->set(name + "[]", 0x3C));
        bench.panel->run(function);
        // nothing reached the chip, the model and the chip keep their values
        QVERIFY(bench.chip().frames().isEmpty());
        QCOMPARE(bench.panel->get(name + "[]").toUInt(), 0x3Cu);
        QCOMPARE(bench.chip().peekRegister(4), 0x44u);
        QCOMPARE(bench.chip().peekRegister(20), 0x14u);
        const QStringList failures = bench.failures();
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().startsWith("Spik844:" + name + " not "),
                 qPrintable(failures.first()));
        // The message names the bank that is selected now, not the one the register needs.
        QVERIFY(failures.first().contains(bankA ? QLatin1String("bank A is selected")
                                                : QLatin1String("bank 0 is selected")));
        QCOMPARE(bench.panel->addressBank(), bankA);
    }

    void bankFunctions_learnTheChipsBankFirst_data()
    {
        QTest::addColumn<QString>(
                "before"); // what the panel knows: "nothing", "bank 0", "reconnected"
        QTest::addColumn<QString>("function");
        QTest::addColumn<QList<quint16>>("frames");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<bool>("bankAAfter");
        // The read of register 7 that a function of a paired register sends first when the bank is
        // unknown. Register 7 has the same address in both banks, so it can be read before the
        // bank is known.
        const QList<quint16> learn = readFrames({7});
        // The chip is in bank A, so address 4 would be answered by CR4A. The panel finds that out
        // from register 7 and stops there: the expected frames end after the two words of that
        // read.
        QTest::newRow("ReadREG04K844 is not answered by CR4A")
                << "nothing"
                << "ReadREG04K844" << learn << "REG04K844" << true;
        QTest::newRow("WriteREG04K844 does not land in CR4A")
                << "nothing"
                << "WriteREG04K844" << learn << "REG04K844" << true;
        QTest::newRow("ReadREG14K844")
                << "nothing"
                << "ReadREG14K844" << learn + readFrames({4}) << QString() << true;
        QTest::newRow("WriteREG14K844")
                << "nothing"
                << "WriteREG14K844"
                << learn + QList<quint16> {AddressNibbleFrame::writeWord(4, 0x0A)} << QString()
                << true;
        QTest::newRow("ReadREG1FK844")
                << "nothing"
                << "ReadREG1FK844" << learn + readFrames({15}) << QString() << true;
        // No read of register 7 goes out here, so the panel still does not know the bank
        // afterwards. The last column is therefore false although the chip addresses bank A.
        QTest::newRow("a register outside the banks needs no bank")
                << "nothing"
                << "ReadREG0BK844" << readFrames({11}) << QString() << false;
        // Deactivating and activating the panel makes it forget the bank it knew. It had bank 0,
        // and has to ask again before it uses address 4.
        QTest::newRow("ReadREG04K844 after a reconnection")
                << "reconnected"
                << "ReadREG04K844" << learn << "REG04K844" << true;
        // CR4 goes out after selecting bank 0, CR4A after bank A, and the chip ends in the
        // modelled bank
        QTest::newRow("UpdateAll selects each bank itself")
                << "nothing"
                << "UpdateAll" << QList<quint16> {AddressNibbleFrame::writeWord(1, 0x11),
                                                  AddressNibbleFrame::writeWord(2, 0x22),
                                                  AddressNibbleFrame::writeWord(3, 0x33),
                                                  AddressNibbleFrame::writeWord(7, 0x05),
                                                  AddressNibbleFrame::writeWord(4, 0x44),
                                                  AddressNibbleFrame::writeWord(5, 0x55),
                                                  AddressNibbleFrame::writeWord(6, 0x66),
                                                  AddressNibbleFrame::writeWord(7, 0x05 | Ad4),
                                                  AddressNibbleFrame::writeWord(4, 0x0A),
                                                  AddressNibbleFrame::writeWord(7, 0x05)}
                << QString() << false;
        // register 7 read among the others puts the panel in the chip's bank
        QTest::newRow("ReadAll from nothing")
                << "nothing"
                << "ReadAll" << readFrames({1, 2, 3, 5, 6, 7, 4, 8, 9, 10, 11, 12, 13, 14, 15})
                << QString() << true;
        // Here the panel believes it knows the bank but the chip has been moved to bank A behind
        // its back. The read of register 7 within ReadAll corrects it before addresses 4, 14 and
        // 15 are stored.
        QTest::newRow("ReadAll while the panel holds bank 0")
                << "bank 0"
                << "ReadAll" << readFrames({1, 2, 3, 5, 6, 7, 4, 8, 9, 10, 11, 12, 13, 14, 15})
                << QString() << true;
    }

    // The chip addresses bank A (register 7 = 0x80) while the panel does not know it.
    void bankFunctions_learnTheChipsBankFirst()
    {
        QFETCH(QString, before);
        QFETCH(QString, function);
        QFETCH(QList<quint16>, frames);
        QFETCH(QString, refused);
        QFETCH(bool, bankAAfter);
        K844Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        // Rows "bank 0" and "reconnected" first give the panel a known bank by writing register 7.
        // In the row "nothing" no exchange happens, so the bank stays unknown.
        if (before != QLatin1String("nothing"))
            bench.selectBank(false);
        if (before == QLatin1String("reconnected")) {
            bench.panel->deactivate();
            bench.panel->activate();
        }
        const QList<QPair<QString, quint32>> model {
                {"REG01K844", 0x11}, {"REG02K844", 0x22}, {"REG03K844", 0x33}, {"REG04K844", 0x44},
                {"REG05K844", 0x55}, {"REG06K844", 0x66}, {"REG07K844", 0x05}, {"REG14K844", 0x0A}};
        // The model's register 7 gets 0x05, so its AD4 is 0 while the chip's will be 1. The panel
        // must go by what it reads from the chip, not by this field.
        for (const auto &value : model)
            QVERIFY(bench.panel->set(value.first + "[]", value.second));
        // presetRegister changes the chip without a frame, so the panel does not notice. It has to
        // come after selectBank(), whose write to register 7 would otherwise put the chip back in
        // bank 0.
        bench.chip().presetRegister(7, Ad4);
        bench.chip().presetRegister(4, 0xE4);
        bench.chip().presetRegister(20, 0x14);
        bench.chip().presetRegister(31, 0x1F);
        bench.clear();

        bench.panel->run(function);
        QCOMPARE(bench.chip().frames(), frames);
        const QStringList failures = bench.failures();
        if (refused.isEmpty()) {
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        } else {
            QCOMPARE(failures.size(), 1);
            QVERIFY2(failures.first().startsWith("Spik844:" + refused + " not "),
                     qPrintable(failures.first()));
            QVERIFY(failures.first().contains(QLatin1String("bank A is selected")));
        }
        const bool outsideTheBanks = function == QLatin1String("ReadREG0BK844");
        // After the other functions the bank is known, whether it was read from the chip, as in
        // the single reads and writes, or set by the panel's own writes, as in UpdateAll.
        QCOMPARE(bench.panel->isBankKnown(), !outsideTheBanks);
        QCOMPARE(bench.panel->addressBank(), bankAAfter);
        // The controls must agree with addressBank() in every row. That includes the refused
        // functions: learning the bank has already switched the controls when the refusal comes.
        for (const QString &name : BankAWidgets)
            QCOMPARE(bench.widget<QWidget>(name)->isEnabled(), bankAAfter);
        for (const QString &name : BankZeroWidgets)
            QCOMPARE(bench.widget<QWidget>(name)->isEnabled(), !bankAAfter);
        // CR4 and CR4A each hold their own value: the model's where it was written, else the
        // chip's own
        const bool updated = function == QLatin1String("UpdateAll");
        // Without UpdateAll CR4 keeps its 0xE4 in each row, including the one where WriteREG04K844
        // ran. A write that slipped through would have landed in CR4A, which the next check would
        // show as 0x44.
        QCOMPARE(bench.chip().peekRegister(4), updated ? 0x44u : 0xE4u);
        QCOMPARE(bench.chip().peekRegister(20),
                 updated || function == QLatin1String("WriteREG14K844") ? 0x0Au : 0x14u);
        // what was read went to its own register, and nothing else changed in the model
        const bool readAll = function == QLatin1String("ReadAll");
        QCOMPARE(bench.panel->get(QStringLiteral("REG04K844[]")).toUInt(), 0x44u);
        QCOMPARE(bench.panel->get(QStringLiteral("REG14K844[]")).toUInt(),
                 readAll || function == QLatin1String("ReadREG14K844") ? 0x14u : 0x0Au);
        // Learning the bank does not store register 7 in the model: after ReadREG14K844 the panel
        // is in bank A while the model's AD4 is still the user's 0. ReadAll reads register 7 as
        // one of its registers, so there the field becomes 1.
        QCOMPARE(bench.panel->get(QStringLiteral("REG07K844[AD4]")).toUInt(), readAll ? 1u : 0u);
    }

    void bankFunctions_refusedWhenTheBankCannotBeLearned()
    {
        K844Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        QVERIFY(bench.panel->set(QStringLiteral("REG04K844[]"), 0x44));
        // With -1 the chip refuses until refuseSets(0) is called, while 1 refuses a single set.
        // The read of register 7 fails here, so the bank cannot be learned.
        bench.chip().refuseSets(-1);
        bench.panel->run(QStringLiteral("WriteREG04K844"));
        QVERIFY(!bench.panel->isBankKnown());
        // The last message is tested because the failed read of register 7 logs its own error
        // first. The refusal comes after it and gives the reason.
        QVERIFY(bench.panelFailures().last().startsWith(QStringLiteral(
                "Spik844:REG04K844 not written: the chip's register bank is not known")));
        // ReadAll reads what it can and says which pairs it left out
        bench.clear();
        bench.panel->run(QStringLiteral("ReadAll"));
        const QStringList left =
                bench.panelFailures().filter(QStringLiteral("not read: the chip's"));
        // Without the bank the panel cannot tell which partner would answer, so each message names
        // both registers of a pair. There is one message per pair, in reading order.
        QCOMPARE(left,
                 QStringList({"Spik844:REG04K844 and REG14K844 not read: the chip's register bank "
                              "is not known (REG07K844 could not be read)",
                              "Spik844:REG0EK844 and REG1EK844 not read: the chip's register bank "
                              "is not known (REG07K844 could not be read)",
                              "Spik844:REG0FK844 and REG1FK844 not read: the chip's register bank "
                              "is not known (REG07K844 could not be read)"}));
        // once the chip answers again the bank is learned and the write goes out
        bench.chip().refuseSets(0);
        // Register 7 is set to 0 so that the chip is in bank 0 and the write to REG04K844 is
        // allowed once the bank has been read.
        bench.chip().presetRegister(7, 0);
        bench.clear();
        bench.panel->run(QStringLiteral("WriteREG04K844"));
        // A failed attempt is not remembered: the same call reads register 7 again and, now that
        // it gets bank 0, sends 0x44 to address 4.
        QCOMPARE(bench.chip().frames(),
                 readFrames({7}) + QList<quint16> {AddressNibbleFrame::writeWord(4, 0x44)});
        QCOMPARE(bench.chip().peekRegister(4), 0x44u);
        QVERIFY(bench.failures().isEmpty());
    }

    void writeREG07_switchesTheBankControls()
    {
        K844Bench bench;
        QVERIFY(bench.start());
        // Counts the widgets that exist and are enabled. A name missing from the form counts as
        // not enabled, so it lowers the 16 or 24 expected below instead of crashing the test.
        const auto enabled = [&](const QStringList &names) {
            int count = 0;
            for (const QString &name : names) {
                QWidget *widget = bench.widget<QWidget>(name);
                count += widget && widget->isEnabled() ? 1 : 0;
            }
            return count;
        };
        // the form starts with bank 0
        QCOMPARE(enabled(BankZeroWidgets), 16);
        QCOMPARE(enabled(BankAWidgets), 0);
        // every exchange applies the bank to the controls again, whatever the address
        bench.widget<QWidget>(QStringLiteral("pushButton_25"))->setEnabled(true);
        unsigned int value = 0;
        QVERIFY(bench.panel->readRegister(1, &value));
        QCOMPARE(enabled(BankAWidgets), 0);
        bench.widget<QWidget>(QStringLiteral("pushButton_7"))->setEnabled(false);
        QVERIFY(bench.panel->writeRegister(2, 0));
        QCOMPARE(enabled(BankZeroWidgets), 16);
        bench.clear();
        // 0x85 is bit 7 for bank A plus 0x05 in the low bits. Nothing switches at this line; the
        // bank and the controls follow when the write is taken.
        bench.panel->set(QStringLiteral("REG07K844[]"), 0x85);
        bench.panel->run(QStringLiteral("WriteREG07K844"));
        QCOMPARE(bench.chip().frames(), QList<quint16>({AddressNibbleFrame::writeWord(7, 0x85)}));
        QVERIFY(bench.panel->addressBank());
        QCOMPARE(bench.panel->updateBankControls(), true);
        QCOMPARE(enabled(BankZeroWidgets), 0);
        QCOMPARE(enabled(BankAWidgets), 24);
        // the groups around them stay usable
        for (const char *group : {"groupBox_5", "groupBox_6", "groupBox_17", "groupBox_18",
                                  "groupBox_19", "groupBox_20"})
            QVERIFY(bench.widget<QWidget>(QLatin1String(group))->isEnabled());

        // a write the chip did not take leaves the bank as it was
        bench.panel->set(QStringLiteral("REG07K844[AD4]"), 0);
        bench.chip().refuseSets(-1);
        bench.panel->run(QStringLiteral("WriteREG07K844"));
        QVERIFY(bench.panel->addressBank());
        QCOMPARE(enabled(BankAWidgets), 24);
        QVERIFY(bench.failures().contains(QStringLiteral("Spik844:Spi register write error")));
        bench.chip().refuseSets(0);
        // The refused write left the model alone, so AD4 is still 0 and running the same function
        // again is enough to reach bank 0.
        bench.panel->run(QStringLiteral("WriteREG07K844"));
        QVERIFY(!bench.panel->addressBank());
        QCOMPARE(enabled(BankZeroWidgets), 16);
        QCOMPARE(enabled(BankAWidgets), 0);
    }

    void updateAll_writesEachRegisterIntoItsBank_data()
    {
        QTest::addColumn<bool>("startBankA");
        QTest::addColumn<bool>("modelBankA");
        QTest::addColumn<Writes>("writes");
        // The pairs are address and value. Address 4 occurs twice in a row: with 0x44 it is meant
        // for CR4, with 0x14 for CR4A. Register 1 goes out as 0x11 although the model starts at
        // 0x01, because UpdateAll sets MOTEN, bit 4.
        const quint32 cr7 = 0x05;
        // with the model's AD4 1 the order is the plain one: CR4A follows CR7
        QTest::newRow("bank 0, model AD4 1")
                << false << true << Writes {{1, 0x11}, {2, 0x22}, {3, 0x33},      {4, 0x44},
                                            {5, 0x55}, {6, 0x66}, {7, cr7 | Ad4}, {4, 0x14}};
        // AD4 1 for CR4A, then CR7 as modelled: CR4 is not overwritten
        QTest::newRow("bank 0, model AD4 0")
                << false << false
                << Writes {{1, 0x11}, {2, 0x22},      {3, 0x33}, {4, 0x44}, {5, 0x55},
                           {6, 0x66}, {7, cr7 | Ad4}, {4, 0x14}, {7, cr7}};
        // CR4 needs bank 0 first
        QTest::newRow("bank A, model AD4 1")
                << true << true
                << Writes {{1, 0x11}, {2, 0x22}, {3, 0x33},      {7, cr7}, {4, 0x44},
                           {5, 0x55}, {6, 0x66}, {7, cr7 | Ad4}, {4, 0x14}};
        // The longest case, ten writes: the chip starts in the wrong bank for CR4, so 0x05 goes
        // first, then 0x85 for CR4A, and 0x05 again because the model asks for bank 0 at the end.
        QTest::newRow("bank A, model AD4 0")
                << true << false
                << Writes {{1, 0x11}, {2, 0x22}, {3, 0x33},      {7, cr7},  {4, 0x44},
                           {5, 0x55}, {6, 0x66}, {7, cr7 | Ad4}, {4, 0x14}, {7, cr7}};
    }

    void updateAll_writesEachRegisterIntoItsBank()
    {
        QFETCH(bool, startBankA);
        QFETCH(bool, modelBankA);
        QFETCH(Writes, writes);
        K844Bench bench;
        QVERIFY(bench.start());
        // The starting bank is chosen before the model is filled, since selectBank() sets the
        // model's AD4 too. The value for REG07K844 below then gives the bank in which the chip has
        // to end.
        bench.selectBank(startBankA);
        // REG01K844 starts at 0x01 with MOTEN clear, so the 0x11 expected in the chip proves that
        // UpdateAll enabled the motor itself.
        const QList<QPair<QString, quint32>> values {{"REG01K844", 0x01},
                                                     {"REG02K844", 0x22},
                                                     {"REG03K844", 0x33},
                                                     {"REG04K844", 0x44},
                                                     {"REG05K844", 0x55},
                                                     {"REG06K844", 0x66},
                                                     {"REG07K844", 0x05 | (modelBankA ? Ad4 : 0)},
                                                     {"REG14K844", 0x14}};
        for (const auto &value : values)
            QVERIFY(bench.panel->set(value.first + "[]", value.second));
        // the other bank's registers in the chip hold values of their own
        bench.chip().presetRegister(4, 0xE4);
        // Neither 0xE4 nor 0xE0 is a value the model sends. If one of the two writes to address 4
        // went to the wrong partner, the other register would still hold its old value or the
        // wrong one at the end.
        bench.chip().presetRegister(20, 0xE0);
        bench.panel->run(QStringLiteral("UpdateAll"));
        QList<quint16> expected;
        for (const auto &write : writes)
            expected << AddressNibbleFrame::writeWord(write.first, write.second);
        QCOMPARE(bench.chip().frames(), expected);
        // every register landed in its own place, and the chip ends in the modelled bank
        QCOMPARE(bench.panel->get(QStringLiteral("REG01K844[MOTEN]")).toUInt(), 1u);
        QCOMPARE(bench.chip().peekRegister(1), 0x11u);
        QCOMPARE(bench.chip().peekRegister(4), 0x44u);
        QCOMPARE(bench.chip().peekRegister(20), 0x14u);
        QCOMPARE(bench.chip().peekRegister(7), 0x05u | (modelBankA ? Ad4 : 0));
        QCOMPARE(bench.panel->addressBank(), modelBankA);
        // The bank switches on the way are not left in the model. With AD4 modelled as 0 the panel
        // sends 0x85 for a moment, but register 7 of the model still reads 0x05 afterwards.
        QCOMPARE(bench.panel->get(QStringLiteral("REG07K844[]")).toUInt(),
                 0x05u | (modelBankA ? Ad4 : 0));
        QVERIFY(bench.failures().isEmpty());
    }

    void updateAll_withoutABoard_reportsEveryWriteAndKeepsTheBank_data()
    {
        QTest::addColumn<bool>("startBankA");
        QTest::addColumn<QStringList>("skipped");
        // From bank 0, selecting bank A fails and CR4A must not be written. From bank A it is CR4
        // that is skipped. In both cases writing on would reach the partner register.
        QTest::newRow("bank 0") << false << QStringList {"REG14K844"};
        QTest::newRow("bank A") << true << QStringList {"REG04K844"};
    }

    void updateAll_withoutABoard_reportsEveryWriteAndKeepsTheBank()
    {
        QFETCH(bool, startBankA);
        QFETCH(QStringList, skipped);
        K844Bench bench;
        QVERIFY(bench.start());
        bench.selectBank(startBankA);
        QVERIFY(bench.panel->set(QStringLiteral("REG01K844[MOTEN]"), 0));
        // The model asks for the opposite of the bank the chip is in. If the panel took the
        // model's bank as selected although the write failed, addressBank() would differ from the
        // starting value.
        QVERIFY(bench.panel->set(QStringLiteral("REG07K844[AD4]"), startBankA ? 0 : 1));
        // Without a link the panel has no board to send to, so the register writes fail while the
        // model can still be changed.
        bench.spi.shell.boardLink = nullptr;
        bench.panel->run(QStringLiteral("UpdateAll"));
        QCOMPARE(bench.panel->get(QStringLiteral("REG01K844[MOTEN]")).toUInt(), 1u);
        // no write reached the chip, so the panel keeps the bank it knew
        QCOMPARE(bench.panel->addressBank(), startBankA);
        const QStringList failures = bench.panelFailures();
        // From bank 0, the writes to registers 1 to 7 each fail, which makes seven. CR4A is not
        // attempted and is reported by its own "not written" message instead. One failed write
        // does not stop the rest.
        QVERIFY(failures.count(QStringLiteral("Spik844:Spi register write error")) >= 7);
        for (const QString &name : skipped) {
            QVERIFY2(failures.filter(name + " not written").size() == 1,
                     qPrintable(failures.join('\n')));
        }
        QVERIFY(bench.chip().frames().isEmpty());
    }

    void sleepAndDisable_setTheirFieldAndWriteIt_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("field");
        QTest::addColumn<uint>("value");
        QTest::addColumn<int>("address");
        QTest::newRow("Sleep") << "Sleep"
                               << "REG03K844[SLP]" << 1u << 3;
        QTest::newRow("DisableMotor") << "DisableMotor"
                                      << "REG01K844[MOTEN]" << 0u << 1;
    }

    void sleepAndDisable_setTheirFieldAndWriteIt()
    {
        QFETCH(QString, function);
        QFETCH(QString, field);
        QFETCH(uint, value);
        QFETCH(int, address);
        K844Bench bench;
        QVERIFY(bench.start());
        const QString reg = Applet::specName(field);
        // Fills the register with ones except for the bit that Sleep sets: 0xFF ^ 0x08 = 0xF7.
        // Sleep must then send 0xFF, and DisableMotor, which starts from 0xFF and clears bit 4,
        // must send 0xEF. The other bits have to survive.
        QVERIFY(bench.panel->set(reg + "[]", 0xFF ^ (value ? 0x08 : 0x00)));
        QVERIFY(bench.panel->set(field, 1 - value));
        bench.panel->run(function, 1, 2, 3, 4, 5);
        QCOMPARE(bench.panel->get(field).toUInt(), value);
        const quint32 whole = bench.panel->get(reg + "[]").toUInt();
        QCOMPARE(bench.chip().frames(),
                 QList<quint16>({AddressNibbleFrame::writeWord(address, whole)}));
        QCOMPARE(bench.chip().peekRegister(address), whole);
        // without a board the field still changes and the failure is logged
        bench.spi.shell.boardLink = nullptr;
        QVERIFY(bench.panel->set(field, 1 - value));
        bench.panel->run(function);
        // The field is changed before the write and is not put back when the write fails, so the
        // model shows the requested state rather than the chip's.
        QCOMPARE(bench.panel->get(field).toUInt(), value);
        QVERIFY(bench.failures().contains(QStringLiteral("Spik844:Spi register write error")));
    }

    // --- generator, burst, pins and ERRB

    void sendBurst_sendsFrequencyAndCountThenWaits_data()
    {
        // The wait is the number of pulses times 1000 divided by the frequency, rounded up to
        // whole milliseconds: 3 * 1000 / 2 = 1500, and 1 * 1000 / 400 = 2.5, which becomes 3.
        // Rounding down would end the hold before the last pulse is out.
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("pulses");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<qint64>("waitMs");
        QTest::newRow("2 Hz, 3 pulses")
                << 2.0 << 3.0 << QList<QByteArray> {"set PWM0FREQ=2", "set PWM0BURST=3"}
                << qint64(1500);
        QTest::newRow("400 Hz: 2.5 ms rounded up")
                << 400.0 << 1.0 << QList<QByteArray> {"set PWM0FREQ=400", "set PWM0BURST=1"}
                << qint64(3);
        // The command carries whole hertz, so 1000.9 is sent as 1000. The length comes from the
        // untruncated value: 10 * 1000 / 1000.9 is about 9.99, rounded up to 10.
        QTest::newRow("1000.9 Hz sent truncated, timed exactly")
                << 1000.9 << 10.0 << QList<QByteArray> {"set PWM0FREQ=1000", "set PWM0BURST=10"}
                << qint64(10);
        // Ten million pulses at 1 Hz last 10,000,000,000 ms. That is beyond a 32-bit integer, so
        // the hold length has to be kept in 64 bits.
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
        K844Bench bench;
        QVERIFY(bench.start());
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), hz));
        QVERIFY(bench.panel->set(QStringLiteral("BurstVal"), pulses));
        ControlBoard &board = bench.spi.bench.board;
        // the argument is not a pulse count
        QCOMPARE(bench.panel->run(QStringLiteral("SendBurst"), 5), QVariant(false));
        // the commands are out and the board is held for the burst's length
        QVERIFY(board.isHeld());
        QCOMPARE(board.holdLengthMs(), waitMs);
        QCOMPARE(bench.boardCommands(), commands);
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Burst);
        // Ends the hold at once, so the test does not wait for the burst, which in the last row
        // would take days. The end of the hold is what puts the picture back to low.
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
        // Cut to whole hertz, 0.5 becomes 0, which is no frequency to send. The smallest usable
        // value is therefore 1 Hz.
        QTest::newRow("half a hertz") << 0.5 << 1.0;
        QTest::newRow("frequency no int holds") << 1e15 << 1.0;
    }

    void sendBurst_refusesWhatCannotBeTimed()
    {
        QFETCH(double, hz);
        QFETCH(double, pulses);
        K844Bench bench;
        QVERIFY(bench.start());
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), hz));
        QVERIFY(bench.panel->set(QStringLiteral("BurstVal"), pulses));
        bench.panel->run(QStringLiteral("SendBurst"));
        QVERIFY(!bench.spi.bench.board.isHeld());
        // The frequency is checked before the first command. A refused burst leaves the board
        // untouched: no PWM0FREQ goes out alone, no hold begins and the picture stays low.
        QVERIFY(bench.boardCommands().isEmpty());
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Low);
        QCOMPARE(bench.failures().size(), 1);
        QVERIFY(bench.failures().first().startsWith(QStringLiteral("Burst not sent: ")));
    }

    void nxtFreq_sendsTheFrequencyOnly()
    {
        K844Bench bench;
        QVERIFY(bench.start());
        bench.panel->run(QStringLiteral("NXTFreq"));
        // 1000 is the default of NXTFreqVal, sent here without setting it first. The list shows
        // that no start or burst command goes with it.
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"set PWM0FREQ=1000"}));
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 50000.9));
        bench.panel->run(QStringLiteral("NXTFreq"));
        QCOMPARE(bench.boardCommands().last(), QByteArray("set PWM0FREQ=50000"));
        // nothing that no int holds, nor a frequency below 1 Hz
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 1e12));
        bench.panel->run(QStringLiteral("NXTFreq"));
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 0.5));
        bench.panel->run(QStringLiteral("NXTFreq"));
        // The two commands are the ones from the valid frequencies. 1e12 is above the largest
        // 32-bit integer and 0.5 would be cut to 0; both are refused with one message each.
        QCOMPARE(bench.boardCommands().size(), 2);
        QCOMPARE(bench.failures().size(), 2);
        // Setting the frequency starts no pulses, so the picture of the line stays low.
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Low);
    }

    void pins_driveTheirLines_data()
    {
        // Each row joins a check box with the board line it drives and the label that pictures the
        // level. Rewiring a pin means changing the panel and its row here.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QByteArray>("pin");
        QTest::addColumn<QString>("label");
        QTest::newRow("DIR") << "DIRpin" << QByteArray("DIO23") << "label_26";
        QTest::newRow("RHB") << "RHBpin" << QByteArray("DIO9") << "label_33";
        QTest::newRow("STEP0") << "STEP0pin" << QByteArray("DIO25") << "label_34";
        QTest::newRow("STEP1") << "STEP1pin" << QByteArray("DIO26") << "label_35";
    }

    void pins_driveTheirLines()
    {
        QFETCH(QString, box);
        QFETCH(QByteArray, pin);
        QFETCH(QString, label);
        K844Bench bench;
        QVERIFY(bench.start());
        auto *check = bench.widget<QCheckBox>(box);
        QVERIFY(check->accessibleName().isEmpty());
        check->click();
        // The whole list is compared, so one click must send one command and nothing for the other
        // three pins.
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"set " + pin + "=1"}));
        QCOMPARE(bench.picture(label), High);
        check->click();
        QCOMPARE(bench.boardCommands().last(), "set " + pin + "=0");
        QCOMPARE(bench.picture(label), Low);
        // without a board the picture still follows the box
        bench.spi.shell.boardLink = nullptr;
        check->click();
        // The box went from off to on, so high is expected even though no command could be sent.
        // The picture shows what the box asks for, not a level read back from the board.
        QCOMPARE(bench.picture(label), High);
    }

    void errbBox_showsTheLevelOnly()
    {
        K844Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        auto *box = bench.widget<QCheckBox>(QStringLiteral("Errbext"));
        box->click();
        QCOMPARE(bench.picture(QStringLiteral("label_29")), High);
        QCOMPARE(bench.panel->get(QStringLiteral("ERRBext")).toDouble(), 1.0);
        // a change of the variable from elsewhere moves the box and the picture
        QVERIFY(bench.panel->set(QStringLiteral("ERRBext"), 0));
        QVERIFY(!box->isChecked());
        QCOMPARE(bench.picture(QStringLiteral("label_29")), Low);
        // Neither the click nor the change of the variable may send anything. ERRB is a line the
        // board reads, through ReadERRBext, and the box has no command of its own.
        QVERIFY(bench.boardCommands().isEmpty());
    }

    void readERRBext_asksTheBoardTwice()
    {
        K844Bench bench;
        QVERIFY(bench.start());
        bench.emulator().setValue("DIO21", "1");
        bench.panel->run(QStringLiteral("ReadERRBext"));
        // The two requests are part of the expected behaviour as long as the board answers. The
        // case further down, where it stays silent, expects one.
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"get DIO21", "get DIO21"}));
        QCOMPARE(bench.panel->get(QStringLiteral("ERRBext")).toDouble(), 1.0);
        // a reply without a value for the pin reads low
        bench.emulator().setFailing("DIO21", true);
        bench.panel->run(QStringLiteral("ReadERRBext"));
        // The variable held 1 from the read before, so the 0 proves that a failed read overwrites
        // the old level instead of keeping it.
        QCOMPARE(bench.panel->get(QStringLiteral("ERRBext")).toDouble(), 0.0);
        bench.emulator().setFailing("DIO21", false);
        // Puts the variable back to 1, so that the 0 expected after the silent read has to come
        // from that read.
        QVERIFY(bench.panel->set(QStringLiteral("ERRBext"), 1));
        // a board that does not answer gets no second request
        bench.clear();
        // Unlike setFailing(), where the board still replies, this gives no reply at all. The
        // panel gives up after the first request, so it does not wait for a second answer that
        // will not come.
        bench.emulator().setSilent(true);
        bench.panel->run(QStringLiteral("ReadERRBext"));
        bench.emulator().setSilent(false);
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"get DIO21"}));
        QCOMPARE(bench.panel->get(QStringLiteral("ERRBext")).toDouble(), 0.0);
    }

    void mcuSwitch_startsTheGenerator()
    {
        K844Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        bench.clear();
        // from the pipe: the box follows the variable and its slot runs
        QVERIFY(bench.panel->set(QStringLiteral("NXTPulse"), 1));
        QVERIFY(bench.widget<QCheckBox>(QStringLiteral("NXTPulse"))->isChecked());
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"set PWM0START"}));
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Pwm);
        // While the generator runs, bursts and the switch to the external source are locked. The
        // frequency edit stays usable, unlike under the external source, where it is greyed too.
        for (const char *name : {"NXText_2", "pushButton_NXTburst", "lineEdit_BurstVal", "label_4"})
            QVERIFY2(!bench.widget<QWidget>(QLatin1String(name))->isEnabled(), name);
        QVERIFY(bench.widget<QWidget>(QStringLiteral("lineEdit_NXTfreq"))->isEnabled());
        // A click on the checked box turns it off. The stop command goes out, and this time the
        // variable follows the box.
        bench.widget<QCheckBox>(QStringLiteral("NXTPulse"))->click();
        QCOMPARE(bench.boardCommands().last(), QByteArray("set PWM0STOP"));
        QCOMPARE(bench.panel->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Low);
        QVERIFY(bench.widget<QWidget>(QStringLiteral("NXText_2"))->isEnabled());
    }

    void externalSwitch_handsTheLineOver()
    {
        K844Bench bench;
        QVERIFY(bench.start());
        bench.panel->activate();
        bench.clear();
        auto *external = bench.widget<QCheckBox>(QStringLiteral("NXText_2"));
        external->click();
        // The order is checked: the generator is stopped before DIO14 is reconfigured and given
        // its direction. On the way back the generator is configured first and DIO14 follows.
        QCOMPARE(bench.boardCommands(),
                 QList<QByteArray>({"set PWM0STOP", "set DIO14CONF=10", "set DIO14DIR=1"}));
        // The seven controls that have no use while an outside source drives the line. The same
        // list is checked again after the second click, so each of them must come back.
        const QStringList greyed {
                "NXTPulse", "pushButton_NXTburst", "pushButton_NXTfreq", "label_3",
                "label_4",  "lineEdit_NXTfreq",    "lineEdit_BurstVal"};
        for (const QString &name : greyed)
            QVERIFY2(!bench.widget<QWidget>(name)->isEnabled(), qPrintable(name));
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Ext);
        bench.clear();
        external->click();
        QCOMPARE(bench.boardCommands(),
                 QList<QByteArray>({"set PWM0CONF", "set DIO14CONF=00", "set DIO14DIR=0"}));
        for (const QString &name : greyed)
            QVERIFY2(bench.widget<QWidget>(name)->isEnabled(), qPrintable(name));
        QCOMPARE(bench.picture(QStringLiteral("label_16")), Low);
        // Handing the line back configures the generator with PWM0CONF but does not start it. The
        // user has to switch NXTPulse on again.
        QCOMPARE(bench.panel->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
    }

    // The rows and the check are shared helpers that take the panel's name, so a change in them
    // can affect other tests that use them. Only the set-up below belongs to this panel.
    void frequencyEdit_keepsTheFrequencyInRange_data() { addFrequencyEditData({"K844"}); }

    void frequencyEdit_keepsTheFrequencyInRange()
    {
        FakeAppletShell shell;
        SpiK844 panel;
        panel.initialize();
        // The panel is initialized and activated as in use, but there is no emulator behind it:
        // the range of the edit is checked without a chip.
        panel.activate();
        checkFrequencyEdit(&panel);
    }

    // Separate rows for stepping up and down, again from a shared helper. The test below differs
    // from the one above only in the check it calls.
    void frequencyEdit_upDownStopAtTheLimits_data() { addFrequencyStepData({"K844"}); }

    void frequencyEdit_upDownStopAtTheLimits()
    {
        FakeAppletShell shell;
        SpiK844 panel;
        panel.initialize();
        panel.activate();
        checkFrequencyStep(&panel);
    }

    void peers_areOpenedByName()
    {
        K844Bench bench;
        QVERIFY(bench.start());
        // The stubs carry the names under which the panel looks for its peers. They must be
        // initialized and have their windows before a function runs, since the test looks at the
        // visibility of those windows.
        auto *profile = new PeerStub(QStringLiteral("ProfileMotion"));
        auto *sweep = new PeerStub(QStringLiteral("Characteristic"));
        profile->initialize();
        sweep->initialize();
        std::unique_ptr<QWidget> profileWindow(profile->createWindow(0, nullptr));
        std::unique_ptr<QWidget> sweepWindow(sweep->createWindow(0, nullptr));
        bench.panel->run(QStringLiteral("OpenChar"));
        // OpenChar also hands its device number, 1, to the peer before the test looks at it. For
        // MotionProfile only the opening of the window is checked.
        QCOMPARE(sweep->device.value(), 1.0);
        QVERIFY(sweepWindow->isVisible());
        bench.panel->run(QStringLiteral("MotionProfile"));
        QVERIFY(profileWindow->isVisible());
        QVERIFY(bench.failures().isEmpty());
        // Opening a peer is a matter between windows: no command, SPI frames included, may reach
        // the board.
        QVERIFY(bench.emulator().commands().isEmpty());
    }
};

// Supplies main() with the application object that the widgets in these tests need. The moc file
// after it is included here because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(TestSpiK844)
#include "tst_spik844.moc"
