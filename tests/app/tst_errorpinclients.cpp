// Covers the KDM20847 panel's error-pin poll in the whole program on the board emulator, answering
// at a real serial line's pace, while pipe clients keep the board busy: the pin is read about every
// half second however many clients ask, each read soon after its timer fell due, and the level the
// board gives reaches every driver panel; the clients are answered meanwhile. A slow board's read
// is followed by the next a whole period after its end.
#include "application.h"
#include "controlboard.h"
#include "emulatedprogram.h"
#include "localserver.h"
#include "logtype.h"
#include "mainapp.h"
#include "repeatingclients.h"
#include "spik846.h"
#include "spik847.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QtTest>

#include <algorithm>

namespace {

// The KDM20847 panel's frequency command: one board command a request.
const QByteArray ClientRequest = QByteArrayLiteral("run\tSpiK847.NXTFreq\n");
// Reads of the pin looked at while the clients ask.
constexpr int Reads = 6;

} // namespace

class TestErrorPinClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void errorPin_whileClientsAsk_isReadEveryPollOrSo_data();
    void errorPin_whileClientsAsk_isReadEveryPollOrSo();
    void errorPin_boardSlowerThanThePoll_clientsStillServed();
    void errorPin_slowRead_nextReadAWholePeriodAfterItsEnd_data();
    void errorPin_slowRead_nextReadAWholePeriodAfterItsEnd();

private:
    EmulatedProgram m_program;
};

void TestErrorPinClients::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));
    QVERIFY(m_program.start(*qApp));
    QVERIFY(spiK847Applet->isPollingErrorPin());
    m_program.emulator->setWirePaced(true);
}

void TestErrorPinClients::cleanupTestCase()
{
    m_program.stop();
}

void TestErrorPinClients::errorPin_whileClientsAsk_isReadEveryPollOrSo_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<QByteArray>("level");
    QTest::newRow("no client") << 0 << QByteArray("0");
    QTest::newRow("8 clients") << 8 << QByteArray("1");
    QTest::newRow("16 clients") << 16 << QByteArray("0");
}

// The poll's timer falls due inside a client's command's wait for the board, mostly: the read goes
// once that command is done, before the next request, and not only when the timer happens to
// fall due between two.
void TestErrorPinClients::errorPin_whileClientsAsk_isReadEveryPollOrSo()
{
    QFETCH(int, clients);
    QFETCH(QByteArray, level);
    m_program.emulator->setValue("DIO21", level);

    int requests = 0;
    const QMetaObject::Connection counted =
            connect(LocalServer::instance(), &LocalServer::log, this, [&requests](int type) {
                if (type == LogType::PipeRequest)
                    ++requests;
            });
    RepeatingClients asking(ClientRequest);
    asking.start(clients, LocalServer::instance()->pipeName());
    QVERIFY(QTest::qWaitFor([&] { return requests >= 4 * clients; }, 60000));

    QElapsedTimer clock;
    clock.start();
    QList<qint64> reads;
    const QMetaObject::Connection watched =
            connect(mainApp->board(), &ControlBoard::signal_log, this,
                    [&reads, &clock](int type, const QString &text) {
                        if (type == LogType::Tx && text.contains(QLatin1String("get DIO21")))
                            reads << clock.elapsed();
                    });
    const int from = requests;
    const bool read = QTest::qWaitFor([&reads] { return reads.size() >= Reads; }, 6 * Reads * 1000);
    const int served = requests - from;
    disconnect(watched);
    asking.stop();
    disconnect(counted);

    QVERIFY2(read,
             qPrintable(QStringLiteral("%1 reads in %2 ms, %3 requests served meanwhile")
                                .arg(reads.size())
                                .arg(clock.elapsed())
                                .arg(served)));
    qint64 longest = reads.first();
    for (int i = 1; i < reads.size(); ++i)
        longest = std::max(longest, reads.at(i) - reads.at(i - 1));
    qInfo("%d reads, the longest %lld ms apart, %d requests served meanwhile", int(reads.size()),
          longest, served);
    // a poll's time, and a request's and a loaded machine's besides; a poll passed over while the
    // board is busy makes it several
    QVERIFY2(longest <= 3 * SpiK847::ErrorPinPollMs, qPrintable(QString::number(longest)));
    QVERIFY(clients == 0 || served > Reads);
    // what the board gave reached the panels
    QCOMPARE(spiK847Applet->get(QStringLiteral("ERRBext")).toInt(), level.toInt());
    QCOMPARE(spiK846Applet->get(QStringLiteral("ERRBext")).toInt(), level.toInt());
    if (clients > 0)
        QCOMPARE(asking.replies().keys(), QByteArrayList({QByteArrayLiteral("i0")}));
}

