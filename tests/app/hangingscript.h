#pragma once

#include "settingspath.h"

#include <QByteArray>
#include <QSettings>

// A script for script mode that answers as a board would (a set with NAME:ok for each item, a get
// with NAME=0, a digital pin's with NAME=1) and records each command in "commands.txt" beside it.
// Once the file "hang" exists beside it, a command whose text contains hangOn (any command for an
// empty one) is never answered, as with a script with a fault: the script writes its process id
// into "pid" and sleeps under that id. A shell script: a loaded machine starts a shell in a
// moment, where it takes seconds to start Python.
inline QByteArray hangingScript(const char *hangOn)
{
    return QByteArray(R"(case $0 in */*) here=${0%/*} ;; *) here=. ;; esac
echo "$1" >> "$here/commands.txt"
if [ -e "$here/hang" ]; then
    case "$1" in
    *')") + hangOn + R"('*)
        echo $$ > "$here/pid.part"
        mv "$here/pid.part" "$here/pid"
        exec sleep 600
        ;;
    esac
fi
set -f
set -- $1
verb=$1
[ $# -gt 0 ] && shift
out=
for word in "$@"; do
    name=${word%%=*}
    if [ "$verb" = set ]; then
        out="$out $name:ok"
    else
        case $name in
        DIO*) out="$out $name=1" ;;
        *) out="$out $name=0" ;;
        esac
    fi
done
echo "${out# }"
)";
}

// Script mode runs the scripts above with the shell: the interpreter named in the settings file of
// the working directory.
inline void runScriptsWithShell()
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("General/python_path"), QStringLiteral("/bin/sh"));
}
