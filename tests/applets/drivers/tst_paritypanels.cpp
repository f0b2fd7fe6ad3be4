// Covers the KDM20847 and KDM20846 panels against the chip models on the board emulator: the
// function dispatch with its help, register reads and writes, bursts and their refusals, the
// generator and DIR switches, the frequency edit, the KDM20847's board set-up and ERRB poll, and
// the peers the panels open.
#include "applet.h"
#include "checkbox.h"
#include "frequencyedit.h"
#include "lineedit.h"
#include "linkchecks.h"
#include "logtype.h"
#include "nxtgenerator.h"
#include "paritychipmodel.h"
#include "parityframe.h"
#include "paritypanels.h"
#include "peerstub.h"
#include "pushbutton.h"
#include "spik846.h"
#include "spik847.h"
#include "spipanelbench.h"
#include "universalcontrol.h"
#include "variable.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The style sheets the panels put on their indicator labels, spelled exactly as the panels set
// them. picture() returns the label's whole style sheet and the tests compare it as a string, so a
// changed path or even a changed space in a panel fails here although the window looks the same.
// Pwm also serves as a starting state that a test plants on the label itself.
const QString Low = QStringLiteral("image: url(:/board/images/img_signal_low.png)");
const QString High = QStringLiteral("image: url(:/board/images/img_signal_high.png)");
const QString Pwm = QStringLiteral("image: url(:/board/images/img_signal_pwm.png)");
const QString Ext = QStringLiteral("image: url(:/board/images/img_signal_ext.png)");
const QString Burst = QStringLiteral("image: url(:/board/images/img_signal_burst.png)");

// What differs between the two panels, by chip short form.
struct PanelNames
{
    // Besides choosing the chip, this is the tail of the panel's register names and, behind "Spi",
    // the name the panel logs under, as in "SpiK847:Spi register write error".
    QString suffix;       // "K847"
    QString externalBox;  // "External generator"
    QString dirBox;       // "DIR"
    QString nxtIndicator; // picture of the NXT line
    QString burstButton;  // "Send burst"
    QString pulsesLabel;  // "pulses"
    ParityChipModel::Chip chip;
};

// Any suffix other than "K847" gets the KDM20846 names, so a misspelt row shows up only later, in
// the panel or its widgets. Widgets that bear the same name on both panels, such as
// lineEdit_NXTfreq, NXTPulse and label_26, are not listed here; the tests look them up directly.
PanelNames namesOf(const QString &suffix)
{
    if (suffix == QLatin1String("K847"))
        return {suffix,
                QStringLiteral("NXText"),
                QStringLiteral("DIRPulse"),
                QStringLiteral("label_16"),
                QStringLiteral("pushButton_NXTburst"),
                QStringLiteral("label_4"),
                ParityChipModel::Chip::KDM20847};
    return {suffix,
            QStringLiteral("NXText_1"),
            QStringLiteral("DIRPulse_1"),
            QStringLiteral("label_24"),
            QStringLiteral("pushButton_NXTburst_1"),
            QStringLiteral("label_7"),
            ParityChipModel::Chip::KDM20846};
}

// The chip panel, the raw SPI panel and a chip model behind the emulator, joined as in the program.
struct PanelBench
{
    // Builds nothing but the names and the SPI side. The panel itself comes in start(), so a test
    // has to check start() before it touches panel, which is null until then.
    explicit PanelBench(const QString &suffix) : names(namesOf(suffix)), spi(names.chip) { }

    // Returns false when the SPI side does not come up, and the test then stops at its QVERIFY.
    // The panel is made only after that, so that it finds the board link in place.
    bool start()
    {
        if (!spi.start())
            return false;
        panel = makeParityPanel(names.suffix);
        // Whatever went out while the two panels were being joined is dropped here. The tests
        // compare the complete list of commands and frames, so anything left over from the start
        // would shift each comparison.
        spi.bench.emulator.clearRecord();
        spi.bench.chip.clearFrames();
        return true;
    }

    ParityChipModel &chip() { return spi.bench.chip; }
    BoardEmulator &emulator() { return spi.bench.emulator; }
    // Joins the hexadecimal address and the chip: "0B" on the KDM20847 gives "REG0BK847". Callers
    // append "[]" for the whole register or a field such as "[MOTEN]", and put "Read" or "Write"
    // in front for the function name.
    QString reg(const QString &address) const
    {
        return QStringLiteral("REG") + address + names.suffix;
    }
    // The commands the panel sent that were not SPI frames or their gets.
    QList<QByteArray> boardCommands()
    {
        // The filter looks for SPI0CS0DATA anywhere in the line, so it drops both the set that
        // carries a frame and the get that fetches the answer. The set-up lines SPI0CS0CONF,
        // SPI0CS0SPEED and the like do not contain it and stay in the result, in the order sent.
        QList<QByteArray> result;
        for (const QByteArray &line : emulator().commands()) {
            if (!line.contains("SPI0CS0DATA"))
                result.append(line);
        }
        return result;
    }
    // Only what was logged through the applet shell as a Failure. Errors the board reports by its
    // own signal_log are not in this list, which is why some tests put a QSignalSpy on the board
    // as well.
    QStringList failures() const { return spi.shell.logTexts(LogType::Failure); }
    template<class T>
    T *widget(const QString &name)
    {
        // findChild gives null when no child has that name or when it is of another class, and
        // most callers use the result at once, so a renamed widget ends the test run with a crash
        // instead of a failed comparison. Asking for QWidget finds a widget of whatever class,
        // which suits the checks of isEnabled().
        return panel->findChild<T *>(name);
    }
    QString picture(const QString &label) { return widget<QLabel>(label)->styleSheet(); }

    // The order of these three members matters. names is initialised first because spi takes its
    // chip from it, and panel stands last so that it is destroyed first, while the shell, the
    // board and the chip model it works with still exist.
    PanelNames names;
    SpiPanelBench<ParityChipModel> spi;
    std::unique_ptr<Applet> panel;
};

// Turns register addresses into the read frames the chip model should have recorded, in the same
// order, so that one comparison covers the addresses, their order and their number.
QList<quint16> reads(const QList<int> &addresses)
{
    QList<quint16> frames;
    for (int address : addresses)
        frames.append(ParityFrame::readWord(address));
    return frames;
}

} // namespace

// Qt Test calls the function ending in _data first and then runs the test once for each row it
// added. Each run builds its own bench or shell on the stack, so no register value, log line or
// connection carries over from one row to the next.
class TestParityPanels : public QObject
{
    Q_OBJECT

private:
    // Being outside the private slots, this is not taken for a test. It gives the usual two rows
    // to the tests that need nothing but the chip; their QFETCH has to use the column name
    // "suffix" and the type QString.
    void addChips()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("KDM20847") << "K847";
        QTest::newRow("KDM20846") << "K846";
    }

