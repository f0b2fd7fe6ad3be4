/*
 * Sends the pipe server a long run of randomly built requests, then checks that it still listens
 * and answers a plain get correctly. The small generators build on each other, from raw bytes and
 * text up to whole request lines, and randomRequest picks one of five shapes. They all draw from
 * one seeded generator, so the printed seed brings back the same requests as long as every connect
 * succeeds. While the client lambda runs, a handler on the server's log signal counts the replies
 * for the final comparison.
 */
#include "fakeautomationhost.h"
#include "localserver.h"
#include "logtype.h"
#include "pipeclient.h"
#include "scriptedprompter.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

constexpr int requestCount = 6000;

// Beside set, get and run stand near misses: wrong case, nothing at all, a letter short or over, a
// stray carriage return or blank.
const QByteArray keywords[] = {"set", "get", "run", "SET", "", "se", "gett", "run\r", " run"};
const QByteArray prefixes[] = {"i", "i#", "f", "f#", "s", "x", "None", "", "I", "#", "i-", "f#;"};
// Tab fills three of the ten places. With the seven in eight fields that get a tab anyway, 73 of
// 80 separators are tabs, so most lines still split into fields.
const char separators[] = {'\t', '\t', '\t', ';', '#', '\r', '\0', '\n', ' ', '.'};

QByteArray randomBytes(QRandomGenerator &random, int size)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

QByteArray randomText(QRandomGenerator &random, int size)
{
    // The _qba suffix keeps the full length of the literal. Converted from a plain char pointer,
    // the alphabet would end at the NUL and lose the bytes after it.
    static const QByteArray alphabet =
            "0123456789abcdefABCDEF.-+e;#[]:SpiK847REG01\t\r\n\0\xe9\xff "_qba;
    QByteArray text;
    for (int i = 0; i < size; ++i)
        text += alphabet.at(random.bounded(alphabet.size()));
    return text;
}

// A line shaped like a request: a keyword and a random number of fields with typed prefixes.
QByteArray requestLine(QRandomGenerator &random)
{
    // The caller adds the line end. Random text and separators may hold line feeds too, so one
    // call can yield more than one line.
    QByteArray line = keywords[random.bounded(int(std::size(keywords)))];
    const int fields = random.bounded(10);
    for (int i = 0; i < fields; ++i) {
        line += random.bounded(8) == 0 ? separators[random.bounded(int(std::size(separators)))]
                                       : '\t';
        if (i == 0)
            line += random.bounded(2) ? "SpiRaw." + randomText(random, random.bounded(12))
                                      : randomText(random, random.bounded(20));
        else
            line += prefixes[random.bounded(int(std::size(prefixes)))] +
                    randomText(random, random.bounded(30));
    }
    return line;
}

QByteArray randomRequest(QRandomGenerator &random)
{
    switch (random.bounded(5)) {
    case 0:
        return randomBytes(random, random.bounded(300));
    case 1: {
        // a valid request cut anywhere
        const QByteArray whole = "set\tSpiRaw.SPIFreq\tf#1.5;2;" + randomText(random, 8) + '\n';
        // The upper limit of bounded() is exclusive, hence the + 1: the 36 bytes are cut to any
        // length from 0, an empty request, to 36, the whole.
        return whole.left(random.bounded(whole.size() + 1));
    }
    case 2: {
        QByteArray lines;
        const int count = 1 + random.bounded(6);
        for (int i = 0; i < count; ++i)
            lines += requestLine(random) + (random.bounded(4) ? "\n" : "\r\n");
        return lines;
    }
    case 3:
        if (random.bounded(10) != 0)
            return requestLine(random) + '\n';
        // now and then a long line, as a runaway client writes it
        return "set\tSpiRaw.Frame\tx" + randomText(random, 20000 + random.bounded(50000)) + '\n';
    // One in three of these requests goes out without its closing line feed.
    default:
        return requestLine(random) + (random.bounded(3) ? "\n" : "");
    }
}

} // namespace

// Many thousands of random, malformed and truncated requests: the pipe stays up and still
// answers a valid request.
class TestPipeFuzz : public QObject
{
    Q_OBJECT

private slots:
    void randomRequests_serverSurvives();
};

void TestPipeFuzz::randomRequests_serverSurvives()
{
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.app.pipe.debug=false"));
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ScriptedPrompter prompter;
    FakeAutomationHost host;
    host.items.insert(QStringLiteral("SpiRaw.SPIFreq"), 1000.0);
    host.runResult = QVariantList {1, 2};
    LocalServer *server = LocalServer::instance();
    server->setHost(&host);
    QVERIFY(server->start(QStringLiteral("Marovik")));
    const QString path = server->pipeName();
    int served = 0;
    QObject::connect(server, &LocalServer::log, server, [&served](int type) {
        if (type == LogType::PipeReply)
            ++served;
    });

    // Printed before the first request, so a failing run can be repeated by putting the number in
    // here.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    int connected = 0;
    int replies = 0;
    PipeClient::runBesideEventLoop([&] {
        for (int i = 0; i < requestCount; ++i) {
            const QByteArray request = randomRequest(random);
            const int fd = PipeClient::connectTo(path);
            if (fd < 0)
                continue;
            ++connected;
            PipeClient::writeAll(fd, request);
            // most clients hang up at once, some wait for what comes back
            if (request.endsWith('\n') && random.bounded(4) == 0 &&
                !PipeClient::readReply(fd, 50, 2).isEmpty())
                ++replies;
            ::close(fd);
        }
    });
    qInfo("%d connections, %d replies read, %d requests reached the host", connected, replies,
          int(host.calls.size()));

    // A failed connect is skipped in the loop without a message; it shows here as a lower count.
    QCOMPARE(connected, requestCount);
    // every connection is served, also those whose client hung up before it was taken
    QTRY_COMPARE_WITH_TIMEOUT(served, requestCount, 60000);
    QVERIFY(server->isListening());
    // A random set may have changed the item, so it gets its value back before the reply is
    // compared with f1000.
    host.items.insert(QStringLiteral("SpiRaw.SPIFreq"), 1000.0);
    QByteArray reply;
    PipeClient::runBesideEventLoop(
            [&] { reply = PipeClient::exchange(path, "get\tSpiRaw.SPIFreq\n"); });
    QCOMPARE(reply, QByteArray("f1000"));

    // The handler writes to the local variable served, so it must be gone before this function
    // returns.
    QObject::disconnect(server, &LocalServer::log, server, nullptr);
    server->shutdown();
    server->setHost(nullptr);
    // No event loop runs after this point in the test, so objects waiting in deleteLater() are
    // deleted here, while the host and the temporary directory still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_GUILESS_MAIN(TestPipeFuzz)
#include "tst_pipefuzz.moc"
