#pragma once

#include <QString>

// Where the automation pipe of a given name lives. The server and every client (tests, the
// benchmark, the shell line in the README) form the path here, so they always meet.
//
// A pipe is a local socket named "<name>.pipe" in the user's runtime directory
// ($XDG_RUNTIME_DIR, or the private fallback Qt picks when it is unset), which must belong to the
// user and have mode 0700.
namespace PipePath {

// Pipe names become file names: only letters, digits, '_', '.' and '-', and not "." or "..".
bool isValidName(const QString &name);

// The runtime directory, or an empty string (reason in *error) when it is missing or not private.
QString directory(QString *error = nullptr);

// The socket path of the pipe name, or an empty string (reason in *error) for an invalid name or an
// unsafe directory.
QString socketPath(const QString &name, QString *error = nullptr);

} // namespace PipePath
