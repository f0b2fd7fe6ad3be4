// Covers the road of an automation request to the chip: a raw SPI item set and the transfer run
// through the pipe's socket reach the chip model on the emulator as the right frame, and the answer
// comes back through the pipe.
#include "automationhost.h"
#include "localserver.h"
#include "paritychipmodel.h"
#include "pipeclient.h"
#include "scriptedprompter.h"
#include "spipanelbench.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Dispatches "applet.item" to the applet of that object name, through the applet's checks for
// requests from outside, as the controller does.
class AppletHost : public AutomationHost
{
public:
    explicit AppletHost(const QList<Applet *> &applets) : m_applets(applets) { }

    bool isAutomationReady() const override { return true; }

    // The && short-circuit keeps the applet out of it when no name matches, so an unknown applet
    // and a value the applet refuses both come back as the same false.
    bool set(const QString &name, const QVariant &value) override
    {
        QString item;
        Applet *applet = find(name, &item);
        return applet && applet->setFromClient(item, value);
    }

    // An applet has no separate way to refuse a read: an invalid QVariant from getFromClient is
    // the refusal and turns into false here. When the applet is unknown, result is left untouched.
    bool get(const QString &name, QVariant *result) override
    {
        QString item;
        Applet *applet = find(name, &item);
        if (!applet)
            return false;
        *result = applet->getFromClient(item);
        return result->isValid();
    }

    bool run(const QString &name, QVariant *result, const QVariant &p1, const QVariant &p2,
             const QVariant &p3, const QVariant &p4, const QVariant &p5) override
    {
        QString item;
        Applet *applet = find(name, &item);
        return applet && applet->runFromClient(item, result, p1, p2, p3, p4, p5);
    }

private:
    // Splits at the first dot, so "SpiRaw.SpiIn[15:0]" gives the applet "SpiRaw" and the item
    // "SpiIn[15:0]". A name with no dot (-1) or a leading one (0) matches nothing. "SpiRaw." does
    // match and hands on an empty item, which the applet itself then has to refuse. The item is
    // written only when an applet is found.
    Applet *find(const QString &name, QString *item) const
    {
        const int dot = name.indexOf(QLatin1Char('.'));
        for (Applet *applet : m_applets) {
            if (dot > 0 && applet->objectName() == name.left(dot)) {
                *item = name.mid(dot + 1);
                return applet;
            }
        }
        return nullptr;
    }

    // Plain pointers that are not owned here: the applets must outlive the host.
    QList<Applet *> m_applets;
};

} // namespace

