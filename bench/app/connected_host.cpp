// The program as main starts it, which then picks the port given as its last argument in the port
// list and presses Connect, as a user would; prints "connected" once the board answered, or ends
// with exit code 3 when it did not. With "--log" before the port it then ticks the "Log" box, so
// the log lists the traffic. The benchmark measures this process while it sits connected.

#include "appletshell.h"
#include "application.h"
#include "mainapp.h"
#include "programstart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    Application app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: connected_host [--log] PORT\n");
        return 2;
    }
    const QString port = QString::fromLocal8Bit(argv[argc - 1]);
    const bool logOn = app.arguments().mid(1, argc - 2).contains(QStringLiteral("--log"));
    if (!startProgram(app, true))
        return 1;
    QTimer::singleShot(0, &app, [port, logOn] {
        auto *window = AppletShell::instance()->mainWindow();
        auto *ports = window->findChild<QComboBox *>(QStringLiteral("portCombo"));
        auto *connect = window->findChild<QPushButton *>(QStringLiteral("connectButton"));
        if (!ports || !connect || ports->findText(port) < 0) {
            std::fprintf(stderr, "connected_host: no port list, Connect button or port %s\n",
                         qPrintable(port));
            QCoreApplication::exit(3);
            return;
        }
        ports->setCurrentIndex(ports->findText(port));
        connect->click();
        if (!mainApp->isConnected()) {
            QCoreApplication::exit(3);
            return;
        }
        if (logOn) {
            auto *log = window->findChild<QCheckBox *>(QStringLiteral("logCheck"));
            if (!log) {
                std::fprintf(stderr, "connected_host: no Log box\n");
                QCoreApplication::exit(3);
                return;
            }
            log->setChecked(true);
        }
        std::printf("connected\n");
        std::fflush(stdout);
    });
    const int code = app.exec();
    stopProgram();
    return code;
}
