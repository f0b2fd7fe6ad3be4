// Covers loading workspace files into the running program's panels on the board emulator: a value
// goes in only as a typed value of its name would (a register value the register cannot hold, a
// number outside a variable's limits or not whole where it must be is refused), a status register
// is left as the chip has it, what is not loaded is listed also with Log clear, each line by its
// number in the file and why, what the program wrote itself loads without a word, loading
// writes nothing to the board, and a value a hair under a whole number goes to it as shown.
#include "application.h"
#include "applethelper.h"
#include "emulatedprogram.h"
#include "htmltextitemdelegate.h"
#include "loglist.h"
#include "logs.h"
#include "mainapp.h"
#include "register.h"
#include "variable.h"

#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

namespace {

// A file's line refused: the value held before, the line and why it was refused.
void addRefusalColumns()
{
    // The columns are filled by position, so the << chain of a row has to follow this order, and
    // QtTest checks each value's type as it is added. That is why the rows write 5.0 and not 5 for
    // "before", and wrap the line in QByteArray: a bare literal would go in as a QString, which
    // suits "owner", "spec" and "why" but not "line".
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<double>("before");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");
}

// The callers use the pointer as it comes, so the name has to be that of an applet the running
// program has.
Applet *applet(const QString &name)
{
    return MainApp::findApplet(name, MainApp::ByName);
}

// The value the applet holds for spec, read from its data (no board is asked).
double heldValue(const QString &owner, const QString &spec)
{
    // A spec may carry a field in brackets: specName() gives the name the binding is looked up by,
    // while the whole spec goes to fieldValue(), which picks the bits. A name is bound to a
    // register or, failing that, to a variable, hence the choice below. An unknown name gives -1,
    // which no test here expects, so a misspelt spec fails its comparison.
    const Binding *record = applet(owner)->binding(Applet::specName(spec));
    if (!record)
        return -1;
    return record->reg ? double(record->reg->fieldValue(spec)) : record->var->value();
}

} // namespace

// One program and one emulator serve all the tests, so a value set in one test is still held in
// the next, and a test that needs a known start sets it first. QtTest runs the private slots in
// the order they are declared, and feeds a slot the rows made by the one of the same name ending
// in _data.
class TestWorkspaceValues : public QObject
{
    Q_OBJECT

public:
    explicit TestWorkspaceValues(Application *app) : m_app(app) { }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void load_valueATypedValueCouldNotBe_listedAndKept_data();
    void load_valueATypedValueCouldNotBe_listedAndKept();
    void load_statusRegister_leftAsTheChipHasIt_data();
    void load_statusRegister_leftAsTheChipHasIt();
    void load_soundFile_setsTheFieldsAndWritesNothing();
    void load_sampleWorkspace_takenWhole();
    void load_numberAsItsFieldReadsIt_taken_data();
    void load_numberAsItsFieldReadsIt_taken();
    void load_lineOfNoValue_listedWithItsNumberAndWhy_data();
    void load_lineOfNoValue_listedWithItsNumberAndWhy();
    void load_fileTheProgramWrote_noLine();
    void registerSet_valueATypedValueCouldNotBe_listedAndKept_data();
    void registerSet_valueATypedValueCouldNotBe_listedAndKept();
    void speedLimitsThatCross_oneRowNamingTheFileAndLines_data();
    void speedLimitsThatCross_oneRowNamingTheFileAndLines();
    void registerSet_exportedSpeedLimits_loadBack();
    void loaded_valueAHairUnderAWholeNumber_boardGetsTheNumberShown_data();
    void loaded_valueAHairUnderAWholeNumber_boardGetsTheNumberShown();

private:
    // Loads a workspace of one block, as the Config menu's entry does.
    void load(const QString &owner, const QByteArray &lines);
    // What reached the board since the record was cleared, but the error pin's poll.
    QList<QByteArray> boardCommands() const;
    // The rows from index row to the end, as plain text. Callers note rowCount() before they act
    // and pass it here, so rows left by earlier tests stay out of the comparison.
    QStringList rowsSince(int row) const;

    // Not owned: it is the object on main's stack, which is made before the test object and
    // outlives it.
    Application *m_app;
    EmulatedProgram m_program;
};

void TestWorkspaceValues::initTestCase()
{
    // A failure here makes QtTest skip all the test functions, since none of them can do without
    // the running program.
    QVERIFY(m_program.start(*m_app));
    // The tests expect refusals to be listed although logging is off, so this state has to hold
    // from the start. With the log on, further rows could mix with the ones compared.
    QVERIFY(!mainApp->isLogOn());
}

void TestWorkspaceValues::cleanupTestCase()
{
    m_program.stop();
}

