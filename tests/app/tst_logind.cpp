// Covers the Linux power layer against a stand-in login manager on a private bus: sleep, wake-up
// and shutdown notifications, and the keep-awake inhibitor held once and released.
#include "keepawake.h"
#include "logind.h"
#include "powerevents.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <poll.h>
#include <unistd.h>

// Answers as the login manager does: Inhibit hands out the write end of a pipe; the test keeps
// the read end and sees the inhibitor end when every write end is closed.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogind() override
    {
        for (int fd : readEnds)
            ::close(fd);
    }

    QList<int> readEnds;
    QStringList inhibited;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        inhibited << QStringList {what, who, why, mode}.join(QLatin1Char('|'));
        int fds[2];
        if (::pipe(fds) != 0)
            return QDBusUnixFileDescriptor();
        readEnds << fds[0];
        QDBusUnixFileDescriptor descriptor(fds[1]); // keeps a copy of its own
        ::close(fds[1]);
        return descriptor;
    }

signals:
    void PrepareForSleep(bool start);
    void PrepareForShutdown(bool start);
};

namespace {

// True once nobody holds the write end of the pipe any more.
bool writersGone(int readEnd)
{
    pollfd entry {readEnd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP);
}

} // namespace

class TestLogind : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sleepAndWake_becomeSuspendAndResume();
    void shutdown_becomesSessionEnd();
    void keepAwake_holdsOneInhibitorUntilReleased();
    void noBus_doesNothing();

private:
    QProcess m_daemon;
    QString m_address;
    // The manager answers on a thread of its own: the code under test calls it and waits.
    QThread m_serviceThread;
    FakeLogind *m_logindObject = nullptr;
};

void TestLogind::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    m_daemon.start(daemon,
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 20000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();

    m_logindObject = new FakeLogind;
    m_logindObject->moveToThread(&m_serviceThread);
    m_serviceThread.start();
    QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
    QVERIFY(service.isConnected());
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), m_logindObject,
                                   QDBusConnection::ExportAllSlots |
                                           QDBusConnection::ExportAllSignals));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));
}

void TestLogind::cleanupTestCase()
{
    QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
    service.unregisterService(QStringLiteral("org.freedesktop.login1"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    // the bus threads let go of the connections' objects once events have run
    QTest::qWait(200);
    m_serviceThread.quit();
    m_serviceThread.wait();
    delete m_logindObject;
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

void TestLogind::sleepAndWake_becomeSuspendAndResume()
{
    QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    QVERIFY(client.isConnected());
    std::unique_ptr<PowerEvents> events(createLogindPowerEvents(client, nullptr));
    QSignalSpy suspended(events.get(), &PowerEvents::signal_suspend);
    QSignalSpy resumed(events.get(), &PowerEvents::signal_resume);

    // the subscription is asynchronous: repeat until it has reached the bus
    QTRY_VERIFY_WITH_TIMEOUT((emit m_logindObject->PrepareForSleep(true), suspended.size() > 0),
                             20000);
    QTest::qWait(300); // the repeats still on their way
    QCOMPARE(resumed.size(), 0);
    const int before = suspended.size();
    emit m_logindObject->PrepareForSleep(false);
    QTRY_COMPARE_WITH_TIMEOUT(resumed.size(), 1, 20000);
    QCOMPARE(suspended.size(), before);
}

void TestLogind::shutdown_becomesSessionEnd()
{
    QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    std::unique_ptr<PowerEvents> events(createLogindPowerEvents(client, nullptr));
    QSignalSpy ending(events.get(), &PowerEvents::signal_sessionEnd);
    QSignalSpy suspended(events.get(), &PowerEvents::signal_suspend);
    QTRY_VERIFY_WITH_TIMEOUT((emit m_logindObject->PrepareForShutdown(true), ending.size() > 0),
                             20000);
    QTest::qWait(300);
    const int before = ending.size();
    emit m_logindObject->PrepareForShutdown(false); // a cancelled shutdown ends nothing
    QTest::qWait(200);
    QCOMPARE(ending.size(), before);
    QCOMPARE(suspended.size(), 0);
}

void TestLogind::keepAwake_holdsOneInhibitorUntilReleased()
{
    QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    std::unique_ptr<KeepAwake> keepAwake = createLogindKeepAwake(client);
    QVERIFY(!keepAwake->isActive());

    m_logindObject->inhibited.clear();
    m_logindObject->readEnds.clear();
    keepAwake->setActive(true);
    QVERIFY(keepAwake->isActive());
    // the main window repeats the request while "Never sleep" stays on: one inhibitor only
    keepAwake->setActive(true);
    QCOMPARE(m_logindObject->inhibited.size(), 1);
    QCOMPARE(m_logindObject->inhibited.first(),
             QString("sleep:idle|Marovik|Never sleep is on|block"));
    QVERIFY(!writersGone(m_logindObject->readEnds.first()));

    keepAwake->setActive(false);
    QVERIFY(!keepAwake->isActive());
    QTRY_VERIFY(writersGone(m_logindObject->readEnds.first()));

    keepAwake->setActive(false);
    keepAwake->setActive(true);
    QCOMPARE(m_logindObject->inhibited.size(), 2);
    keepAwake.reset();
    QTRY_VERIFY(writersGone(m_logindObject->readEnds.last()));
}

void TestLogind::noBus_doesNothing()
{
    const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
    QVERIFY(!none.isConnected());
    std::unique_ptr<PowerEvents> events(createLogindPowerEvents(none, nullptr));
    std::unique_ptr<KeepAwake> keepAwake = createLogindKeepAwake(none);
    keepAwake->setActive(true);
    QVERIFY(!keepAwake->isActive());
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

QTEST_GUILESS_MAIN(TestLogind)
#include "tst_logind.moc"
