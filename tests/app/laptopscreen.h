#pragma once

#include "application.h"
#include "mainwindow.h"
#include "xsession.h"

#include <QByteArray>
#include <QFile>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <memory>

// The main() of a test of where the main window opens on a laptop's screen (1366 x 768) under a
// real window manager, with openbox's settings (an rc.xml) in place of its own where given: 77
// (skipped) where Xvfb, openbox or xdotool is missing, 1 where no session starts.
inline int runOnLaptopScreen(int argc, char **argv, QObject *(*makeTest)(),
                             const QByteArray &windowManagerConfig = {})
{
    QTemporaryDir settings;
    XSession session;
    session.setScreen("1366x768x24");
    if (!windowManagerConfig.isEmpty()) {
        QFile rc(settings.filePath(QStringLiteral("rc.xml")));
        if (!settings.isValid() || !rc.open(QIODevice::WriteOnly) ||
            rc.write(windowManagerConfig) != windowManagerConfig.size()) {
            std::printf("FAIL: no settings file for the window manager\n");
            return 1;
        }
        session.setWindowManagerConfig(rc.fileName().toStdString());
    }
    int code = 0;
    if (!startXSessionFor(session, &code))
        return code;
    int result = 0;
    {
        Application app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        std::unique_ptr<QObject> test(makeTest());
        result = QTest::qExec(test.get(), argc, argv);
    }
    return result;
}

// Where the window's frame lies in the work area, for a failure's message.
inline QString describeFrame(const QWidget &window, const QRect &area)
{
    const QRect frame = window.frameGeometry();
    return QStringLiteral("frame %1,%2 %3x%4 in %5,%6 %7x%8")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height())
            .arg(area.x())
            .arg(area.y())
            .arg(area.width())
            .arg(area.height());
}

// Places and shows the window as the program does at its first start, and waits for the window
// manager to frame it; false when it never does.
inline bool showFramed(MainWindow &window)
{
    window.placeWindow();
    window.show();
    return QTest::qWaitFor([&window] { return window.frameGeometry() != window.geometry(); },
                           20000);
}