private slots:
    void run_fillsTheHelpAndAnswersFalse_data()
    {
        // The complete set of function names per panel, so a function added to or taken from a
        // panel has to be changed here too. The KDM20846 has no register 0x03 and none from 0x09
        // on among its functions, and no OpenChar.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("functions");
        QTest::newRow("KDM20847") << "K847"
                                  << QStringList {
                                             "WriteREG00K847", "WriteREG01K847", "WriteREG02K847",
                                             "WriteREG03K847", "WriteREG04K847", "WriteREG0BK847",
                                             "WriteREG0CK847", "Sleep",          "DisableMotor",
                                             "UpdateAll",      "ReadREG00K847",  "ReadREG01K847",
                                             "ReadREG02K847",  "ReadREG03K847",  "ReadREG04K847",
                                             "ReadREG05K847",  "ReadREG06K847",  "ReadREG07K847",
                                             "ReadREG08K847",  "ReadREG09K847",  "ReadREG0AK847",
                                             "ReadREG0BK847",  "ReadREG0CK847",  "ReadAll",
                                             "SendBurst",      "NXTFreq",        "MotionProfile",
                                             "OpenChar"};
        QTest::newRow("KDM20846") << "K846"
                                  << QStringList {
                                             "WriteREG00K846", "WriteREG01K846", "WriteREG02K846",
                                             "WriteREG04K846", "Sleep",          "DisableMotor",
                                             "UpdateAll",      "ReadREG00K846",  "ReadREG01K846",
                                             "ReadREG02K846",  "ReadREG04K846",  "ReadREG05K846",
                                             "ReadREG06K846",  "ReadREG07K846",  "ReadREG08K846",
                                             "ReadAll",        "SendBurst",      "NXTFreq",
                                             "MotionProfile"};
    }

    void run_fillsTheHelpAndAnswersFalse()
    {
        QFETCH(QString, suffix);
        QFETCH(QStringList, functions);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        const auto &help = panel->functionHelpMap();
        // The help is a map and hands out its keys in sorted order, while the rows list the
        // functions in the order of the panel, so the expected names are sorted before the
        // comparison.
        QStringList sorted = functions;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(help.keys(), sorted);
        for (const FunctionHelp &entry : help) {
            QVERIFY(!entry.description.isEmpty());
            QVERIFY(entry.parameters.isEmpty() && entry.returns.isEmpty());
        }
        QCOMPARE(help.value(QStringLiteral("WriteREG01") + suffix).description,
                 QStringLiteral("Write register 0x01"));
        QCOMPARE(help.value(QStringLiteral("ReadREG08") + suffix).description,
                 QStringLiteral("Read register 0x08"));
        QCOMPARE(help.value(QStringLiteral("MotionProfile")).description,
                 QStringLiteral("Open motion profile."));
        // A name no function has. The type is checked as well as the value because an invalid
        // QVariant would also turn into false, and the size of the help is compared again because
        // the call must not add an entry for the unknown name.
        const QVariant result = panel->run(QStringLiteral("__"), 1, 2, 3, 4, 5);
        QCOMPARE(result.typeId(), QMetaType::Bool);
        QCOMPARE(result.toBool(), false);
        QCOMPARE(panel->functionHelpMap().size(), functions.size());
    }

    // Uses the class itself and calls initialize() by hand, without a board, since the help and
    // the tooltips have to be there before a connection exists.
    void run_keepsAHelpEntryThatIsThere()
    {
        FakeAppletShell shell;
        SpiK847 panel;
        panel.initialize();
        QCOMPARE(panel.functionHelpMap().value(QStringLiteral("ReadREG0BK847")).description,
                 QStringLiteral("Read register 0x0B"));
        QCOMPARE(panel.functionHelpMap().value(QStringLiteral("OpenChar")).description,
                 QStringLiteral("open Bemf stepper motor characteristic"));
        // a bound button took its tooltip from the help before binding
        auto *button =
                panel.findChild<CustomControls::PushButton *>(QStringLiteral("pushButton_21"));
        // Only the beginning is compared, so that whatever the control appends to the help text in
        // its description stays free to change.
        QVERIFY(button->descriptionText().startsWith(QStringLiteral("Read all status registers")));
    }

    void run_matchesOnlyTheBareName_data()
    {
        // Four near misses of ReadAll for each panel: with parentheses, in the wrong case, with
        // the applet's name in front, and empty. The row names carry the suffix so that they
        // differ between the two passes of the loop.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("function");
        for (const char *suffix : {"K847", "K846"}) {
            const QString s = QLatin1String(suffix);
            QTest::addRow("%s parentheses", suffix) << s << "ReadAll()";
            QTest::addRow("%s lower case", suffix) << s << "readall";
            QTest::addRow("%s applet name", suffix) << s << ("Spi" + s + ".ReadAll");
            QTest::addRow("%s empty", suffix) << s << "";
        }
    }

    void run_matchesOnlyTheBareName()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, function);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        // The false proves little by itself, as a write or a burst that did go out answers false
        // too. The empty frame list and the empty command list below are what show that no
        // function matched.
        QCOMPARE(bench.panel->run(function), QVariant(false));
        QVERIFY(bench.chip().frames().isEmpty());
        QVERIFY(bench.boardCommands().isEmpty());
    }

    void writeFunctions_sendTheRegisterToItsAddress_data()
    {
        // The address stands in each row twice: as the hexadecimal text in the register's name and
        // as the number in the frame, so "0B" goes with 11 and "0C" with 12.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("chipAddress");
        QTest::newRow("847 0x01") << "K847"
                                  << "01" << 1;
        QTest::newRow("847 0x0B") << "K847"
                                  << "0B" << 11;
        QTest::newRow("847 0x0C") << "K847"
                                  << "0C" << 12;
        QTest::newRow("846 0x02") << "K846"
                                  << "02" << 2;
        QTest::newRow("846 0x04") << "K846"
                                  << "04" << 4;
    }

    void writeFunctions_sendTheRegisterToItsAddress()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, address);
        QFETCH(int, chipAddress);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        const QString name = bench.reg(address);
        // Setting the register by name changes the panel's copy only; the frame goes out with the
        // Write function. The 7 passed to that function must be ignored: the frame has to carry
        // 0x2A5 from the copy.
        QVERIFY(bench.panel->set(name + "[]", 0x2A5));
        QCOMPARE(bench.panel->run("Write" + name, 7), QVariant(false));
        QCOMPARE(bench.chip().frames(),
                 QList<quint16>({ParityFrame::writeWord(chipAddress, 0x2A5)}));
        QCOMPARE(bench.chip().peekRegister(chipAddress), quint32(0x2A5));
    }

    // A frame counts as written only where the board answers SPI0CS0DATA:ok: after any other
    // answer the read-back would hand over what the board still held, not the chip's answer.
    void writeFunctions_frameNotAcknowledged_failTheWriteWithItsLine_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("answer");
        for (const char *suffix : {"K847", "K846"}) {
            // Each answer is wrong in its own way: "DIO99:ok" is an ok for another command, and
            // "SPI0CS0DATA:okay" begins with the right text but goes on. Looking only for "ok", or
            // only at the start of the line, would let one of them pass as an acknowledgement.
            for (const QByteArray &answer :
                 QByteArrayList {"busy", "ERROR", "DIO99:ok", "SPI0CS0DATA:okay"}) {
                QTest::addRow("%s, %s", suffix, answer.constData())
                        << QString::fromLatin1(suffix) << answer;
            }
        }
    }

    void writeFunctions_frameNotAcknowledged_failTheWriteWithItsLine()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, answer);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        // The chip starts with a value other than the one to be written, so the later look at
        // register 2 can tell an untouched register (0x0AA) from a written one (0x2A5).
        bench.chip().presetRegister(2, 0x0AA);
        const QString name = bench.reg("02");
        QVERIFY(bench.panel->set(name + "[]", 0x2A5));
        const QString info = QStringLiteral("InfoRW") + suffix + QStringLiteral("[]");
        // InfoRW is where the panel keeps the last answer of the chip, with its flags and data.
        // Its value before the write is noted because a failed write must leave it as it was.
        const uint infoBefore = bench.panel->get(info).toUInt();
        // the board does not take the frame, and its read-back still holds a word
        bench.emulator().setOddAnswer("SPI0CS0DATA", answer, BoardEmulator::OddLines::SetsOnly);
        // The bait for a panel that reads back all the same: it would get a word with all bits
        // set, and InfoRW would no longer match the value noted above.
        bench.chip().replaceNextReply("02ffff");
        QSignalSpy boardLog(&bench.spi.bench.board, &ControlBoard::signal_log);

        QString refusal;
        // The client's way of calling reports the failure in two ways, as a false return and as a
        // text through the last argument. A plain run() answers false in either case and could not
        // show the difference.
        QVERIFY(!bench.panel->runFromClient("Write" + name, nullptr, {}, {}, {}, {}, {}, &refusal));
        QCOMPARE(refusal, QStringLiteral("Write%1 failed").arg(name));
        // The command is put together by hand: the prefix 02, then the word in hexadecimal without
        // leading zeros. For register 2 the address bits alone, 2 << 11, make 0x1000, so the word
        // has its four digits without padding.
        const QByteArray frame =
                "set SPI0CS0DATA=02" + QByteArray::number(ParityFrame::writeWord(2, 0x2A5), 16);
        QList<QByteArray> spiLines;
        for (const QByteArray &line : bench.emulator().commands()) {
            if (line.contains("SPI0CS0DATA"))
                spiLines << line;
        }
        // no read-back of a frame not taken
        QCOMPARE(spiLines, QList<QByteArray>({frame}));
        QVERIFY(bench.chip().frames().isEmpty());
        QCOMPARE(bench.chip().peekRegister(2), 0x0AAu);
        QCOMPARE(bench.panel->get(info).toUInt(), infoBefore);
        // One failure leads to two lines in the applets' log, the one about the transfer first and
        // the panel's own with its name after it. The board's log is checked apart and must hold
        // the refused command together with the answer it got.
        QCOMPARE(bench.failures(),
                 QStringList({QStringLiteral("SPI data transfer failed"),
                              QStringLiteral("Spi%1:Spi register write error").arg(suffix)}));
        QCOMPARE(LinkChecks::texts(boardLog, LogType::Error),
                 QStringList({LinkChecks::notTakenLine(frame, answer)}));

        // the board that takes frames again takes the same write
        bench.emulator().setOddAnswer("SPI0CS0DATA", QByteArray());
        // An empty answer ends the odd answers of the emulator. The copy in the panel still holds
        // 0x2A5, so the same call now succeeds without setting the register again.
        QVERIFY(bench.panel->runFromClient("Write" + name, nullptr));
        QCOMPARE(bench.chip().peekRegister(2), 0x2A5u);
    }

    void readFunctions_storeTheDataBitsOnly_data()
    {
        // The contents are picked so that the box checked at the end comes out both ways: 0x25F
        // has bit 1 set and the box must be ticked, 5 (binary 101) has it clear and the box must
        // be empty.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("content");
        QTest::newRow("KDM20847") << "K847" << 0x25F;
        QTest::newRow("KDM20846") << "K846" << 5;
    }

    void readFunctions_storeTheDataBitsOnly()
    {
        QFETCH(QString, suffix);
        QFETCH(int, content);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        bench.chip().presetRegister(5, quint32(content));
        // every flag of the answer's upper bits set
        bench.chip().setStatus(ParityChipModel::TW | ParityChipModel::TSD | ParityChipModel::ELDEF |
                               ParityChipModel::UV);
        bench.panel->run(QStringLiteral("Read") + bench.reg("05"));
        QCOMPARE(bench.panel->get(bench.reg("05") + "[]").toUInt(), uint(content));
        const QString info = QStringLiteral("InfoRW") + suffix;
        QCOMPARE(bench.panel->get(info + "[UV]").toUInt(), 1u);
        QCOMPARE(bench.panel->get(info + "[TW]").toUInt(), 1u);
        QCOMPARE(bench.panel->get(info + "[DATA]").toUInt(), uint(content));
        // the status boxes follow the register once the panel is active
        bench.panel->activate();
        bench.panel->run(QStringLiteral("Read") + bench.reg("05"));
        auto *uv = bench.widget<CustomControls::CheckBox>(QStringLiteral("checkBox_16"));
        QCOMPARE(uv->isChecked(), bool(content & 0x2));
    }

    void readFunctions_keepTheRegisterWhenTheReadFails()
    {
        PanelBench bench(QStringLiteral("K847"));
        QVERIFY(bench.start());
        bench.chip().presetRegister(1, 0x11);
        bench.chip().presetRegister(2, 0x22);
        // Register 2 has one value in the panel (0x3C) and another in the chip (0x22). If 0x3C is
        // still there after the failed read, the panel neither took the chip's value nor cleared
        // its own.
        QVERIFY(bench.panel->set(QStringLiteral("REG02K847[]"), 0x3C));
        // the third frame of ReadAll (register 2) never reaches the chip
        bench.chip().refuseSets(1, 2);
        bench.panel->run(QStringLiteral("ReadAll"));
        QCOMPARE(bench.panel->get(QStringLiteral("REG01K847[]")).toUInt(), 0x11u);
        QCOMPARE(bench.panel->get(QStringLiteral("REG02K847[]")).toUInt(), 0x3Cu);
        QVERIFY(bench.failures().contains(QStringLiteral("SpiK847:Spi register read error")));
        // ReadAll went on after the failed read
        QCOMPARE(bench.chip().frames().size(), 12);
    }

    void readAll_readsInMemberOrder_data()
    {
        // The order is that of the panel's registers and not of their addresses: on the KDM20847
        // the ones that can be written come first (0 to 4, then 11 and 12), then the read-only
        // ones 5 to 10. On the KDM20846 ReadAll leaves out register 0, although ReadREG00K846
        // exists.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("KDM20847") << "K847"
                                  << QList<int> {0, 1, 2, 3, 4, 11, 12, 5, 6, 7, 8, 9, 10};
        QTest::newRow("KDM20846: no NOP register") << "K846" << QList<int> {1, 2, 4, 5, 6, 7, 8};
    }

    void readAll_readsInMemberOrder()
    {
        QFETCH(QString, suffix);
        QFETCH(QList<int>, addresses);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        // Each register gets a content that follows from its address, 0x40 + 8 = 0x48 for register
        // 8, so that a value stored in the wrong register cannot pass for the right one.
        for (int address : addresses)
            bench.chip().presetRegister(address, quint32(0x40 + address));
        bench.panel->run(QStringLiteral("ReadAll"));
        QCOMPARE(bench.chip().frames(), reads(addresses));
        QCOMPARE(bench.panel->get(bench.reg("08") + "[]").toUInt(), 0x48u);
    }

    // A chip as it comes, untouched by the test: Read All brings its IDs into the panel's form.
    void readAll_showsTheChipsIds_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("KDM20847") << "K847";
        QTest::newRow("KDM20846") << "K846";
    }

    void readAll_showsTheChipsIds()
    {
        QFETCH(QString, suffix);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        const int device = ParityChipModel::deviceId(bench.names.chip);
        const int revision = ParityChipModel::revisionId(bench.names.chip);
        // An ID of zero would make the checks below worthless, because a register never read could
        // show the same value.
        QVERIFY(device != 0 && revision != 0);
        bench.panel->run(QStringLiteral("ReadAll"));
        QCOMPARE(bench.panel->get(bench.reg("08") + "[DEVID]").toInt(), device);
        QCOMPARE(bench.panel->get(bench.reg("08") + "[REVID]").toInt(), revision);
        // Collects what the bound controls display, by the name of their field. Looking a field up
        // with -1 as the default makes a missing control fail, where the usual default of 0 might
        // be taken for a reading.
        QMap<QString, double> shown;
        for (const CustomControls::UniversalControl *control : bench.panel->collectedControls())
            shown.insert(control->bindingName(2), control->value());
        QCOMPARE(shown.value(bench.reg("08") + "[DEVID]", -1), double(device));
        QCOMPARE(shown.value(bench.reg("08") + "[REVID]", -1), double(revision));
        // in decimal, in the fields beside "DEVID:" and "REVID:"
        QCOMPARE(bench.widget<QLineEdit>(QStringLiteral("lineEdit_7"))->text(),
                 QString::number(device));
        QCOMPARE(bench.widget<QLineEdit>(QStringLiteral("lineEdit_8"))->text(),
                 QString::number(revision));
        // the two chips tell themselves apart
        const auto other = bench.names.chip == ParityChipModel::Chip::KDM20847
                ? ParityChipModel::Chip::KDM20846
                : ParityChipModel::Chip::KDM20847;
        // Guards the chip model: if both chips had the same device ID, the two rows could not
        // notice a panel joined to the wrong one.
        QVERIFY(ParityChipModel::deviceId(other) != device);
    }

    void updateAll_enablesTheMotorAndWritesTheConfiguration_data()
    {
        // UpdateAll writes register 0 on both panels, also on the KDM20846, whose ReadAll skips
        // it.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("KDM20847") << "K847" << QList<int> {0, 1, 2, 3, 4, 11, 12};
        QTest::newRow("KDM20846") << "K846" << QList<int> {0, 1, 2, 4};
    }

    void updateAll_enablesTheMotorAndWritesTheConfiguration()
    {
        QFETCH(QString, suffix);
        QFETCH(QList<int>, addresses);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        // MOTEN is cleared first, so the 1 found afterwards can only come from UpdateAll.
        QVERIFY(bench.panel->set(bench.reg("01") + "[MOTEN]", 0));
        QVERIFY(bench.panel->set(bench.reg("01") + "[IMOT]", 9));
        bench.panel->run(QStringLiteral("UpdateAll"));
        QCOMPARE(bench.panel->get(bench.reg("01") + "[MOTEN]").toUInt(), 1u);
        const QList<quint16> frames = bench.chip().frames();
        QCOMPARE(frames.size(), addresses.size());
        // Bits 11 to 14 of a frame hold the register address. Only they are compared here, because
        // the data of most registers is whatever the panel starts with. For register 1 the content
        // is checked too: 0x80 for MOTEN plus 9 for IMOT gives 0x89.
        for (int i = 0; i < addresses.size(); ++i)
            QCOMPARE(int((frames[i] >> 11) & 0xF), addresses[i] & 0xF);
        QCOMPARE(bench.chip().peekRegister(1), quint32(0x80 | 9));
    }

    void sleepAndDisable_setTheirFieldAndWriteIt_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("field");
        QTest::addColumn<uint>("value");
        QTest::addColumn<int>("address");
        // The two functions work in opposite directions: Sleep sets SLP to 1 in register 2,
        // DisableMotor clears MOTEN to 0 in register 1.
        for (const char *suffix : {"K847", "K846"}) {
            const QString s = QLatin1String(suffix);
            QTest::addRow("%s Sleep", suffix) << s << "Sleep"
                                              << "REG02" + s + "[SLP]" << 1u << 2;
            QTest::addRow("%s DisableMotor", suffix) << s << "DisableMotor"
                                                     << "REG01" + s + "[MOTEN]" << 0u << 1;
        }
    }

    void sleepAndDisable_setTheirFieldAndWriteIt()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, function);
        QFETCH(QString, field);
        QFETCH(uint, value);
        QFETCH(int, address);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        // Starts from the opposite value, 1 - 1 = 0 for Sleep and 1 - 0 = 1 for DisableMotor, so
        // that the function has something to change. The five arguments in the call must have no
        // influence.
        QVERIFY(bench.panel->set(field, 1 - value));
        bench.panel->run(function, 1, 2, 3, 4, 5);
        QCOMPARE(bench.panel->get(field).toUInt(), value);
        QCOMPARE(bench.chip().frames().size(), 1);
        QCOMPARE(int((bench.chip().frames().first() >> 11) & 0xF), address);
        // without a board the field still changes and the failure is logged
        bench.spi.shell.boardLink = nullptr;
        QVERIFY(bench.panel->set(field, 1 - value));
        bench.panel->run(function);
        QCOMPARE(bench.panel->get(field).toUInt(), value);
        QVERIFY(bench.failures().contains("Spi" + suffix + ":Spi register write error"));
    }

    void sendBurst_sendsFrequencyAndCountThenWaits_data()
    {
        // The wait is pulses * 1000 / frequency in milliseconds, rounded up so that the hold never
        // ends before the last pulse: 1000 / 3 = 333.3 gives 334, and 1000 / 7 = 142.9 gives 143.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("pulses");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<qint64>("waitMs");
        QTest::newRow("847 3 Hz") << "K847" << 3.0 << 1.0
                                  << QList<QByteArray> {"set PWM0FREQ=3", "set PWM0BURST=1"}
                                  << qint64(334);
        // The board gets the frequency cut to 999, but the time is reckoned with 999.6: 1000000 /
        // 999.6 = 1000.4 gives 1001 ms. Reckoned with 999 it would be 1001.001 and so 1002 ms.
        QTest::newRow("847 sent truncated, timed exactly")
                << "K847" << 999.6 << 1000.0
                << QList<QByteArray> {"set PWM0FREQ=999", "set PWM0BURST=1000"} << qint64(1001);
        QTest::newRow("846 7 Hz") << "K846" << 7.0 << 1.0
                                  << QList<QByteArray> {"set PWM0FREQ=7", "set PWM0BURST=1"}
                                  << qint64(143);
        QTest::newRow("846 1500.7 Hz")
                << "K846" << 1500.7 << 3.0
                << QList<QByteArray> {"set PWM0FREQ=1500", "set PWM0BURST=3"} << qint64(2);
        // a frequency a hair under 3 shows as 3, and goes and is timed as 3
        QTest::newRow("847 a hair under 3 Hz")
                << "K847" << 2.9999999999999996 << 3.0
                << QList<QByteArray> {"set PWM0FREQ=3", "set PWM0BURST=3"} << qint64(1000);
        // 10000000 pulses at 1 Hz take 10000000000 ms, more than a 32-bit integer holds, which is
        // why the column and the board's hold length are qint64.
        QTest::newRow("847 the longest the edits allow: 115 days")
                << "K847" << 1.0 << 1e7
                << QList<QByteArray> {"set PWM0FREQ=1", "set PWM0BURST=10000000"}
                << qint64(10000000000);
    }

    void sendBurst_sendsFrequencyAndCountThenWaits()
    {
        QFETCH(QString, suffix);
        QFETCH(double, hz);
        QFETCH(double, pulses);
        QFETCH(QList<QByteArray>, commands);
        QFETCH(qint64, waitMs);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), hz));
        QVERIFY(bench.panel->set(QStringLiteral("BurstVal"), pulses));
        // the generator was running: its picture gives way to the burst, then to low
        bench.widget<QLabel>(bench.names.nxtIndicator)->setStyleSheet(Pwm);
        ControlBoard &board = bench.spi.bench.board;
        // The 5 must not be taken for a pulse count: the commands compared below carry the values
        // set by name. run() comes back while the burst is still going out, so the state during
        // the hold can be looked at from here.
        QCOMPARE(bench.panel->run(QStringLiteral("SendBurst"), 5), QVariant(false));
        // the commands are out and the board is held for the burst's length
        QVERIFY(board.isHeld());
        QCOMPARE(board.holdLengthMs(), waitMs);
        QCOMPARE(bench.boardCommands(), commands);
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Burst);
        QVERIFY(board.isOperationRunning());
        // Ends the hold at once as if its time were up, so even the row of 115 days finishes
        // immediately. The panel then has to set the picture to low by itself.
        board.expireHold();
        QVERIFY(!board.isOperationRunning());
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Low);
        QVERIFY(bench.failures().isEmpty());
    }

    void sendBurst_refusesWhatCannotBeTimed_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("pulses");
        // Each row must be refused before anything is sent. Zero and a negative frequency give no
        // usable time, half a hertz would be cut to 0 for the board, and 1e15 does not fit the
        // integer that is sent.
        for (const char *suffix : {"K847", "K846"}) {
            const QString s = QLatin1String(suffix);
            QTest::addRow("%s zero Hz", suffix) << s << 0.0 << 1.0;
            QTest::addRow("%s negative Hz", suffix) << s << -10.0 << 1.0;
            QTest::addRow("%s half a hertz", suffix) << s << 0.5 << 1.0;
            QTest::addRow("%s frequency no int holds", suffix) << s << 1e15 << 1.0;
        }
    }

    void sendBurst_refusesWhatCannotBeTimed()
    {
        QFETCH(QString, suffix);
        QFETCH(double, hz);
        QFETCH(double, pulses);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), hz));
        QVERIFY(bench.panel->set(QStringLiteral("BurstVal"), pulses));
        bench.panel->run(QStringLiteral("SendBurst"));
        QVERIFY(!bench.spi.bench.board.isHeld());
        // Not even the frequency may go out, since a refusal halfway would leave the board with a
        // new frequency and no burst. Exactly one line is logged, and the picture stays as it was.
        QVERIFY(bench.boardCommands().isEmpty());
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Low);
        QCOMPARE(bench.failures().size(), 1);
        QVERIFY(bench.failures().first().startsWith(QStringLiteral("Burst not sent: ")));
    }

    void sendBurst_secondBurstDuringTheWaitIsRefused()
    {
        PanelBench bench(QStringLiteral("K847"));
        QVERIFY(bench.start());
        // A second panel on the same board. The hold belongs to the board and not to the panel
        // that asked for it, so the burst of the other chip's panel has to be turned away as well.
        SpiK846 other;
        other.initialize();
        ControlBoard &board = bench.spi.bench.board;
        QSignalSpy boardLog(&board, &ControlBoard::signal_log);
        bench.panel->run(QStringLiteral("SendBurst"));
        QVERIFY(board.isHeld());
        // from the browser windows of both panels while the first burst goes out
        other.run(QStringLiteral("SendBurst"));
        bench.panel->run(QStringLiteral("SendBurst"));
        // Still the two commands of the first burst, its frequency and its count; neither refused
        // call added one.
        QCOMPARE(bench.boardCommands().size(), 2);
        QStringList refused;
        // The refusals are reported by the board on its own log, so they are taken from the spy:
        // argument 0 of the signal is the type, argument 1 the text. Two equal lines are expected,
        // one for each panel that tried.
        for (const QList<QVariant> &line : std::as_const(boardLog))
            if (line.at(0).toInt() == LogType::Error)
                refused << line.at(1).toString();
        QCOMPARE(refused,
                 QStringList(2,
                             QStringLiteral("Not started while a burst goes out: "
                                            "SendBurst")));
        board.expireHold();
        QVERIFY(!board.isOperationRunning());
        // the next burst after it goes
        bench.panel->run(QStringLiteral("SendBurst"));
        QVERIFY(board.isHeld());
        // Two commands from the first burst and two from this one. The hold is ended again so that
        // the bench is not taken down in the middle of an operation.
        QCOMPARE(bench.boardCommands().size(), 4);
        board.expireHold();
    }

    void sendBurst_endsWhenTheBoardGoes_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("disconnected during the burst") << true;
        QTest::newRow("not connected: no hold") << false;
    }

    void sendBurst_endsWhenTheBoardGoes()
    {
        // The second row disconnects before the burst is asked for. Then there is no hold to cut
        // short, and the panel must not log that a wait ended early.
        QFETCH(bool, connected);
        PanelBench bench(QStringLiteral("K847"));
        QVERIFY(bench.start());
        // 115 days of pulses
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 1));
        QVERIFY(bench.panel->set(QStringLiteral("BurstVal"), 1e7));
        ControlBoard &board = bench.spi.bench.board;
        if (!connected)
            board.disconnectBoard(ControlBoard::DisconnectByUser);
        bench.panel->run(QStringLiteral("SendBurst"));
        if (connected) {
            QCOMPARE(bench.boardCommands(),
                     QList<QByteArray>({"set PWM0FREQ=1", "set PWM0BURST=10000000"}));
            QVERIFY(board.isHeld());
            board.disconnectBoard(ControlBoard::DisconnectByUser);
        }
        // Both rows have to end in the same state, with no hold, no operation running and the
        // picture low. Without that, a board unplugged during a long burst would stay blocked for
        // the rest of its 115 days.
        QVERIFY(!board.isHeld());
        QVERIFY(!board.isOperationRunning());
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Low);
        // the pulses were cut short: the panel says so
        const QStringList cut {
                QStringLiteral("Burst wait ended early: the board was disconnected")};
        QCOMPARE(bench.failures(), connected ? cut : QStringList());
    }

    // The one burst test that lets real time pass. The others end the hold by hand and so would
    // not notice a timer that was never started.
    void sendBurst_endsOnItsOwnWhileTheWindowWorks()
    {
        PanelBench bench(QStringLiteral("K846"));
        QVERIFY(bench.start());
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 100));
        QVERIFY(bench.panel->set(QStringLiteral("BurstVal"), 30));
        ControlBoard &board = bench.spi.bench.board;
        QSignalSpy ended(&board, &ControlBoard::signal_holdEnded);
        QElapsedTimer clock;
        clock.start();
        bench.panel->run(QStringLiteral("SendBurst"));
        // 300 ms of pulses: the function is back before them, and the hold ends by itself
        QVERIFY(board.isHeld());
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Burst);
        // The minute is only an upper bound for a slow machine, as wait() returns with the signal.
        // The lower bound below is 290 and not 300 ms (30 pulses at 100 Hz) to leave room for a
        // timer that fires slightly early.
        QVERIFY(ended.wait(60000));
        QVERIFY(clock.elapsed() >= 290);
        QCOMPARE(ended.first().at(0).toInt(), int(ControlBoard::HoldTimeUp));
        QVERIFY(!board.isHeld());
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Low);
        QVERIFY(bench.failures().isEmpty());
    }

    void nxtFreq_sendsTheFrequencyOnly_data() { addChips(); }

    void nxtFreq_sendsTheFrequencyOnly()
    {
        QFETCH(QString, suffix);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        // The generator's picture is planted here and looked at again at the end: NXTFreq changes
        // the frequency only and must not touch the indicator, whether it sends or refuses.
        bench.widget<QLabel>(bench.names.nxtIndicator)->setStyleSheet(Pwm);
        bench.panel->run(QStringLiteral("NXTFreq"));
        // 1000 is the frequency the panel starts with, since nothing has been set by name yet.
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"set PWM0FREQ=1000"}));
        // no limit of its own
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 50000.9));
        bench.panel->run(QStringLiteral("NXTFreq"));
        QCOMPARE(bench.boardCommands().last(), QByteArray("set PWM0FREQ=50000"));
        // but nothing no int holds, and nothing below the 1 Hz the board takes at least
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 1e12));
        bench.panel->run(QStringLiteral("NXTFreq"));
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 0.5));
        bench.panel->run(QStringLiteral("NXTFreq"));
        // The two refused values added no command, so the count is still that of the two calls
        // before them, while each refusal logged a line of its own.
        QCOMPARE(bench.boardCommands().size(), 2);
        QCOMPARE(bench.failures().size(), 2);
        QVERIFY2(bench.failures().last().contains(QLatin1String("0.5 Hz is below")),
                 qPrintable(bench.failures().last()));
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Pwm);
    }

    void nxtFreq_frequencyNotSent_lineNamesItWithEveryDigit_data()
    {
        // The lines must give the frequency with all its digits. Shortened to six,
        // 0.999999999999999 would read as 1, and the message would say that 1 Hz is below 1 Hz.
        QTest::addColumn<double>("hz");
        QTest::addColumn<QString>("line");
        // below 1 Hz in the last digit the edit shows
        QTest::newRow("just below 1 Hz")
                << 0.999999999999999
                << "NXT frequency not sent: the pulse frequency 0.999999999999999 Hz is below "
                   "the 1 Hz the board takes at least";
        // 4294967296 is 2 to the power of 32, which cut to 32 bits would become 0. The next row is
        // 2147483648.5, whose whole part is just one more than the largest int, 2147483647.
        QTest::newRow("beyond an int")
                << 4294967296.0
                << "NXT frequency 4294967296 Hz not sent: it is no whole number of Hz the board "
                   "can take";
        QTest::newRow("beyond an int by a fraction")
                << 2147483648.5
                << "NXT frequency 2147483648.5 Hz not sent: it is no whole number of Hz the board "
                   "can take";
    }

    void nxtFreq_frequencyNotSent_lineNamesItWithEveryDigit()
    {
        QFETCH(double, hz);
        QFETCH(QString, line);
        PanelBench bench(QStringLiteral("K847"));
        QVERIFY(bench.start());
        QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), hz));
        bench.panel->run(QStringLiteral("NXTFreq"));
        QCOMPARE(bench.boardCommands(), QList<QByteArray>());
        QCOMPARE(bench.failures(), QStringList {line});
    }

    // What the frequency edit shows is what "Set Freq" sends: a frequency a hair under a whole
    // number, typed (in any number form) or set by name, shows as that number and goes as it,
    // also a hair under 1 Hz.
    void setFreq_sendsTheWholeNumberTheEditShows_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("form");
        // empty: set by name
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("847 typed a hair under 1500")
                << "K847" << "DEC" << "1499.9999999999998" << 1499.9999999999998 << "1500"
                << QByteArray("set PWM0FREQ=1500");
        QTest::newRow("847 typed a hair under 32000")
                << "K847" << "DEC" << "31999.999999999996" << 31999.999999999996 << "32000"
                << QByteArray("set PWM0FREQ=32000");
        QTest::newRow("846 typed a hair under 3")
                << "K846" << "DEC" << "2.9999999999999996" << 2.9999999999999996 << "3"
                << QByteArray("set PWM0FREQ=3");
        // Typed with 17 digits, the value is still a double below 1, but to 15 digits it shows as
        // 1. The check against the least frequency must therefore use the shown number, or the
        // user would read 1 in the edit and be told that it is below 1 Hz.
        QTest::newRow("847 typed a hair under 1 Hz, not refused")
                << "K847" << "DEC" << "0.99999999999999994" << 0.99999999999999994 << "1"
                << QByteArray("set PWM0FREQ=1");
        // In doubles 4.35 * 100 is 434.99999999999994, so plain cutting would send 434 where the
        // client meant 435.
        QTest::newRow("846 set by name, a client's 4.35 × 100")
                << "K846" << "DEC" << "" << 4.35 * 100 << "435" << QByteArray("set PWM0FREQ=435");
        // a HEX edit shows a number with a fraction in its decimal form, to 15 digits
        QTest::newRow("847 HEX, set by name") << "K847" << "HEX" << "" << 1499.9999999999998
                                              << "0d1500" << QByteArray("set PWM0FREQ=1500");
        // the prefix turns the edit decimal
        QTest::newRow("847 HEX, typed in decimal")
                << "K847" << "HEX" << "0d1499.9999999999998" << 1499.9999999999998 << "1500"
                << QByteArray("set PWM0FREQ=1500");
    }

    void setFreq_sendsTheWholeNumberTheEditShows()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, form);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(QByteArray, command);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        // The panel is activated because this test goes through the window, with typing and a
        // click, instead of run(). What the activation sends is removed from the record further
        // down.
        bench.panel->activate();
        auto *edit = bench.widget<CustomControls::LineEdit>(QStringLiteral("lineEdit_NXTfreq"));
        QVERIFY(edit);
        // The number form is chosen as a user does it, from the edit's own menu, by the text of
        // the entry. This has to come before the value is entered, as the form decides how the
        // edit shows a number.
        for (QAction *action : edit->modeMenu()->actions()) {
            if (action->text() == form)
                action->trigger();
        }
        if (typed.isEmpty()) {
            QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), value));
        } else {
            // The edit already holds the starting frequency, so it is emptied or the digits would
            // be added to it. Return then hands the typed text over as the value.
            edit->clear();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        // kept as it came in, shown to 15 digits
        QCOMPARE(bench.panel->get(QStringLiteral("NXTFreqVal")).toDouble(), value);
        QCOMPARE(edit->text(), shown);
        bench.emulator().clearRecord();

        // Presses the button on the panel, so the way from the button to the function is covered
        // along with the number that is sent.
        bench.widget<QAbstractButton>(QStringLiteral("pushButton_NXTfreq"))->click();

        QCOMPARE(bench.boardCommands(), QList<QByteArray> {command});
        QCOMPARE(bench.failures(), QStringList());
    }

    void mcuSwitch_startsTheGeneratorAndGreysTheBurst_data() { addChips(); }

    void mcuSwitch_startsTheGeneratorAndGreysTheBurst()
    {
        QFETCH(QString, suffix);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        bench.panel->activate();
        bench.emulator().clearRecord();
        auto *mcu = bench.widget<QCheckBox>(QStringLiteral("NXTPulse"));
        // Ticking the box by a click runs the same code as a user's click. The external generator,
        // the burst button, the pulse count and its label must go grey, while the frequency stays
        // open because it may be changed with the generator running.
        mcu->click();
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"set PWM0START"}));
        QVERIFY(!bench.widget<QWidget>(bench.names.externalBox)->isEnabled());
        QVERIFY(!bench.widget<QWidget>(bench.names.burstButton)->isEnabled());
        QVERIFY(!bench.widget<QWidget>(QStringLiteral("lineEdit_BurstVal"))->isEnabled());
        QVERIFY(!bench.widget<QWidget>(bench.names.pulsesLabel)->isEnabled());
        QVERIFY(bench.widget<QWidget>(QStringLiteral("lineEdit_NXTfreq"))->isEnabled());
        QVERIFY(bench.widget<QWidget>(QStringLiteral("pushButton_NXTfreq"))->isEnabled());
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Pwm);
        QCOMPARE(bench.panel->get(QStringLiteral("NXTPulse")).toDouble(), 1.0);
        // another applet clears NXTPulse: the box follows and stops the generator
        QVERIFY(bench.panel->set(QStringLiteral("NXTPulse"), 0));
        QVERIFY(!mcu->isChecked());
        QCOMPARE(bench.boardCommands().last(), QByteArray("set PWM0STOP"));
        QVERIFY(bench.widget<QWidget>(bench.names.externalBox)->isEnabled());
        QVERIFY(bench.widget<QWidget>(bench.names.burstButton)->isEnabled());
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Low);
    }

    void externalSwitch_handsTheLineOver_data() { addChips(); }

    void externalSwitch_handsTheLineOver()
    {
        QFETCH(QString, suffix);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        bench.panel->activate();
        bench.emulator().clearRecord();
        auto *external = bench.widget<QCheckBox>(bench.names.externalBox);
        external->click();
        // The generator is stopped before DIO14 is reconfigured, and the test fixes that order.
        // DIO14 then gets the settings 10 and 1 that the board set-up gives to DIO21, the pin
        // whose level is polled.
        QCOMPARE(bench.boardCommands(),
                 QList<QByteArray>({"set PWM0STOP", "set DIO14CONF=10", "set DIO14DIR=1"}));
        for (const QString &name : {QStringLiteral("NXTPulse"), bench.names.burstButton,
                                    QStringLiteral("pushButton_NXTfreq"), QStringLiteral("label_3"),
                                    bench.names.pulsesLabel, QStringLiteral("lineEdit_NXTfreq"),
                                    QStringLiteral("lineEdit_BurstVal")})
            QVERIFY2(!bench.widget<QWidget>(name)->isEnabled(), qPrintable(name));
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Ext);
        bench.emulator().clearRecord();
        external->click();
        // On the way back the generator is configured first, then DIO14 gets 00 and 0, as DIO23,
        // the pin the DIR switch drives, has them. There is no PWM0START among the commands: the
        // line returns with the generator off, which the last check on NXTPulse confirms.
        QCOMPARE(bench.boardCommands(),
                 QList<QByteArray>({"set PWM0CONF", "set DIO14CONF=00", "set DIO14DIR=0"}));
        QVERIFY(bench.widget<QWidget>(QStringLiteral("NXTPulse"))->isEnabled());
        QVERIFY(bench.widget<QWidget>(QStringLiteral("lineEdit_BurstVal"))->isEnabled());
        QCOMPARE(bench.picture(bench.names.nxtIndicator), Low);
        QCOMPARE(bench.panel->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
    }

    void dirSwitch_drivesPin23_data() { addChips(); }

    void dirSwitch_drivesPin23()
    {
        QFETCH(QString, suffix);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        // The panel is not activated here, so the box has to work from its click alone, and the
        // KDM20847's set-up does not get into the list of commands.
        auto *dir = bench.widget<QCheckBox>(bench.names.dirBox);
        dir->click();
        QCOMPARE(bench.picture(QStringLiteral("label_26")), High);
        dir->click();
        QCOMPARE(bench.boardCommands(), QList<QByteArray>({"set DIO23=1", "set DIO23=0"}));
        QCOMPARE(bench.picture(QStringLiteral("label_26")), Low);
        // unbound: no field tooltip, no binding
        QVERIFY(dir->accessibleName().isEmpty());
    }

    // The rows and the checks of the frequency edit are shared helpers that take the panel as an
    // argument. No board is joined, only the shell, which is declared before the panel so that it
    // outlives it.
    void frequencyEdit_keepsTheFrequencyInRange_data() { addFrequencyEditData({"K847", "K846"}); }

    void frequencyEdit_keepsTheFrequencyInRange()
    {
        QFETCH(QString, suffix);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        panel->activate();
        checkFrequencyEdit(panel.get());
    }

    void frequencyEdit_upDownStopAtTheLimits_data() { addFrequencyStepData({"K847", "K846"}); }

    void frequencyEdit_upDownStopAtTheLimits()
    {
        QFETCH(QString, suffix);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        panel->activate();
        // The same arrangement as for the typed values, this time for stepping the edit up and
        // down.
        checkFrequencyStep(panel.get());
    }

    void setByName_neverReachesTheChip_data() { addChips(); }

    void setByName_neverReachesTheChip()
    {
        QFETCH(QString, suffix);
        PanelBench bench(suffix);
        QVERIFY(bench.start());
        bench.panel->activate();
        // Activating the KDM20847 panel sends its set-up and starts the ERRB poll, so the record
        // is emptied afterwards. A wait on the event loop between here and the last check could
        // let the poll add "get DIO21" and break the comparison.
        bench.emulator().clearRecord();
        QVERIFY(bench.panel->set(bench.reg("01") + "[MOTEN]", 1));
        QVERIFY(bench.panel->set(bench.reg("01") + "[IMOT]", 15));
        // The box follows the field as soon as it is set by name, without a read from the chip: 15
        // in IMOT selects the 800 mA entry.
        QCOMPARE(bench.widget<QComboBox>(QStringLiteral("comboBox"))->currentText(),
                 QStringLiteral("IMOT 800 mA"));
        bench.panel->get(bench.reg("05") + "[]");
        QVERIFY(bench.chip().frames().isEmpty());
        QVERIFY(bench.boardCommands().isEmpty());
    }

    void boardSetup_isSentOnEveryConnection()
    {
        PanelBench bench(QStringLiteral("K847"));
        QVERIFY(bench.start());
        auto *panel = static_cast<SpiK847 *>(bench.panel.get());
        SpiK846 other;
        other.initialize();
        other.activate();
        // The second panel has been activated by now and the record is still empty: the KDM20846
        // panel sends no set-up of its own, only the KDM20847's does.
        QVERIFY(bench.boardCommands().isEmpty());
        const QList<QByteArray> setup {
                "set PWM0CONF",      "set PWM0FREQ=1000",  "set PWM0DUTY=50",
                "set SPI0CONF",      "set SPI0CS0CONF",    "set SPI0CS0SPEED=300000",
                "set SPI0CS0CPOL=0", "set SPI0CS0NCPHA=1", "set DIO23CONF=00",
                "set DIO23DIR=0",    "set DIO9CONF=00",    "set DIO9DIR=0",
                "set DIO25CONF=00",  "set DIO25DIR=0",     "set DIO26CONF=00",
                "set DIO26DIR=0",    "set DIO21CONF=10",   "set DIO21DIR=1",
                "set DIO11CONF=10",  "set DIO11DIR=1"};
        panel->activate();
        // Only the first part of the record is compared, because the poll may already have added
        // its reads behind the set-up.
        QCOMPARE(bench.boardCommands().mid(0, setup.size()), setup);
        QVERIFY(panel->isPollingErrorPin());
        // the poll's timer runs in this thread's event loop
        QTRY_VERIFY_WITH_TIMEOUT(bench.emulator().commands().contains("get DIO21"), 5000);
        panel->deactivate();
        QVERIFY(!panel->isPollingErrorPin());
        // The second activation stands for a new connection. The board may have lost its settings
        // by then, so the complete list has to go out again and not just the first time.
        bench.emulator().clearRecord();
        panel->activate();
        QCOMPARE(bench.boardCommands().mid(0, setup.size()), setup);
        panel->deactivate();
    }

    void boardSetup_interruptedByADisconnection_leavesThePollOff()
    {
        PanelBench bench(QStringLiteral("K847"));
        QVERIFY(bench.start());
        auto *panel = static_cast<SpiK847 *>(bench.panel.get());
        // the disconnection arrives while the set-up waits for the board
        QTimer::singleShot(0, panel, [panel] { panel->deactivate(); });
        panel->activate();
        QVERIFY(!panel->isPollingErrorPin());
        // the next connection polls again
        panel->deactivate();
        panel->activate();
        QVERIFY(panel->isPollingErrorPin());
    }

    void errorPinPoll_feedsEveryDriverPanel_data()
    {
        // The level is a double because ERRBext holds one. The third row answers with a letter,
        // which does not convert to a number and has to end up as 0.
        QTest::addColumn<QByteArray>("pin");
        QTest::addColumn<double>("level");
        QTest::newRow("high") << QByteArray("1") << 1.0;
        QTest::newRow("low") << QByteArray("0") << 0.0;
        QTest::newRow("no number counts as low") << QByteArray("x") << 0.0;
    }

    void errorPinPoll_feedsEveryDriverPanel()
    {
        QFETCH(QByteArray, pin);
        QFETCH(double, level);
        PanelBench bench(QStringLiteral("K847"));
        QVERIFY(bench.start());
        SpiK846 other;
        other.initialize();
        other.activate();
        // Declared before the stub that gets a pointer to it, so it is destroyed after the stub.
        // The stub takes the place of a third driver panel, which the poll has to reach by its
        // variable.
        Variable errb844(QStringLiteral("@variable=ERRBext"));
        PeerStub k844(QStringLiteral("SpiK844"));
        k844.initialize();
        k844.addVariable(&errb844);
        // All three panels start at the opposite of the expected level, so that a panel the poll
        // leaves out cannot pass by chance.
        const double start = 1.0 - level;
        QVERIFY(bench.panel->set(QStringLiteral("ERRBext"), start));
        QVERIFY(other.set(QStringLiteral("ERRBext"), start));
        QVERIFY(k844.set(QStringLiteral("ERRBext"), start));
        // The level is set on the emulator before the panel is activated, so already the first
        // poll reads it. The value arrives through the event loop, hence the wait of up to five
        // seconds on the comparison.
        bench.emulator().setValue("DIO21", pin);
        bench.panel->activate();
        QTRY_COMPARE_WITH_TIMEOUT(bench.panel->get(QStringLiteral("ERRBext")).toDouble(), level,
                                  5000);
        QCOMPARE(bench.picture(QStringLiteral("label_29")), level ? High : Low);
        QCOMPARE(other.get(QStringLiteral("ERRBext")).toDouble(), level);
        QCOMPARE(errb844.value(), level);
        // the KDM20846 panel shows it on its own box and picture
        QCOMPARE(other.findChild<QCheckBox *>(QStringLiteral("Errbext_2"))->isChecked(),
                 level == 1.0);
        QCOMPARE(other.findChild<QLabel *>(QStringLiteral("label_29"))->styleSheet(),
                 level ? High : Low);
        bench.panel->deactivate();
    }

    void errorPinPoll_otherLevelsChangeNothing()
    {
        PanelBench bench(QStringLiteral("K847"));
        QVERIFY(bench.start());
        QVERIFY(bench.panel->set(QStringLiteral("ERRBext"), 1));
        // A 2 is a number but neither of the two levels, so unlike the letter in the test before
        // it must be ignored and not count as low.
        bench.emulator().setValue("DIO21", "2");
        bench.panel->activate();
        bench.emulator().clearRecord();
        // two polls have come and gone
        QTRY_VERIFY_WITH_TIMEOUT(bench.emulator().commands().count("get DIO21") >= 2, 5000);
        QTest::qWait(50);
        QCOMPARE(bench.panel->get(QStringLiteral("ERRBext")).toDouble(), 1.0);
        // ERRBext was set to 1 by name and the picture is low all the same: on the KDM20847 panel
        // the variable alone does not bring up the high picture.
        QCOMPARE(bench.picture(QStringLiteral("label_29")), Low);
        bench.panel->deactivate();
    }

    void errbBox_ofTheKDM20846_showsTheLevel()
    {
        // Works without a board: on this panel the picture hangs on the box, and a click on the
        // box also changes ERRBext.
        FakeAppletShell shell;
        SpiK846 panel;
        panel.initialize();
        auto *box = panel.findChild<QCheckBox *>(QStringLiteral("Errbext_2"));
        auto *picture = panel.findChild<QLabel *>(QStringLiteral("label_29"));
        box->click();
        QCOMPARE(picture->styleSheet(), High);
        QCOMPARE(panel.get(QStringLiteral("ERRBext")).toDouble(), 1.0);
        box->click();
        QCOMPARE(picture->styleSheet(), Low);
    }

    void peers_areOpenedByName()
    {
        PanelBench bench(QStringLiteral("K847"));
        QVERIFY(bench.start());
        // each window owns its applet
        auto *profile = new PeerStub(QStringLiteral("ProfileMotion"));
        auto *sweep = new PeerStub(QStringLiteral("Characteristic"));
        profile->initialize();
        sweep->initialize();
        std::unique_ptr<QWidget> profileWindow(profile->createWindow(0, nullptr));
        std::unique_ptr<QWidget> sweepWindow(sweep->createWindow(0, nullptr));
        bench.panel->run(QStringLiteral("OpenChar"));
        QCOMPARE(sweep->device.value(), 0.0);
        QVERIFY(sweepWindow->isVisible());
        bench.panel->run(QStringLiteral("MotionProfile"));
        QVERIFY(profileWindow->isVisible());
        // again on a window already shown
        bench.panel->run(QStringLiteral("MotionProfile"));
        QVERIFY(profileWindow->isVisible());
        QVERIFY(bench.failures().isEmpty());
    }

    void peers_missingAreLogged_data() { addChips(); }

    void peers_missingAreLogged()
    {
        QFETCH(QString, suffix);
        FakeAppletShell shell;
        auto panel = makeParityPanel(suffix);
        panel->run(QStringLiteral("MotionProfile"));
        panel->run(QStringLiteral("OpenChar"));
        // only the KDM20847 panel has OpenChar
        QCOMPARE(shell.logTexts(LogType::Failure).size(), suffix == QLatin1String("K847") ? 2 : 1);
    }
};

// Supplies main() with the application object the widgets need and runs the class above. As the
// class with Q_OBJECT stands in this source file, its generated code has to be included below it.
QTEST_MAIN(TestParityPanels)
#include "tst_paritypanels.moc"
