// Covers importing a register-set file through the browser window into the four chip panels on the
// board emulator, and into the motion-profile and characterisation applets: registers reach the
// chip through the panels' own Write functions, variables are applied, the pulse generator's switch
// is left as it is, and what fails is logged and summed up in one box, shown once the write is
// over.
#include "addressnibbleframe.h"
#include "applethelper.h"
#include "boardhold.h"
#include "characteristic.h"
#include "fakeappletshell.h"
#include "logtype.h"
#include "nibblechipmodel.h"
#include "paritychipmodel.h"
#include "parityframe.h"
#include "paritypanels.h"
#include "profilemotion.h"
#include "register.h"
#include "scriptedprompter.h"
#include "spik841.h"
#include "spik844.h"
#include "spipanelbench.h"
#include "ui_applethelper.h"
#include "variable.h"

#include <QCheckBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

struct ChipRegister
{
    int address;
    quint32 value;
};

// A chip panel with its browser window, the raw SPI panel and the chip model behind the emulator,
// joined as in the program, with the board connected.
template<class Model>
struct ImportBench
{
    using WriteWord = quint16 (*)(int address, quint32 value);

    ImportBench(typename Model::Chip chip, std::function<std::unique_ptr<Applet>()> make,
                WriteWord writeWord)
        : spi(chip), makePanel(std::move(make)), writeWord(writeWord)
    { }
    ~ImportBench()
    {
        helper.reset();
        if (panel)
            panel->deactivate();
    }

    bool start()
    {
        if (!spi.start())
            return false;
        panel = makePanel();
        // the board is there, as when a user imports
        panel->activate();
        helper = std::make_unique<AppletHelper>(panel.get(), QStringLiteral("HELP:panel"));
        clear();
        return true;
    }
    void clear()
    {
        spi.bench.emulator.clearRecord();
        spi.bench.chip.clearFrames();
        spi.shell.logs.clear();
        prompter().asked.clear();
    }
    // Writes the file and imports it with the window's Import button.
    void import(const QByteArray &text)
    {
        prompter().answerFile(write(text));
        helper->form()->pbImport->click();
    }
    QString write(const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("set.101.") + panel->objectName());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return QString();
        return path;
    }

    Model &chip() { return spi.bench.chip; }
    ScriptedPrompter &prompter() { return spi.bench.prompter; }
    // What the user had to answer besides the file dialog.
    QList<ScriptedPrompter::Asked> boxes()
    {
        QList<ScriptedPrompter::Asked> result;
        for (const ScriptedPrompter::Asked &asked : std::as_const(prompter().asked)) {
            if (asked.kind != QLatin1String("open"))
                result.append(asked);
        }
        return result;
    }
    QList<QByteArray> boardCommands()
    {
        QList<QByteArray> result;
        // the KDM20847's error-pin poll runs on its own timer
        for (const QByteArray &line : spi.bench.emulator.commands()) {
            if (!line.contains("SPI0CS0DATA") && line != "get DIO21")
                result.append(line);
        }
        return result;
    }
    QStringList failures() const { return spi.shell.logTexts(LogType::Failure); }
    quint32 modelled(const QString &name) const
    {
        return panel->get(name + QStringLiteral("[]")).toUInt();
    }
    // The words of every register the panel has a Write function for, in binding order, with
    // the values the panel holds.
    QList<quint16> writesOfEveryConfigurationRegister() const
    {
        QList<quint16> words;
        for (const QString &name : panel->bindingNames()) {
            const Binding *record = panel->binding(name);
            if (record->reg && panel->functionHelpMap().contains(QStringLiteral("Write") + name))
                words.append(writeWord(record->reg->attribute(QStringLiteral("addr")).toInt(),
                                       modelled(name)));
        }
        return words;
    }

    SpiPanelBench<Model> spi;
    std::function<std::unique_ptr<Applet>()> makePanel;
    WriteWord writeWord;
    std::unique_ptr<Applet> panel;
    std::unique_ptr<AppletHelper> helper;
    QTemporaryDir dir;
};

template<class Panel>
std::unique_ptr<Applet> makeNibblePanel()
{
    auto panel = std::make_unique<Panel>();
    panel->initialize();
    return panel;
}

std::unique_ptr<ImportBench<ParityChipModel>> parityBench(const QString &suffix)
{
    const auto chip = suffix == QLatin1String("K847") ? ParityChipModel::Chip::KDM20847
                                                      : ParityChipModel::Chip::KDM20846;
    return std::make_unique<ImportBench<ParityChipModel>>(
            chip, [suffix] { return makeParityPanel(suffix); }, &ParityFrame::writeWord);
}