void TestWorkspaceValues::load(const QString &owner, const QByteArray &lines)
{
    // The expected rows start with this file name, so the two change together. Each call writes
    // over the file of the call before.
    const QString path = m_program.dir->filePath(QStringLiteral("bench.brixel"));
    QFile file(path);
    // A check that fails in a helper marks the running test as failed but returns only from the
    // helper; the test that called it goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(owner.toLatin1() + "\n{\n" + lines + "}\n");
    file.close();
    // Cleared right before the load, so that boardCommands() gives what this load sent and nothing
    // from the values a test set up beforehand.
    m_program.emulator->clearRecord();
    mainApp->loadWorkspace(path);
}

QList<QByteArray> TestWorkspaceValues::boardCommands() const
{
    QList<QByteArray> kept;
    // The poll is not caused by what a test does, so it would upset the comparisons with an empty
    // list. Only this exact command is dropped; a read of another pin stays in and shows.
    for (const QByteArray &command : m_program.emulator->commands())
        if (command != "get DIO21")
            kept.append(command);
    return kept;
}

QStringList TestWorkspaceValues::rowsSince(int row) const
{
    QStringList rows;
    const LogList *list = logsApplet->messageList();
    // The parameter is a copy and serves as the running index. If nothing was added, it equals
    // rowCount() at once and the list comes back empty, which is how the tests check for silence.
    for (; row < list->rowCount(); ++row)
        rows << CustomControls::HtmlTextItemDelegate::plainText(list->rowText(row));
    return rows;
}

void TestWorkspaceValues::load_valueATypedValueCouldNotBe_listedAndKept_data()
{
    addRefusalColumns();
    const QString k847 = QStringLiteral("SpiK847");
    // Empty brackets stand for the whole register and not one field of it. Ten bits hold at most
    // 2^10 - 1 = 1023, so 0x3FFF, which is 16383, is refused and not cut down to its low ten bits,
    // which would give 1023. The line in the file names the register without brackets.
    const QString reg = QStringLiteral("REG04K847[]"); // ten bits
    QTest::newRow("register, hexadecimal too wide")
            << k847 << reg << 5.0 << QByteArray("REG04K847:0x3FFF")
            << "REG04K847[] holds 0 to 1023, not 16383";
    // The same limit reached through a decimal number: the refusal does not hang on the form the
    // number is written in.
    QTest::newRow("register, decimal too wide")
            << k847 << reg << 5.0 << QByteArray("REG04K847:99999")
            << "REG04K847[] holds 0 to 1023, not 99999";
    const QString burst = QStringLiteral("BurstVal");
    QTest::newRow("pulses, fraction") << k847 << burst << 7.0 << QByteArray("BurstVal:1.5")
                                      << "BurstVal takes a whole number, not 1.5";
    // The file gives six decimals, as the program writes them, while the reason shows the bare
    // number: -3.000000 is reported as -3.
    QTest::newRow("pulses, negative") << k847 << burst << 7.0 << QByteArray("BurstVal:-3.000000")
                                      << "BurstVal holds 1 to 10000000, not -3";
    const QString bemf = QStringLiteral("Characteristic");
    // A limit on one side only is worded "1 or more", where a range with both ends is worded "1 to
    // 10000000".
    QTest::newRow("first frequency, zero")
            << bemf << "FreqTest1" << 1000.0 << QByteArray("FreqTest1:0.000000")
            << "FreqTest1 holds 1 or more, not 0";
    QTest::newRow("step, negative")
            << bemf << "FreqTestStep" << 100.0 << QByteArray("FreqTestStep:-1")
            << "FreqTestStep holds 1 or more, not -1";
    const QString profile = QStringLiteral("ProfileMotion");
    QTest::newRow("length, fraction") << profile << "pos1" << 10.0 << QByteArray("pos1:1.5")
                                      << "pos1 takes a whole number, not 1.5";
    QTest::newRow("length, negative")
            << profile << "pos1" << 10.0 << QByteArray("pos1:-4")
            << "pos1 holds 0 to 4294967295, not -4";
    // beyond the 32 bits its field shows
    QTest::newRow("length, 2^32")
            << profile << "pos1" << 10.0 << QByteArray("pos1:4294967296.000000")
            << "pos1 holds 0 to 4294967295, not 4294967296";
    // a speed from one full step per second up, and limits of a typed speed that let none below
    QTest::newRow("speed, zero") << profile << "Freq1" << 25.0 << QByteArray("Freq1:0.000000")
                                 << "Freq1 holds 1 or more, not 0";
    QTest::newRow("speed, negative") << profile << "Freq3" << 25.0 << QByteArray("Freq3:-5")
                                     << "Freq3 holds 1 or more, not -5";
    QTest::newRow("lowest typed speed, negative")
            << profile << "Freqmin" << 1.0 << QByteArray("Freqmin:-100.000000")
            << "Freqmin holds 1 to 1000, not -100";
    // the step modes the step-mode box offers, and no other
    QTest::newRow("step mode, zero") << profile << "SM" << 16.0 << QByteArray("SM:0.000000")
                                     << "SM takes 32, 16, 8, 4, 2 or 1, not 0";
    // Between two whole numbers and next to a valid mode: 16.5 must not be taken as 16, which is
    // also the value held before, so only the listed row tells a refusal from a rounding.
    QTest::newRow("step mode, fraction") << profile << "SM" << 16.0 << QByteArray("SM:16.500000")
                                         << "SM takes 32, 16, 8, 4, 2 or 1, not 16.5";
    QTest::newRow("step mode, 3") << profile << "SM" << 16.0 << QByteArray("SM:3")
                                  << "SM takes 32, 16, 8, 4, 2 or 1, not 3";
    // the SPI clock is set in whole kHz
    QTest::newRow("SPI clock, fraction")
            << "SpiRaw" << "SPIFreq" << 300.0 << QByteArray("SPIFreq:300.500000")
            << "SPIFreq takes a whole number, not 300.5";
    // the index of an entry of its box
    QTest::newRow("device, fraction") << bemf << "Device" << 1.0 << QByteArray("Device:1.5")
                                      << "Device takes a whole number, not 1.5";
    QTest::newRow("points, fraction")
            << bemf << "PointsNum" << 2.0 << QByteArray("PointsNum:0.5")
            << "PointsNum takes a whole number, not 0.5";
    // a register's number that is no whole one
    QTest::newRow("register, fraction") << k847 << reg << 5.0 << QByteArray("REG04K847:1.5")
                                        << "REG04K847[] takes a whole number, not 1.5";
}

