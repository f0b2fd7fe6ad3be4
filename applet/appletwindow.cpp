// The applet's window container and menu action, the help key and the message functions.
#include "applet.h"

#include "applethelper.h"
#include "appletshell.h"
#include "lineedit.h"
#include "logtype.h"
#include "prompter.h"
#include "realedit.h"
#include "windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMdiSubWindow>

namespace {

// the frame a sub-window adds around the applet, free and fixed
constexpr int FrameWidth = 20;
constexpr int FrameHeight = 40;
constexpr int FixedFrameWidth = 10;
constexpr int FixedFrameHeight = 35;

bool isHelpKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier;
}

// A number field of the form that takes typing: a Space or Return typed there reaches at most
// the field's own value, never the board.
bool isNumberField(const QWidget *widget)
{
    if (const auto *edit = qobject_cast<const CustomControls::LineEdit *>(widget))
        return edit->isEditable();
    if (const auto *edit = qobject_cast<const CustomControls::RealEdit *>(widget))
        return edit->isEditable();
    return false;
}

} // namespace

QWidget *Applet::createWindow(int newMode, QWidget *parent)
{
    mode = newMode;
    if (mode == DockWindow) {
        if (dockWidget)
            return dockWidget;
        dockWidget = new QDockWidget(windowTitle(), parent);
        dockWidget->setWidget(this);
        dockWidget->hide();
        dockWidget->installEventFilter(this);
        return dockWidget;
    }
    if (mode != MdiWindow)
        return nullptr;
    if (subWindow)
        return subWindow;
    // the main window adds the sub-window to its MDI area, which then owns it
    subWindow = new QMdiSubWindow(nullptr);
    subWindow->setWidget(this);
    // a form drawn smaller than its layout needs would show squashed controls: take what it needs
    const QSize formSize = size().expandedTo(minimumSizeHint());
    subWindow->setGeometry(
            QRect(pos(), QSize(formSize.width() + FrameWidth, formSize.height() + FrameHeight)));
    if (fixedWidth)
        subWindow->setFixedWidth(formSize.width() + FixedFrameWidth);
    if (fixedHeight)
        subWindow->setFixedHeight(formSize.height() + FixedFrameHeight);
    subWindow->setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    subWindow->hide();
    subWindow->installEventFilter(this);
    connect(this, &Applet::signal_HideWindow, this, &Applet::slot_SetInactiveWindow);
    return subWindow;
}

QWidget *Applet::container() const
{
    if (mode == MdiWindow)
        return subWindow;
    if (mode == DockWindow)
        return dockWidget;
    return nullptr;
}

QAction *Applet::action()
{
    if (toggleAction)
        return toggleAction;
    if (mode == DockWindow && dockWidget) {
        toggleAction = dockWidget->toggleViewAction();
        toggleAction->setIcon(windowIcon());
        connect(dockWidget, &QDockWidget::visibilityChanged, this, &Applet::slot_SetInactiveWindow);
    } else if (mode == MdiWindow) {
        toggleAction = new QAction(windowTitle(), nullptr);
        m_ownsAction = true;
        toggleAction->setCheckable(true);
        toggleAction->setWhatsThis(objectName());
        toggleAction->setIcon(windowIcon());
        connect(toggleAction, &QAction::triggered, this, &Applet::slot_ActionTriggered);
    }
    return toggleAction;
}

void Applet::releaseAction()
{
    if (mode == MdiWindow)
        disconnect(this, &Applet::signal_HideWindow, this, &Applet::slot_SetInactiveWindow);
    if (toggleAction && m_ownsAction) {
        disconnect(toggleAction, &QAction::triggered, this, &Applet::slot_ActionTriggered);
        delete toggleAction;
    } else if (toggleAction && dockWidget) {
        disconnect(dockWidget, &QDockWidget::visibilityChanged, this,
                   &Applet::slot_SetInactiveWindow);
    }
    toggleAction = nullptr;
    m_ownsAction = false;
}

void Applet::showWindow()
{
    // the controller hides every active applet on a disconnect, windows or not
    QWidget *window = container();
    if (!window)
        return;
    ensureForm();
    window->setVisible(true);
    if (toggleAction)
        toggleAction->setChecked(true);
}

void Applet::hideWindow()
{
    QWidget *window = container();
    if (!window)
        return;
    window->setVisible(false);
    if (toggleAction)
        toggleAction->setChecked(false);
}

void Applet::slot_ActionTriggered()
{
    QWidget *window = container();
    if (window && toggleAction) {
        if (toggleAction->isChecked())
            ensureForm();
        window->setVisible(toggleAction->isChecked());
        if (toggleAction->isChecked())
            takeKeyboard();
    }
}

