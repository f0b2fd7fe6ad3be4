#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <sys/types.h>

class QObject;
class QProcess;
class QWidget;

// A real X server for the tests that click and type as a user does: Xvfb on a display it chooses
// itself, openbox managing its windows, Qt's xcb platform with its default glib event dispatcher
// (Qt's own with QT_NO_GLIB=1), and XTEST input through xdotool. Both programs end with this
// object, which must outlive the application's connection to the server.
class XSession
{
public:
    enum class Start {
        Started,
        // Xvfb, openbox or xdotool is not installed: the test is skipped
        Missing,
        // everything is installed and still no session came up: the test fails
        Failed,
    };

    XSession() = default;
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // The server's one screen, as Xvfb takes it ("1280x1024x24" unless set before start).
    void setScreen(const std::string &screen) { m_screen = screen; }
    // A settings file (an rc.xml) that the window manager takes in place of the user's or the
    // system's; set before start.
    void setWindowManagerConfig(const std::string &file) { m_windowManagerConfig = file; }

    // Starts the server and the window manager and points DISPLAY at them; why says what went
    // wrong. Gives up after timeoutMs.
    Start start(std::string *why, int timeoutMs = 60000);

    // Runs xdotool with these arguments and waits for it; false when it failed.
    static bool xdotool(const QStringList &arguments);
    // Moves the pointer to the middle of the widget and clicks the left button, or another (4 and
    // 5 turn the wheel a notch up and down). The place is taken within the widget's window, so a
    // window the window manager has just placed is clicked where it stands.
    static bool click(const QWidget *widget, int button = 1);
    static bool clickAt(const QPoint &global);
    // Where and how large the X server has the widget's window now (its own area, without the
    // window manager's frame); empty when xdotool cannot tell. A window the program resized has
    // its new size once this shows it.
    static QRect windowGeometry(const QWidget *window);
    // Presses keys by their X names, one after the other ("Tab", "shift+Tab", "Escape", "space").
    static bool keys(const QStringList &names);
    // Types the text as key presses into whatever has the keyboard.
    static bool type(const QString &text);
    // The window manager's close of the widget's top-level window (its title bar's close button),
    // by alt+F4 on the activated window.
    static bool closeWindow(const QWidget *window);

private:
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
    std::string m_screen = "1280x1024x24";
    std::string m_windowManagerConfig;
};

// A click sent beside the program under test, which runs on meanwhile, and when the X server had
// it: a step of the program that begins after that time began with the click waiting.
class TimedClick
{
public:
    // Moves the pointer to global and clicks there, without waiting.
    void start(const QPoint &global);
    // Waits for the click to have gone; the time after the X server had it, in milliseconds since
    // the epoch, or 0 when it failed (why says why).
    qint64 clickedAt(QString *why);

private:
    std::unique_ptr<QProcess> m_process;
    bool m_started = false;
};

// Starts the session for a program that needs it (a test or a benchmark) and has Qt take it as a
// user's desktop (the xcb platform, the default event dispatcher unless QT_NO_GLIB=1 asks for
// Qt's own): true once it runs; else false with what the program is to exit with, 77 (skipped)
// where Xvfb, openbox or xdotool is missing, 1 where they are there and no session starts, and a
// line that says why.
bool startXSessionFor(XSession &session, int *exitCode);

// The main() of a test that runs on a real X server: 77 (skipped) where Xvfb, openbox or
// xdotool is missing, 1 where they are there and no session starts.
int runOnXSession(int argc, char **argv, QObject *(*makeTest)());

#define MAROVIK_X11_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return runOnXSession(argc, argv, []() -> QObject * { return new TestClass; });             \
    }
