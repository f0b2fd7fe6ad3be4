// Covers the board emulator itself, driven through a raw descriptor on its pseudo-terminal.
#include "boardemulator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char Enq = 0x05;
constexpr char Ack = 0x06;
constexpr char Can = 0x18;
// Only ends a wait for something that should come; a loaded machine may take seconds.
constexpr int LongWaitMs = 10000;

// The program's end of the line, as bare as it gets.
class RawPort
{
public:
    ~RawPort() { close(); }

    bool open(const QString &path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio {};
        if (m_fd < 0 || tcgetattr(m_fd, &tio) != 0)
            return false;
        cfmakeraw(&tio);
        return tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool write(const QByteArray &bytes)
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Everything that arrives until nothing more has come for quietMs.
    QByteArray readQuiet(int quietMs)
    {
        QByteArray bytes;
        pollfd fd = {m_fd, POLLIN, 0};
        char buffer[4096];
        while (::poll(&fd, 1, quietMs) > 0) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, int(n));
        }
        return bytes;
    }

    // Reads until the bytes end with suffix, or the time-out has passed.
    QByteArray readUntil(const QByteArray &suffix, int timeoutMs)
    {
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        pollfd fd = {m_fd, POLLIN, 0};
        char buffer[4096];
        while (!bytes.endsWith(suffix)) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || ::poll(&fd, 1, int(left)) <= 0)
                break;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, int(n));
        }
        return bytes;
    }

    QByteArray exchange(const QByteArray &command, int timeoutMs = LongWaitMs)
    {
        write(command);
        return readUntil("\n", timeoutMs);
    }

private:
    int m_fd = -1;
};

} // namespace

