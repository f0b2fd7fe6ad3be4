#include "application.h"
#include "mainapp.h"
#include "messagehandler.h"

#include <QDate>
#include <QFile>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marovik"));
    // only the main window ends the program; the firmware and help windows do not
    QApplication::setQuitOnLastWindowClosed(false);

    QFile style(QStringLiteral(":/stylesheet/stylesheet"));
    if (style.open(QIODevice::ReadOnly)) {
        QByteArray text = style.readAll();
        const qsizetype nul = text.indexOf('\0');
        if (nul >= 0)
            text.truncate(nul);
        app.setStyleSheet(QString::fromUtf8(text));
        style.close();
    }

    installMessageHandler(QDate::currentDate());

    mainApp = MainApp::instance();
    mainApp->useMessageBoxes();
    // a failed start has torn down what it made (the link's thread included) and is an error
    if (!mainApp->init())
        return 1;
    mainApp->start();
    const int code = app.exec();
    mainApp->shutdown();
    return code;
}