std::unique_ptr<ImportBench<NibbleChipModel>> nibbleBench(const QString &suffix)
{
    if (suffix == QLatin1String("K844"))
        return std::make_unique<ImportBench<NibbleChipModel>>(NibbleChipModel::Chip::KDM20844,
                                                              &makeNibblePanel<SpiK844>,
                                                              &AddressNibbleFrame::writeWord);
    return std::make_unique<ImportBench<NibbleChipModel>>(NibbleChipModel::Chip::KDM20841,
                                                          &makeNibblePanel<SpiK841>,
                                                          &AddressNibbleFrame::writeWord);
}

// Runs check on a started bench of the panel with that suffix (K847, K846, K844, K841).
template<class Check>
void onPanel(const QString &suffix, Check check)
{
    if (suffix == QLatin1String("K847") || suffix == QLatin1String("K846")) {
        auto bench = parityBench(suffix);
        QVERIFY(bench->start());
        check(*bench);
    } else {
        auto bench = nibbleBench(suffix);
        QVERIFY(bench->start());
        check(*bench);
    }
}

// The checks of an import that went well: every configuration register went out through its
// Write, the file's registers are in the chip, nothing but SPI frames reached the board, nothing
// failed and no box was shown.
template<class Model>
void verifyCleanImport(ImportBench<Model> &bench, const QList<ChipRegister> &inChip)
{
    QCOMPARE(bench.chip().frames(), bench.writesOfEveryConfigurationRegister());
    for (const ChipRegister &reg : inChip)
        QCOMPARE(bench.chip().peekRegister(reg.address), reg.value);
    QCOMPARE(bench.boardCommands(), QList<QByteArray>());
    QCOMPARE(bench.failures(), QStringList());
    QCOMPARE(bench.boxes().size(), 0);
}

// The pulse generator's switch and the board stay as they were, and the log says why.
template<class Model>
void verifyGeneratorUntouched(ImportBench<Model> &bench, const QByteArray &file, bool running)
{
    auto *mcu = bench.panel->template findChild<QCheckBox *>(QStringLiteral("NXTPulse"));
    QVERIFY(mcu);
    if (running) {
        mcu->click();
        QVERIFY(mcu->isChecked());
    }
    bench.clear();
    bench.import(file);
    QCOMPARE(mcu->isChecked(), running);
    QCOMPARE(bench.panel->get(QStringLiteral("NXTPulse")).toDouble(), running ? 1.0 : 0.0);
    QCOMPARE(bench.boardCommands(), QList<QByteArray>());
    QCOMPARE(bench.boxes().size(), 0);
    QCOMPARE(bench.spi.shell.logTexts(LogType::Info).filter(QStringLiteral("NXTPulse")).size(), 1);
}

} // namespace

Q_DECLARE_METATYPE(QList<ChipRegister>)