void TestWorkspaceValues::load_valueATypedValueCouldNotBe_listedAndKept()
{
    QFETCH(QString, owner);
    QFETCH(QString, spec);
    QFETCH(double, before);
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    // Sets a valid value first, so that "kept" can be told from a value forced to a limit: after
    // 99999 the register must still hold 5, not 1023. The QVERIFY also shows that the program
    // takes the starting value itself.
    QVERIFY(applet(owner)->set(spec, before));
    const int rows = logsApplet->messageList()->rowCount();
    const int errors = logsApplet->errorCount;

    load(owner, line + '\n' + line.mid(line.indexOf(':') + 1) + '\n');
    QCOMPARE(heldValue(owner, spec), before);
    // listed with Log clear, as an error is
    QCOMPARE(
            rowsSince(rows),
            QStringList {QStringLiteral("bench.brixel, %1: line 3, %2 refused (%3); kept as it was")
                                 .arg(owner, QString::fromLatin1(line), why)});
    // The refusal counts as one error, besides the row it adds to the list.
    QCOMPARE(logsApplet->errorCount, errors + 1);
    // Joined into one text so that a failure prints the commands that were sent; an empty text
    // means that none were.
    QCOMPARE(boardCommands().join(" | "), QByteArray());
}

void TestWorkspaceValues::load_statusRegister_leftAsTheChipHasIt_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QByteArray>("value");
    // The three rows give the value in three number forms, each far from 0: 0x1FF is 511, ten
    // binary ones are 1023, and 255 is decimal. If a load got through, the register would no
    // longer read 0.
    QTest::newRow("KDM20844, hexadecimal") << "SpiK844"
                                           << "REG0AK844" << QByteArray("0x1FF");
    QTest::newRow("KDM20847, bit text") << "SpiK847"
                                        << "REG08K847" << QByteArray("0b1111111111");
    QTest::newRow("KDM20841, decimal") << "SpiK841"
                                       << "REG06K841" << QByteArray("255");
}

void TestWorkspaceValues::load_statusRegister_leftAsTheChipHasIt()
{
    QFETCH(QString, owner);
    QFETCH(QString, reg);
    QFETCH(QByteArray, value);
    const int warnings = logsApplet->warningCount;
    load(owner, reg.toLatin1() + ':' + value + '\n');
    // The register is expected at 0, although nothing is set beforehand; the test relies on no
    // earlier test having changed it.
    QCOMPARE(heldValue(owner, reg + QStringLiteral("[]")), 0.0);
    // Leaving out a status register counts as a warning, unlike a value that is refused, which
    // counts as an error.
    QCOMPARE(logsApplet->warningCount, warnings + 1);
    QCOMPARE(boardCommands().join(" | "), QByteArray());
}

