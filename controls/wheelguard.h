#pragma once

class QWidget;

namespace CustomControls {

// A wheel turn over a control that chooses a value (a combo box, a slider, a dial) changes it only
// while the control has the keyboard, which it takes by Tab or a click, never by the wheel. Any
// other turn goes on to what holds the control, so the panel under the pointer scrolls rather than
// a setting changing on its way past.
void guardWheel(QWidget *control);
// Guards every combo box, slider and dial inside widget; its scroll bars keep the wheel.
void guardWheelInside(QWidget *widget);

} // namespace CustomControls
