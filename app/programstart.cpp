#include "programstart.h"

#include "localserver.h"
#include "mainapp.h"
#include "messagehandler.h"
#include "sharedpictures.h"

#include <QApplication>
#include <QDate>
#include <QFile>

namespace {

// The embedded style sheet up to its first NUL byte; empty when the resource cannot be read.
QString styleSheetText()
{
    QFile style(QStringLiteral(":/stylesheet/stylesheet"));
    if (!style.open(QIODevice::ReadOnly))
        return QString();
    QByteArray text = style.readAll();
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return QString::fromUtf8(text);
}

} // namespace

bool startProgram(QApplication &app, bool messageBoxes)
{
    QApplication::setApplicationName(QStringLiteral("Marovik"));
    // only the main window ends the program; the firmware and help windows do not
    QApplication::setQuitOnLastWindowClosed(false);
    // The style sheet goes on before any widget is built, so each is polished once, in its
    // place; applied to a finished program it polishes every widget of every panel again.
    SharedPictures::install();
    app.setStyleSheet(styleSheetText());

    installMessageHandler(QDate::currentDate());

    mainApp = MainApp::instance();
    if (messageBoxes)
        mainApp->useMessageBoxes();
    if (!mainApp->init())
        return false;
    mainApp->start();
    // the pipe listened before the log window existed; now a user can read there where it is
    LocalServer::instance()->logPlace();
    return true;
}

void stopProgram()
{
    if (mainApp)
        mainApp->shutdown();
}
