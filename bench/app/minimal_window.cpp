// The baseline of the start-up benchmark: the least a Qt Widgets program does to show a window.
// Prints "shown" once its event loop runs with the window on screen.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    QTimer::singleShot(0, &app, [] {
        std::printf("shown\n");
        std::fflush(stdout);
    });
    return app.exec();
}
