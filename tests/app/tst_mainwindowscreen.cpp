// Covers where the main window opens on a laptop's screen (1366 x 768) under a real window
// manager: at first start, the whole window, its frame and status bar with Connect included, lies
// within the screen's work area.
#include "application.h"
#include "mainwindow.h"
#include "xsession.h"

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
        window.placeWindow();
        window.show();
        // framed by the window manager, and fitted in with its frame
        QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry() != window.geometry(), 20000);
        const auto describe = [&] {
            const QRect frame = window.frameGeometry();
            return QStringLiteral("frame %1,%2 %3x%4 in %5x%6")
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(frame.width())
                    .arg(frame.height())
                    .arg(area.width())
                    .arg(area.height());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(area.contains(window.frameGeometry()), qPrintable(describe()),
                                  20000);
        QWidget *connect = window.connectButton();
        const QRect button(connect->mapToGlobal(QPoint(0, 0)), connect->size());
        QVERIFY2(area.contains(button),
                 qPrintable(QStringLiteral("Connect at %1,%2").arg(button.x()).arg(button.y())));
        QVERIFY(connect->isVisible());
    }
};

int main(int argc, char *argv[])
{
    XSession session;
    session.setScreen("1366x768x24");
    int code = 0;
    if (!startXSessionFor(session, &code))
        return code;
    int result = 0;
    {
        Application app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestMainWindowScreen test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_mainwindowscreen.moc"