// QtTest runs init and cleanup around each data row, so each row gets a new chip, panel, host and
// server start, and no frame or register value carries over from the row before.
class TestSpiPipe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("marovik.app.pipe.debug=false"));
    }

    void init()
    {
        m_runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(m_runtime->isValid());
        // Set before the server starts, so that whatever looks up the runtime directory from then
        // on finds this row's own temporary one.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
        m_bench = std::make_unique<SpiPanelBench<ParityChipModel>>(ParityChipModel::Chip::KDM20847);
        QVERIFY(m_bench->start());
        // The host borrows the bench's applet, so the bench has to exist first and go last. The
        // object name of that applet must be "SpiRaw" for the requests below to find it.
        m_host = std::make_unique<AppletHost>(QList<Applet *>({m_bench->spi.get()}));
        LocalServer::instance()->setHost(m_host.get());
        QVERIFY(LocalServer::instance()->start(QStringLiteral("MarovikSpiTest")));
    }

    void cleanup()
    {
        // Undoes init in reverse: the server stops and forgets the host before the host is
        // destroyed, and the host goes before the bench whose applet it points to.
        LocalServer::instance()->shutdown();
        LocalServer::instance()->setHost(nullptr);
        m_host.reset();
        m_bench.reset();
        m_runtime.reset();
    }

    void setField_thenTransfer_chipSeesTheFrame_data()
    {
        QTest::addColumn<QList<QByteArray>>("sets");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QByteArray>("answer");
        // register 1 of the chip holds 0x155; the answers come back typed
        QTest::newRow("whole word: read register 1")
                << QList<QByteArray>({"set\tSpiRaw.SpiIn[15:0]\ti1024\n"}) << 0x0400
                << QByteArray("i341");
        // The first set clears the word, then the fields add up: 0x8000 for bit 15, 0x0800 for bit
        // 11 and 171 = 0x00AB give 0x88AB. The answer expected is 341 = 0x155, the preset content
        // and not the value being written.
        QTest::newRow("bit by bit: write 0x0AB to register 1")
                << QList<QByteArray>({"set\tSpiRaw.SpiIn[15:0]\ti0\n",
                                      "set\tSpiRaw.SpiIn[15]\ti1\n", "set\tSpiRaw.SpiIn[11]\ti1\n",
                                      "set\tSpiRaw.SpiIn[7:0]\ti171\n"})
                << 0x88AB << QByteArray("i341");
    }

    void setField_thenTransfer_chipSeesTheFrame()
    {
        QFETCH(QList<QByteArray>, sets);
        QFETCH(int, frame);
        QFETCH(QByteArray, answer);
        m_bench->bench.chip.presetRegister(1, 0x155);
        for (const QByteArray &request : sets)
            QCOMPARE(ask(request), QByteArray("ok\n"));
        QCOMPARE(ask("run\tSpiRaw.Transfer\n"), QByteArray("i1"));
        // Comparing the whole list also proves that the sets alone sent nothing and that one run
        // made exactly one frame.
        QCOMPARE(m_bench->bench.chip.frames(), QList<quint16>({quint16(frame)}));
        QCOMPARE(ask("get\tSpiRaw.SpiOut[15:0]\n"), answer);
        QVERIFY(m_bench->shell.logTexts(LogType::Failure).isEmpty());
    }

    void set_valueTheFieldCannotHold_refusedUnwritten_data()
    {
        QTest::addColumn<QByteArray>("request");
        // a value the field cannot hold as it is would be cut to its low bits
        QTest::newRow("past 16 bits") << QByteArray("set\tSpiRaw.SpiIn[]\ti70000\n");
        // The low 32 bits of this number are all zero, so a cut to 32 bits before the range check
        // would pass it off as a valid 0.
        QTest::newRow("2^32") << QByteArray("set\tSpiRaw.SpiIn[]\ti4294967296\n");
        QTest::newRow("negative") << QByteArray("set\tSpiRaw.SpiIn[]\ti-1\n");
        QTest::newRow("past a byte range") << QByteArray("set\tSpiRaw.SpiIn[7:0]\ti256\n");
        QTest::newRow("past one bit") << QByteArray("set\tSpiRaw.SpiIn[3]\ti2\n");
        // Only bits 12 to 15 of this range exist in a 16-bit word, which leaves four bits and a
        // maximum of 15, so 16 is the first value refused.
        QTest::newRow("range past the top bit") << QByteArray("set\tSpiRaw.SpiIn[12:20]\ti16\n");
        QTest::newRow("fraction") << QByteArray("set\tSpiRaw.SpiIn[]\tf1.5\n");
        QTest::newRow("real past 16 bits") << QByteArray("set\tSpiRaw.SpiIn[]\tf65536\n");
        // and a number field that holds no number is no 0
        QTest::newRow("digits then letters") << QByteArray("set\tSpiRaw.SpiIn[]\ti7abc\n");
        QTest::newRow("fraction as integer") << QByteArray("set\tSpiRaw.SpiIn[]\ti1.5\n");
        QTest::newRow("bare i") << QByteArray("set\tSpiRaw.SpiIn[]\ti\n");
        QTest::newRow("real then letters") << QByteArray("set\tSpiRaw.SpiIn[]\tf12abc\n");
        QTest::newRow("bare f") << QByteArray("set\tSpiRaw.SpiIn[]\tf\n");
    }

    void set_valueTheFieldCannotHold_refusedUnwritten()
    {
        QFETCH(QByteArray, request);
        // 4660 is 0x1234, a known word that is not zero, so a refused request that still wrote 0
        // or a few low bits would show.
        QCOMPARE(ask("set\tSpiRaw.SpiIn[]\ti4660\n"), QByteArray("ok\n"));

        QCOMPARE(ask(request), QByteArray("err\n"));
        QCOMPARE(ask("get\tSpiRaw.SpiIn[]\n"), QByteArray("i4660"));
        QVERIFY(m_bench->bench.chip.frames().isEmpty());
        // the next transfer sends the word as it was
        QCOMPARE(ask("run\tSpiRaw.Transfer\n"), QByteArray("i1"));
        QCOMPARE(m_bench->bench.chip.frames(), QList<quint16>({quint16(0x1234)}));
    }

    void set_valueTheFieldHolds_isWritten_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("word");
        QTest::newRow("top of 16 bits")
                << QByteArray("set\tSpiRaw.SpiIn[]\ti65535\n") << QByteArray("i65535");
        // Only the upper byte changes: 0x1234 becomes 0xFF34, which is 65332.
        QTest::newRow("top of a byte")
                << QByteArray("set\tSpiRaw.SpiIn[15:8]\ti255\n") << QByteArray("i65332");
        QTest::newRow("whole real") << QByteArray("set\tSpiRaw.SpiIn[]\tf2\n") << QByteArray("i2");
        // The value lands in the four bits that exist, 12 to 15: 0x1234 becomes 0xF234, which is
        // 62004.
        QTest::newRow("range past the top bit, value within")
                << QByteArray("set\tSpiRaw.SpiIn[12:20]\ti15\n") << QByteArray("i62004");
    }

    void set_valueTheFieldHolds_isWritten()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, word);
        QCOMPARE(ask("set\tSpiRaw.SpiIn[]\ti4660\n"), QByteArray("ok\n"));
        QCOMPARE(ask(request), QByteArray("ok\n"));
        QCOMPARE(ask("get\tSpiRaw.SpiIn[]\n"), word);
    }

    void get_bitsTheRegisterLacks_isRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("no such field") << QByteArray("get\tSpiRaw.SpiIn[junk]\n");
        QTest::newRow("bit above the top") << QByteArray("get\tSpiRaw.SpiIn[16]\n");
        // This range lies wholly above bit 15, unlike 12:20, which a set accepts because part of
        // it exists.
        QTest::newRow("range above the top") << QByteArray("get\tSpiRaw.SpiOut[16:20]\n");
    }

    void get_bitsTheRegisterLacks_isRefused()
    {
        QFETCH(QByteArray, request);
        QCOMPARE(ask(request), QByteArray("err\n"));
        QVERIFY(m_bench->bench.chip.frames().isEmpty());
    }

    void run_functionTheAppletLacks_isRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("unknown name") << QByteArray("run\tSpiRaw.NoSuchFunction\n");
        QTest::newRow("name with brackets") << QByteArray("run\tSpiRaw.Transfer()\n");
        QTest::newRow("name in other case") << QByteArray("run\tSpiRaw.transfer\n");
        QTest::newRow("the help filler") << QByteArray("run\tSpiRaw.__\n");
        // The host does find the applet for this name, so the refusal comes from runFromClient
        // being given an empty item.
        QTest::newRow("empty name") << QByteArray("run\tSpiRaw.\n");
    }

    void run_functionTheAppletLacks_isRefused()
    {
        QFETCH(QByteArray, request);
        QCOMPARE(ask(request), QByteArray("err\n"));
        QVERIFY(m_bench->bench.chip.frames().isEmpty());
    }

    void transfer_boardGone_failureIsLoggedNotBoxed()
    {
        m_bench->bench.board.disconnectBoard(ControlBoard::DisconnectByUser);
        // Setting a field needs no board, so it still succeeds; only the transfer after it fails.
        QCOMPARE(ask("set\tSpiRaw.SpiIn[15:0]\ti1024\n"), QByteArray("ok\n"));
        // the transfer failed, so the client hears so; the failure is in the log, with no box
        // waiting for anyone
        QCOMPARE(ask("run\tSpiRaw.Transfer\n"), QByteArray("err\n"));
        QVERIFY(m_bench->bench.chip.frames().isEmpty());
        QCOMPARE(m_bench->shell.logTexts(LogType::Failure),
                 QStringList({"SPI data transfer failed"}));
        // Nothing in this class clears the prompter between rows, so this expects that no earlier
        // test asked anything either.
        QVERIFY(m_prompter.asked.isEmpty());
    }

private:
    // Sends one request and returns the raw reply. "ok" and "err" end in a newline while typed
    // values such as "i341" do not, and the tests compare the bytes exactly. The server lives in
    // this same process, so the exchange runs beside the event loop; reply is captured by
    // reference and must be filled before that call returns.
    QByteArray ask(const QByteArray &request)
    {
        QByteArray reply;
        const QString path = LocalServer::instance()->pipeName();
        PipeClient::runBesideEventLoop([&] { reply = PipeClient::exchange(path, request); });
        return reply;
    }

    ScriptedPrompter m_prompter;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<SpiPanelBench<ParityChipModel>> m_bench;
    // Declared after the bench so that, should cleanup not have run, the host is still destroyed
    // before the applet it points to.
    std::unique_ptr<AppletHost> m_host;
};

QTEST_MAIN(TestSpiPipe)
#include "tst_spipipe.moc"