class TestBoardEmulator : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_board.reset(new BoardEmulator);
        QVERIFY(m_board->start());
        m_port.reset(new RawPort);
        QVERIFY(m_port->open(m_board->devicePath()));
    }

    void cleanup()
    {
        m_port.reset();
        m_board.reset();
    }

    void start_givesOpenableDevicePath()
    {
        QVERIFY(m_board->devicePath().startsWith(QStringLiteral("/dev/pts/")));
        QVERIFY(m_board->isRunning());
    }

    void enq_answersByMode_data()
    {
        QTest::addColumn<BoardEmulator::EnqMode>("mode");
        QTest::addColumn<int>("tries");
        QTest::addColumn<QByteArray>("answered"); // one letter per ENQ: A acknowledged, - silent

        QTest::newRow("ack") << BoardEmulator::EnqMode::Ack << 0 << QByteArray("AAA");
        QTest::newRow("silent") << BoardEmulator::EnqMode::Silent << 0 << QByteArray("---");
        QTest::newRow("ack after 3") << BoardEmulator::EnqMode::AckAfter << 3 << QByteArray("--AA");
        QTest::newRow("ack after 1") << BoardEmulator::EnqMode::AckAfter << 1 << QByteArray("AA");
    }

    void enq_answersByMode()
    {
        QFETCH(BoardEmulator::EnqMode, mode);
        QFETCH(int, tries);
        QFETCH(QByteArray, answered);

        m_board->setEnqMode(mode, tries);
        QByteArray seen;
        for (int i = 0; i < answered.size(); ++i) {
            m_port->write(QByteArray(1, Enq));
            const bool expectAck = answered.at(i) == 'A';
            // a missing ACK is judged after a generous wait; a present one must come alone
            const QByteArray reply = expectAck ? m_port->readUntil(QByteArray(1, Ack), LongWaitMs)
                                               : m_port->readQuiet(100);
            seen += reply == QByteArray(1, Ack) ? 'A' : reply.isEmpty() ? '-' : '?';
        }
        QCOMPARE(seen, answered);
        // a quiet spell does not show the emulator has read the last ENQ yet: wait for its count
        QVERIFY(m_board->waitForEnqCount(int(answered.size()), LongWaitMs));
        QCOMPARE(m_board->enqCount(), answered.size());
    }

    void silent_answersNothingUntilResumed()
    {
        m_board->setValue("A", "1");
        m_board->setSilent(true);
        m_port->write(QByteArray(1, Enq) + "get A\nset A=2\n");
        QCOMPARE(m_port->readQuiet(150), QByteArray());
        QVERIFY(m_board->waitForCommand("set A=2", LongWaitMs));
        QCOMPARE(m_board->value("A"), QByteArray("1"));

        m_board->setSilent(false);
        QCOMPARE(m_port->exchange("get A\n"), QByteArray("A=1\n"));
    }

    void command_repliesLikeBoard_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");

        QTest::newRow("set two") << QByteArray("set A=5 B=6") << QByteArray("A:ok B:ok \n");
        QTest::newRow("get two") << QByteArray("get X Y") << QByteArray("X=12 Y=02A5\n");
        QTest::newRow("get unknown") << QByteArray("get X Z") << QByteArray("X=12 Z:err\n");
        QTest::newRow("get failing") << QByteArray("get F X") << QByteArray("F:err X=12\n");
        // an analog input reads as a grounded pin until a value is given
        QTest::newRow("get analog inputs") << QByteArray("get AIN1 AIN12 AINX AIN")
                                           << QByteArray("AIN1=0 AIN12=0 AINX:err AIN:err\n");
        QTest::newRow("set failing") << QByteArray("set F=1 A=1") << QByteArray("F:err A:ok \n");
        QTest::newRow("set without =") << QByteArray("set C") << QByteArray("C:err \n");
        QTest::newRow("bare peripheral set-up")
                << QByteArray("set SPI0CONF") << QByteArray("SPI0CONF:ok \n");
        QTest::newRow("set empty value") << QByteArray("set D=") << QByteArray("D:err \n");
        QTest::newRow("set nothing") << QByteArray("set") << QByteArray("set:err\n");
        QTest::newRow("indexed get") << QByteArray("get X=2") << QByteArray("X=12\n");
        QTest::newRow("extra blanks") << QByteArray("get  X   Y ") << QByteArray("X=12 Y=02A5\n");
        QTest::newRow("unknown command") << QByteArray("frob 1") << QByteArray("frob:err\n");
        QTest::newRow("identity") << QByteArray("*IDN?") << BoardEmulator::defaultIdentity() + '\n';
        QTest::newRow("empty line") << QByteArray("") << QByteArray("\n");
    }

    void command_repliesLikeBoard()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);

        m_board->setValue("X", "12");
        m_board->setValue("Y", "02A5");
        m_board->setValue("F", "1");
        m_board->setFailing("F", true);
        QCOMPARE(m_port->exchange(command + '\n'), reply);
        QCOMPARE(m_board->commands(), QList<QByteArray> {command});
    }

    void set_storesValuesThatGetReturns()
    {
        QCOMPARE(m_port->exchange("set A=5 B=x=y\n"), QByteArray("A:ok B:ok \n"));
        QCOMPARE(m_board->value("A"), QByteArray("5"));
        QCOMPARE(m_board->value("B"), QByteArray("x=y"));
        QCOMPARE(m_port->exchange("get B A\n"), QByteArray("B=x=y A=5\n"));
    }

    void failing_canBeCleared()
    {
        m_board->setFailing("A", true);
        QCOMPARE(m_port->exchange("set A=1\n"), QByteArray("A:err \n"));
        m_board->setFailing("A", false);
        QCOMPARE(m_port->exchange("set A=1\n"), QByteArray("A:ok \n"));
    }

    void failing_refusesWhatTheHandlerWouldAnswer_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");

        QTest::newRow("bare start form") << QByteArray("set PWM0START")
                                         << QByteArray("PWM0START:err \n");
        QTest::newRow("set with a value") << QByteArray("set PWM0START=1")
                                          << QByteArray("PWM0START:err \n");
        QTest::newRow("get") << QByteArray("get PWM0START") << QByteArray("PWM0START:err\n");
        QTest::newRow("beside another item")
                << QByteArray("set A=1 PWM0START") << QByteArray("A:ok PWM0START:err \n");
        // only the name itself is refused
        QTest::newRow("a longer name") << QByteArray("set PWM0STARTX") << QByteArray("taken\n");
    }

    void failing_refusesWhatTheHandlerWouldAnswer()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        // a model that takes every set and get, as the pulse generator takes its own names
        m_board->setCommandHandler([](const QByteArray &line, QByteArray *answer) {
            *answer = "taken";
            return line.startsWith("set ") || line.startsWith("get ");
        });
        m_board->setFailing("PWM0START", true);
        QCOMPARE(m_port->exchange(command + '\n'), reply);
        QCOMPARE(m_board->commands(), QList<QByteArray> {command});

        m_board->setFailing("PWM0START", false);
        QCOMPARE(m_port->exchange(command + '\n'), QByteArray("taken\n"));
    }

    void program_refuseSwitch_answersErrForEachNamedVariable()
    {
        QProcess program;
        const auto end = qScopeGuard([&program] { stopProgram(program); });
        const QString path = startProgram(
                program, {QStringLiteral("--quiet"), QStringLiteral("--refuse"),
                          QStringLiteral("PWM0START"), QStringLiteral("--refuse"),
                          QStringLiteral("DIO14DIR")});
        RawPort port;
        QVERIFY2(port.open(path), qPrintable(path + program.readAllStandardError()));
        // the pulse generator would take it, the board's own store the other
        QCOMPARE(port.exchange("set PWM0START\n"), QByteArray("PWM0START:err \n"));
        QCOMPARE(port.exchange("set DIO14DIR=1\n"), QByteArray("DIO14DIR:err \n"));
        QCOMPARE(port.exchange("get DIO14DIR\n"), QByteArray("DIO14DIR:err\n"));
        QCOMPARE(port.exchange("set PWM0STOP\n"), QByteArray("PWM0STOP:ok\n"));
        QCOMPARE(port.exchange("set DIO14CONF=10\n"), QByteArray("DIO14CONF:ok \n"));
    }

    // The program prints every command it receives; a refused one too, marked as refused, and in
    // a line of several items only those refused.
    void program_refusedCommand_printedMarkedAsRefused_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("one item") << QByteArray("set PWM0FREQ=100") << QByteArray("PWM0FREQ:err ")
                                  << QByteArray("set PWM0FREQ=100 (refused)");
        QTest::newRow("a bare start") << QByteArray("set PWM0START") << QByteArray("PWM0START:err ")
                                      << QByteArray("set PWM0START (refused)");
        QTest::newRow("every item") << QByteArray("set PWM0BURST=5 PWM0FREQ=100")
                                    << QByteArray("PWM0BURST:err PWM0FREQ:err ")
                                    << QByteArray("set PWM0BURST=5 PWM0FREQ=100 (refused)");
        QTest::newRow("the last of two")
                << QByteArray("set PWM0DUTY=30 PWM0BURST=5")
                << QByteArray("PWM0DUTY:ok PWM0BURST:err ")
                << QByteArray("set PWM0DUTY=30 PWM0BURST=5 (PWM0BURST refused)");
        QTest::newRow("the first of two")
                << QByteArray("set PWM0BURST=5 PWM0DUTY=30")
                << QByteArray("PWM0BURST:err PWM0DUTY:ok ")
                << QByteArray("set PWM0BURST=5 PWM0DUTY=30 (PWM0BURST refused)");
        QTest::newRow("two of three, one twice")
                << QByteArray("set PWM0FREQ=1 PWM0DUTY=30 PWM0FREQ=2 PWM0BURST=5")
                << QByteArray("PWM0FREQ:err PWM0DUTY:ok PWM0FREQ:err PWM0BURST:err ")
                << QByteArray("set PWM0FREQ=1 PWM0DUTY=30 PWM0FREQ=2 PWM0BURST=5 "
                              "(PWM0FREQ PWM0BURST refused)");
        QTest::newRow("a get of two")
                << QByteArray("get PWM0DUTY PWM0BURST") << QByteArray("PWM0DUTY=30 PWM0BURST:err")
                << QByteArray("get PWM0DUTY PWM0BURST (PWM0BURST refused)");
    }

    void program_refusedCommand_printedMarkedAsRefused()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, printed);
        QProcess program;
        const auto end = qScopeGuard([&program] { stopProgram(program); });
        const QString path =
                startProgram(program,
                             {QStringLiteral("--value"), QStringLiteral("PWM0DUTY=30"),
                              QStringLiteral("--refuse"), QStringLiteral("PWM0START"),
                              QStringLiteral("--refuse"), QStringLiteral("PWM0FREQ"),
                              QStringLiteral("--refuse"), QStringLiteral("PWM0BURST")});
        RawPort port;
        QVERIFY2(port.open(path), qPrintable(path + program.readAllStandardError()));
        QCOMPARE(port.exchange(command + '\n'), reply + '\n');
        QCOMPARE(port.exchange("set PWM0STOP\n"), QByteArray("PWM0STOP:ok\n"));
        QByteArray shown;
        QTRY_VERIFY_WITH_TIMEOUT(
                (shown += program.readAllStandardError()).contains("> set PWM0STOP\n"), LongWaitMs);
        QVERIFY2(shown.contains("> " + printed + "\n> set PWM0STOP\n"), shown.constData());
    }

    // The program's chip answers as one: a KDM20847 its IDs (DEVID 7, REVID 2), and BEMF readings
    // of the motor its generator turns that grow with the frequency.
    void program_chip_answersItsIdsAndMeasuresTheTurningMotor()
    {
        QProcess program;
        const auto end = qScopeGuard([&program] { stopProgram(program); });
        const QString path = startProgram(
                program, {QStringLiteral("--quiet"), QStringLiteral("--chip"),
                          QStringLiteral("KDM20847")});
        RawPort port;
        QVERIFY2(port.open(path), qPrintable(path + program.readAllStandardError()));
        // a read frame of the register at that address, with its odd parity
        const auto read = [&port](int address) {
            quint16 word = quint16(address << 10);
            if (qPopulationCount(word) % 2 == 0)
                word |= 0x0200;
            const QByteArray frame = QByteArray::number(word, 16).rightJustified(4, '0');
            if (port.exchange("set SPI0CS0DATA=02" + frame + '\n') != "SPI0CS0DATA:ok\n")
                return -1;
            const QByteArray reply = port.exchange("get SPI0CS0DATA\n").trimmed();
            return reply.startsWith("SPI0CS0DATA=02") ? int(reply.mid(14).toUInt(nullptr, 16) & 0x3FF)
                                                      : -1;
        };
        QCOMPARE(read(8), 7 << 3 | 2);
        // standing, the motor gives no result
        QCOMPARE(read(9) & 0x80, 0);
        QCOMPARE(port.exchange("set PWM0START\n"), QByteArray("PWM0START:ok\n"));
        QList<int> sums;
        for (const QByteArray frequency : {"1000", "3000"}) {
            QCOMPARE(port.exchange("set PWM0FREQ=" + frequency + '\n'),
                     QByteArray("PWM0FREQ:ok\n"));
            int sum = 0;
            for (int i = 0; i < 8; ++i) {
                const int bemf = read(9);
                // a result, of coil X and Y in turn
                QCOMPARE(bemf & 0xC0, 0x80 | (i % 2 ? 0x40 : 0));
                sum += bemf & 0x1F;
            }
            sums << sum;
        }
        QVERIFY2(sums.at(0) > 0 && sums.at(1) > sums.at(0),
                 qPrintable(QStringLiteral("%1 %2").arg(sums.at(0)).arg(sums.at(1))));
    }

    void program_generatorValueSet_isWhatGetAnswers_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::newRow("frequency") << QByteArray("PWM0FREQ=1500");
        QTest::newRow("burst") << QByteArray("PWM0BURST=200");
        QTest::newRow("profile position") << QByteArray("STEPPERPOS3=6720");
        QTest::newRow("profile speed") << QByteArray("STEPPERFREQ2=800");
    }

    // What the pulse generator takes is read back as any other board variable: a get answers the
    // value set; one never set, or refused, is answered NAME:err.
    void program_generatorValueSet_isWhatGetAnswers()
    {
        QFETCH(QByteArray, item);
        const QByteArray name = item.left(item.indexOf('='));
        QProcess program;
        const auto end = qScopeGuard([&program] { stopProgram(program); });
        const QString path = startProgram(program, {QStringLiteral("--quiet")});
        RawPort port;
        QVERIFY2(port.open(path), qPrintable(path + program.readAllStandardError()));
        QCOMPARE(port.exchange("get " + name + '\n'), name + ":err\n");
        QCOMPARE(port.exchange("set " + item + '\n'), name + ":ok\n");
        QCOMPARE(port.exchange("get " + name + '\n'), item + '\n');
        // a value the generator does not take leaves the one set
        QCOMPARE(port.exchange("set " + name + "=1.5\n"), name + ":err\n");
        QCOMPARE(port.exchange("get " + name + " AIN0\n"), item + " AIN0=0\n");
    }

    void program_refuseWithoutName_isRefusedWithUsage()
    {
        QProcess program;
        program.start(QStringLiteral(BOARD_EMULATOR_PATH), {QStringLiteral("--refuse")});
        QVERIFY(program.waitForFinished(LongWaitMs));
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardError().contains("--refuse NAME"));
    }

    void replyEnding_isConfigured_data()
    {
        QTest::addColumn<QByteArray>("ending");
        QTest::newRow("lf") << QByteArray("\n");
        QTest::newRow("cr") << QByteArray("\r");
        QTest::newRow("crlf") << QByteArray("\r\n");
    }

    void replyEnding_isConfigured()
    {
        QFETCH(QByteArray, ending);

        m_board->setLineEnding(ending);
        m_board->setValue("X", "1");
        m_port->write("get X\n*IDN?\n");
        const QByteArray expected = "X=1" + ending + BoardEmulator::defaultIdentity() + ending;
        QCOMPARE(m_port->readUntil(BoardEmulator::defaultIdentity() + ending, LongWaitMs),
                 expected);
    }

    void commandEnding_isAnyOfCrLfCrlf_data()
    {
        QTest::addColumn<QByteArray>("ending");
        QTest::newRow("lf") << QByteArray("\n");
        QTest::newRow("cr") << QByteArray("\r");
        QTest::newRow("crlf") << QByteArray("\r\n");
    }

    void commandEnding_isAnyOfCrLfCrlf()
    {
        QFETCH(QByteArray, ending);

        m_board->setValue("X", "1");
        m_port->write("get X" + ending + "get X" + ending);
        QCOMPARE(m_port->readUntil("X=1\nX=1\n", LongWaitMs), QByteArray("X=1\nX=1\n"));
        // CR LF must not count as an empty line that earns a reply of its own
        QCOMPARE(m_port->readQuiet(100), QByteArray());
        QCOMPARE(m_board->commands(), (QList<QByteArray> {"get X", "get X"}));
    }

    void commandSplitAcrossWrites_isOneLine()
    {
        m_board->setValue("X", "1");
        m_port->write("ge");
        QTest::qWait(30);
        m_port->write("t X\r");
        QTest::qWait(30);
        m_port->write("\nget X\n");
        QCOMPARE(m_port->readUntil("X=1\nX=1\n", LongWaitMs), QByteArray("X=1\nX=1\n"));
        QCOMPARE(m_port->readQuiet(100), QByteArray());
    }

    void replyDelay_holdsReplyBack()
    {
        m_board->setReplyDelayMs(200);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(m_port->exchange("*IDN?\n"), BoardEmulator::defaultIdentity() + '\n');
        QVERIFY2(timer.elapsed() >= 190, QByteArray::number(timer.elapsed()));
    }

    // As over a serial line: the reply comes once the command's bytes and its own have taken ten
    // bits each at the rate the program set; a faster rate, a faster reply.
    void wirePaced_replyTakesItsBytesTime_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("115200 baud") << 115200;
        QTest::newRow("2304000 baud") << 2304000;
    }

    void wirePaced_replyTakesItsBytesTime()
    {
        QFETCH(int, rate);
        m_board->setWirePaced(true);
        if (rate != 115200) {
            m_port->write("set baudrate=" + QByteArray::number(rate) + "\n");
            QVERIFY(m_board->waitForCommand("set baudrate=", LongWaitMs));
        }
        // 400 bytes out and back in
        const QByteArray value(190, 'a');
        m_board->setValue("V", value);
        const QByteArray command = "get V" + QByteArray(194, ' ') + "\n";
        const QByteArray reply = "V=" + value + "\n";
        const qint64 wireUs = qint64(command.size() + reply.size()) * 10 * 1000000 / rate;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(m_port->exchange(command), reply);
        const qint64 tookUs = timer.nsecsElapsed() / 1000;
        QVERIFY2(tookUs >= wireUs, qPrintable(QStringLiteral("%1 us for %2 us of bytes")
                                                      .arg(tookUs)
                                                      .arg(wireUs)));
    }

    void ackDelay_holdsAckBack()
    {
        m_board->setAckDelayMs(500);
        m_port->write(QByteArray(1, Enq));
        QCOMPARE(m_port->readQuiet(100), QByteArray());
        QCOMPARE(m_port->readUntil(QByteArray(1, Ack), LongWaitMs), QByteArray(1, Ack));
    }

    void identity_isConfigured()
    {
        const QByteArray identity = "Quorvex,STEPPER,0x1044B,Sun Aug 25 10:00:00 2024";
        m_board->setIdentity(identity);
        // the identity query sends an empty line first, and the board answers both lines
        m_port->write("\n*IDN?\n");
        QCOMPARE(m_port->readUntil(identity + '\n', LongWaitMs), '\n' + identity + '\n');
    }

    void baudRate_isRecordedWithoutReply()
    {
        QCOMPARE(m_board->baudRate(), 115200);
        m_port->write("set baudrate=2304000\n");
        QVERIFY(m_board->waitForCommand("set baudrate=", LongWaitMs));
        QCOMPARE(m_port->readQuiet(100), QByteArray());
        QCOMPARE(m_board->baudRate(), 2304000);
        QCOMPARE(m_port->exchange("set baudrate=fast\n"), QByteArray("baudrate:err \n"));
        QCOMPARE(m_board->baudRate(), 2304000);
    }

    void reset_countsSixConsecutiveCans_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("resets");

        QTest::newRow("six") << QByteArray(6, Can) << 1;
        QTest::newRow("five") << QByteArray(5, Can) << 0;
        QTest::newRow("broken run") << QByteArray(3, Can) + '\x15' + QByteArray(3, Can) << 0;
        QTest::newRow("twelve") << QByteArray(12, Can) << 2;
        QTest::newRow("in a line") << "get X" + QByteArray(6, Can) << 1;
    }

    void reset_countsSixConsecutiveCans()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, resets);

        m_board->setValue("X", "1");
        m_port->write("set baudrate=2304000\n" + bytes);
        // the ENQ that follows shows the bytes before it have all been handled
        m_port->write(QByteArray(1, Enq));
        QCOMPARE(m_port->readUntil(QByteArray(1, Ack), LongWaitMs), QByteArray(1, Ack));
        QCOMPARE(m_board->resetCount(), resets);
        QCOMPARE(m_board->baudRate(), resets ? 115200 : 2304000);
        // a reset drops a half-received line
        QCOMPARE(m_port->exchange("get X\n"), QByteArray("X=1\n"));
    }

    void reset_ignoresEnqWhileRestarting()
    {
        m_board->setResetTimeMs(300);
        // timed from before the CANs: the restart ends 300 ms after the emulator read them, so
        // however late this thread wakes, no ACK may come sooner than that after the write
        QElapsedTimer timer;
        timer.start();
        m_port->write(QByteArray(6, Can));
        QVERIFY(m_board->waitForResetCount(1, LongWaitMs));
        QByteArray reply;
        while (reply.isEmpty() && timer.elapsed() < LongWaitMs) {
            m_port->write(QByteArray(1, Enq));
            reply = m_port->readQuiet(10);
        }
        // on a busy machine a few ENQs sent while it restarted may be read at once after it, and
        // each gets its ACK then; none is answered before
        QVERIFY(!reply.isEmpty());
        QCOMPARE(reply, QByteArray(reply.size(), Ack));
        QVERIFY2(timer.elapsed() >= 300, QByteArray::number(timer.elapsed()));
        QVERIFY(m_board->enqCount() > 1);
    }

    void commandHandler_answersFirst()
    {
        m_board->setCommandHandler([](const QByteArray &line, QByteArray *reply) {
            if (line.startsWith("flash")) {
                *reply = "flash:ok\nflash:done";
                return true;
            }
            return line == "swallow";
        });
        m_board->setLineEnding("\r\n");
        m_port->write("flash 0 AB\n");
        QCOMPARE(m_port->readUntil("done\r\n", LongWaitMs),
                 QByteArray("flash:ok\r\nflash:done\r\n"));
        m_port->write("swallow\n");
        QCOMPARE(m_port->readQuiet(100), QByteArray());
        QCOMPARE(m_port->exchange("set A=1\n"), QByteArray("A:ok \r\n"));
    }

    void record_keepsEveryByteAndLine()
    {
        const QByteArray bytes = QByteArray(1, Enq) + "set A=1\r\nget A\n" + QByteArray(6, Can);
        m_port->write(bytes);
        QVERIFY(m_board->waitForResetCount(1, LongWaitMs));
        QCOMPARE(m_board->received(), bytes);
        QCOMPARE(m_board->commands(), (QList<QByteArray> {"set A=1", "get A"}));
        QCOMPARE(m_board->enqCount(), 1);
        // the pty hands bytes on asynchronously: wait for the whole answer, then for nothing more
        QCOMPARE(m_port->readUntil("A=1\n", LongWaitMs), QByteArray(1, Ack) + "A:ok \nA=1\n");
        QCOMPARE(m_port->readQuiet(100), QByteArray());
        QCOMPARE(m_board->sent(), QByteArray(1, Ack) + "A:ok \nA=1\n");

        m_board->clearRecord();
        QCOMPARE(m_board->received(), QByteArray());
        QCOMPARE(m_board->sent(), QByteArray());
        QVERIFY(m_board->commands().isEmpty());
        QCOMPARE(m_board->enqCount(), 0);
        QCOMPARE(m_board->resetCount(), 0);
    }

    // The record of command lines is bounded in bytes, as the other two are, however short the
    // lines: a long run keeps the latest, not every one.
    void record_ofManyShortLines_staysWithinItsLimit()
    {
        m_board->setRecordLimit(1000);
        m_board->setValue("A", "1");
        m_board->setValue("B", "2");
        QByteArray lines;
        // fewer lines than the limit counts bytes, many more bytes than it
        for (int i = 0; i < 1500; ++i)
            lines += "get A\n";
        m_port->write(lines);
        m_port->write("get B\n");
        QCOMPARE(m_port->readUntil("B=2\n", LongWaitMs).right(4), QByteArray("B=2\n"));
        const QList<QByteArray> commands = m_board->commands();
        qsizetype bytes = 0;
        for (const QByteArray &line : commands)
            bytes += line.size() + 1;
        QVERIFY2(bytes <= 2 * 1000, qPrintable(QString::number(bytes)));
        QCOMPARE(commands.constLast(), QByteArray("get B"));
    }

    void waitForCommand_timesOutWithoutLine()
    {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!m_board->waitForCommand("get", 100));
        QVERIFY(timer.elapsed() >= 90);
        m_port->write("get A");
        QVERIFY(!m_board->waitForCommand("get", 100)); // no line end yet
        m_port->write("\n");
        QVERIFY(m_board->waitForCommand("get", LongWaitMs));
    }

    void sendRaw_reachesProgramUnasked()
    {
        m_board->sendRaw("garbage\x01");
        QCOMPARE(m_port->readUntil("\x01", LongWaitMs), QByteArray("garbage\x01"));
        QCOMPARE(m_port->readQuiet(100), QByteArray());
    }

    void discardPending_dropsUnreadReplies()
    {
        m_port->write("*IDN?\n");
        QVERIFY(m_board->waitForCommand("*IDN?", LongWaitMs));
        // the whole reply must have reached the program's side before it can be dropped there
        const int replyBytes = int(BoardEmulator::defaultIdentity().size()) + 1;
        QTRY_COMPARE_WITH_TIMEOUT(m_board->pendingToProgram(), replyBytes, LongWaitMs);
        m_board->discardPending();
        QCOMPARE(m_port->readQuiet(100), QByteArray());
    }

    void programReopening_findsBoardStillAnswering()
    {
        m_port->close();
        QVERIFY(m_port->open(m_board->devicePath()));
        QCOMPARE(m_port->exchange("*IDN?\n"), BoardEmulator::defaultIdentity() + '\n');
    }

    void stop_endsWhileProgramReadsNothing()
    {
        // a reply bigger than the pty holds blocks the writer until stop() wakes it
        m_board->setValue("BIG", QByteArray(100000, 'x'));
        m_port->write("get BIG\n");
        QVERIFY(m_board->waitForCommand("get BIG", LongWaitMs));
        QElapsedTimer timer;
        timer.start();
        m_board->stop();
        // a stop that hung would never return; a loaded machine may take a while to join
        QVERIFY2(timer.elapsed() < LongWaitMs, QByteArray::number(timer.elapsed()));
        QVERIFY(!m_board->isRunning());
    }

    void commandHandler_replacedDuringACall_waitsForItsEnd()
    {
        // Whoever replaces a handler frees what the old one points to right after, as the flash
        // model does on its destruction.
        auto inside = std::make_shared<std::atomic<bool>>(false);
        auto finished = std::make_shared<std::atomic<bool>>(false);
        m_board->setCommandHandler([inside, finished](const QByteArray &line, QByteArray *reply) {
            if (line != "get SLOW")
                return false;
            *inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            *finished = true;
            *reply = "SLOW=1\n";
            return true;
        });
        m_port->write("get SLOW\n");
        QTRY_VERIFY_WITH_TIMEOUT(inside->load(), LongWaitMs);
        m_board->setCommandHandler(nullptr);
        QVERIFY(finished->load());
        // and the reply of the call under way still goes out
        QVERIFY(m_port->readUntil("\n", LongWaitMs).startsWith("SLOW=1\n"));
    }

private:
    // Starts the emulator program and gives the device path it printed first, or an empty text
    // when it printed none.
    static QString startProgram(QProcess &program, const QStringList &arguments)
    {
        program.start(QStringLiteral(BOARD_EMULATOR_PATH), arguments);
        if (!program.waitForStarted(LongWaitMs))
            return QString();
        QElapsedTimer waited;
        waited.start();
        while (!program.canReadLine() && program.state() == QProcess::Running &&
               waited.elapsed() < LongWaitMs)
            program.waitForReadyRead(100);
        return QString::fromLocal8Bit(program.readLine()).trimmed();
    }

    static void stopProgram(QProcess &program)
    {
        program.terminate();
        program.waitForFinished(LongWaitMs);
    }

    std::unique_ptr<BoardEmulator> m_board;
    std::unique_ptr<RawPort> m_port;
};

QTEST_GUILESS_MAIN(TestBoardEmulator)
#include "tst_boardemulator.moc"
