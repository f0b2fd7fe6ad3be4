#include "messageboxprompter.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marovik"));

    MessageBoxPrompter prompter;
    Prompter::install(&prompter);

    QFile style(QStringLiteral(":/style/marovik.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Marovik"));
    window.setCentralWidget(new QMdiArea(&window));
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Not connected"), &window));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
