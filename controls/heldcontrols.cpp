#include "heldcontrols.h"

#include "boardholds.h"
#include "pushbutton.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace CustomControls {

HeldControls::HeldControls(QObject *parent, Controls controls)
    : QObject(parent), m_controls(std::move(controls))
{
    connect(BoardHolds::instance(), &BoardHolds::signal_held, this, &HeldControls::boardHeld);
    // a window built while the board is held
    m_boardHeld = BoardHolds::instance()->isHeld();
}

void HeldControls::setEnabled(const QList<QWidget *> &widgets, bool enabled)
{
    for (QWidget *widget : widgets) {
        if (!widget)
            continue;
        if (bool *heldState = heldStateOf(widget))
            *heldState = enabled;
        else
            widget->setEnabled(enabled);
    }
}

bool *HeldControls::heldStateOf(const QWidget *widget)
{
    const auto held = std::find_if(m_held.begin(), m_held.end(),
                                   [widget](const auto &entry) { return entry.first == widget; });
    return held != m_held.end() ? &held->second : nullptr;
}

void HeldControls::holdNow()
{
    m_own = true;
    take();
}

void HeldControls::letGo()
{
    m_own = false;
    giveBack();
}

void HeldControls::refresh()
{
    take();
}

QList<QWidget *> HeldControls::functionButtons(const QWidget *window)
{
    QList<QWidget *> buttons;
    for (PushButton *button : window->findChildren<PushButton *>()) {
        if (!button->functionName().isEmpty())
            buttons.append(button);
    }
    return buttons;
}

void HeldControls::boardHeld(bool held)
{
    m_boardHeld = held;
    if (held)
        take();
    else
        giveBack();
}

void HeldControls::take()
{
    if (!isHolding() || !m_controls)
        return;
    const QList<QWidget *> widgets = m_controls();
    for (QWidget *widget : widgets) {
        if (!widget || heldStateOf(widget))
            continue;
        // the widget's own state, not the one its group lends it
        m_held.append({widget, !widget->testAttribute(Qt::WA_ForceDisabled)});
        widget->setEnabled(false);
    }
}

void HeldControls::giveBack()
{
    if (isHolding())
        return;
    const QList<QPair<QPointer<QWidget>, bool>> held = std::exchange(m_held, {});
    for (const auto &[widget, enabled] : held) {
        if (widget)
            widget->setEnabled(enabled);
    }
}

} // namespace CustomControls