void TestWorkspaceValues::load_soundFile_setsTheFieldsAndWritesNothing()
{
    const int errors = logsApplet->errorCount;
    // as the program writes it: an item line, then the value again
    load(QStringLiteral("SpiK847"),
         "REG01K847:0b1010000001\n0b1010000001\nREG04K847:0b0101010000\n0b0101010000\n"
         "NXTFreqVal:1500.000000\n1500.000000\nBurstVal:77.000000\n77.000000\n\n");
    // The bit text is read with the lowest bit first: in 1010000001 the ones stand at places 0, 2
    // and 9 counted from the left, which makes 1 + 4 + 512 = 517. Read the usual way round it
    // would be 641.
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("REG01K847[]")), 517.0);
    // By the same order 0101010000 has ones at places 1, 3 and 5, so 2 + 8 + 32 = 42.
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("REG04K847[MSP]")), 42.0);
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("NXTFreqVal")), 1500.0);
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("BurstVal")), 77.0);
    // A separate load for each applet, since load() writes a file of one block. Each call starts
    // the board's record afresh.
    load(QStringLiteral("ProfileMotion"), "pos1:20.000000\n20.000000\n");
    QCOMPARE(heldValue(QStringLiteral("ProfileMotion"), QStringLiteral("pos1")), 20.0);
    load(QStringLiteral("Characteristic"), "FreqTest1:1500.000000\n1500.000000\n");
    QCOMPARE(heldValue(QStringLiteral("Characteristic"), QStringLiteral("FreqTest1")), 1500.0);
    QCOMPARE(logsApplet->errorCount, errors);
    // the fields hold the values; Update All takes them to the chip
    QCOMPARE(boardCommands().join(" | "), QByteArray());
}

void TestWorkspaceValues::load_sampleWorkspace_takenWhole()
{
    const int errors = logsApplet->errorCount;
    const int warnings = logsApplet->warningCount;
    // This test goes to loadWorkspace() with a file of its own and not through load(), so it has
    // to clear the record itself.
    m_program.emulator->clearRecord();
    // The macro must be a string literal, because it is joined to the rest of the path when the
    // test is compiled.
    mainApp->loadWorkspace(QStringLiteral(MAROVIK_SOURCE_DIR "/samples/bench.brixel"));
    QCOMPARE(logsApplet->errorCount, errors);
    QCOMPARE(logsApplet->warningCount, warnings);
    // These numbers mirror the sample file, so an edit to the sample has to be carried over here.
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("NXTFreqVal")), 1500.0);
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("BurstVal")), 200.0);
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("REG01K847[IMOT]")), 5.0);
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("REG01K847[MOTEN]")), 0.0);
    QCOMPARE(heldValue(QStringLiteral("Characteristic"), QStringLiteral("FreqTest1")), 500.0);
    QCOMPARE(heldValue(QStringLiteral("Characteristic"), QStringLiteral("FreqTest2")), 3000.0);
    QCOMPARE(heldValue(QStringLiteral("Characteristic"), QStringLiteral("FreqTestStep")), 250.0);
    QCOMPARE(boardCommands().join(" | "), QByteArray());
}

void TestWorkspaceValues::load_numberAsItsFieldReadsIt_taken_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<double>("after");
    const QString k847 = QStringLiteral("SpiK847");
    // the number forms a field takes when they are typed into it
    QTest::newRow("frequency in hexadecimal")
            << k847 << "NXTFreqVal" << QByteArray("NXTFreqVal:0x10") << 16.0;
    // The text 11 reads the same from either end, so this row gives 3 whichever bit comes first.
    QTest::newRow("pulses in binary") << k847 << "BurstVal" << QByteArray("BurstVal:0b11") << 3.0;
    QTest::newRow("pulses, decimal prefix")
            << k847 << "BurstVal" << QByteArray("BurstVal:0d25") << 25.0;
    QTest::newRow("register, decimal prefix")
            << k847 << "REG04K847[]" << QByteArray("REG04K847:0d42") << 42.0;
    // Blanks around the value are dropped and 0x2A gives 42. Blanks next to the name are another
    // matter: there they belong to the name and the line is skipped, as a later test shows.
    QTest::newRow("register, blanks around")
            << k847 << "REG04K847[]" << QByteArray("REG04K847: 0x2A ") << 42.0;
    QTest::newRow("step mode") << "ProfileMotion" << "SM" << QByteArray("SM:8.000000") << 8.0;
    // 0x3E8 is 3 * 256 + 14 * 16 + 8 = 1000, a whole number as this variable requires.
    QTest::newRow("SPI clock") << "SpiRaw" << "SPIFreq" << QByteArray("SPIFreq:0x3E8") << 1000.0;
}

