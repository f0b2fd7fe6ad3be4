// Covers parsing of field specifications: parts, flags, numbers, failures and the scan limit.
#include "fieldspec.h"

#include <QRandomGenerator>
#include <QtTest>

// Feeds texts of the form name[first:second]=value#description to FieldSpec and checks the copied
// parts, the flags and the numbers derived from them. parse reports success or failure, and the
// accessors are then read from the same object. Malformed numbers do not make it fail, but
// separators in the wrong order do. The remaining slots cover text beyond the scan limit, random
// input, and how scan differs from parse in what it carries over between calls.
class TestFieldSpec : public QObject
{
    Q_OBJECT
private slots:
    void parse_givesPartsFlagsAndNumbers_data();
    void parse_givesPartsFlagsAndNumbers();
    void parse_separatorOutOfOrder_failsWithWarning_data();
    void parse_separatorOutOfOrder_failsWithWarning();
    void parse_value_readsBaseAndLock_data();
    void parse_value_readsBaseAndLock();
    void parse_hugeBounds_saturate_data();
    void parse_hugeBounds_saturate();
    void parse_longText_stopsAtScanLimit_data();
    void parse_longText_stopsAtScanLimit();
    void parse_randomTexts_neverOverrun();
    void scan_keepsNumbersOfEarlierScan();
    void part_outOfRange_isEmpty();
    void parse_neverParsed_readsEmpty();
};

void TestFieldSpec::parse_givesPartsFlagsAndNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("descr");
    QTest::addColumn<bool>("bracket");
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("range");
    QTest::addColumn<bool>("allBits");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");

    // text name field descr bracket named range allBits low high
    QTest::newRow("named field") << "REG01K847[MOTEN]"
                                 << "REG01K847"
                                 << "MOTEN"
                                 << "" << true << true << false << false << 0 << 0;
    QTest::newRow("range hi:lo") << "SpiIn[15:0]"
                                 << "SpiIn"
                                 << "15"
                                 << "" << true << false << true << false << 0 << 15;
    // Bounds may be given in either order; low() and high() return them sorted.
    QTest::newRow("range lo:hi") << "SpiIn[0:15]"
                                 << "SpiIn"
                                 << "0"
                                 << "" << true << false << true << false << 0 << 15;
    // Empty brackets mean the whole register, with 10000 as the upper bound, since the parser does
    // not know the register's width.
    QTest::newRow("all bits") << "REG09K847[]"
                              << "REG09K847"
                              << ""
                              << "" << true << false << false << true << 0 << 10000;
    QTest::newRow("name only") << "REG01K847"
                               << "REG01K847"
                               << ""
                               << "" << false << false << false << false << 0 << 0;
    QTest::newRow("description") << "IMOT[3:0]#Current amplitude"
                                 << "IMOT"
                                 << "3"
                                 << "Current amplitude" << true << false << true << false << 0 << 3;
    // Repeated brackets add to the same part without a gap, so "1" and "2" become bit 12.
    QTest::newRow("repeated brackets") << "A[1][2]"
                                       << "A"
                                       << "12"
                                       << "" << true << false << false << false << 12 << 12;
    // Only the first # separates; later ones are dropped and the text around them is joined.
    QTest::newRow("hashes dropped in description")
            << "A#x#y"
            << "A"
            << ""
            << "xy" << false << false << false << false << 0 << 0;
    // The missing second bound reads as 0, and sorting then gives 0 to 5.
    QTest::newRow("empty high") << "A[5:]"
                                << "A"
                                << "5"
                                << "" << true << false << true << false << 0 << 5;
    // An empty first part means all bits even when a second bound follows. The 5 is ignored,
    // although the range flag is set.
    QTest::newRow("empty low is all bits") << "A[:5]"
                                           << "A"
                                           << ""
                                           << "" << true << false << true << true << 0 << 10000;
    // A leading underscore does not make the field a named one, and because "_x" is no number both
    // bounds are 0.
    QTest::newRow("underscore not named") << "A[_x]"
                                          << "A"
                                          << "_x"
                                          << "" << true << false << false << false << 0 << 0;
    QTest::newRow("single bit") << "A[7]"
                                << "A"
                                << "7"
                                << "" << true << false << false << false << 7 << 7;
    QTest::newRow("negative bound") << "A[-1:3]"
                                    << "A"
                                    << "-1"
                                    << "" << true << false << true << false << -1 << 3;
    // Semicolons are not separators here, so the list stays in one piece in the field part.
    QTest::newRow("field list") << "R[A;B;3]"
                                << "R"
                                << "A;B;3"
                                << "" << true << true << false << false << 0 << 0;
    // For a named field the bounds stay 0, although the colon still sets the range flag.
    QTest::newRow("named with colon") << "R[A:7]"
                                      << "R"
                                      << "A"
                                      << "" << true << true << true << false << 0 << 0;
    QTest::newRow("empty text") << ""
                                << ""
                                << ""
                                << "" << false << false << false << false << 0 << 0;
}

