#pragma once

#include <QDateTime>
#include <QString>

// The firmware's answer to "*IDN?" taken apart, and the rule that says which firmware this program
// works with.
class FirmwareIdentity
{
public:
    enum Format { NoMatch, FormatV1, FormatV2 };

    // Finds the identity anywhere in answer; without a match every field keeps its reset value.
    static FirmwareIdentity parse(const QString &answer);

    static bool isCompatible(const QString &type, const QString &version, const QString &date);

    // Reads an asctime-style build date ("Mon Aug 26 10:00:00 2024"); invalid when it doesn't read.
    static QDateTime readDate(const QString &text);
    // Reads the version field as hexadecimal, with or without 0x; 0 when it doesn't convert.
    static int readVersion(const QString &text);

    // The informative text of the incompatible-firmware warning.
    static QString warningDetails(const QString &type, int version, const QDateTime &buildDate);

    static QString resetType();
    static QDateTime resetDate();

    static constexpr int RequiredBuild = 0x1044C;
    static QString requiredType();
    static QDate requiredDate();

    Format format = NoMatch;
    QString type = resetType();
    int version = 0;
    QDateTime buildDate = resetDate();
    bool compatible = false;
    // The raw fields as the firmware sent them, empty without a match.
    QString versionText;
    QString dateText;
};
