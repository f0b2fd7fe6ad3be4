#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QWidget;

// Keeps the keyboard on what is on screen, for the whole application. Qt leaves the focus on a
// control of a sub-window that is hidden (it looks for the next control only inside that
// sub-window), so keys typed after a panel or the settings were closed would go on into them.
// Here, whenever a window that holds the keyboard leaves the screen, the keyboard goes on:
// - an MDI sub-window or a dock of the main window: to the sub-window of the middle area the user
//   was in last, else to the empty middle area;
// - a window of its own (a help window, the firmware window, a box): to the window that was
//   active before it, else to the main window.
// A key that still finds its receiver off screen is handed to where the keyboard is then.
class KeyboardHandover : public QObject
{
    Q_OBJECT

public:
    // Watches every widget of the application from now on, until it is destroyed.
    KeyboardHandover(QMainWindow *mainWindow, QMdiArea *area, QObject *parent = nullptr);
    ~KeyboardHandover() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A widget is being hidden: when the keyboard is inside it, it goes on.
    void leaving(QWidget *widget);
    // Gives the keyboard to a visible sub-window of the area outside leaving, else to the area
    // itself; leaving lies inside the main window.
    void handOn(QWidget *leaving);
    void focusInto(QMdiSubWindow *window);
    // The active window is leaving: the one active before it takes over.
    void activateAnother(QWidget *leaving);
    void remember(QWidget *window);

    QPointer<QMainWindow> m_mainWindow;
    QPointer<QMdiArea> m_area;
    // the windows of their own in the order they were active, the latest last
    QList<QPointer<QWidget>> m_windows;
};
