#include "programstart.h"

#include "applog.h"
#include "localserver.h"
#include "mainapp.h"
#include "messagehandler.h"
#include "processlife.h"
#include "sharedpictures.h"

#include <QApplication>
#include <QDate>
#include <QFile>

#include <memory>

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

// From before the controller's start to the end of its shutdown.
std::unique_ptr<EndSignals> endSignals;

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
    // Asked to end from outside, the program ends as closing its main window ends it: the board
    // disconnected, the window state and the options written.
    endSignals = std::make_unique<EndSignals>();
    QObject::connect(endSignals.get(), &EndSignals::signal_end, mainApp, [](int number) {
        qCDebug(lcApp) << "Asked to end by signal" << number;
        if (mainApp)
            mainApp->requestEnd();
    });
    if (messageBoxes)
        mainApp->useMessageBoxes();
    if (!mainApp->init()) {
        endSignals.reset();
        return false;
    }
    mainApp->start();
    // the pipe listened before the log window existed; now a user can read there where it is
    LocalServer::instance()->logPlace();
    return true;
}

void stopProgram()
{
    if (mainApp)
        mainApp->shutdown();
    // a signal from here on ends the program as it would any other
    endSignals.reset();
}
