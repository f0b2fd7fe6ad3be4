#include "boardconsole.h"
#include "messageboxprompter.h"

#include <QApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marovik"));

    MessageBoxPrompter prompter;
    Prompter::install(&prompter);

    QFile style(QStringLiteral(":/stylesheet/stylesheet"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));

    BoardConsole window;
    window.show();
    return app.exec();
}
