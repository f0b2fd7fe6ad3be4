#include "pipepath.h"

#include "pipeplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace PipePath {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PipePath", text);
}

// The reasons are shown in the question for another name, which must stay narrower than a screen.
QString shortened(const QString &text)
{
    constexpr int most = 40;
    return text.size() > most ? text.left(most) + QStringLiteral("...") : text;
}

} // namespace

bool isValidName(const QString &name)
{
    // a plain scan: the name is checked at every start, and a pattern would keep the regular
    // expression library in memory for the whole run for this alone
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                (u >= u'0' && u <= u'9') || u == u'_' || u == u'.' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

QString directory(QString *error)
{
    // Qt turns down a runtime directory whose mode is not 0700 and hands back a folder of its own,
    // where clients following $XDG_RUNTIME_DIR would never look; the socket is private by its own
    // mode and the peer check, so the user's folder serves as long as it is theirs
    const QString named = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!named.isEmpty() && QDir::isAbsolutePath(named) &&
        PipePlatform::isOwnDirectory(named, nullptr))
        return QDir::cleanPath(named);
    const QString path = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!PipePlatform::isPrivateDirectory(path, error))
        return QString();
    return path;
}

QString socketPath(const QString &name, QString *error)
{
    if (!isValidName(name)) {
        if (error)
            *error = tr("\"%1\" is no valid pipe name (letters, digits, '_', '.' and '-' only)")
                             .arg(shortened(name));
        return QString();
    }
    const QString dir = directory(error);
    if (dir.isEmpty())
        return QString();
    const QString path = dir + QLatin1Char('/') + name + QLatin1String(".pipe");
    const qsizetype bytes = QFile::encodeName(path).size();
    if (bytes > PipePlatform::maxSocketPathBytes()) {
        if (error)
            *error = tr("the pipe name \"%1\" is too long: its socket path in \"%2\" would take "
                        "%3 bytes, a socket path at most %4")
                             .arg(shortened(name), dir)
                             .arg(bytes)
                             .arg(PipePlatform::maxSocketPathBytes());
        return QString();
    }
    return path;
}

} // namespace PipePath