// A script standing in for the board (or a board given a longer timeout) whose every answer takes
// longer than the poll's period: the timer falls due again while the pin's own read waits. That
// must not queue the next read ahead of the clients for ever: a client is served between two reads.
void TestErrorPinClients::errorPin_boardSlowerThanThePoll_clientsStillServed()
{
    m_program.emulator->setValue("DIO21", "0");
    mainApp->board()->setTimeout(10 * SpiK847::ErrorPinPollMs);
    m_program.emulator->setReplyDelayMs(2 * SpiK847::ErrorPinPollMs);
    int reads = 0;
    const QMetaObject::Connection watched =
            connect(mainApp->board(), &ControlBoard::signal_log, this,
                    [&reads](int type, const QString &text) {
                        if (type == LogType::Tx && text.contains(QLatin1String("get DIO21")))
                            ++reads;
                    });
    RepeatingClients asking(ClientRequest);
    asking.start(1, LocalServer::instance()->pipeName());
    const bool served = QTest::qWaitFor([&asking] { return asking.fewestAnswered() >= 3; }, 60000);
    const int readsMeanwhile = reads;
    asking.stop();
    disconnect(watched);
    m_program.emulator->setReplyDelayMs(0);
    mainApp->board()->setTimeout(ControlBoard::DefaultTimeoutMs);

    QVERIFY2(served,
             qPrintable(QStringLiteral("%1 replies, %2 reads of the pin meanwhile")
                                .arg(asking.fewestAnswered())
                                .arg(readsMeanwhile)));
    // the pin is still read between the requests
    QVERIFY(readsMeanwhile >= 2);
    QCOMPARE(asking.replies().keys(), QByteArrayList({QByteArrayLiteral("i0")}));
}

void TestErrorPinClients::errorPin_slowRead_nextReadAWholePeriodAfterItsEnd_data()
{
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<int>("clients");
    // the poll's own beat falls due late in the read's period, or while the read still waits
    QTest::newRow("most of a period") << SpiK847::ErrorPinPollMs * 3 / 5 << 0;
    QTest::newRow("a period and a half") << SpiK847::ErrorPinPollMs * 3 / 2 << 0;
    // the reads wait for the client's commands and so go outside the timer's own call: its beat
    // may then fall due within the read
    QTest::newRow("a period and a half, a client asking") << SpiK847::ErrorPinPollMs * 3 / 2 << 1;
}

// A board that takes long over the pin's reply: the next read comes a whole period after this
// one's end, not when the timer's beat falls due next, which is soon after or, for a read longer
// than the period, at once. The gaps are lower bounds, which a loaded machine only lengthens.
void TestErrorPinClients::errorPin_slowRead_nextReadAWholePeriodAfterItsEnd()
{
    QFETCH(int, replyDelayMs);
    QFETCH(int, clients);
    constexpr int Gaps = 4;
    mainApp->board()->setTimeout(10 * SpiK847::ErrorPinPollMs);
    m_program.emulator->setReplyDelayMs(replyDelayMs);
    RepeatingClients asking(ClientRequest);
    asking.start(clients, LocalServer::instance()->pipeName());

    // Stamped on the GUI thread, where the poll runs: a read's reply is logged before the read
    // returns and its timer can be started again, the next read's request once it is sent.
    QElapsedTimer clock;
    clock.start();
    bool reading = false;
    qint64 readEnded = -1;
    QList<qint64> gaps;
    const QMetaObject::Connection watched = connect(
            mainApp->board(), &ControlBoard::signal_log, this, [&](int type, const QString &text) {
                if (type == LogType::Tx) {
                    reading = text.contains(QLatin1String("get DIO21"));
                    if (reading && readEnded >= 0)
                        gaps << clock.elapsed() - readEnded;
                } else if (reading && (type == LogType::Rx || type == LogType::RxTimeout)) {
                    reading = false;
                    readEnded = clock.elapsed();
                }
            });
    const bool measured = QTest::qWaitFor([&gaps] { return gaps.size() >= Gaps; }, 60000);
    disconnect(watched);
    asking.stop();
    m_program.emulator->setReplyDelayMs(0);
    mainApp->board()->setTimeout(ControlBoard::DefaultTimeoutMs);

    QStringList listed;
    for (qint64 gap : std::as_const(gaps))
        listed << QString::number(gap);
    const QString described = QStringLiteral("from a read's end to the next: %1 ms")
                                      .arg(listed.join(QLatin1String(", ")));
    QVERIFY2(measured, qPrintable(described));
    qInfo("%s", qPrintable(described));
    // a coarse Qt timer, as the poll's is, may fall due up to a twentieth of its interval early
    const qint64 shortest = *std::min_element(gaps.cbegin(), gaps.cend());
    QVERIFY2(shortest >= SpiK847::ErrorPinPollMs * 9 / 10, qPrintable(described));
    QVERIFY(clients == 0 || asking.fewestAnswered() > 0);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestErrorPinClients test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorpinclients.moc"
