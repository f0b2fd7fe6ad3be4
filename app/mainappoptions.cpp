#include "mainapp.h"

#include "applog.h"
#include "filelimit.h"
#include "flashblock.h"
#include "inifile.h"
#include "logtype.h"
#include "scriptrunner.h"
#include "settingspath.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <algorithm>

namespace {

const QString optionsFileName = QStringLiteral("options.ini");
const QString generalGroup = QStringLiteral("General");
const QString pathKey = QStringLiteral("_Path%1");

QString optionsPath()
{
    return QDir::current().filePath(optionsFileName);
}

// The random part of a temporary's name: six letters that mix both cases past the first one, so
// that a user's copy named like a word ("backup", "Backup") is never taken for one.
bool isScratchSuffix(const QString &part)
{
    if (part.size() != 6)
        return false;
    bool lower = false;
    bool upper = false;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char16_t c = part.at(i).unicode();
        if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= 'A' && c <= 'Z')
            upper = upper || i > 0;
        else
            return false;
    }
    return lower && upper;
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
    m_unreadOptions.clear();
    m_optionsNotRead.clear();
    const QString path = optionsPath();
    if (!QFile::exists(path))
        return;
    // A file far larger than the program's own is neither read nor written: the program runs on
    // its defaults, and whatever the user has in that file stays whole.
    const std::unique_ptr<QSettings> file = IniFile::open(path, &m_optionsNotRead);
    if (!file) {
        reportIniNotRead(tr("Options file"), path, m_optionsNotRead);
        return;
    }
    for (auto it = m_options.begin(); it != m_options.end(); ++it) {
        if (!file->contains(it.key()))
            continue;
        // An option whose value cannot be read keeps its default, and its line stays in the file
        // as the user wrote it until the program sets that option.
        const QVariant value = file->value(it.key());
        if (value.isValid())
            it.value() = value;
        else
            m_unreadOptions.insert(it.key());
    }
    // The file is the user's: a line this program cannot read is named here and left as it is,
    // since saving the options rewrites only their own lines. The file is looked over as read
    // above, not parsed once more.
    const QString damage = IniFile::damage(path, *file);
    if (!damage.isEmpty()) {
        const QString text = tr("Options file %1 is not read whole (%2); what could be read is "
                                "used, and the file's other lines are kept as they are")
                                     .arg(QDir::toNativeSeparators(path), damage);
        qCWarning(lcApp) << text;
        emit signal_log(LogType::Warning, text.toHtmlEscaped());
    }
}

bool MainApp::saveOptions()
{
    const QString target = optionsPath();
    QStringList keys = m_options.keys();
    keys.sort();
    QList<IniFile::Entry> entries;
    for (const QString &key : std::as_const(keys))
        if (!m_unreadOptions.contains(key))
            entries.append({key, m_options.value(key)});
    QString error;
    // only the options' own lines change: keys that are no options, the user's comments and
    // lines no INI reader understands all stay as they are
    if (!m_optionsNotRead.isEmpty())
        error = tr("it was not read at start (%1), so it is left as it is").arg(m_optionsNotRead);
    else if (IniFile::updateFile(target, entries, &error))
        return true;
    qCWarning(lcApp) << "Options not saved:" << error;
    emit signal_log(LogType::Error,
                    tr("Options not saved to %1: %2")
                            .arg(QDir::toNativeSeparators(target), error)
                            .toHtmlEscaped());
    return false;
}

void MainApp::reportIniNotRead(const QString &what, const QString &path, const QString &reason)
{
    const QString text = tr("%1 %2 not read: %3; the program runs on its defaults and does not "
                            "write to the file")
                                 .arg(what, QDir::toNativeSeparators(path), reason);
    qCWarning(lcApp) << text;
    emit signal_log(LogType::Error, text.toHtmlEscaped());
}

