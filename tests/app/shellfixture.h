#pragma once

#include "mainapp.h"
#include "shelltestapplet.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The controller's tests run the controller for real with test applets in place of the panels,
// in a temporary working directory, and read its diagnostic lines from here.
namespace ShellFixture {

inline QStringList &debugLines()
{
    static QStringList lines;
    return lines;
}

inline void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg)
        debugLines() << text;
}

// The table of the program with test applets: the log applet in a dock, the settings applet,
// three panels, a place left without an applet, and one more panel. The applet at
// failingIndex fails its initialisation.
inline QList<MainApp::AppletSlot> testTable(int failingIndex = -1)
{
    const QStringList names {QStringLiteral("Logs"),    QStringLiteral("Settings"),
                             QStringLiteral("SpiK847"), QStringLiteral("SpiK846"),
                             QStringLiteral("SpiK844"), QStringLiteral("ProfileMotion"),
                             QStringLiteral("SpiRaw")};
    QList<MainApp::AppletSlot> table;
    for (int i = 0; i < names.size(); ++i) {
        MainApp::AppletSlot slot;
        slot.name = names.at(i);
        slot.menu = i < 2 ? MainApp::ProjectMenu : MainApp::ApplicationMenu;
        slot.dock = i == 0;
        slot.initialize = i != 1;
        if (slot.name != QLatin1String("ProfileMotion")) {
            const QString name = slot.name;
            const bool ok = i != failingIndex;
            slot.create = [name, ok]() -> Applet * { return new ShellTestApplet(name, ok); };
        }
        table.append(slot);
    }
    return table;
}

inline ShellTestApplet *testApplet(const QString &name)
{
    return qobject_cast<ShellTestApplet *>(MainApp::findApplet(name, MainApp::ByName));
}

// A temporary working directory for the length of one test.
class WorkingDirectory
{
public:
    WorkingDirectory() : m_old(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        // the controller's pipe socket goes here too, so test runs side by side never meet
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~WorkingDirectory() { QDir::setCurrent(m_old); }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return QDir::currentPath(); }
    QString filePath(const QString &name) const { return QDir::current().filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

} // namespace ShellFixture