class TestPanelImport : public QObject
{
    Q_OBJECT

private slots:
    void import_writesTheRegistersThroughThePanel_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<ChipRegister>>("inChip");
        // registers bit 0 first; a status register and a variable ride along
        QTest::newRow("KDM20847")
                << "K847"
                << QByteArray("REG01K847::1010000001\nREG0BK847::0000000011\n"
                              "REG05K847::1111111111\nNXTFreqVal::500\nBurstVal::3\n")
                << QList<ChipRegister> {{1, 0x205}, {11, 0x300}};
        QTest::newRow("KDM20846") << "K846"
                                  << QByteArray("REG02K846::0110000000\nNXTFreqVal::500\n")
                                  << QList<ChipRegister> {{2, 0x006}};
        QTest::newRow("KDM20841") << "K841"
                                  << QByteArray("REG02K841::11000011\nREG04K841::00000001\n"
                                                "NXTFreqVal::500\n")
                                  << QList<ChipRegister> {{2, 0xC3}, {4, 0x80}};
    }

    void import_writesTheRegistersThroughThePanel()
    {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, file);
        QFETCH(QList<ChipRegister>, inChip);
        onPanel(suffix, [&](auto &bench) {
            bench.import(file);
            verifyCleanImport(bench, inChip);
            QCOMPARE(bench.panel->get(QStringLiteral("NXTFreqVal")).toDouble(), 500.0);
        });
    }

    // CR4 and CR4A share the frame address 4 and AD4 of REG07K844 picks the bank: each goes into
    // its own bank whichever bank is selected, and the chip ends in the bank the panel holds.
    void import_KDM20844_writesEachBankRegisterIntoItsBank_data()
    {
        QTest::addColumn<bool>("bankA");
        QTest::newRow("bank 0 selected") << false;
        QTest::newRow("bank A selected") << true;
    }

    void import_KDM20844_writesEachBankRegisterIntoItsBank()
    {
        QFETCH(bool, bankA);
        auto bench = nibbleBench(QStringLiteral("K844"));
        QVERIFY(bench->start());
        QVERIFY(bench->panel->set(QStringLiteral("REG07K844[AD4]"), bankA ? 1 : 0));
        bench->panel->run(QStringLiteral("WriteREG07K844"));
        bench->chip().presetRegister(4, 0x11);
        bench->chip().presetRegister(20, 0x10);
        bench->clear();

        bench->import("REG04K844::01010101\nREG14K844::11000000\nREG02K844::11110000\n");
        QCOMPARE(bench->chip().peekRegister(2), 0x0Fu);
        QCOMPARE(bench->chip().peekRegister(4), 0xAAu);
        QCOMPARE(bench->chip().peekRegister(20), 0x03u);
        QCOMPARE((bench->chip().peekRegister(7) & 0x80u) != 0, bankA);
        QCOMPARE(static_cast<SpiK844 *>(bench->panel.get())->addressBank(), bankA);
        QCOMPARE(bench->failures(), QStringList());
        QCOMPARE(bench->boxes().size(), 0);
    }

    void import_whileABurstGoesOut_isRefusedWhole()
    {
        onPanel(QStringLiteral("K847"), [&](auto &bench) {
            ControlBoard &board = bench.spi.bench.board;
            const quint32 before = bench.modelled(QStringLiteral("REG01K847"));
            QVERIFY(holdBoard(board, QStringLiteral("a burst goes out")));
            // the window's ways in are held; an import started some other way is refused
            QVERIFY(!bench.helper->form()->pbImport->isEnabled());
            QVERIFY(!bench.helper->form()->cbConfigurations->isEnabled());
            QSignalSpy log(&board, &ControlBoard::signal_log);
            QVERIFY(!bench.helper->applyFile(
                    bench.write("REG01K847::1010000001\nNXTFreqVal::500\n")));
            // one line says why; nothing of the file is taken, nothing goes to the chip
            QCOMPARE(log.count(), 1);
            QCOMPARE(log.first().at(1).toString(),
                     QStringLiteral("Not started while a burst goes out: import of "
                                    "set.101.SpiK847"));
            QCOMPARE(bench.modelled(QStringLiteral("REG01K847")), before);
            QVERIFY(bench.panel->get(QStringLiteral("NXTFreqVal")).toDouble() != 500.0);
            QVERIFY(bench.spi.bench.emulator.commands().isEmpty());
            QCOMPARE(bench.boxes().size(), 0);
            board.release();
            QVERIFY(bench.helper->form()->pbImport->isEnabled());
        });
    }

    void import_leavesThePulseGeneratorAsItIs_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("running");
        QTest::newRow("KDM20847 stopped") << "K847" << false;
        QTest::newRow("KDM20846 running") << "K846" << true;
        QTest::newRow("KDM20844 stopped") << "K844" << false;
        QTest::newRow("KDM20841 running") << "K841" << true;
    }

    void import_leavesThePulseGeneratorAsItIs()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, running);
        const QByteArray file = running ? "NXTPulse::0\n" : "NXTPulse::1\n";
        onPanel(suffix, [&](auto &bench) { verifyGeneratorUntouched(bench, file, running); });
    }

    void import_failedWritesAreLoggedAndSummedUpOnce_data()
    {
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1 << 6 << "SpiK847 Parameter REG0CK847 fail to write";
        QTest::newRow("two") << 2 << 1 << "SpiK847 Parameters REG01K847, REG02K847 fail to write";
        QTest::newRow("every one") << -1 << 0
                                   << "SpiK847 Parameters REG00K847, REG01K847, REG02K847, "
                                      "REG03K847, REG04K847, REG0BK847 and 1 more fail to write";
    }

    void import_failedWritesAreLoggedAndSummedUpOnce()
    {
        QFETCH(int, refused);
        QFETCH(int, after);
        QFETCH(QString, text);
        auto bench = parityBench(QStringLiteral("K847"));
        QVERIFY(bench->start());
        bench->chip().refuseSets(refused, after);
        // while the box waits for the user, the write is over: the board and the window are free
        bool operationRan = true;
        bool importHeld = true;
        bench->prompter().whileOpen = [&](const ScriptedPrompter::Asked &asked) {
            if (asked.kind != QLatin1String("warning"))
                return;
            operationRan = bench->spi.bench.board.isOperationRunning();
            importHeld = !bench->helper->form()->pbImport->isEnabled();
        };
        bench->import("REG01K847::1\nNXTFreqVal::250\n");

        QVERIFY(!operationRan);
        QVERIFY(!importHeld);
        QCOMPARE(bench->boxes().size(), 1);
        QCOMPARE(bench->boxes().first().kind, QStringLiteral("warning"));
        QCOMPARE(bench->boxes().first().text, text);
        const int failed = refused < 0 ? 7 : refused;
        QCOMPARE(bench->failures().filter(QStringLiteral(" fail to write")).size(), failed);
        QCOMPARE(bench->failures().filter(QStringLiteral("Spi register write error")).size(),
                 failed);
        // what could be applied is applied
        QCOMPARE(bench->panel->get(QStringLiteral("NXTFreqVal")).toDouble(), 250.0);
        QCOMPARE(bench->modelled(QStringLiteral("REG01K847")) & 1u, 1u);
    }

    // A register line that is no bit text goes nowhere: not into the panel, not to the chip.
    void import_registerLineNoBitText_refusedAndNothingWritten_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("value");
        for (const char *value : {"12", "0x1F", "-5", "1.5", "#5"})
            QTest::newRow(qPrintable(QStringLiteral("KDM20847 %1").arg(QLatin1String(value))))
                    << "K847"
                    << "REG04K847[MSP]" << QByteArray(value);
        QTest::newRow("KDM20844 12") << "K844"
                                     << "REG04K844[StTo]" << QByteArray("12");
        QTest::newRow("KDM20841 12") << "K841"
                                     << "REG04K841[StTo]" << QByteArray("12");
    }

    void import_registerLineNoBitText_refusedAndNothingWritten()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, field);
        QFETCH(QByteArray, value);
        const QString reg = Applet::specName(field);
        onPanel(suffix, [&](auto &bench) {
            // the chip and the panel hold 5 (MSP) or 1 (StTo)
            const quint32 held = suffix == QLatin1String("K847") ? 5 : 1;
            QVERIFY(bench.panel->set(field, held));
            bench.panel->run(QStringLiteral("Write") + reg);
            const quint32 inChip = bench.modelled(reg);
            bench.clear();

            const QByteArray line = reg.toLatin1() + "::" + value;
            bench.import(line + '\n');
            QCOMPARE(bench.panel->get(field).toUInt(), held);
            QCOMPARE(bench.chip().frames(), QList<quint16>());
            QVERIFY(bench.spi.bench.emulator.commands().isEmpty());
            // the one line the file holds says it all
            QCOMPARE(bench.spi.shell.logTexts(LogType::Error),
                     QStringList {
                             QStringLiteral("set.101.%1: line 1, %2 refused (%3 takes only "
                                            "the characters 0 and 1, bit 0 first); kept as "
                                            "it was; nothing is written")
                                     .arg(bench.panel->objectName(), QString::fromLatin1(line), reg)
                                     .toHtmlEscaped()});
            // a file written by Export still goes in whole
            bench.clear();
            QByteArray bits;
            for (int i = 0; i < bench.panel->binding(reg)->reg->width(); ++i)
                bits += (inChip >> i) & 1 ? '1' : '0';
            bits[0] = bits.at(0) == '1' ? '0' : '1';
            bench.import(reg.toLatin1() + "::" + bits + '\n');
            QCOMPARE(bench.modelled(reg), inChip ^ 1u);
            QCOMPARE(bench.spi.shell.logTexts(LogType::Error), QStringList());
            QVERIFY(!bench.chip().frames().isEmpty());
            QCOMPARE(bench.failures(), QStringList());
        });
    }

    // A status register shows what the chip holds: a file never changes it.
    void import_statusRegister_leftAsTheChipHasIt_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("reg");
        QTest::newRow("KDM20847") << "K847"
                                  << "REG08K847";
        QTest::newRow("KDM20844") << "K844"
                                  << "REG0AK844";
        QTest::newRow("KDM20841") << "K841"
                                  << "REG06K841";
    }

    void import_statusRegister_leftAsTheChipHasIt()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, reg);
        onPanel(suffix, [&](auto &bench) {
            const QByteArray ones(bench.panel->binding(reg)->reg->width(), '1');
            bench.import(reg.toLatin1() + "::" + ones + '\n');
            QCOMPARE(bench.modelled(reg), 0u);
            QCOMPARE(bench.chip().frames(), QList<quint16>());
            QVERIFY(bench.spi.bench.emulator.commands().isEmpty());
            QCOMPARE(bench.spi.shell.logTexts(LogType::Warning),
                     QStringList {QStringLiteral("set.101.%1: read-only, left as they are: %2")
                                          .arg(bench.panel->objectName(), reg)});
        });
    }

    // Lines a file could not use are each said, or counted when there are many, and a file of
    // which nothing could be used writes nothing to the chip.
    void import_unusableLines_saidAndNothingWritten_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("named");
        QTest::newRow("pulses, fraction") << QByteArray("BurstVal::1.5\n") << 1;
        QTest::newRow("pulses, negative") << QByteArray("BurstVal::-1\n") << 1;
        QTest::newRow("pulses, far above") << QByteArray("BurstVal::1e12\n") << 1;
        QTest::newRow("frequency, infinite") << QByteArray("NXTFreqVal::inf\n") << 1;
        QTest::newRow("frequency, NaN") << QByteArray("NXTFreqVal::nan\n") << 1;
        QTest::newRow("unknown names") << QByteArray("Speed::5\nREG99K847::1\n") << 2;
        QTest::newRow("after a NUL byte") << QByteArray("Note: bench 3\n") + '\0' + "BurstVal::9\n"
                                          << 2;
        // one line for each of the first ten, one counting the rest
        QRandomGenerator random(66);
        QByteArray noise(4096, '\0');
        for (char &byte : noise)
            byte = char(random.bounded(256));
        QTest::newRow("4 KiB of random bytes") << noise << -1;
        for (char &byte : noise)
            byte = char(random.bounded(1, 256));
        QTest::newRow("4 KiB of random bytes, no NUL") << noise << -1;
    }

    void import_unusableLines_saidAndNothingWritten()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, named);
        onPanel(QStringLiteral("K847"), [&](auto &bench) {
            QVERIFY(bench.panel->set(QStringLiteral("BurstVal"), 7));
            QVERIFY(bench.panel->set(QStringLiteral("NXTFreqVal"), 800));
            bench.clear();
            bench.import(file);
            QCOMPARE(bench.panel->get(QStringLiteral("BurstVal")).toDouble(), 7.0);
            QCOMPARE(bench.panel->get(QStringLiteral("NXTFreqVal")).toDouble(), 800.0);
            QCOMPARE(bench.chip().frames(), QList<quint16>());
            QVERIFY(bench.spi.bench.emulator.commands().isEmpty());
            QStringList errors = bench.spi.shell.logTexts(LogType::Error);
            // the one line told says it all; more lines end with one of their own
            if (errors.size() == 1)
                QVERIFY2(errors.first().endsWith(QLatin1String("; nothing is written")),
                         qPrintable(errors.first()));
            else
                QCOMPARE(errors.takeLast(),
                         QStringLiteral("set.101.SpiK847: no line of it could be "
                                        "used; nothing is written"));
            if (named >= 0)
                QCOMPARE(errors.size(), named);
            else
                QVERIFY2(!errors.isEmpty() && errors.size() <= 11, qPrintable(errors.join('\n')));
            static const QRegularExpression told(
                    QStringLiteral("^set\\.101\\.SpiK847: (line \\d+|\\d+ more lines not taken)"));
            for (const QString &error : std::as_const(errors))
                QVERIFY2(told.match(error).hasMatch(), qPrintable(error));
            QCOMPARE(bench.boxes().size(), 0);
        });
    }

    void import_toolAppletsApplyTheirSettings_data()
    {
        QTest::addColumn<QString>("applet");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("value");
        QTest::newRow("motion profile")
                << "ProfileMotion" << QByteArray("Freq2::40\npos3::120\n") << "pos3" << 120.0;
        QTest::newRow("characterisation")
                << "Characteristic" << QByteArray("FreqTest1::1500\nPointsNum::7\n") << "FreqTest1"
                << 1500.0;
    }

    void import_toolAppletsApplyTheirSettings()
    {
        QFETCH(QString, applet);
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(double, value);
        FakeAppletShell shell;
        ScriptedPrompter prompter;
        std::unique_ptr<Applet> tool;
        if (applet == QLatin1String("ProfileMotion"))
            tool = std::make_unique<ProfileMotion>();
        else
            tool = std::make_unique<Characteristic>();
        QVERIFY(tool->initialize());
        QCOMPARE(tool->objectName(), applet);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("set.101.") + applet);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        out.close();
        AppletHelper helper(tool.get(), QStringLiteral("HELP:tool"));
        QVERIFY(helper.applyFile(path));
        QCOMPARE(tool->get(name).toDouble(), value);
        QCOMPARE(prompter.asked.size(), 0);
        QCOMPARE(shell.logTexts(LogType::Failure), QStringList());
        tool->releaseAction();
    }
};

QTEST_MAIN(TestPanelImport)
#include "tst_panelimport.moc"
