/*
 * Switches widgets off while the board's state asks for it and restores them afterwards. A state
 * change and refresh() both end in follow(), which compares the widgets wanted now with m_held,
 * releases the entries no longer wanted, then records and disables the new ones. For a held widget
 * setEnabled() changes only the recorded state.
 */
#include "heldcontrols.h"

#include "boardholds.h"
#include "pushbutton.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace CustomControls {

HeldControls::HeldControls(QObject *parent, Controls boardControls, Controls operationStarters)
    : QObject(parent), m_boardControls(std::move(boardControls)),
      m_operationStarters(std::move(operationStarters))
{
    // Only the state is read here: nothing is held until refresh() or the next change asks for the
    // lists.
    connect(BoardHolds::instance(), &BoardHolds::signal_changed, this, &HeldControls::boardChanged);
    // a window built while an operation runs
    m_state = BoardHolds::instance()->state();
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
    // Points into m_held, so it is good only until an entry is added or removed.
    return held != m_held.end() ? &held->second : nullptr;
}

void HeldControls::refresh()
{
    follow();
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

void HeldControls::boardChanged(int state)
{
    m_state = state;
    follow();
}

void HeldControls::follow()
{
    QList<QWidget *> wanted;
    if (m_state == BoardHolds::Reserved && m_boardControls)
        wanted << m_boardControls();
    if (m_state != BoardHolds::Free && m_operationStarters)
        wanted << m_operationStarters();
    // given back first, each with the state its window gave it meanwhile
    for (qsizetype i = m_held.size() - 1; i >= 0; --i) {
        // Copies, because removeAt() destroys the entry before the widget gets its state back.
        const auto [widget, enabled] = m_held.at(i);
        if (widget && wanted.contains(widget.data()))
            continue;
        // Counting down keeps the indexes still to visit valid after a removal; entries of deleted
        // widgets go too.
        m_held.removeAt(i);
        if (widget)
            widget->setEnabled(enabled);
    }
    for (QWidget *widget : std::as_const(wanted)) {
        // A widget in both lists is skipped the second time, or it would be recorded as disabled.
        if (!widget || heldStateOf(widget))
            continue;
        // the widget's own state, not the one its group lends it
        m_held.append({widget, !widget->testAttribute(Qt::WA_ForceDisabled)});
        widget->setEnabled(false);
    }
}

} // namespace CustomControls
