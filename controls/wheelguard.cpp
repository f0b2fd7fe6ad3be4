#include "wheelguard.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>

namespace CustomControls {

namespace {

class WheelGuard : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget *>(watched)->hasFocus())
            return false;
        // ignored, the turn goes on to the parent
        event->ignore();
        return true;
    }
};

QObject *wheelGuard()
{
    static QPointer<QObject> guard;
    if (!guard)
        guard = new WheelGuard(qApp);
    return guard;
}

} // namespace

void guardWheel(QWidget *control)
{
    // Qt hands the keyboard to a control that takes it by the wheel (the default of combo boxes
    // and dials) before the turn arrives; Tab and a click still give it
    if (control->focusPolicy() == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(wheelGuard());
}

void guardWheelInside(QWidget *widget)
{
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        const bool slider =
                qobject_cast<QAbstractSlider *>(child) && !qobject_cast<QScrollBar *>(child);
        if (slider || qobject_cast<QComboBox *>(child))
            guardWheel(child);
    }
}

} // namespace CustomControls
