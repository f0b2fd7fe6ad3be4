#pragma once

#include <functional>

class QWidget;

namespace CustomControls {

// The drag-out snippets name the applet shown in the main window's active sub-window. The controls
// know nothing of the main window, so the shell hands them a function that finds it.
using ActiveWidgetProvider = std::function<QWidget *()>;

void setActiveSubWindowProvider(ActiveWidgetProvider provider);
// The widget of the active sub-window, or nullptr when there is none (or no provider is set).
QWidget *activeSubWindowWidget();

// Nor do the controls know what an applet is: the shell hands them a function that finds the
// applet holding a widget, for a press on a panel whose sub-window is not the active one.
using HoldingAppletProvider = std::function<QWidget *(QWidget *widget)>;

void setHoldingAppletProvider(HoldingAppletProvider provider);
// The applet that holds widget, or nullptr when none does (or no provider is set).
QWidget *holdingApplet(QWidget *widget);

} // namespace CustomControls