void TestFieldSpec::parse_givesPartsFlagsAndNumbers()
{
    QFETCH(QString, text);
    FieldSpec fs;
    QVERIFY(fs.parse(text));
    QVERIFY(fs.isValid());
    // QTEST fetches the column of the given name and compares it, so these strings must match the
    // names in the data slot.
    QTEST(QString::fromLatin1(fs.name()), "name");
    QTEST(QString::fromLatin1(fs.fieldName()), "field");
    QTEST(QString::fromLatin1(fs.description()), "descr");
    QTEST(fs.hasBracket(), "bracket");
    QTEST(fs.isNamed(), "named");
    QTEST(fs.isRange(), "range");
    QTEST(fs.isAllBits(), "allBits");
    QTEST(fs.low(), "low");
    QTEST(fs.high(), "high");
}

// The separators have to come in the order [ : = #. Each row has one that belongs before a
// separator already passed, such as the colon after = in "A[1=2:3]".
void TestFieldSpec::parse_separatorOutOfOrder_failsWithWarning_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("colon before bracket") << "A:B[3]";
    QTest::newRow("bracket in description") << "A#b[c";
    QTest::newRow("equals before colon") << "A[1=2:3]";
    QTest::newRow("colon in description") << "A#x:y";
}

void TestFieldSpec::parse_separatorOutOfOrder_failsWithWarning()
{
    QFETCH(QString, text);
    FieldSpec fs;
    // The message must match in full, including the blank at its end, and has to be announced
    // before parse emits it.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("ERROR parsing field %1 ").arg(text)));
    QVERIFY(!fs.parse(text));
    QVERIFY(!fs.isValid());
    // what was copied before the failure stays readable
    QCOMPARE(QString::fromLatin1(fs.name()), QStringLiteral("A"));
}

void TestFieldSpec::parse_value_readsBaseAndLock_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<uint>("value");

    // The $ marks the value as locked and is removed before the number is read, which leaves 0x1F
    // or 31.
    QTest::newRow("locked hex") << "F=$0x1F" << true << 31u;
    // Only a lower-case 0x introduces a hex number; this text is not a decimal number either, so
    // the value is 0.
    QTest::newRow("upper-case X") << "F=0X1F" << false << 0u;
    QTest::newRow("decimal") << "F=12" << false << 12u;
    QTest::newRow("blanks around") << "F= 12 " << false << 12u;
    // A second = is dropped, so "1" and "2" join to 12.
    QTest::newRow("repeated equals") << "A=1=2" << false << 12u;
    // Blanks at the ends are ignored, but the rest must be a number as a whole; a leading 1 is not
    // enough.
    QTest::newRow("not a number") << "F=1   @descr" << false << 0u;
    QTest::newRow("empty") << "F=" << false << 0u;
    QTest::newRow("largest") << "F=4294967295" << false << 4294967295u;
    // One more than 32 bits can hold gives 0. Values do not saturate, unlike the bit bounds.
    QTest::newRow("too large") << "F=4294967296" << false << 0u;
    QTest::newRow("hex too large") << "F=0x100000000" << false << 0u;
    QTest::newRow("negative") << "F=-1" << false << 0u;
    QTest::newRow("with description") << "F[3:0]=$5#four bits" << true << 5u;
}

void TestFieldSpec::parse_value_readsBaseAndLock()
{
    QFETCH(QString, text);
    FieldSpec fs;
    QVERIFY(fs.parse(text));
    // The = alone is enough for hasValue, so an empty or unreadable value still counts as present
    // and reads 0.
    QVERIFY(fs.hasValue());
    QTEST(fs.isLocked(), "locked");
    QTEST(fs.value(), "value");
}

// Bounds beyond the range of int are held at its limits instead of wrapping. 4000000000 in 32 bits
// would turn negative and then be sorted as the low bound.
void TestFieldSpec::parse_hugeBounds_saturate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("huge high") << "A[0:4000000000]" << 0 << INT_MAX;
    QTest::newRow("many digits") << "A[99999999999999999999999]" << INT_MAX << INT_MAX;
    QTest::newRow("huge negative") << "A[-4000000000:2]" << INT_MIN << 2;
}

void TestFieldSpec::parse_hugeBounds_saturate()
{
    QFETCH(QString, text);
    FieldSpec fs;
    QVERIFY(fs.parse(text));
    QTEST(fs.low(), "low");
    QTEST(fs.high(), "high");
}

