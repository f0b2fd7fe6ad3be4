// Covers reading the firmware's identity answer and the compatibility rule.
#include "firmwareidentity.h"

#include <QtTest>

// Checks how an identification answer is turned into a firmware identity and when that firmware
// counts as compatible. A table of answer strings goes through parse, whose fields and verdict are
// compared with the expected ones. The compatibility rule is then called directly with the raw
// text of the fields, and the update warning is compared as text. The tests need no board or link
// and share no state, so they can run in any order.
class TestIdentityParsing : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the test of the same name and runs that test once per row. Each
    // row must stream its values in the order and types of the columns, which is why the format
    // enumerators are passed as int.
    void parse_answer_givesFieldsAndVerdict_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("version");
        QTest::addColumn<QDateTime>("buildDate");
        QTest::addColumn<bool>("compatible");

        const QDateTime aug26(QDate(2024, 8, 26), QTime(10, 0));
        // What an unmatched answer yields as its date. It is a valid date, unlike the QDateTime()
        // expected when the answer matches but its date field can't be read.
        const QDateTime reset(QDate(1900, 1, 1), QTime(1, 1, 1));
        const int v1 = FirmwareIdentity::FormatV1;
        // Both limits are inclusive: exactly this build and this day pass, while one build less or
        // one day earlier fails in the next two rows.
        QTest::newRow("required build and date")
                << "Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024" << v1 << "STEPPER" << 0x1044C
                << aug26 << true;
        QTest::newRow("build too old") << "Quorvex,STEPPER,0x1044B,Mon Aug 26 10:00:00 2024" << v1
                                       << "STEPPER" << 0x1044B << aug26 << false;
        QTest::newRow("date too old")
                << "Quorvex,STEPPER,0x1044C,Sun Aug 25 10:00:00 2024" << v1 << "STEPPER" << 0x1044C
                << QDateTime(QDate(2024, 8, 25), QTime(10, 0)) << false;
        // The type is kept as received, not converted to upper case, and the rule then refuses it.
        QTest::newRow("type in lower case") << "Quorvex,stepper,0x1044C,Mon Aug 26 10:00:00 2024"
                                            << v1 << "stepper" << 0x1044C << aug26 << false;
        // asctime pads a one-digit day with a second space, which must not spoil the date.
        QTest::newRow("asctime one-digit day")
                << "Quorvex,STEPPER,0x20001,Tue Sep  3 08:15:00 2024" << v1 << "STEPPER" << 0x20001
                << QDateTime(QDate(2024, 9, 3), QTime(8, 15)) << true;
        QTest::newRow("line end and text around")
                << "*IDN?\r\nQuorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024\r\n"
                << v1 << "STEPPER" << 0x1044C << aug26 << true;
        // An unreadable version becomes 0 and costs only the verdict; type and date are still
        // filled in.
        QTest::newRow("version not hexadecimal") << "Quorvex,STEPPER,0xZZ,Mon Aug 26 10:00:00 2024"
                                                 << v1 << "STEPPER" << 0 << aug26 << false;
        // 25 August 2024 was a Sunday, so "Mon" contradicts it and the whole date becomes invalid.
        QTest::newRow("day name not matching the date")
                << "Quorvex,STEPPER,0x1044C,Mon Aug 25 10:00:00 2024" << v1 << "STEPPER" << 0x1044C
                << QDateTime() << false;
        QTest::newRow("date garbled") << "Quorvex,STEPPER,0x1044C,yesterday" << v1 << "STEPPER"
                                      << 0x1044C << QDateTime() << false;
        // the digits-and-dots field is no date, so such firmware is never judged compatible
        QTest::newRow("format v2")
                << "Quorvex,STEPPER,0x1044C,2.4.1 [V2]" << int(FirmwareIdentity::FormatV2)
                << "STEPPER" << 0x1044C << QDateTime() << false;
        QTest::newRow("no prefix")
                << "Acme,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024" << int(FirmwareIdentity::NoMatch)
                << "UNKNOWN" << 0 << reset << false;
        QTest::newRow("too few fields") << "Quorvex,STEPPER" << int(FirmwareIdentity::NoMatch)
                                        << "UNKNOWN" << 0 << reset << false;
        QTest::newRow("empty") << "" << int(FirmwareIdentity::NoMatch) << "UNKNOWN" << 0 << reset
                               << false;
    }

    void parse_answer_givesFieldsAndVerdict()
    {
        QFETCH(QString, answer);
        QFETCH(int, format);
        QFETCH(QString, type);
        QFETCH(int, version);
        QFETCH(QDateTime, buildDate);
        QFETCH(bool, compatible);

        const FirmwareIdentity id = FirmwareIdentity::parse(answer);
        QCOMPARE(int(id.format), format);
        QCOMPARE(id.type, type);
        QCOMPARE(id.version, version);
        // Validity is compared first, so a row expecting an unreadable date passes only if parse
        // gave an invalid one.
        QCOMPARE(id.buildDate.isValid(), buildDate.isValid());
        if (buildDate.isValid())
            QCOMPARE(id.buildDate, buildDate);
        QCOMPARE(id.compatible, compatible);
    }

    void isCompatible_versionWithoutPrefix_dropsTwoCharacters()
    {
        // the rule always skips the two characters of the 0x prefix
        QVERIFY(FirmwareIdentity::isCompatible("STEPPER", "0x1044C", "Mon Aug 26 10:00:00 2024"));
        // Without the prefix, "10" is dropped and "44C" remains: 1100, far below the required
        // 0x1044C, which is 66636.
        QVERIFY(!FirmwareIdentity::isCompatible("STEPPER", "1044C", "Mon Aug 26 10:00:00 2024"));
        QVERIFY(FirmwareIdentity::isCompatible("STEPPER", "0x1044C",
                                               "  Mon Aug 26 10:00:00 2024  "));
    }

    void warningDetails_incompatibleBuild_showsRequiredAndCurrent()
    {
        const QString details = FirmwareIdentity::warningDetails(
                "STEPPER", 0x1044B, QDateTime(QDate(2024, 8, 26), QTime(10, 0)));
        // The whole text is compared, tabs included, so a change to the wording or column layout
        // must be made here too. Versions are padded to eight hexadecimal digits.
        QCOMPARE(
                details,
                QStringLiteral("Current version of Firmware might not be compatible with this "
                               "Control Software.\n\t\tRequired \t\tCurrent\n\tType:\tSTEPPER\t\t"
                               "\tSTEPPER\n\tVer.:\t0x0001044c\t\t0x0001044b\n\tBuild:\tMon Aug 26 "
                               "2024\t\tMon Aug 26 2024\n\nYou may continue to use this SW or "
                               "perform update.\nDo you want to update QUORVEXMCU Firmware now?"));
    }

    void warningDetails_unknownFirmware_showsResetValues()
    {
        const QString details = FirmwareIdentity::warningDetails(FirmwareIdentity::resetType(), 0,
                                                                 FirmwareIdentity::resetDate());
        QVERIFY(details.contains(QStringLiteral("\tType:\tSTEPPER\t\t\tUNKNOWN\n")));
        QVERIFY(details.contains(QStringLiteral("\tVer.:\t0x0001044c\t\t0x00000000\n")));
        QVERIFY(details.contains(QStringLiteral("\tBuild:\tMon Aug 26 2024\t\tMon Jan 1 1900\n")));
    }
};

QTEST_GUILESS_MAIN(TestIdentityParsing)
#include "tst_identityparsing.moc"
