#include "mainapp.h"

#include "applog.h"
#include "flashblock.h"
#include "scriptrunner.h"
#include "settingspath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>

namespace {

const QString optionsFileName = QStringLiteral("options.ini");
const QString generalGroup = QStringLiteral("General");
const QString pathKey = QStringLiteral("_Path%1");

QString optionsPath()
{
    return QDir::current().filePath(optionsFileName);
}

// A directory entry of the settings file ends the list when it is missing, holds no value or an
// empty text.
bool isEndOfPaths(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.toString().isEmpty();
}

} // namespace

QString MainApp::defaultUpdaterPath()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/MarovikUpdater.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/marovik-updater");
#endif
}

void MainApp::setDefaultOptions()
{
    m_options.insert(QStringLiteral("comm_timeout"), 50);
    m_options.insert(QStringLiteral("updater_path"), defaultUpdaterPath());
    m_options.insert(QStringLiteral("spec_path"), QString(QLatin1String("")));
    m_options.insert(QStringLiteral("script_path"), QString(QLatin1String("")));
    m_options.insert(QStringLiteral("python_path"), ScriptRunner::defaultInterpreter());
    m_options.insert(QStringLiteral("ignore_version"), false);
    // Empty: the firmware window writes its own end-of-image word. Listed so that options.ini
    // shows where boot code that expects another word is served, and so that the file's value is
    // read at all: only keys known here are taken from the file.
    m_options.insert(QString::fromLatin1(FlashBlock::EndWordOption), QString(QLatin1String("")));
}

void MainApp::loadOptions()
{
    if (!QFile::exists(optionsPath()))
        return;
    QSettings file(optionsPath(), QSettings::IniFormat);
    for (auto it = m_options.begin(); it != m_options.end(); ++it)
        it.value() = file.value(it.key(), it.value());
}

bool MainApp::saveOptions()
{
    const QString target = optionsPath();
    // The INI text is built on a copy beside the file (keeping keys that are no options) and then
    // replaces the file in one step, so a failed write never leaves half a file behind.
    QTemporaryFile scratch(target + QStringLiteral(".XXXXXX"));
    if (!scratch.open()) {
        qCWarning(lcApp) << "Options not saved: cannot create" << scratch.fileTemplate();
        return false;
    }
    QFile previous(target);
    if (previous.open(QIODevice::ReadOnly))
        scratch.write(previous.readAll());
    scratch.close();

    QByteArray text;
    {
        QSettings settings(scratch.fileName(), QSettings::IniFormat);
        for (auto it = m_options.cbegin(); it != m_options.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            qCWarning(lcApp) << "Options not saved: cannot write" << scratch.fileName();
            return false;
        }
        QFile built(scratch.fileName());
        if (!built.open(QIODevice::ReadOnly)) {
            qCWarning(lcApp) << "Options not saved: cannot read back" << scratch.fileName();
            return false;
        }
        text = built.readAll();
    }

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        qCWarning(lcApp) << "Options not saved:" << out.errorString();
        return false;
    }
    return true;
}

QVariant MainApp::option(const QString &key)
{
    auto it = m_options.find(key);
    if (it == m_options.end())
        it = m_options.insert(key, QVariant());
    return it.value();
}

void MainApp::setOption(const QString &key, const QVariant &value)
{
    m_options.insert(key, value);
}

void MainApp::writeSetting(const QString &group, const QString &key, const QVariant &value)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(group + QLatin1Char('/') + key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcApp) << "Setting not saved:" << group << key << settingsFilePath();
}

QVariant MainApp::readSetting(const QString &group, const QString &key,
                              const QVariant &defaultValue)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    const QString name = group + QLatin1Char('/') + key;
    // A key that is read is written with its default, so the file lists what can be set. A key
    // that already stands there without a value (the end of the directory list) is not written
    // again: each write replaces the file in the working directory, whose watcher then rebuilds
    // the workspace menu, which reads the list again, and so on without end.
    if (!settings.contains(name) || (!settings.value(name).isValid() && defaultValue.isValid())) {
        settings.setValue(name, defaultValue);
        settings.sync();
    }
    return settings.value(name, defaultValue);
}

QVariant MainApp::setting(const QString &key)
{
    QVariant defaultValue;
    if (key == QLatin1String("python_path"))
        defaultValue = ScriptRunner::defaultInterpreter();
    else if (key == QLatin1String("updater_path"))
        defaultValue = defaultUpdaterPath();
    else if (key == QLatin1String("comm_timeout"))
        defaultValue = 50;
    return readSetting(generalGroup, key, defaultValue);
}

QStringList MainApp::paths()
{
    QStringList list {QDir::currentPath()};
    for (int i = 0;; ++i) {
        const QVariant value = readSetting(generalGroup, pathKey.arg(i), QVariant());
        if (isEndOfPaths(value))
            break;
        list.append(value.toString());
    }
    return list;
}

void MainApp::addPath(const QString &dir)
{
    if (dir.isEmpty() || paths().contains(dir))
        return;
    for (int i = 0;; ++i) {
        const QString key = pathKey.arg(i);
        if (isEndOfPaths(readSetting(generalGroup, key, QVariant()))) {
            writeSetting(generalGroup, key, dir);
            return;
        }
    }
}
