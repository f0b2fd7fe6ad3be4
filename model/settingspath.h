#pragma once

#include <QString>

// The program's settings file ("marovik.ini") lives in the working directory. Only the file name
// is lower-cased, so the path also works on case-sensitive file systems.
QString settingsFilePath();
