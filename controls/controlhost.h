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

} // namespace CustomControls
