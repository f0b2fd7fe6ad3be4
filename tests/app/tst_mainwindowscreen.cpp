// Covers where the main window opens on a laptop's screen (1366 x 768) under a real window
// manager: at first start, the whole window, its frame and status bar with Connect included, lies
// within the screen's work area.
#include "laptopscreen.h"
#include "mainwindow.h"

#include <QPushButton>
#include <QScreen>
#include <QtTest>

class TestMainWindowScreen : public QObject
{
    Q_OBJECT

private slots:
    void firstStart_framedWindowLiesWithinTheWorkArea()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(area.height() <= 768, "the session has the laptop's screen");
        MainWindow window;
        // framed by the window manager, and fitted in with its frame
        QVERIFY(showFramed(window));
        QTRY_VERIFY2_WITH_TIMEOUT(area.contains(window.frameGeometry()),
                                  qPrintable(describeFrame(window, area)), 20000);
        QWidget *connect = window.connectButton();
        const QRect button(connect->mapToGlobal(QPoint(0, 0)), connect->size());
        QVERIFY2(area.contains(button),
                 qPrintable(QStringLiteral("Connect at %1,%2").arg(button.x()).arg(button.y())));
        QVERIFY(connect->isVisible());
    }
};

int main(int argc, char *argv[])
{
    return runOnLaptopScreen(argc, argv, []() -> QObject * { return new TestMainWindowScreen; });
}

#include "tst_mainwindowscreen.moc"
