/*
 * Maps a radio button to 0 or 1 and filters its input: mouse presses, click keys and shortcuts
 * reach QRadioButton only while the button is editable, whereas the Ctrl drag is tried in both
 * states.
 */
#include "radiobutton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace CustomControls {

namespace {
bool isClickKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
}
} // namespace

RadioButton::RadioButton(QWidget *parent) : QRadioButton(parent), UniversalControl(this)
{
    setType(ControlType::RadioButton);
}

RadioButton::~RadioButton() = default;

void RadioButton::setValue(double value)
{
    setChecked(value != 0.0);
}

double RadioButton::value() const
{
    return isChecked() ? 1.0 : 0.0;
}

QMetaMethod RadioButton::activationSignal() const
{
    return QMetaMethod::fromSignal(&QAbstractButton::clicked);
}

// An uncheckable button still emits clicked(), which would write 0 into a read-only field, so a
// read-only button takes no click from the mouse, the keyboard or its mnemonic.
bool RadioButton::event(QEvent *event)
{
    // Returning true consumes the mnemonic, so QAbstractButton does not turn it into a click.
    if (event->type() == QEvent::Shortcut && !isEditable())
        return true;
    return QRadioButton::event(event);
}

void RadioButton::mousePressEvent(QMouseEvent *event)
{
    // Without the base press the button does not go down, so the release that follows emits no
    // clicked().
    if (isEditable())
        QRadioButton::mousePressEvent(event);
    dragOnCtrlPress(event);
}

void RadioButton::mouseMoveEvent(QMouseEvent *)
{
    update();
}

void RadioButton::keyPressEvent(QKeyEvent *event)
{
    if (!isEditable() && isClickKey(event))
        return;
    QRadioButton::keyPressEvent(event);
}

void RadioButton::keyReleaseEvent(QKeyEvent *event)
{
    // QAbstractButton clicks on release, so blocking the press alone would not cover a button made
    // read-only while the key is down.
    if (!isEditable() && isClickKey(event))
        return;
    QRadioButton::keyReleaseEvent(event);
}

void RadioButton::leaveEvent(QEvent *)
{
    update();
}

void RadioButton::paintEvent(QPaintEvent *event)
{
    QRadioButton::paintEvent(event);
    paintCtrlHighlight();
}

} // namespace CustomControls