void TestFieldSpec::parse_longText_stopsAtScanLimit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("descr");

    // Scanning stops after 995 characters, and the rest is cut off without making parse fail.
    QTest::newRow("2000 plain characters")
            << QByteArray(2000, 'N') << QByteArray(995, 'N') << QByteArray();
    QTest::newRow("exactly the limit")
            << QByteArray(995, 'N') << QByteArray(995, 'N') << QByteArray();
    QTest::newRow("one above the limit")
            << QByteArray(996, 'N') << QByteArray(995, 'N') << QByteArray();
    // The limit applies to the whole text, separators included. "A[1:2]=3#" takes 9 characters, so
    // 986 are left for the description.
    QTest::newRow("separators then long description")
            << QByteArray("A[1:2]=3#") + QByteArray(3000, 'd') << QByteArray("A")
            << QByteArray(995 - 9, 'd');
    // The bracket is character 996 and is never reached, so the text counts as a plain name.
    QTest::newRow("separator past the limit")
            << QByteArray(995, 'N') + "[3]" << QByteArray(995, 'N') << QByteArray();
}

void TestFieldSpec::parse_longText_stopsAtScanLimit()
{
    QFETCH(QByteArray, text);
    FieldSpec fs;
    QVERIFY(fs.parse(text.constData()));
    QTEST(QByteArray(fs.name()), "name");
    QTEST(QByteArray(fs.description()), "descr");
}

void TestFieldSpec::parse_randomTexts_neverOverrun()
{
    // the sanitizer build turns any write or read beyond the buffer into a failure here
    QRandomGenerator rng(20841);
    // Mostly separators and number characters, so that the texts keep switching parts and many are
    // malformed.
    const char alphabet[] = "AZaz09_[]:=#$x ";
    // Texts with misplaced separators would otherwise flood the log with parse warnings.
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.model.warning=false"));
    // One object serves all rounds, so a longer text's remains are still around when a shorter one
    // is parsed.
    FieldSpec fs;
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 1199 and so fall on both sides of the 995-character limit.
        QByteArray text(int(rng.bounded(1200)), '\0');
        // sizeof includes the terminating zero, and bounded excludes its upper limit, so the index
        // stays within the 15 visible characters.
        for (char &c : text)
            c = alphabet[rng.bounded(int(sizeof alphabet) - 1)];
        // The result is ignored because success and failure are both fine here; what matters is
        // that the parts stay within the buffer.
        fs.parse(text.constData());
        int total = 0;
        // The five parts share one buffer and each needs a terminator, hence the + 1.
        for (int n = 0; n < 5; ++n)
            total += int(qstrlen(fs.part(n))) + 1;
        QVERIFY(total <= FieldSpec::BufferSize);
    }
    QLoggingCategory::setFilterRules(QString());
}

void TestFieldSpec::scan_keepsNumbersOfEarlierScan()
{
    FieldSpec fs;
    // scan does not reset the numbers itself, so a sequence of scans starts from clear.
    fs.clear();
    QVERIFY(fs.scan("A[7:4]"));
    QCOMPARE(fs.low(), 4);
    QCOMPARE(fs.high(), 7);
    // a name without brackets leaves the numbers of the earlier name key in place
    QVERIFY(fs.scan("B"));
    QCOMPARE(QByteArray(fs.name()), QByteArray("B"));
    QCOMPARE(fs.low(), 4);
    QCOMPARE(fs.high(), 7);
    // The flags, in contrast to the numbers, do describe the latest scan.
    QVERIFY(!fs.isRange());
}

// An index below 0 or past the last part gives an empty string, so callers can loop without a
// check of their own.
void TestFieldSpec::part_outOfRange_isEmpty()
{
    FieldSpec fs;
    QVERIFY(fs.parse("A[1:2]=3#d"));
    QCOMPARE(QByteArray(fs.part(-1)), QByteArray());
    QCOMPARE(QByteArray(fs.part(5)), QByteArray());
    QCOMPARE(QByteArray(fs.part(FieldSpec::SecondPart)), QByteArray("2"));
    QCOMPARE(QByteArray(fs.part(FieldSpec::ValuePart)), QByteArray("3"));
}

// A fresh object has readable, empty parts but is not valid until a text has been parsed.
void TestFieldSpec::parse_neverParsed_readsEmpty()
{
    FieldSpec fs;
    for (int n = 0; n < FieldSpec::PartCount; ++n)
        QCOMPARE(QByteArray(fs.part(n)), QByteArray());
    QVERIFY(!fs.isValid());
    // A null text is parsed like an empty one and succeeds. The cast selects the const char *
    // overload, as parse also accepts a QString.
    QVERIFY(fs.parse(static_cast<const char *>(nullptr)));
    QCOMPARE(QByteArray(fs.name()), QByteArray());
}

QTEST_GUILESS_MAIN(TestFieldSpec)
#include "tst_fieldspec.moc"