void Applet::takeKeyboard()
{
    QWidget *window = container();
    if (!window || !window->isVisible())
        return;
    window->raise();
    // The form's first number field in tab order takes the keyboard: on its first control (a
    // generator's switch, a button) a stray Space would start something on the board. A form
    // without one gives it to its first control that Tab would reach. One that turns the
    // keyboard away is passed over for the next.
    for (const bool numberFieldsOnly : {true, false}) {
        for (QWidget *widget = nextInFocusChain(); widget && widget != this;
             widget = widget->nextInFocusChain()) {
            if (!isAncestorOf(widget) || !widget->isEnabled() || !widget->isVisible() ||
                !(widget->focusPolicy() & Qt::TabFocus) ||
                (numberFieldsOnly && !isNumberField(widget)))
                continue;
            widget->setFocus(Qt::TabFocusReason);
            if (widget->window()->focusWidget() == widget)
                return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void Applet::slot_SetInactiveWindow()
{
    if (mode == DockWindow) {
        // the dock reports showing as well as hiding here; its action follows what it is now
        if (toggleAction && dockWidget)
            toggleAction->setChecked(!dockWidget->isHidden());
        return;
    }
    if (toggleAction)
        toggleAction->setChecked(false);
    if (mode == MdiWindow && subWindow)
        subWindow->hide();
}

void Applet::closeEvent(QCloseEvent *event)
{
    event->ignore();
    emit signal_HideWindow();
}

bool Applet::isWindowVisible() const
{
    return isVisible();
}

void Applet::slot_adjustSize()
{
    adjustSize();
    if (QWidget *window = container())
        window->adjustSize();
}

QString Applet::title() const
{
    return windowTitle();
}

void Applet::setTitle(const QString &title)
{
    setWindowTitle(title);
}

void Applet::setName(const QString &name)
{
    setObjectName(name);
    if (toggleAction)
        toggleAction->setText(name);
    setWindowTitle(name);
}

void Applet::setEnabled(bool enabled)
{
    if (QAction *toggle = action())
        toggle->setEnabled(enabled);
    QWidget::setEnabled(enabled);
}

void Applet::keyPressEvent(QKeyEvent *event)
{
    if (isHelpKey(event))
        slot_showHelp();
    // every other key ends here rather than reach the main window
    event->accept();
}

bool Applet::eventFilter(QObject *watched, QEvent *event)
{
    // A sub-window or dock takes the focus itself when it is activated with no control to hand
    // it to; a key pressed then never reaches the applet inside.
    if (event->type() == QEvent::KeyPress && watched == container() &&
        isHelpKey(static_cast<QKeyEvent *>(event))) {
        slot_showHelp();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *Applet::helpWidget() const
{
    return helpWindow.data();
}

void Applet::slot_showHelp()
{
    if (!helpWindow)
        helpWindow = new AppletHelper(this, QStringLiteral("HELP:") + windowTitle());
    helpWindow->updateHelp(QStringLiteral("functions+nodes"));
    CustomControls::placeOnWorkArea(helpWindow);
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
    QApplication::setActiveWindow(helpWindow);
}

int Applet::showWarning(const QString &text, QMessageBox::StandardButtons buttons)
{
    if (!interactiveMode || quiet) {
        emit signal_log(LogType::Warning, text);
        lastAnswer = 0;
        return 0;
    }
    const int answer = Prompter::instance()->warning(windowTitle(), text, QString(), int(buttons),
                                                     QMessageBox::NoButton);
    lastAnswer = answer == QMessageBox::Abort ? 1 : 2;
    return answer;
}

int Applet::showError(const QString &text, QMessageBox::StandardButtons buttons)
{
    // a warning answered other than Abort lets the error that follows it go to the log
    const bool box = interactiveMode && !quiet && lastAnswer != 2;
    lastAnswer = 1;
    if (!box) {
        emit signal_log(LogType::Error, text);
        return 0;
    }
    return Prompter::instance()->critical(windowTitle(), text, int(buttons), QMessageBox::NoButton);
}

int Applet::showInfo(const QString &text, QMessageBox::StandardButtons buttons)
{
    lastAnswer = 0;
    if (!interactiveMode || quiet) {
        emit signal_log(LogType::Info, text);
        return 0;
    }
    // an information box only offers OK
    Q_UNUSED(buttons)
    Prompter::instance()->information(windowTitle(), text);
    return QMessageBox::Ok;
}
