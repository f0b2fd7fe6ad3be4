// Covers the ready-made board commands (values, pins, analog inputs, variable lists, batches,
// indexed reads, identity query) against the board emulator.
#include "boardemulator.h"
#include "controlboard.h"
#include "linkchecks.h"
#include "logtype.h"
#include "scriptedprompter.h"
#include "variable.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <tuple>

namespace {

// Only ends a wait for something that should come; a loaded machine may take seconds.
constexpr int LongWaitMs = 10000;

// Picks from the emulator's record the lines that begin with prefix, in the order received and
// with any trailing blank kept, so a test can compare exact text. An empty result shows that no
// such command arrived.
QList<QByteArray> commandsStartingWith(const BoardEmulator &emulator, const QByteArray &prefix)
{
    QList<QByteArray> found;
    for (const QByteArray &line : emulator.commands()) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

// Counts the log signals whose first argument is LogType::Error. A spy records only from its
// construction on, so it has to be made after the set-up and just before the calls whose lines are
// to be counted.
int errorLines(const QSignalSpy &logs)
{
    int count = 0;
    for (const QList<QVariant> &args : logs) {
        if (args.at(0).toInt() == LogType::Error)
            ++count;
    }
    return count;
}

// Makes a text variable through the setters, where numeric ones come from the constructors that
// take a value and limits. getVariables_garbledValue_falseLoggedAndValueKept() relies on the
// result having TypeString.
Variable stringVariable(const QString &name, const QByteArray &bytes)
{
    Variable var;
    var.setName(name);
    var.setBytes(bytes);
    return var;
}

} // namespace

// Each test runs a real ControlBoard against its own BoardEmulator over a pseudo-terminal and
// judges a call from both ends: by its result, outputs and log lines on the program's side, and by
// the commands and values the emulator recorded on the board's side.
class TestBoardCommands : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row, so no stored value, failing name or handler carries over from
    // one row to the next. The emulator has to be started first, since its device path is what the
    // board connects to.
    void init()
    {
        m_emulator = std::make_unique<BoardEmulator>();
        QVERIFY(m_emulator->start());
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_board = std::make_unique<ControlBoard>();
        // every board here answers: a loaded machine must not turn a slow answer into a miss
        m_board->setTimeout(LongWaitMs);
        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
        // Whatever connecting sent is dropped here. Tests compare the whole of commands() with an
        // exact list, which would fail if lines from the connection were still in it.
        m_emulator->clearRecord();
    }

    // Disconnects while the emulator still runs, then frees the objects in the reverse of their
    // creation, so the board is gone before the prompter and the far end of its line. m_board is
    // null where init() returned before making it.
    void cleanup()
    {
        if (m_board && m_board->isConnected())
            m_board->disconnectBoard(ControlBoard::DisconnectByUser);
        m_board.reset();
        m_prompter.reset();
        m_emulator.reset();
    }

    void get_lineEnding_readsValueWithoutIt_data()
    {
        QTest::addColumn<QByteArray>("ending");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
        QTest::newRow("CRLF") << QByteArray("\r\n");
    }

    // getBytes() hands back the text as it stands: 02A5 stays four characters and is not decoded
    // as hex, unlike the reads of setThenGet(). A CR left over from a CR LF ending would make the
    // comparison fail.
    void get_lineEnding_readsValueWithoutIt()
    {
        QFETCH(QByteArray, ending);
        m_emulator->setLineEnding(ending);
        m_emulator->setValue("SPI0CS0DATA", "02A5");
        m_emulator->setValue("COUNT", "12");
        m_emulator->setValue("OFFSET", "-7");

        QByteArray bytes;
        QVERIFY(m_board->getBytes(QStringLiteral("SPI0CS0DATA"), &bytes));
        QCOMPARE(bytes, QByteArray("02A5"));
        int number = 0;
        QVERIFY(m_board->getInt(QStringLiteral("COUNT"), &number));
        QCOMPARE(number, 12);
        QVERIFY(m_board->getInt("OFFSET", &number));
        QCOMPARE(number, -7);
    }

