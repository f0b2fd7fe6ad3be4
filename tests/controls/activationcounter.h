#pragma once

#include <QObject>

#include <functional>

// Stands in for an applet: counts the activations that reach its slot_ControlTriggered() and can
// look at the control while the activation is delivered.
class ActivationCounter : public QObject
{
    Q_OBJECT

public:
    int count = 0;
    std::function<void()> onTrigger;

public slots:
    void slot_ControlTriggered()
    {
        ++count;
        if (onTrigger)
            onTrigger();
    }
};
