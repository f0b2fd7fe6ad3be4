#include "logind.h"

#include "applog.h"
#include "powerevents.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

class LogindPowerEvents : public PowerEvents
{
    Q_OBJECT

public:
    LogindPowerEvents(const QDBusConnection &bus, QObject *parent) : PowerEvents(parent)
    {
        if (!bus.isConnected()) {
            qCDebug(lcApp) << "No system bus: no sleep notifications";
            return;
        }
        // the bus offers these only by signature text
        QDBusConnection(bus).connect(service, path, managerInterface,
                                     QStringLiteral("PrepareForSleep"), this,
                                     SLOT(slot_prepareForSleep(bool)));
        QDBusConnection(bus).connect(service, path, managerInterface,
                                     QStringLiteral("PrepareForShutdown"), this,
                                     SLOT(slot_prepareForShutdown(bool)));
    }

private slots:
    void slot_prepareForSleep(bool start)
    {
        if (start)
            emit signal_suspend();
        else
            emit signal_resume();
    }
    void slot_prepareForShutdown(bool start)
    {
        if (start)
            emit signal_sessionEnd();
    }
};

// logind keeps the machine awake for as long as the descriptor its Inhibit call returned is open.
class LogindKeepAwake : public KeepAwake
{
public:
    explicit LogindKeepAwake(const QDBusConnection &bus) : m_bus(bus) { }

    void setActive(bool on) override
    {
        if (!on) {
            m_inhibitor = QDBusUnixFileDescriptor();
            return;
        }
        if (m_inhibitor.isValid() || !m_bus.isConnected())
            return;
        QDBusInterface manager(service, path, managerInterface, m_bus);
        const QDBusReply<QDBusUnixFileDescriptor> reply = manager.call(
                QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), QStringLiteral("Marovik"),
                QStringLiteral("Never sleep is on"), QStringLiteral("block"));
        if (reply.isValid())
            m_inhibitor = reply.value();
        else
            qCWarning(lcApp) << "Cannot keep the machine awake:" << reply.error().message();
    }

    bool isActive() const override { return m_inhibitor.isValid(); }

private:
    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_inhibitor;
};

} // namespace

PowerEvents *createLogindPowerEvents(const QDBusConnection &bus, QObject *parent)
{
    return new LogindPowerEvents(bus, parent);
}

std::unique_ptr<KeepAwake> createLogindKeepAwake(const QDBusConnection &bus)
{
    return std::make_unique<LogindKeepAwake>(bus);
}

namespace {

// The system bus, or a connection that is not connected when the machine has no system bus at
// all: no address given and no socket at the standard place. Asking Qt for the bus starts its
// D-Bus thread and library, which stay for the whole run, even when there is no bus to reach.
QDBusConnection systemBusIfAny()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") &&
        !QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket")) &&
        !QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")))
        return QDBusConnection(QString());
    return QDBusConnection::systemBus();
}

} // namespace

PowerEvents *PowerEvents::createPlatform(QObject *parent)
{
    return createLogindPowerEvents(systemBusIfAny(), parent);
}

std::unique_ptr<KeepAwake> KeepAwake::createPlatform()
{
    return createLogindKeepAwake(systemBusIfAny());
}

#include "logind.moc"