void TestWorkspaceValues::load_numberAsItsFieldReadsIt_taken()
{
    QFETCH(QString, owner);
    QFETCH(QString, spec);
    QFETCH(QByteArray, line);
    QFETCH(double, after);
    // 1 is valid for each name in the rows and is the expected result of none, so a line that was
    // passed over would leave 1 behind and fail.
    QVERIFY(applet(owner)->set(spec, 1.0));
    const int rows = logsApplet->messageList()->rowCount();

    // The value is not repeated on a line of its own here: a file with item lines alone loads too.
    load(owner, line + '\n');
    QCOMPARE(heldValue(owner, spec), after);
    QCOMPARE(rowsSince(rows), QStringList());
    QCOMPARE(boardCommands().join(" | "), QByteArray());
}

void TestWorkspaceValues::load_lineOfNoValue_listedWithItsNumberAndWhy_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");
    const QString noPair = QStringLiteral("line 5 skipped: no name:value pair: %1");
    QTest::newRow("two values") << QByteArray("NXTFreqVal:1:2") << noPair.arg("NXTFreqVal:1:2");
    QTest::newRow("double colon") << QByteArray("NXTFreqVal::5") << noPair.arg("NXTFreqVal::5");
    QTest::newRow("no colon") << QByteArray("NXTFreqVal 5") << noPair.arg("NXTFreqVal 5");
    // Both places are filled by one call of arg(), %1 with the line and %2 with the name looked
    // up.
    const QString noName = QStringLiteral("line 5, %1 skipped: SpiK847 has no register or variable "
                                          "\"%2\"");
    // Added when the name differs from a known one only by blanks, since the quoted name alone
    // would look right to the reader.
    const QString blanks =
            QStringLiteral(" (the blanks around NXTFreqVal count as part of the name)");
    // the list shows a row as text in a page, where blanks in a row read as one
    QTest::newRow("blank before the name")
            << QByteArray(" NXTFreqVal:5") << noName.arg("NXTFreqVal:5", " NXTFreqVal") + blanks;
    QTest::newRow("blank after the name")
            << QByteArray("NXTFreqVal :5") << noName.arg("NXTFreqVal :5", "NXTFreqVal ") + blanks;
    QTest::newRow("no such name") << QByteArray("NoSuchVar:5")
                                  << noName.arg("NoSuchVar:5", "NoSuchVar");
    // A line with one colon counts as a pair even if nothing stands before the colon, so it is
    // reported as an unknown empty name and not as a line without a pair.
    QTest::newRow("no name") << QByteArray(":5") << noName.arg(":5", "");
    // the generator's switch: a workspace never starts or stops it, which a line written by hand
    // is told, since it was meant to
    const QString board = QStringLiteral("line 5, %1 left out: a file never starts or stops "
                                         "anything on the board");
    QTest::newRow("generator switch, 5") << QByteArray("NXTPulse:5") << board.arg("NXTPulse:5");
    QTest::newRow("generator switch, 1") << QByteArray("NXTPulse:1") << board.arg("NXTPulse:1");
}

// A line that gives no value of the block's applet is listed by its number in the file and why,
// and the lines around it load.
void TestWorkspaceValues::load_lineOfNoValue_listedWithItsNumberAndWhy()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    Applet *panel = applet(QStringLiteral("SpiK847"));
    // The starting values 1000 and 7 differ from the 1500 and 9 in the file, so the checks below
    // show that the lines before and after the bad one were both taken.
    QVERIFY(panel->set(QStringLiteral("NXTFreqVal"), 1000.0));
    QVERIFY(panel->set(QStringLiteral("BurstVal"), 7.0));
    const int rows = logsApplet->messageList()->rowCount();
    const int errors = logsApplet->errorCount;

    load(QStringLiteral("SpiK847"),
         "NXTFreqVal:1500.000000\n1500.000000\n" + line + "\n\nBurstVal:9\n");
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("NXTFreqVal")), 1500.0);
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("BurstVal")), 9.0);
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("NXTPulse")), 0.0);
    // The whole list is compared, so the empty line after the bad one must not add a row either.
    QCOMPARE(rowsSince(rows), QStringList {QStringLiteral("bench.brixel, SpiK847: ") + why});
    QCOMPARE(logsApplet->errorCount, errors + 1);
    QCOMPARE(boardCommands().join(" | "), QByteArray());
}