    void get_missingOrFailingName_falseAndValueKept_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("not stored") << false;
        QTest::newRow(":err") << true;
    }

    // Both rows lead to the answer DIO21:err, once because the name is unknown and once because it
    // is refused. The outputs are filled beforehand with values no answer could give, which shows
    // that a failed read does not touch them.
    void get_missingOrFailingName_falseAndValueKept()
    {
        QFETCH(bool, failing);
        if (failing) {
            // A value is stored first, so that the read fails because of the refusal and not
            // because the name is missing.
            m_emulator->setValue("DIO21", "1");
            m_emulator->setFailing("DIO21", true);
        }
        QByteArray bytes("kept");
        QVERIFY(!m_board->getBytes(QStringLiteral("DIO21"), &bytes));
        QCOMPARE(bytes, QByteArray("kept"));
        int number = 5;
        QVERIFY(!m_board->getInt("DIO21", &number));
        QCOMPARE(number, 5);
    }

    // The number must fill the whole value: 12abc is not read as 12, nor 1=2 as 1 or 2, and an
    // empty value does not count as 0.
    void getInt_notANumber_falseLoggedAndValueKept_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("letters after digits") << QByteArray("12abc");
        QTest::newRow("empty value") << QByteArray();
        QTest::newRow("second equals sign") << QByteArray("1=2");
    }

    void getInt_notANumber_falseLoggedAndValueKept()
    {
        QFETCH(QByteArray, value);
        m_emulator->setValue("COUNT", value);
        QSignalSpy logs(m_board.get(), &ControlBoard::signal_log);
        int number = 5;
        QVERIFY(!m_board->getInt("COUNT", &number));
        QCOMPARE(number, 5);
        // Exactly one line: a garbled value has to be reported, but not twice by different layers
        // of the same call.
        QCOMPARE(errorLines(logs), 1);
    }

    void set_value_storedOnBoard()
    {
        m_emulator->setLineEnding("\r\n");
        QVERIFY(m_board->setInt(QStringLiteral("SPEED"), -250));
        QCOMPARE(m_emulator->value("SPEED"), QByteArray("-250"));
        // The length of 7 is given because a plain literal would end at its NUL. The value is cut
        // there, so 02A5 goes out and FF does not; a NUL in a name is refused instead, as the next
        // test shows.
        QVERIFY(m_board->setBytes(QStringLiteral("SPI0CS0DATA"), QByteArray("02A5\0FF", 7)));
        QCOMPARE(m_emulator->value("SPI0CS0DATA"), QByteArray("02A5"));
        QCOMPARE(commandsStartingWith(*m_emulator, "set "),
                 (QList<QByteArray> {"set SPEED=-250", "set SPI0CS0DATA=02A5"}));
    }

    // The characters refused are those that shape a command line. A blank starts a new item, so
    // the value "1 B=2" would also set B; an equals sign splits name from value; CR or LF ends the
    // line, so "A\nset B" would become two commands.
    void set_unsafeText_refusedAndNothingSent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("blank in name") << "A B" << QByteArray("1");
        QTest::newRow("equals in name") << "A=2" << QByteArray("1");
        QTest::newRow("LF in name") << "A\nset B" << QByteArray("1");
        QTest::newRow("CR in name") << "A\r" << QByteArray("1");
        // The explicit length of 3 keeps the NUL and the B behind it in the name; without it the
        // text would end at A, which is a valid name.
        QTest::newRow("NUL in name") << QString::fromLatin1("A\0B", 3) << QByteArray("1");
        QTest::newRow("empty name") << "" << QByteArray("1");
        QTest::newRow("blank in value") << "A" << QByteArray("1 B=2");
        QTest::newRow("equals in value") << "A" << QByteArray("1=2");
        QTest::newRow("LF in value") << "A" << QByteArray("1\nset B=2");
        QTest::newRow("CR in value") << "A" << QByteArray("1\r");
    }

    // Passes the same unsafe text to every call that can take it and counts the calls, as each
    // refusal must log one error line. A bad name such as "A B" makes five: setBytes, setThenGet,
    // setInt, getBytes and queueSet. The name with a NUL makes three, and a bad value two.
    void set_unsafeText_refusedAndNothingSent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, value);
        const QByteArray word = name.toLatin1();
        // commands that take the name as a C string never see a name cut at NUL as unsafe
        const bool cString = !word.contains('\0');
        QSignalSpy logs(m_board.get(), &ControlBoard::signal_log);

        int calls = 0;
        QVERIFY(!m_board->setBytes(name, value));
        ++calls;
        if (cString) {
            QByteArray out;
            QVERIFY(!m_board->setThenGet(word.constData(), value, -1, &out));
            ++calls;
        }
        // In this table the value 1 marks the rows whose name is at fault. The calls below take no
        // text value, so in the other rows, where the name is a plain A, they would go through
        // instead of being refused.
        if (value == "1") {
            QVERIFY(!m_board->setInt(name, 1));
            QByteArray bytes;
            QVERIFY(!m_board->getBytes(name, &bytes));
            calls += 2;
            if (cString) {
                QVERIFY(!m_board->queueSet(word.constData(), 1, true));
                ++calls;
            }
        }
        QCOMPARE(errorLines(logs), calls);
        QCOMPARE(m_emulator->commands(), QList<QByteArray>());
    }

    // A raw reading is scaled as raw / 2048 * 3.3, so 1024 gives 1.65 V. In the last row no value
    // is stored, and the emulator answers an analog input that was never set with 0.
    void readAinVolts_raw_scalesToReference_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<double>("volts");
        QTest::newRow("full scale") << QByteArray("2048") << 3.3;
        QTest::newRow("half scale") << QByteArray("1024") << 1.65;
        QTest::newRow("nothing read") << QByteArray() << 0.0;
    }

    void readAinVolts_raw_scalesToReference()
    {
        QFETCH(QByteArray, raw);
        QFETCH(double, volts);
        if (!raw.isEmpty())
            m_emulator->setValue("AIN3", raw);
        // QCOMPARE compares doubles with a small relative tolerance, so rounding in the scaling
        // does not fail the test.
        QCOMPARE(m_board->readAinVolts("AIN3"), volts);
    }

    // The kind of pin, taken from its name, decides what is sent: an AIN pin can be read but not
    // set, a DIO pin can be both, and a PWM pin neither. What does not fit is turned down on the
    // program's side, without a command.
    void pins_byKind_sendOnlyWhatFits()
    {
        m_emulator->setValue("AIN1", "700");
        m_board->selectPin("AIN1");
        QVERIFY(!m_board->setPin(1));
        QCOMPARE(m_board->readPin(), 700);
        QCOMPARE(commandsStartingWith(*m_emulator, "set "), QList<QByteArray>());

        // selectPin() can be chained with the call that uses the pin, and the selection stays for
        // the later calls until another pin is selected.
        QVERIFY(m_board->selectPin("DIO3").setPin(1));
        QCOMPARE(m_emulator->value("DIO3"), QByteArray("1"));
        QCOMPARE(m_board->readPin(), 1);
        m_board->setPinBits("101");
        // Nothing is taken from setPinBits() here, so the test waits for the command to show up in
        // the emulator's record. The text given is only the beginning of the line.
        QVERIFY(m_emulator->waitForCommand("set DIO3=1 DIO3=0", LongWaitMs));
        // The blank at the end of the prefix matters: setPin(1) above sent "set DIO3=1" with
        // nothing after it, so only the line made from the bits matches. The bits 101 become three
        // items of one command, set in that order.
        QCOMPARE(commandsStartingWith(*m_emulator, "set DIO3=1 "),
                 QList<QByteArray> {"set DIO3=1 DIO3=0 DIO3=1 "});

        // Starts the record afresh, so the empty list at the end speaks for the PWM2 calls alone.
        m_emulator->clearRecord();
        m_board->selectPin("PWM2");
        QCOMPARE(m_board->pinName(), QStringLiteral("PWM2"));
        QVERIFY(!m_board->setPin(1));
        QCOMPARE(m_board->readPin(), 0);
        m_board->setPinBits("1");
        QCOMPARE(m_emulator->commands(), QList<QByteArray>());
    }

    // The last argument decides whether the batch goes out. With false the item is only stored and
    // the result is false, as nothing has been acknowledged yet, so false is no sign of an error
    // there; with true all the stored items go out as one command.
    void queueSet_untilSend_sendsOneCommand()
    {
        QVERIFY(!m_board->queueSet("A", 1, false));
        QVERIFY(!m_board->queueSet("B", 2, false));
        // The largest 32-bit unsigned value; handled as a signed int it would go out as -1.
        QVERIFY(!m_board->queueSet("C", 4294967295u, false));
        QCOMPARE(m_emulator->commands(), QList<QByteArray>());
        QVERIFY(m_board->queueSet("D", 4, true));
        // queueDir() appends DIR to the name it is given, so M is sent as MDIR. It goes out as a
        // command of its own, because the batch before it has already been sent.
        QVERIFY(m_board->queueDir("M", 1, true));
        QCOMPARE(m_emulator->commands(),
                 (QList<QByteArray> {"set A=1 B=2 C=4294967295 D=4 ", "set MDIR=1 "}));

        // the batch starts afresh after it was sent
        QVERIFY(m_board->queueSet("E", 5, true));
        QCOMPARE(m_emulator->commands().last(), QByteArray("set E=5 "));
    }

    void setThenGet_indexedReads_decodeHex_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain") << QByteArray("FRAME");
        // characters that mean something in a regular expression
        QTest::newRow("plus") << QByteArray("A+");
        // As patterns, R[2] would match the text R2 and not itself, and "R(1" would not even be
        // valid, so names have to be taken literally.
        QTest::newRow("brackets") << QByteArray("R[2]");
        QTest::newRow("parenthesis") << QByteArray("R(1");
    }

    // One call sends the set and then a read of NAME=1 and of NAME=2, one for each output. The
    // value is sent as the hex text it is, while the answers are decoded: 0A0B becomes the two
    // bytes 0x0a 0x0b.
    void setThenGet_indexedReads_decodeHex()
    {
        QFETCH(QByteArray, name);
        m_emulator->setLineEnding("\r\n");
        // Storing under the name with its index gives each read an answer of its own, so swapped
        // outputs would show.
        m_emulator->setValue(name + "=1", "0A0B");
        m_emulator->setValue(name + "=2", "FF");
        QByteArray first;
        QByteArray second;
        QVERIFY(m_board->setThenGet(name.constData(), "02A5", LongWaitMs, &first, &second));
        QCOMPARE(first, QByteArray("\x0a\x0b"));
        QCOMPARE(second, QByteArray("\xff"));
        QCOMPARE(m_emulator->commands(),
                 (QList<QByteArray> {"set " + name + "=02A5", "get " + name + "=1",
                                     "get " + name + "=2"}));
    }

    // Without a first output the call sends the set but no read, and returns false even though a
    // second output was given. Where only the second read fails, the result is false too, yet the
    // first output has already been filled, so a caller must not take false to mean that both are
    // unchanged.
    void setThenGet_noOutputOrMissingRead_false()
    {
        QByteArray out("kept");
        QVERIFY(!m_board->setThenGet("FRAME", "01", -1, nullptr, &out));
        QCOMPARE(m_emulator->commands(), QList<QByteArray> {"set FRAME=01"});
        QCOMPARE(out, QByteArray("kept"));

        m_emulator->clearRecord();
        m_emulator->setValue("FRAME=1", "AA");
        // Returning false leaves a line to the emulator's own answers, so the set and the first
        // read work as usual and only the second read is refused.
        m_emulator->setCommandHandler([](const QByteArray &line, QByteArray *reply) {
            if (line != "get FRAME=2")
                return false;
            *reply = "FRAME:err";
            return true;
        });
        QByteArray first;
        QByteArray second;
        QVERIFY(!m_board->setThenGet("FRAME", "01", -1, &first, &second));
        QCOMPARE(first, QByteArray("\xaa"));
        QCOMPARE(m_emulator->commands().size(), 3);
    }

    // Every ready-made set counts only where the board acknowledges it; an answer that is no
    // refusal in red gets one line that names it.
    void sets_notAcknowledged_falseWithOneLineNamingTheAnswer_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("item"); // the name the board sees
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("answer"); // empty: NAME:err
        // Each entry holds the method to call, the name the board sees and the command expected,
        // without a trailing blank. queueDir is listed with MDIR because that is the name sent
        // when it is called with M.
        const QList<std::tuple<const char *, QByteArray, QByteArray>> commands {
                {"setInt", "SPEED", "set SPEED=7"},
                {"setBytes", "SPI0CS0DATA", "set SPI0CS0DATA=02a5"},
                {"setPin", "DIO3", "set DIO3=1"},
                {"setPinBits", "DIO3", "set DIO3=1 DIO3=0"},
                {"queueSet", "SPEED", "set SPEED=7"},
                {"queueDir", "MDIR", "set MDIR=1"},
                {"setThenGet", "FRAME", "set FRAME=01"},
                {"setVariables", "NAME", "set NAME=text"}};
        for (const auto &[command, item, sent] : commands) {
            // Three ways of not acknowledging: a refusal by name, a word that answers nothing, and
            // an ok that belongs to another name. With eight commands this makes 24 rows.
            for (const QByteArray &answer : QByteArrayList {"", "busy", "DIO99:ok"}) {
                QTest::addRow("%s, %s", command, answer.isEmpty() ? ":err" : answer.constData())
                        << QString::fromLatin1(command) << item << sent << answer;
            }
        }
    }

    void sets_notAcknowledged_falseWithOneLineNamingTheAnswer()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answer);
        if (answer.isEmpty())
            m_emulator->setFailing(item, true);
        else
            m_emulator->setOddAnswer(item, answer);
        QSignalSpy logs(m_board.get(), &ControlBoard::signal_log);

        // Starts as true, so a command name in the table that matches no branch below fails the
        // check instead of passing unnoticed.
        bool taken = true;
        QByteArray out;
        if (command == QLatin1String("setInt"))
            taken = m_board->setInt(QStringLiteral("SPEED"), 7);
        else if (command == QLatin1String("setBytes"))
            taken = m_board->setBytes(QStringLiteral("SPI0CS0DATA"), "02a5");
        else if (command == QLatin1String("setPin"))
            taken = m_board->selectPin("DIO3").setPin(1);
        else if (command == QLatin1String("setPinBits"))
            m_board->selectPin("DIO3").setPinBits("10");
        else if (command == QLatin1String("queueSet"))
            taken = m_board->queueSet("SPEED", 7, true);
        else if (command == QLatin1String("queueDir"))
            taken = m_board->queueDir("M", 1, true);
        else if (command == QLatin1String("setThenGet"))
            taken = m_board->setThenGet("FRAME", "01", -1, &out);
        else if (command == QLatin1String("setVariables"))
            taken = m_board->setVariables({stringVariable(QStringLiteral("NAME"), "text")});
        // For setThenGet this also shows that the reads are left out once the set was not
        // acknowledged. The comparison below trims the line because batches and variable lists end
        // in a blank.
        QCOMPARE(m_emulator->commands().size(), 1);
        QCOMPARE(m_emulator->commands().first().trimmed(), sent);
        // No result is taken from setPinBits() above, so its rows are judged by the command and
        // the log alone.
        if (command != QLatin1String("setPinBits"))
            QVERIFY(!taken);
        // A plain :err answer is expected to leave no line of type Error, so the list stays empty;
        // busy or DIO99:ok must give exactly one, with the command and the answer in it.
        QStringList named;
        if (!answer.isEmpty())
            named << LinkChecks::notTakenLine(sent, answer);
        QCOMPARE(LinkChecks::texts(logs, LogType::Error), named);
    }

    // The rule behind every set: each item needs a word of its own that reads NAME:ok. The order
    // of the words is free, so "B:ok A:ok" answers "set A=1 B=2", but a single missing or refused
    // item makes the whole command count as not taken.
    void acknowledgesSet_onlyEveryItemsOwnOkWord_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("taken");
        QTest::newRow("one item") << QByteArray("set DIO23=1") << QByteArray("DIO23:ok \n") << true;
        QTest::newRow("a bare item, as the mock-up answers")
                << QByteArray("set PWM0START") << QByteArray("PWM0START:ok ") << true;
        QTest::newRow("CR line end")
                << QByteArray("set DIO23=1\n") << QByteArray("DIO23:ok\r") << true;
        QTest::newRow("two items") << QByteArray("set A=1 B=2") << QByteArray("B:ok A:ok") << true;
        QTest::newRow("one of two") << QByteArray("set A=1 B=2") << QByteArray("A:ok") << false;
        QTest::newRow("refused") << QByteArray("set DIO23=1") << QByteArray("DIO23:err") << false;
        QTest::newRow("one refused")
                << QByteArray("set A=1 B=2") << QByteArray("A:ok B:err") << false;
        QTest::newRow("another item's")
                << QByteArray("set DIO23=1") << QByteArray("DIO99:ok") << false;
        // DIO23:ok begins with DIO2, so comparing only the start of the word would accept it;
        // names have to match in full.
        QTest::newRow("a longer name's")
                << QByteArray("set DIO2=1") << QByteArray("DIO23:ok") << false;
        QTest::newRow("ERROR") << QByteArray("set DIO23=1") << QByteArray("ERROR") << false;
        QTest::newRow("busy") << QByteArray("set DIO23=1") << QByteArray("busy") << false;
        QTest::newRow("bare ok") << QByteArray("set DIO23=1") << QByteArray("ok") << false;
        QTest::newRow("nothing") << QByteArray("set DIO23=1") << QByteArray() << false;
        QTest::newRow("no set") << QByteArray("get DIO23") << QByteArray("DIO23:ok") << false;
    }

    void acknowledgesSet_onlyEveryItemsOwnOkWord()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        QFETCH(bool, taken);
        QCOMPARE(ControlBoard::acknowledgesSet(command, reply), taken);
    }

    // All variables go out in one command, without their limits. 0.1 is sent in its short form,
    // and the text is cut at its NUL, so of the six bytes given only "fast" reaches the board.
    void setVariables_allAcknowledged_true()
    {
        m_emulator->setLineEnding("\r");
        const QList<Variable> vars {
                Variable(5, QStringLiteral("STEPS"), QString(), -100, 100),
                Variable(0.1, QStringLiteral("GAIN"), QString(), -10, 10),
                stringVariable(QStringLiteral("MODE"), QByteArray("fast\0x", 6)),
        };
        QVERIFY(m_board->setVariables(vars));
        QCOMPARE(m_emulator->commands(), QList<QByteArray> {"set STEPS=5 GAIN=0.1 MODE=fast "});
        QCOMPARE(m_emulator->value("GAIN"), QByteArray("0.1"));
    }

    void setVariables_errorOrUnsafe_false()
    {
        // An empty list is refused before anything is sent, as a set without items would ask
        // nothing of the board.
        QVERIFY(!m_board->setVariables(QList<Variable>()));
        QCOMPARE(m_emulator->commands(), QList<QByteArray>());

        // the board names the item in its ":err" word too
        m_emulator->setFailing("GAIN", true);
        QList<Variable> vars {Variable(1, QStringLiteral("STEPS"), QString(), 0, 10),
                              Variable(2.5, QStringLiteral("GAIN"), QString(), 0, 10)};
        QVERIFY(!m_board->setVariables(vars));
        // The board takes the items one by one, so STEPS is stored although GAIN was refused.
        // False from setVariables() therefore does not mean that nothing on the board has changed.
        QCOMPARE(m_emulator->value("STEPS"), QByteArray("1"));

        m_emulator->clearRecord();
        QSignalSpy logs(m_board.get(), &ControlBoard::signal_log);
        // Sent as it is, this value would add STEPS=9 to the command as an item of its own, so the
        // call is refused and nothing goes out.
        vars = {stringVariable(QStringLiteral("MODE"), "slow set STEPS=9")};
        QVERIFY(!m_board->setVariables(vars));
        QCOMPARE(errorLines(logs), 1);
        QCOMPARE(m_emulator->commands(), QList<QByteArray>());
    }

    void getVariables_lineEnding_readsEveryType_data()
    {
        QTest::addColumn<QByteArray>("ending");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
        QTest::newRow("CRLF") << QByteArray("\r\n");
    }

    // One get asks for all the names, and each answer is converted to the type its variable
    // already has. The starting values 1, slow and 7 differ from the stored ones, so a variable
    // left unread would show.
    void getVariables_lineEnding_readsEveryType()
    {
        QFETCH(QByteArray, ending);
        m_emulator->setLineEnding(ending);
        m_emulator->setValue("GAIN", "2.5");
        m_emulator->setValue("MODE", "fast");
        m_emulator->setValue("STEPS", "42");
        QList<Variable> vars {Variable(1.0, QStringLiteral("GAIN"), QString(), 0, 10),
                              stringVariable(QStringLiteral("MODE"), "slow"),
                              Variable(7, QStringLiteral("STEPS"), QString(), 0, 100)};
        QVERIFY(m_board->getVariables(vars));
        QCOMPARE(m_emulator->commands(), QList<QByteArray> {"get GAIN MODE STEPS "});
        QCOMPARE(vars.at(0).value(), 2.5);
        QCOMPARE(vars.at(1).bytes(), QByteArray("fast"));
        QCOMPARE(vars.at(2).value(), 42.0);
    }

    // Only the good value is taken over: STEPS goes from 7 to 42, while GAIN, a number answered
    // with text, and LOST, which the board does not know, keep theirs. False can thus come with a
    // list that is partly updated.
    void getVariables_missingOrGarbled_falseAndValueKept()
    {
        QList<Variable> none;
        QVERIFY(!m_board->getVariables(none));
        QCOMPARE(m_emulator->commands(), QList<QByteArray>());

        m_emulator->setValue("STEPS", "42");
        m_emulator->setValue("GAIN", "fast");
        QList<Variable> vars {Variable(7, QStringLiteral("STEPS"), QString(), 0, 100),
                              Variable(1.0, QStringLiteral("GAIN"), QString(), 0, 10),
                              Variable(3, QStringLiteral("LOST"), QString(), 0, 10)};
        QSignalSpy logs(m_board.get(), &ControlBoard::signal_log);
        QVERIFY(!m_board->getVariables(vars));
        QCOMPARE(vars.at(0).value(), 42.0);
        QCOMPARE(vars.at(1).value(), 1.0);
        QCOMPARE(vars.at(2).value(), 3.0);
        // One error line in all, although two of the three variables could not be read.
        QCOMPARE(errorLines(logs), 1);
    }

    void getVariables_garbledValue_falseLoggedAndValueKept_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("value");
        const QList<QPair<int, const char *>> types {{Variable::TypeInteger, "integer"},
                                                     {Variable::TypeReal, "real"},
                                                     {Variable::TypeString, "string"}};
        for (const auto &[type, name] : types) {
            QTest::addRow("%s, empty value", name) << type << QByteArray();
            QTest::addRow("%s, second equals sign", name) << type << QByteArray("1=2");
        }
    }

    // The bad variable is put first in the list, so that the good one shows reading goes on after
    // a failure. Text variables follow the same rule as numbers: an empty value or a second equals
    // sign is refused and the old value stays.
    void getVariables_garbledValue_falseLoggedAndValueKept()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, value);
        m_emulator->setValue("GOOD", "4");
        m_emulator->setValue("BAD", value);
        Variable bad = type == Variable::TypeString ? stringVariable(QStringLiteral("BAD"), "kept")
                : type == Variable::TypeReal
                ? Variable(7.5, QStringLiteral("BAD"), QString(), 0, 100)
                : Variable(7, QStringLiteral("BAD"), QString(), 0, 100);
        QList<Variable> vars {bad, Variable(1, QStringLiteral("GOOD"), QString(), 0, 10)};
        QSignalSpy logs(m_board.get(), &ControlBoard::signal_log);
        QVERIFY(!m_board->getVariables(vars));
        QCOMPARE(vars.at(0).type(), Variable::Type(type));
        if (type == Variable::TypeString)
            QCOMPARE(vars.at(0).bytes(), QByteArray("kept"));
        else
            QCOMPARE(vars.at(0).value(), type == Variable::TypeReal ? 7.5 : 7.0);
        // the good one next to it is still read
        QCOMPARE(vars.at(1).value(), 4.0);
        QCOMPARE(errorLines(logs), 1);
    }

    void queryIdentity_answer_givesReply()
    {
        // the board answers; a loaded machine must not turn the short wait into a second try
        m_board->setIdentityQueryTimeout(LongWaitMs);
        // The query sends an empty line before *IDN?, and the board answers both. That is why the
        // expected text begins with a line end of its own before the identity.
        const QString answer = m_board->queryIdentity();
        QCOMPARE(answer,
                 QStringLiteral("\n") + QString::fromLatin1(BoardEmulator::defaultIdentity()) +
                         QStringLiteral("\n"));
        QCOMPARE(m_emulator->commands(), (QList<QByteArray> {"", "*IDN?"}));
    }

    // Each try begins with an empty line, so counting those tells the handler which try it is in.
    // Try 1 gets "stale" and then silence until the wait ends; in try 2 the handler returns false
    // for both lines and the emulator answers as usual. The result must hold nothing of the first
    // try.
    void queryIdentity_firstTryMissed_givesOnlySecondReply()
    {
        // Shared with the handler because the handler stays installed until cleanup(), after this
        // function's own variables are gone, and atomic because the emulator calls it from another
        // thread.
        auto tries = std::make_shared<std::atomic<int>>(0);
        m_emulator->setCommandHandler([tries](const QByteArray &line, QByteArray *reply) {
            // The count goes up only for an empty line, since && skips its right side for all the
            // others.
            if (line.isEmpty() && ++*tries == 1) {
                *reply = "stale";
                return true;
            }
            // the first query goes unanswered
            if (line == "*IDN?" && *tries == 1) {
                // An emptied reply together with true means the line was dealt with and nothing is
                // sent back, which to the program looks like a board that stays silent.
                reply->clear();
                return true;
            }
            return false;
        });
        // long enough for the second try on a loaded machine, short enough for the first to end
        m_board->setIdentityQueryTimeout(1500);
        const QString answer = m_board->queryIdentity();
        QCOMPARE(answer,
                 QStringLiteral("\n") + QString::fromLatin1(BoardEmulator::defaultIdentity()) +
                         QStringLiteral("\n"));
    }

    // The handler swallows every line, so both tries run out. isNull() is stricter than isEmpty():
    // a silent board must be told apart from one that gave an empty answer.
    void queryIdentity_silentBoard_nullString()
    {
        m_emulator->setCommandHandler([](const QByteArray &, QByteArray *reply) {
            reply->clear();
            return true;
        });
        QVERIFY(m_board->queryIdentity().isNull());
        // the second try's lines may still be on their way when the wait ends
        QTRY_COMPARE_WITH_TIMEOUT(m_emulator->commands(),
                                  (QList<QByteArray> {"", "*IDN?", "", "*IDN?"}), LongWaitMs);
    }

    // Without a connection every call fails and leaves its output alone. readAinVolts() has no way
    // to report this: its 0.0 is the same as for a grounded input.
    void commands_disconnected_false()
    {
        m_board->disconnectBoard(ControlBoard::DisconnectByUser);
        QByteArray bytes("kept");
        QVERIFY(!m_board->getBytes(QStringLiteral("X"), &bytes));
        QCOMPARE(bytes, QByteArray("kept"));
        QVERIFY(!m_board->setInt(QStringLiteral("X"), 1));
        QCOMPARE(m_board->readAinVolts("AIN0"), 0.0);
        QVERIFY(m_board->queryIdentity().isNull());
    }

private:
    // Members are destroyed in the reverse of this order, so even without cleanup() the board
    // would go first and the emulator it is connected to last.
    std::unique_ptr<BoardEmulator> m_emulator;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ControlBoard> m_board;
};

// Runs the tests under a QCoreApplication: there is an event loop, but no display is needed.
QTEST_GUILESS_MAIN(TestBoardCommands)
#include "tst_boardcommands.moc"
