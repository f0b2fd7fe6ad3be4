#pragma once

#include <QApplication>

class PowerEvents;

// The program's application object: it hands the operating system's sleep, wake-up and session-end
// notifications to the controller.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    // Replaces the power notifications (tests hand in their own); the application owns them.
    void setPowerEvents(PowerEvents *events);
    PowerEvents *powerEvents() const { return m_power; }

private:
    PowerEvents *m_power = nullptr;
};
