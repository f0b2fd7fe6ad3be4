/*
 * Turns the platform's power signals into calls on the global controller, which is tested on each
 * signal because it may be null.
 */
#include "application.h"

#include "applog.h"
#include "mainapp.h"
#include "powerevents.h"

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setPowerEvents(PowerEvents::createPlatform(this));
}

void Application::setPowerEvents(PowerEvents *events)
{
    // Deleting the old object also drops its connections, so a replaced source reports nothing
    // more; deleting null does nothing.
    delete m_power;
    m_power = events;
    if (!m_power)
        return;
    m_power->setParent(this);
    connect(m_power, &PowerEvents::signal_suspend, this, [] {
        if (mainApp)
            mainApp->powerSuspend();
    });
    // the board is not connected again after a wake-up; the user does that
    connect(m_power, &PowerEvents::signal_resume, this, [] {
        if (mainApp)
            mainApp->powerResume();
    });
    connect(m_power, &PowerEvents::signal_sessionEnd, this, [] { qCDebug(lcApp) << "logout"; });
}
