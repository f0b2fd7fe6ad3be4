#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace CustomControls {

// Where a window of the given client geometry and frame goes so that all of it, frame included,
// lies in the work area: moved in by the least distance, and shrunk to the area when it is larger
// (a fixed-size window that is larger keeps its size and shows its top left corner).
QRect fitIntoWorkArea(const QRect &geometry, const QMargins &frame, const QRect &area,
                      bool resizable = true);

// The frame the window manager put around a top-level window; none before it has framed it.
QMargins frameMargins(const QWidget *window);

// Puts a top-level tool window (one that is not an MDI sub-window) fully on the work area of the
// screen the user works on, before it is shown: the first time centred over the active window (or
// the work area), later where the user left it, pulled back onto the work area when it would hang
// over an edge.
void placeOnWorkArea(QWidget *window);

} // namespace CustomControls
