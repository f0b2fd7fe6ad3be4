// Covers the raw SPI panel inside the controller: a register field set and the transfer run by
// name through the automation pipe reach the chip model on the emulator through the controller's
// own board link, and the answer is read back the same way.
#include "chipbench.h"
#include "localserver.h"
#include "mainapp.h"
#include "paritychipmodel.h"
#include "pipeclient.h"
#include "shellfixture.h"
#include "spiraw.h"

#include <QLoggingCategory>
#include <QtTest>

using namespace ShellFixture;

class TestSpiMainApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false"));
        m_dir = std::make_unique<WorkingDirectory>();
        QVERIFY(m_emulator.start());
        m_chip.attachTo(m_emulator);

        mainApp = MainApp::instance();
        MainApp::AppletSlot logs;
        logs.name = QStringLiteral("Logs");
        logs.menu = MainApp::ProjectMenu;
        logs.dock = true;
        logs.create = []() -> Applet * { return new ShellTestApplet(QStringLiteral("Logs")); };
        MainApp::AppletSlot spi;
        spi.name = QStringLiteral("SpiRaw");
        spi.create = []() -> Applet * { return new SpiRaw; };
        spi.publish = [](Applet *applet) { spiRawApplet = static_cast<SpiRaw *>(applet); };
        mainApp->setAppletSlots({logs, spi});
        QVERIFY(mainApp->init());
        mainApp->start();
        QVERIFY(spiRawApplet);
        // the chip answers every frame; a loaded machine must not make a slow answer a miss
        mainApp->board()->setTimeout(10000);
        QVERIFY(mainApp->connectBoard(m_emulator.devicePath()));
        // the controller serves the pipe itself
        QVERIFY(LocalServer::instance()->isListening());
    }

    void cleanupTestCase()
    {
        mainApp->shutdown();
        QVERIFY(!spiRawApplet);
        m_emulator.setCommandHandler(nullptr);
        m_dir.reset();
    }

    void init()
    {
        m_chip.clearFrames();
        m_emulator.clearRecord();
    }

    void pipe_setFieldAndTransfer_chipSeesTheFrame_data()
    {
        QTest::addColumn<QList<QByteArray>>("sets");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QByteArray>("answer");
        // register 1 of the chip holds 0x155; the write follows the read, so the chip answers its
        // status flags, none of them set
        QTest::newRow("read register 1") << QList<QByteArray>({"set\tSpiRaw.SpiIn[15:0]\ti1024\n"})
                                         << 0x0400 << QByteArray("i341");
        QTest::newRow("write 0x0AB to register 1, one field at a time")
                << QList<QByteArray>({"set\tSpiRaw.SpiIn[15:0]\ti0\n",
                                      "set\tSpiRaw.SpiIn[15]\ti1\n", "set\tSpiRaw.SpiIn[11]\ti1\n",
                                      "set\tSpiRaw.SpiIn[7:0]\ti171\n"})
                << 0x88AB << QByteArray("i0");
    }

    void pipe_setFieldAndTransfer_chipSeesTheFrame()
    {
        QFETCH(QList<QByteArray>, sets);
        QFETCH(int, frame);
        QFETCH(QByteArray, answer);
        m_chip.presetRegister(1, 0x155);
        for (const QByteArray &request : sets)
            QCOMPARE(ask(request), QByteArray("ok\n"));
        QCOMPARE(ask("run\tSpiRaw.Transfer\n"), QByteArray("i1"));
        QCOMPARE(m_chip.frames(), QList<quint16>({quint16(frame)}));
        QCOMPARE(ask("get\tSpiRaw.SpiOut[15:0]\n"), answer);
    }

    void pipe_setSpiFreq_sendsTheClock()
    {
        QCOMPARE(ask("set\tSpiRaw.SPIFreq\ti500\n"), QByteArray("ok\n"));
        QCOMPARE(ask("run\tSpiRaw.setSPIFreq\n"), QByteArray("i1"));
        QCOMPARE(m_emulator.value("SPI0CS0SPEED"), QByteArray("500000"));
    }

private:
    QByteArray ask(const QByteArray &request)
    {
        QByteArray reply;
        const QString path = LocalServer::instance()->pipeName();
        PipeClient::runBesideEventLoop([&] { reply = PipeClient::exchange(path, request); });
        return reply;
    }

    BoardEmulator m_emulator;
    ParityChipModel m_chip {ParityChipModel::Chip::KDM20847};
    ScriptedPrompter m_prompter;
    std::unique_ptr<WorkingDirectory> m_dir;
};

QTEST_MAIN(TestSpiMainApp)
#include "tst_spimainapp.moc"
