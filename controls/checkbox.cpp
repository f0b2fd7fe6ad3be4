/*
 * Maps a tick to the numbers 1 and 0 and keeps the user from toggling a read-only box without
 * graying it out. The mouse press, the toggle keys and the mnemonic's shortcut event are each
 * stopped in their own handler. setValue bypasses these, so the program can still change a
 * read-only box.
 */
#include "checkbox.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace CustomControls {

namespace {
bool isToggleKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
}
} // namespace

CheckBox::CheckBox(QWidget *parent) : QCheckBox(parent), UniversalControl(this)
{
    setType(ControlType::CheckBox);
}

CheckBox::~CheckBox() = default;

void CheckBox::setValue(double value)
{
    setChecked(value != 0.0);
}

double CheckBox::value() const
{
    return isChecked() ? 1.0 : 0.0;
}

QMetaMethod CheckBox::activationSignal() const
{
    return QMetaMethod::fromSignal(&QAbstractButton::clicked);
}

QString CheckBox::toolTipText() const
{
    return QStringLiteral("<font color=blue>%1</><br><font color=grey>%2</>")
            .arg(accessibleName(), descriptionText());
}

bool CheckBox::event(QEvent *event)
{
    // Built just before the base class shows it, so the name and description are current.
    if (event->type() == QEvent::ToolTip)
        setToolTip(toolTipText());
    else if (event->type() == QEvent::Shortcut && !m_editable)
        return true;
    return QCheckBox::event(event);
}

void CheckBox::mousePressEvent(QMouseEvent *event)
{
    // Without the base press the button never goes down, so the release that follows does not
    // click.
    if (m_editable)
        QCheckBox::mousePressEvent(event);
    dragOnCtrlPress(event);
}

void CheckBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleClick();
    // QWidget's handler passes the event to mousePressEvent, so the second press of a double click
    // obeys read-only too.
    QWidget::mouseDoubleClickEvent(event);
}

void CheckBox::mouseMoveEvent(QMouseEvent *)
{
    update();
}

void CheckBox::keyPressEvent(QKeyEvent *event)
{
    if (!m_editable && isToggleKey(event))
        return;
    QCheckBox::keyPressEvent(event);
}

void CheckBox::keyReleaseEvent(QKeyEvent *event)
{
    if (!m_editable && isToggleKey(event))
        return;
    QCheckBox::keyReleaseEvent(event);
}

void CheckBox::leaveEvent(QEvent *)
{
    update();
}

void CheckBox::paintEvent(QPaintEvent *event)
{
    QCheckBox::paintEvent(event);
    paintCtrlHighlight();
}

} // namespace CustomControls
