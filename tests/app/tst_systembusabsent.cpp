// Covers the power layer on a machine without a system bus: the platform's notifications and
// keep-awake request are made without starting Qt's D-Bus thread, and do nothing.
#include "keepawake.h"
#include "powerevents.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                       .size());
}

} // namespace

class TestSystemBusAbsent : public QObject
{
    Q_OBJECT

private slots:
    void platform_noSystemBus_startsNoBusThreadAndDoesNothing();
};

void TestSystemBusAbsent::platform_noSystemBus_startsNoBusThreadAndDoesNothing()
{
    if (QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket")) ||
        QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")))
        QSKIP("this machine has a system bus");
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const int before = threadCount();
    QVERIFY(before > 0);

    std::unique_ptr<PowerEvents> events(PowerEvents::createPlatform(nullptr));
    QVERIFY(events);
    std::unique_ptr<KeepAwake> keepAwake = KeepAwake::createPlatform();
    keepAwake->setActive(true);
    QVERIFY(!keepAwake->isActive());

    QCOMPARE(threadCount(), before);
}

QTEST_GUILESS_MAIN(TestSystemBusAbsent)
#include "tst_systembusabsent.moc"
