#include "programstart.h"

#include "mainapp.h"
#include "messagehandler.h"

#include <QApplication>
#include <QDate>
#include <QFile>

bool startProgram(QApplication &app, bool messageBoxes)
{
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
    if (messageBoxes)
        mainApp->useMessageBoxes();
    if (!mainApp->init())
        return false;
    mainApp->start();
    return true;
}

void stopProgram()
{
    if (mainApp)
        mainApp->shutdown();
}
