#pragma once

#include <QPointer>
#include <QWidget>

class Applet;
class QLabel;

// The browser and help window of one applet, opened by F1: a top-level window that lists the
// applet's functions and bound names. This first form only names the applet and its functions.
class AppletHelper : public QWidget
{
    Q_OBJECT

public:
    AppletHelper(Applet *applet, const QString &title);

    // Rebuilds the contents; what is "functions+nodes" for both lists.
    void updateHelp(const QString &what);

private:
    QPointer<Applet> m_applet;
    QLabel *m_text;
};
