#include "logind.h"

#include "applog.h"
#include "powerevents.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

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

PowerEvents *PowerEvents::createPlatform(QObject *parent)
{
    return createLogindPowerEvents(QDBusConnection::systemBus(), parent);
}

std::unique_ptr<KeepAwake> KeepAwake::createPlatform()
{
    return createLogindKeepAwake(QDBusConnection::systemBus());
}

#include "logind.moc"
