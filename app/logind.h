#pragma once

#include "keepawake.h"

#include <memory>

class PowerEvents;
class QDBusConnection;
class QObject;

// On Linux the login manager (logind) tells of sleep and shutdown and holds sleep inhibitors, over
// the system bus. These take the bus to use, so tests can stand a fake manager on a private bus.
PowerEvents *createLogindPowerEvents(const QDBusConnection &bus, QObject *parent);
std::unique_ptr<KeepAwake> createLogindKeepAwake(const QDBusConnection &bus);
