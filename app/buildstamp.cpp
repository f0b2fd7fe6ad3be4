// The build stamp of the window title and the About box. Kept apart so that only this small file
// is compiled anew for a fresh stamp.
#include "mainwindow.h"

QString MainWindow::buildDate()
{
    // the compiler pads a day below 10 with a blank ("Aug  3 2024")
    return QString::fromLatin1(__DATE__).simplified();
}

QString MainWindow::buildTime()
{
    return QString::fromLatin1(__TIME__);
}