void MainApp::checkSettingsFile()
{
    const QString path = settingsFilePath();
    QString reason;
    if (!FileLimit::fits(path, &reason)) {
        reportIniNotRead(tr("Settings file"), path, reason);
        return;
    }
    // Every setting is written to the file the moment it changes, so a file that refuses writes
    // loses each one; only the log file would say so, once per setting, where no one looks. The
    // user must mend the file, and this comes before anyone could tick Log: it is an error, listed
    // whatever Log shows.
    const QString refusal = IniFile::writeRefusal(path);
    if (refusal.isEmpty()) {
        // The settings window lists the keys the file holds: the settings with a default stand
        // there from the first start, so that they can be edited there.
        for (const char *key : {"python_path", "updater_path", "comm_timeout"})
            setting(QLatin1String(key));
        return;
    }
    const QString text = tr("Settings file %1 is damaged (%2): settings are not saved until it is "
                            "fixed")
                                 .arg(QDir::toNativeSeparators(path), refusal);
    qCWarning(lcApp) << text;
    emit signal_log(LogType::Error, text.toHtmlEscaped());
}

void MainApp::removeSaveLeftovers()
{
    // Each of these files is replaced through a temporary beside it, "<name>." and six random
    // letters (QSettings adds one more such temporary and "<name>.lock"), which a killed save
    // leaves behind at full size. Only these names are touched, never a file of the user's.
    const QStringList names {optionsFileName, QFileInfo(settingsFilePath()).fileName(),
                             QStringLiteral("Marovik.state")};
    // a save takes far less than a minute: a younger temporary may be another copy's save under way
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (const QFileInfo &entry : QDir::current().entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = entry.fileName();
        const auto stem = std::find_if(names.cbegin(), names.cend(), [&name](const QString &s) {
            return name.startsWith(s + QLatin1Char('.'));
        });
        if (stem == names.cend())
            continue;
        QStringList parts = name.mid(stem->size() + 1).split(QLatin1Char('.'));
        const bool isLock = parts.last() == QLatin1String("lock");
        if (isLock)
            parts.removeLast();
        if (parts.size() > (isLock ? 1 : 2) ||
            !std::all_of(parts.cbegin(), parts.cend(), isScratchSuffix))
            continue;
        if (isLock) {
            // taking the lock removes it only when the program that made it is gone
            QLockFile file(entry.filePath());
            if (file.tryLock(0)) {
                file.unlock();
                qCDebug(lcApp) << "Removed the left-over lock of a killed save:" << name;
            }
        } else if (entry.lastModified().toUTC() < settled && QFile::remove(entry.filePath())) {
            qCDebug(lcApp) << "Removed the left-over of a killed save:" << name;
        }
    }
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
    m_unreadOptions.remove(key);
}

void MainApp::writeSetting(const QString &group, const QString &key, const QVariant &value)
{
    QString error;
    if (!IniFile::updateFile(settingsFilePath(), {{group + QLatin1Char('/') + key, value}}, &error))
        qCWarning(lcApp) << "Setting not saved:" << group << key << settingsFilePath() << error;
}

QVariant MainApp::readSetting(const QString &group, const QString &key,
                              const QVariant &defaultValue)
{
    const QString name = group + QLatin1Char('/') + key;
    // a file far larger than the program's own is neither read nor written (start() says so)
    const std::unique_ptr<QSettings> settings = IniFile::open(settingsFilePath(), nullptr);
    if (!settings)
        return defaultValue;
    // A key that is read is written with its default, so the file lists what can be set. A key
    // that already stands there without a value (the end of the directory list) is not written
    // again: each write replaces the file in the working directory, whose watcher then rebuilds
    // the workspace menu, which reads the list again, and so on without end.
    if (!settings->contains(name) || (!settings->value(name).isValid() && defaultValue.isValid())) {
        writeSetting(group, key, defaultValue);
        return defaultValue;
    }
    return settings->value(name, defaultValue);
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
