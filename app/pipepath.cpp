#include "pipepath.h"

#include "pipeplatform.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStandardPaths>

namespace PipePath {

bool isValidName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("\\A[A-Za-z0-9_.-]+\\z"));
    return name != QLatin1String(".") && name != QLatin1String("..") &&
            allowed.match(name).hasMatch();
}

QString directory(QString *error)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!PipePlatform::isPrivateDirectory(path, error))
        return QString();
    return path;
}

QString socketPath(const QString &name, QString *error)
{
    if (!isValidName(name)) {
        if (error)
            *error = QCoreApplication::translate("PipePath",
                                                 "\"%1\" is no valid pipe name (letters, digits, "
                                                 "'_', '.' and '-' only)")
                             .arg(name);
        return QString();
    }
    const QString dir = directory(error);
    if (dir.isEmpty())
        return QString();
    return dir + QLatin1Char('/') + name + QLatin1String(".pipe");
}

} // namespace PipePath
