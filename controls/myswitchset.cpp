/*
 * Keeps a group of switches in step: a click or a setState call changes one switch, then applyRule
 * carries its value to the others. The rule writes through setCurrentState, which does not emit
 * signal_clicked, so one change starts no further round. In a mode other than Exclusive and Follow
 * the switches stay independent.
 */
#include "myswitchset.h"

#include "myswitch.h"

namespace CustomControls {

MySwitchSet::MySwitchSet(int mode) : m_mode(mode) { }

MySwitchSet::~MySwitchSet()
{
    // a switch listed twice is null by its second turn
    for (const QPointer<MySwitch> &sw : qAsConst(m_switches))
        delete sw.data();
}

void MySwitchSet::addSwitch(MySwitch *sw)
{
    if (!sw)
        return;
    m_switches.append(sw);
    connect(sw, &MySwitch::signal_clicked, this, &MySwitchSet::slot_SwitchClick);
}

MySwitch *MySwitchSet::switchAt(int index) const
{
    return m_switches.value(index).data();
}

void MySwitchSet::setState(int index, int value)
{
    MySwitch *sw = switchAt(index);
    if (!sw)
        return;
    sw->setCurrentState(value);
    applyRule(sw);
}

void MySwitchSet::setState(const QString &name, int value)
{
    for (int i = 0; i < m_switches.size(); ++i) {
        if (m_switches.at(i) && m_switches.at(i)->name() == name) {
            setState(i, value);
            return;
        }
    }
}

void MySwitchSet::slot_SwitchClick()
{
    if (auto *sw = qobject_cast<MySwitch *>(sender()))
        applyRule(sw);
}

void MySwitchSet::applyRule(MySwitch *changed)
{
    if (m_mode != Exclusive && m_mode != Follow)
        return;
    const int state = changed->currentState();
    // a receiver of the state signals may add switches while the rule runs
    const QList<QPointer<MySwitch>> switches = m_switches;
    for (const QPointer<MySwitch> &sw : switches) {
        if (!sw || sw == changed)
            continue;
        // Exclusive asks for the state whose value is 0, not for the first state. A switch without
        // a state of the value asked for stays as it is.
        sw->setCurrentState(m_mode == Exclusive ? 0 : state);
    }
}

} // namespace CustomControls
