/*
 * Resolves the settings path on each call, so it follows the current directory.
 */
#include "settingspath.h"

#include <QDir>

QString settingsFilePath()
{
    return QDir::current().filePath(QStringLiteral("Marovik.ini").toLower());
}