// What the program writes into a workspace goes back in without a word, the generator's switch
// as it stood then included, which is left as it is.
void TestWorkspaceValues::load_fileTheProgramWrote_noLine()
{
    Applet *panel = applet(QStringLiteral("SpiK847"));
    // Not a whole number on purpose: this variable takes fractions, and the half must survive
    // being saved and loaded.
    QVERIFY(panel->set(QStringLiteral("NXTFreqVal"), 1234.5));
    const QByteArray saved = panel->saveState();
    // Makes sure the saved text holds the switch's line at all; without it the silence checked
    // below would prove nothing. The leading newline ties the match to the start of a line.
    QVERIFY(saved.contains("\nNXTPulse:0.000000\n0.000000\n"));
    // Moves the value away from the saved one, so that finding 1234.5 again can only come from the
    // load.
    QVERIFY(panel->set(QStringLiteral("NXTFreqVal"), 1000.0));
    const int rows = logsApplet->messageList()->rowCount();
    const int errors = logsApplet->errorCount;
    const int warnings = logsApplet->warningCount;

    // as saved while the generator ran, too
    load(QStringLiteral("SpiK847"), saved + "NXTPulse:1.000000\n1.000000\n");
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("NXTFreqVal")), 1234.5);
    // The added line says 1, yet the switch stays at 0. It is in the form the program writes, with
    // six decimals and the value repeated, and passes in silence, where "NXTPulse:1" on its own is
    // listed by the test above.
    QCOMPARE(heldValue(QStringLiteral("SpiK847"), QStringLiteral("NXTPulse")), 0.0);
    QCOMPARE(rowsSince(rows), QStringList());
    QCOMPARE(logsApplet->errorCount, errors);
    QCOMPARE(logsApplet->warningCount, warnings);
    QCOMPARE(boardCommands().join(" | "), QByteArray());
}

void TestWorkspaceValues::registerSet_valueATypedValueCouldNotBe_listedAndKept_data()
{
    // Register-set lines part name and value with two colons, where a workspace uses one. The
    // reasons are worded the same for both kinds of file.
    addRefusalColumns();
    QTest::newRow("SPI clock, fraction") << "SpiRaw" << "SPIFreq" << 300.0
                                         << QByteArray("SPIFreq::300.9")
                                         << "SPIFreq takes a whole number, not 300.9";
    QTest::newRow("step mode, 0") << "ProfileMotion" << "SM" << 16.0 << QByteArray("SM::0")
                                  << "SM takes 32, 16, 8, 4, 2 or 1, not 0";
    const QString profile = QStringLiteral("ProfileMotion");
    QTest::newRow("speed, negative") << profile << "Freq2" << 25.0 << QByteArray("Freq2::-5")
                                     << "Freq2 holds 1 or more, not -5";
    QTest::newRow("lowest typed speed, negative")
            << profile << "Freqmin" << 1.0 << QByteArray("Freqmin::-100")
            << "Freqmin holds 1 to 1000, not -100";
    QTest::newRow("length, 2^32") << "ProfileMotion" << "pos3" << 100.0
                                  << QByteArray("pos3::4294967296")
                                  << "pos3 holds 0 to 4294967295, not 4294967296";
}

// A register-set file picked from the help window's Configurations refuses, line by line, what a
// typed value of the name would be refused for, and writes nothing when no line is left.
void TestWorkspaceValues::registerSet_valueATypedValueCouldNotBe_listedAndKept()
{
    QFETCH(QString, owner);
    QFETCH(QString, spec);
    QFETCH(double, before);
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    QVERIFY(applet(owner)->set(spec, before));
    // The name ends in the applet's name, and the row expected below starts with it.
    const QString name = QStringLiteral("bench.101.") + owner;
    const QString path = m_program.dir->filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(line + '\n');
    file.close();
    const int rows = logsApplet->messageList()->rowCount();
    // The file does not go through load(), so the record is cleared here, after the starting value
    // has been set.
    m_program.emulator->clearRecord();

    AppletHelper window(applet(owner), QStringLiteral("HELP:") + owner);
    // applyFile() returns true although its only line is refused: the result alone does not tell
    // whether a value was taken, so the value and the rows are checked as well.
    QVERIFY(window.applyFile(path));
    QCOMPARE(heldValue(owner, spec), before);
    // one row says it all: the line, why, and that the file wrote nothing
    QCOMPARE(rowsSince(rows),
             QStringList {QStringLiteral("%1: line 1, %2 refused (%3); kept as it was; nothing is "
                                         "written")
                                  .arg(name, QString::fromLatin1(line), why)});
    QCOMPARE(boardCommands().join(" | "), QByteArray());
}

