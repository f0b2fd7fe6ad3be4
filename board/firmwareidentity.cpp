/*
 * Splits the firmware's identity answer into type, version and date and decides whether that
 * firmware is recent enough. parse() tries two patterns, keeps the raw texts, lets isCompatible()
 * judge them and then converts them with readVersion() and readDate(). The verdict works from the
 * raw texts, not the converted fields, so isCompatible() can also be called without parse().
 */
#include "firmwareidentity.h"

#include "boardlog.h"

#include <QDebug>
#include <QLocale>
#include <QRegularExpression>

namespace {

const QString dateFormat = QStringLiteral("ddd MMM d hh:mm:ss yyyy");

QString hex8(int value)
{
    return QStringLiteral("%1").arg(uint(value), 8, 16, QLatin1Char('0'));
}

} // namespace

FirmwareIdentity FirmwareIdentity::parse(const QString &answer)
{
    // v2 first: its third field is digits and dots, which the v1 expression would also take
    static const QRegularExpression v2(
            QStringLiteral("Quorvex,(\\w+),(\\w+),([\\d\\.]+)\\s*(\\[V2\\])*"));
    // Takes the rest of the line as the date, such as Mon Aug 26 10:00:00 2024, which v2 refuses
    // at the M.
    static const QRegularExpression v1(QStringLiteral("Quorvex,(\\w+),(\\w+),(.*)"));

    FirmwareIdentity id;
    QRegularExpressionMatch match = v2.match(answer);
    if (match.hasMatch()) {
        id.format = FormatV2;
        qCDebug(lcBoard) << "IDN format v2";
    } else {
        match = v1.match(answer);
        if (!match.hasMatch())
            return id;
        id.format = FormatV1;
        qCDebug(lcBoard) << "IDN format v1";
    }
    id.type = match.captured(1);
    id.versionText = match.captured(2);
    id.dateText = match.captured(3);
    id.compatible = isCompatible(id.type, id.versionText, id.dateText);
    qCDebug(lcBoard) << (id.compatible ? "Compatible" : "Not compatible");
    id.version = readVersion(id.versionText);
    id.buildDate = readDate(id.dateText);
    return id;
}

bool FirmwareIdentity::isCompatible(const QString &type, const QString &version,
                                    const QString &date)
{
    const QDate d = readDate(date).date();
    bool ok = false;
    // Leaves out the two characters of the 0x prefix: 0x1044C gives 1044C, which is 66636. Text
    // that doesn't convert counts as build 0 and so fails the test below.
    int build = version.mid(2).toInt(&ok, 16);
    if (!ok)
        build = 0;
    qCDebug(lcBoard) << "build" << version << "build_number" << build;
    qCDebug(lcBoard) << "CheckProjectCompatible"
                     << "project" << type << "build_number" << build << "d(to string)"
                     << d.toString();
    // Both limits are inclusive: STEPPER with build 0x1044C dated 26 August 2024 passes.
    return type == requiredType() && build > RequiredBuild - 1 && d.isValid() &&
            d >= requiredDate();
}

// Day and month names are read as English whatever the system's language is.
QDateTime FirmwareIdentity::readDate(const QString &text)
{
    // asctime pads a one-digit day with a second blank, which the format doesn't allow
    return QLocale(QLocale::English).toDateTime(text.simplified(), dateFormat);
}

int FirmwareIdentity::readVersion(const QString &text)
{
    bool ok = false;
    // A value too large for int, such as FFFFFFFF, doesn't convert and gives 0 too.
    const int value = text.trimmed().toInt(&ok, 16);
    return ok ? value : 0;
}

QString FirmwareIdentity::warningDetails(const QString &type, int version,
                                         const QDateTime &buildDate)
{
    // One arg() call with all the texts fills the places in a single pass, so a percent sign in
    // type is not taken for a place.
    return QStringLiteral("Current version of Firmware might not be compatible with this Control "
                          "Software.\n\t\tRequired \t\tCurrent\n\tType:\t%1\t\t\t%2\n\tVer.:\t0x%3"
                          "\t\t0x%4\n\tBuild:\t%5\t\t%6\n\nYou may continue to use this SW or "
                          "perform update.\nDo you want to update QUORVEXMCU Firmware now?")
            .arg(requiredType(), type, hex8(RequiredBuild), hex8(version),
                 requiredDate().toString(), buildDate.date().toString());
}

QString FirmwareIdentity::resetType()
{
    return QStringLiteral("UNKNOWN");
}

QDateTime FirmwareIdentity::resetDate()
{
    return readDate(QStringLiteral("Mon Jan 1 01:01:01 1900"));
}

QString FirmwareIdentity::requiredType()
{
    return QStringLiteral("STEPPER");
}

QDate FirmwareIdentity::requiredDate()
{
    return QDate(2024, 8, 26);
}
