#pragma once

#include <QString>

// Where the automation pipe of a given name lives. The server and every client (tests, the
// benchmark, the shell line in the README) form the path here, so they always meet.
//
// A pipe is a local socket named "<name>.pipe" in the folder $XDG_RUNTIME_DIR names, when that is
// a directory of the user's own that no one else can write into; when the variable is unset (or
// names no such directory), in the private fallback Qt picks, which must have mode 0700.
namespace PipePath {

// Pipe names become file names: only letters, digits, '_', '.' and '-', and not "." or "..".
bool isValidName(const QString &name);

// The runtime directory, or an empty string (reason in *error) when there is none that can be used.
QString directory(QString *error = nullptr);

// The socket path of the pipe name, or an empty string (reason in *error) for an invalid name, a
// path too long for a socket, or an unusable directory.
QString socketPath(const QString &name, QString *error = nullptr);

} // namespace PipePath