void TestWorkspaceValues::speedLimitsThatCross_oneRowNamingTheFileAndLines_data()
{
    QTest::addColumn<bool>("registerSet");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("workspace, after a line refused")
            << false
            << QByteArray("pos1:-4\n-4\nFreqmax:300.000000\n300.000000\nFreqmin:400.000000\n"
                          "400.000000\n")
            << QStringList {"bench.brixel, ProfileMotion: line 3, pos1:-4 refused (pos1 holds 0 to "
                            "4294967295, not -4); kept as it was",
                            "bench.brixel, ProfileMotion: lines 5 and 7, Freqmax:300.000000 and "
                            "Freqmin:400.000000 refused (Freqmin 400 is above Freqmax 300); both "
                            "kept as they were"};
    QTest::newRow("workspace, Freqmin first")
            << false << QByteArray("Freqmin:400.000000\n400.000000\nFreqmax:300.000000\n")
            << QStringList {"bench.brixel, ProfileMotion: lines 3 and 5, Freqmin:400.000000 and "
                            "Freqmax:300.000000 refused (Freqmin 400 is above Freqmax 300); both "
                            "kept as they were"};
    QTest::newRow("register set")
            << true << QByteArray("Freqmax::300\nFreqmin::400\n")
            << QStringList {"bench.101.ProfileMotion: lines 1 and 2, Freqmax::300 and Freqmin::400 "
                            "refused (Freqmin 400 is above Freqmax 300); both kept as they were; "
                            "nothing is written"};
}

// A file whose Freqmin comes above its Freqmax keeps both as they were, with one row among the
// file's own that names the file and the two lines.
void TestWorkspaceValues::speedLimitsThatCross_oneRowNamingTheFileAndLines()
{
    QFETCH(bool, registerSet);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, rows);
    Applet *profile = applet(QStringLiteral("ProfileMotion"));
    // With 100 and 1000 held, each new limit alone would fit: 300 is above the held Freqmin and
    // 400 below the held Freqmax. Only the two values of the file compared with each other, 400
    // against 300, give the refusal.
    QVERIFY(profile->set(QStringLiteral("Freqmax"), 1000.0));
    QVERIFY(profile->set(QStringLiteral("Freqmin"), 100.0));
    const int first = logsApplet->messageList()->rowCount();
    const int errors = logsApplet->errorCount;

    if (registerSet) {
        const QString path = m_program.dir->filePath(QStringLiteral("bench.101.ProfileMotion"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        m_program.emulator->clearRecord();
        AppletHelper window(profile, QStringLiteral("HELP:ProfileMotion"));
        QVERIFY(window.applyFile(path));
    } else {
        load(QStringLiteral("ProfileMotion"), text);
    }
    QCOMPARE(heldValue(QStringLiteral("ProfileMotion"), QStringLiteral("Freqmax")), 1000.0);
    QCOMPARE(heldValue(QStringLiteral("ProfileMotion"), QStringLiteral("Freqmin")), 100.0);
    QCOMPARE(rowsSince(first), rows);
    // One error for each row: the crossing pair counts once although it names two lines, so the
    // first case adds two errors, one for pos1 and one for the pair.
    QCOMPARE(logsApplet->errorCount, errors + int(rows.size()));
    QCOMPARE(boardCommands().join(" | "), QByteArray());
    // Lowers the limit again for the tests that follow, which share this applet.
    QVERIFY(profile->set(QStringLiteral("Freqmin"), 1.0));
}

// Export writes Freqmax before Freqmin; the file loads back while a range above it is in use.
void TestWorkspaceValues::registerSet_exportedSpeedLimits_loadBack()
{
    Applet *profile = applet(QStringLiteral("ProfileMotion"));
    // Freqmin goes down before Freqmax does, so the two do not cross on the way, even if the range
    // held until now lies above 50.
    QVERIFY(profile->set(QStringLiteral("Freqmin"), 1.0));
    QVERIFY(profile->set(QStringLiteral("Freqmax"), 50.0));
    const QString path = m_program.dir->filePath(QStringLiteral("limits.101.ProfileMotion"));
    AppletHelper window(profile, QStringLiteral("HELP:ProfileMotion"));
    // Both answers have to be lined up before the click, because click() runs the export at once
    // and it asks for the names and then for the file.
    m_program.prompter->answerChoice({QStringLiteral("Freqmax"), QStringLiteral("Freqmin")});
    m_program.prompter->answerFile(path);
    window.findChild<QPushButton *>(QStringLiteral("pbExport"))->click();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("Freqmax::50\nFreqmin::1\n"));
    // Puts the range 100 to 1000 in use, wholly above the file's 1 to 50. The file's first line,
    // Freqmax 50, lies below the held Freqmin of 100 and would be refused if judged by itself; it
    // has to be judged together with the Freqmin 1 that follows. Freqmax is raised first here,
    // since 100 would not fit under 50.
    QVERIFY(profile->set(QStringLiteral("Freqmax"), 1000.0));
    QVERIFY(profile->set(QStringLiteral("Freqmin"), 100.0));
    const int rows = logsApplet->messageList()->rowCount();

    QVERIFY(window.applyFile(path));
    QCOMPARE(heldValue(QStringLiteral("ProfileMotion"), QStringLiteral("Freqmax")), 50.0);
    QCOMPARE(heldValue(QStringLiteral("ProfileMotion"), QStringLiteral("Freqmin")), 1.0);
    QCOMPARE(rowsSince(rows), QStringList());
    // the two keep to each other again
    QVERIFY(!profile->setFromClient(QStringLiteral("Freqmin"), 51.0));
    // The refusal just checked is of 51 against a Freqmax of 50. Freqmax is then raised again so
    // that the narrow range does not reach the next test.
    QVERIFY(profile->set(QStringLiteral("Freqmax"), 1000.0));
}

