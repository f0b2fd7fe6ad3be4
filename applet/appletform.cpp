// A panel's form built on its first show: most panels of a session are never opened, and their
// widgets, style caches and pictures are most of what the program holds after start-up.
#include "applet.h"

#include <QShowEvent>

namespace {

bool formsOnFirstShow = false;

} // namespace

void Applet::setFormsBuiltOnFirstShow(bool on)
{
    formsOnFirstShow = on;
}

bool Applet::formsBuiltOnFirstShow()
{
    return formsOnFirstShow;
}

void Applet::buildFormWhenShown(const QSize &size)
{
    if (!formsOnFirstShow) {
        buildForm();
        return;
    }
    m_formDeferred = true;
    // the window is made for the applet's size before the form is there to give it
    resize(size);
}

void Applet::buildForm() { }

void Applet::formReady() { }

void Applet::refreshWithoutForm(const Binding *) { }

void Applet::ensureForm()
{
    if (!m_formDeferred || m_buildingForm)
        return;
    m_buildingForm = true;
    // setupUi titles the form; the applet keeps the title the controller may have added to
    const QString title = windowTitle();
    buildForm();
    setWindowTitle(title);
    m_formDeferred = false;
    if (m_initialized) {
        // what initialize() does for a form built with the applet
        bindAllControls(false);
        connectFormSlots();
        slot_updateAllControls();
    }
    formReady();
    m_buildingForm = false;
}

void Applet::showEvent(QShowEvent *event)
{
    // a window shown some other way than showWindow() or the menu action
    if (m_formDeferred) {
        ensureForm();
        // widgets made under a parent that is being shown wait for a show of their own
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        }
    }
    QWidget::showEvent(event);
}
