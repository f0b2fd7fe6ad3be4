// Covers where the main window opens on a laptop's screen (1366 x 768) under a window manager whose
// frame is not the one room was kept for before it was known: a title bar far taller than most.
// Once the window manager has framed the window, the window is fitted again to the real frame:
// all of the frame lies within the work area, and the window is made no smaller than that needs.
#include "laptopscreen.h"
#include "mainwindow.h"

#include <QScreen>
#include <QtTest>

namespace {

// openbox as it comes, but for a title font so large that its title bar is about twice as tall
// as most window managers draw theirs
const QByteArray TallTitleBar = QByteArrayLiteral(
        "<?xml version=\"1.0\"?>\n"
        "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
        "  <theme>\n"
        "    <font place=\"ActiveWindow\"><name>sans</name><size>36</size></font>\n"
        "    <font place=\"InactiveWindow\"><name>sans</name><size>36</size></font>\n"
        "  </theme>\n"
        "</openbox_config>\n");

// A title bar this tall is more than any room kept for a frame not yet known.
constexpr int TallTitleBarPx = 48;

} // namespace

class TestMainWindowFrame : public QObject
{
    Q_OBJECT

private slots:
    void firstStart_tallTitleBar_windowFittedToTheRealFrame()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(area.height() <= 768, "the session has the laptop's screen");
        MainWindow window;
        QVERIFY(showFramed(window));
        const int titleBar = window.geometry().top() - window.frameGeometry().top();
        QVERIFY2(titleBar >= TallTitleBarPx,
                 qPrintable(QStringLiteral("a title bar of %1 px").arg(titleBar)));

        QTRY_VERIFY2_WITH_TIMEOUT(area.contains(window.frameGeometry()),
                                  qPrintable(describeFrame(window, area)), 20000);
        // the window opens taller than the work area: fitted to the frame it has, not to a larger
        // one, it fills the area's height
        QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().height(), area.height(), 20000);
    }
};

int main(int argc, char *argv[])
{
    return runOnLaptopScreen(
            argc, argv, []() -> QObject * { return new TestMainWindowFrame; }, TallTitleBar);
}

#include "tst_mainwindowframe.moc"
