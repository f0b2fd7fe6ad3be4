#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QEvent;
class QWidget;

// While a script command waits for its answer the program keeps processing events, and user input
// waits until the command is answered, so a click never starts something over the command. Two
// things are taken at once: a click on the Disconnect button and closing the main window, which
// end the wait; a script that hangs is not waited out. A box (a modal dialog: a message box, a
// file or input dialog) takes all its input at once as well: it holds the rest of the program,
// Disconnect and the main window's close too, for as long as it is open. So does a menu, or a
// field's list, as far as closing it goes: Escape, a click beside it, the arrow keys; choosing one
// of its items waits. The same gate stands for a moment between two of the commands an applet
// sends one after another (the motion profile).
//
// Between shut() and open() the gate filters the application's events. Input that waits is taken
// out of the event's path and sent again, in its order, from the event loop once the gate opens;
// mouse moves, touches and tablet strokes, which mean nothing later, and shortcut requests are
// dropped. Closing another window waits too, once per window, and its sender is told the window
// stays open; once the main window has closed, the program is ending and every close is taken.
// Input that comes after open() but before what waited has been sent again waits behind it.
class WaitInputGate : public QObject
{
    Q_OBJECT

public:
    enum Verdict { Passes, Waits, Dropped };

    explicit WaitInputGate(QObject *parent = nullptr);
    ~WaitInputGate() override;

    // button: its clicks are taken while the gate is shut; window: closing it is taken.
    void setTaken(QWidget *button, QWidget *window);

    void shut();
    // What waited is sent again from the event loop, in its order, unless the gate is shut again
    // by then, or held back; nothing while the gate is open.
    void open();
    bool isShut() const { return m_shut; }
    // While heldBack says so (a command waits for the board), what waited goes on waiting, though
    // the gate is open: a click sent again inside that wait would find the board busy. resume()
    // says it may have changed.
    void setHeldBack(std::function<bool()> heldBack) { m_heldBack = std::move(heldBack); }
    // What waits is sent again from the event loop, unless the gate is shut or held back then.
    void resume();

    // What happens to event on its way to receiver while the gate is shut; a press on the button
    // lets its release and moves through until the release.
    Verdict verdict(QObject *receiver, QEvent *event);

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    void deliverWaiting();
    // The application's events pass this gate's filter: while it is shut, and while input that
    // waited has not been sent again yet.
    void filterInput(bool on);
    bool onButton(const QWidget *widget) const;
    Verdict mouseVerdict(int type, bool onTakenButton);
    Verdict closeVerdict(bool takenWindow);
    bool closeWaits(const QObject *receiver) const;
    static QWidget *widgetOf(QObject *receiver);
    static bool inBox(QObject *receiver);
    static QWidget *popupOf(QObject *receiver);
    static Verdict popupVerdict(const QWidget *popup, QEvent *event);

    QPointer<QWidget> m_button;
    QPointer<QWidget> m_window;
    std::function<bool()> m_heldBack;
    bool m_shut = false;
    bool m_buttonPressed = false;
    bool m_windowClosed = false;
    bool m_filtering = false;
    bool m_delivering = false;

    struct Waiting
    {
        QPointer<QObject> receiver;
        int type;
        std::function<void(QObject *)> again;
    };
    std::vector<Waiting> m_waiting;
};