// A value a hair under a whole number that a workspace or a register-set file brings in is kept
// as it came, shows as that whole number, and goes to the board as it.
void TestWorkspaceValues::loaded_valueAHairUnderAWholeNumber_boardGetsTheNumberShown_data()
{
    QTest::addColumn<bool>("registerSet");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("command");
    const QString k847 = QStringLiteral("SpiK847");
    const QString profile = QStringLiteral("ProfileMotion");
    // The value is the double next below 1500. Cutting off the fraction would send 1499, so the
    // row fails unless the number is rounded as it is for display.
    QTest::newRow("workspace, frequency a hair under 1500")
            << false << k847 << "NXTFreqVal" << 1499.9999999999998 << "NXTFreq"
            << QByteArray("set PWM0FREQ=1500");
    QTest::newRow("register set, frequency a hair under 32000")
            << true << k847 << "NXTFreqVal" << 31999.999999999996 << "NXTFreq"
            << QByteArray("set PWM0FREQ=32000");
    // The hardest case for cutting off: it would leave 0 and not 1.
    QTest::newRow("workspace, frequency a hair under 1 Hz")
            << false << k847 << "NXTFreqVal" << 0.99999999999999994 << "NXTFreq"
            << QByteArray("set PWM0FREQ=1");
    // The board gets the speed times the step mode: 3 * 32 = 96. With the fraction cut after
    // multiplying, 2.9999999999999996 * 32 would give 95.
    QTest::newRow("workspace, profile speed a hair under 3 at SM 32")
            << false << profile << "Freq1" << 2.9999999999999996 << "sendProfile"
            << QByteArray("set STEPPERFREQ1=96");
    QTest::newRow("register set, profile speed a hair under 3 at SM 32")
            << true << profile << "Freq1" << 2.9999999999999996 << "sendProfile"
            << QByteArray("set STEPPERFREQ1=96");
}

void TestWorkspaceValues::loaded_valueAHairUnderAWholeNumber_boardGetsTheNumberShown()
{
    QFETCH(bool, registerSet);
    QFETCH(QString, owner);
    QFETCH(QString, spec);
    QFETCH(double, value);
    QFETCH(QString, function);
    QFETCH(QByteArray, command);
    Applet *target = applet(owner);
    const double before = heldValue(owner, spec);
    // Runs however the function is left, also when a failing check returns early, so the odd value
    // does not stay in the shared applet. The lambda holds references, and what it refers to is
    // declared before it and so still exists when it runs.
    const auto restore = qScopeGuard([&] { target->set(spec, before); });
    // The expected 96 of the profile rows depends on this step mode.
    QVERIFY(applet(QStringLiteral("ProfileMotion"))->set(QStringLiteral("SM"), 32));
    // Seventeen significant digits bring a double back exactly. With sixteen, 1499.9999999999998
    // would already be written as 1500 and the test would lose its point.
    const QByteArray text = spec.toLatin1() + (registerSet ? "::" : ":") +
            QByteArray::number(value, 'g', 17) + '\n';
    if (registerSet) {
        const QString path = m_program.dir->filePath(QStringLiteral("bench.101.") + owner);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        AppletHelper window(target, QStringLiteral("HELP:") + owner);
        QVERIFY(window.applyFile(path));
    } else {
        load(owner, text);
    }
    QCOMPARE(heldValue(owner, spec), value);
    const int rows = logsApplet->messageList()->rowCount();
    // Cleared after the file has been applied, so that the command looked for below can only come
    // from the function run next.
    m_program.emulator->clearRecord();

    QVariant result;
    mainApp->run(owner + QLatin1Char('.') + function, &result);

    // The commands are read only once the program has settled, so that those the function sets off
    // are in the record.
    QVERIFY(m_program.settle());
    const QList<QByteArray> sent = boardCommands();
    // Looks for the command among the others, as the function may send more than this one; a
    // failure prints all that were sent.
    QVERIFY2(sent.contains(command), sent.join(" | ").constData());
    QCOMPARE(rowsSince(rows), QStringList());
}

// The application is made first, because the test object takes its address and starts the program
// on it. qExec() returns 0 only if no test failed, and that becomes the exit code.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestWorkspaceValues test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workspacevalues.moc"
