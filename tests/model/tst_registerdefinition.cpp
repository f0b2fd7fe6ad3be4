// Covers register definition texts: plain and key-list items, widths, allocation, read-only
// flags, attributes and duplicate field names.
#include "register.h"
#include "registerbit.h"
#include "registerspy.h"

#include <QtTest>

namespace {

// Both chip texts are split at semicolons. An item that starts with @ is a key list, and any other
// item is plain, with an optional bracket, value and description after the name.
const char *const reg00 =
        "@register=REG00K847 @addr=0 @purpose=Config;NOP[9:0]#NOP register (read/write operation "
        "ignored);";
// The field widths 3 + 5 + 1 + 1 give ten bits. Keys written after @field apply to that field, so
// each field repeats its own readonly flag.
const char *const reg08 =
        "@register=REG08K847 @addr=8 @purpose=Status;@field=REVID[2:0]   @readonly=1   "
        "@descr=Revision ID;@field=DEVID[7:3]   @readonly=1   @descr=Device ID;@field=PAR   "
        "@readonly=1   @descr=Parity bit for SR4;UNUSED;";

// one row per field run: name, first bit, width, group, read-only, description
struct Run
{
    QString name;
    // Index of the run's lowest bit, counted from 0 in the register, not from the numbers in the
    // brackets.
    int first;
    int width;
    // Ordinal of the field from the bottom of the register, starting at 0.
    int group;
    bool readOnly;
    QString description;
};

// Turns the layout into one row per bit, so a single string comparison covers index, name, group,
// lock and description. The row format must stay the same as the one in expected().
QString describe(const Register &r)
{
    QStringList rows;
    for (int i = 0; i < r.width(); ++i) {
        const RegisterBit *b = r.bit(i);
        // arg() fills the lowest-numbered marker still left, so the values have to follow in
        // marker order, and a percent sign with a digit inside a name would disturb the later
        // ones.
        rows << QStringLiteral("%1:%2:%3:%4:%5")
                        .arg(i)
                        .arg(b->name())
                        .arg(b->group())
                        .arg(b->readOnly ? 1 : 0)
                        .arg(b->description());
    }
    return rows.join(QLatin1Char('\n'));
}

// Expands runs into the same rows as describe(): a run with first 3 and width 5 gives rows 3 to 7.
// Rows are not sorted or checked for gaps, so runs must be listed from the lowest bit up.
QString expected(const QList<Run> &runs)
{
    QStringList rows;
    for (const Run &run : runs) {
        for (int i = run.first; i < run.first + run.width; ++i)
            rows << QStringLiteral("%1:%2:%3:%4:%5")
                            .arg(i)
                            .arg(run.name)
                            .arg(run.group)
                            .arg(run.readOnly ? 1 : 0)
                            .arg(run.description);
    }
    return rows.join(QLatin1Char('\n'));
}

} // namespace

// QtTest finds the private slots through the meta-object and calls a slot once per row of the slot
// with the same name plus _data. Each test builds its own registers, so the tests do not depend on
// their order.
class TestRegisterDefinition : public QObject
{
    Q_OBJECT
private slots:
    void chipExample_config_givesOneNopField();
    void chipExample_status_givesReadOnlyFields();
    void setDefinition_placesFieldsInTextOrder_data();
    void setDefinition_placesFieldsInTextOrder();
    void plainItem_value_setsStartBitsAndLock();
    void keyListItem_readonlyPosition_choosesRegisterOrField_data();
    void keyListItem_readonlyPosition_choosesRegisterOrField();
    void keyListItem_freeKeys_becomeRegisterOrBitAttributes();
    void keyListItem_value_readsHexOrDecimal_data();
    void keyListItem_value_readsHexOrDecimal();
    void keyListItem_sentenceWithoutKey_becomesAttribute();
    void keyListItem_duplicateName_refusedUnlessAllowed();
    void keyListItem_badName_addsNothing();
    void addDefinitionItem_countsAndSignals();
    void padTo_wide_sameAsOneItemPerBit();
    void addDefinition_atPosition_insertsInReverse();
    void setDefinition_twice_appendsAndKeepsLastText();
    void fieldWiderThanLimit_isRefused_data();
    void fieldWiderThanLimit_isRefused();
};

void TestRegisterDefinition::chipExample_config_givesOneNopField()
{
    Register r;
    r.setDefinition(QString::fromLatin1(reg00));
    QCOMPARE(r.name(), QStringLiteral("REG00K847"));
    QCOMPARE(r.definition(), QString::fromLatin1(reg00));
    QCOMPARE(r.attribute(QStringLiteral("addr")), QStringLiteral("0"));
    QCOMPARE(r.attribute(QStringLiteral("purpose")), QStringLiteral("Config"));
    // Only addr and purpose count as attributes; the register key went into the name instead.
    QCOMPARE(r.attributeKeys().size(), 2);
    QCOMPARE(describe(r),
             expected({{"NOP", 0, 10, 0, false, "NOP register (read/write operation ignored)"}}));
    // The text gives no start value, so the ten bits hold 0.
    QCOMPARE(r.toUInt(), 0u);
    QVERIFY(!r.isReadOnly());
}

void TestRegisterDefinition::chipExample_status_givesReadOnlyFields()
{
    Register r;
    r.setDefinition(QString::fromLatin1(reg08));
    QCOMPARE(r.name(), QStringLiteral("REG08K847"));
    QCOMPARE(r.attribute(QStringLiteral("addr")), QStringLiteral("8"));
    QCOMPARE(r.attribute(QStringLiteral("purpose")), QStringLiteral("Status"));
    QCOMPARE(describe(r),
             expected({{"REVID", 0, 3, 0, true, "Revision ID"},
                       {"DEVID", 3, 5, 1, true, "Device ID"},
                       {"PAR", 8, 1, 2, true, "Parity bit for SR4"},
                       {"UNUSED", 9, 1, 3, false, ""}}));
    // The readonly and descr keys end up in the bit's own lock and description, so they must not
    // appear a second time as free attributes.
    for (int i = 0; i < r.width(); ++i)
        QVERIFY(r.bit(i)->attributeKeys().isEmpty());
    // Locked fields do not lock the register, even though nine of its ten bits are read-only here.
    QVERIFY(!r.isReadOnly());
    QCOMPARE(r.fieldNames(), (QStringList {"REVID", "DEVID", "PAR", "UNUSED"}));
}

// The layout column holds the finished text from expected(). An empty warning column means that
// the row expects no message.
void TestRegisterDefinition::setDefinition_placesFieldsInTextOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("warning");

    // UNUSED[9:6] is four bits wide because 9 - 6 + 1 = 4. It lands on bit 6 only because MSP took
    // bits 0 to 5 before it.
    QTest::newRow("brackets give only the width")
            << "@register=REG04K847 @addr=4 @purpose=Config;MSP[5:0]#Setting or status of "
               "translator microstep position;UNUSED[9:6];"
            << expected({{"MSP", 0, 6, 0, false,
                          "Setting or status of translator microstep position"},
                         {"UNUSED", 6, 4, 1, false, ""}})
            << QString();
    // A width of 0 still gives one bit, the same as a name without brackets.
    QTest::newRow("single number is a width") << "A[4];B[1];C[0];D"
                                              << expected({{"A", 0, 4, 0, false, ""},
                                                           {"B", 4, 1, 1, false, ""},
                                                           {"C", 5, 1, 2, false, ""},
                                                           {"D", 6, 1, 3, false, ""}})
                                              << QString();
    // The order of the bounds does not matter, so [0:3] is four bits. Equal bounds are different:
    // [2:2] gives two bits, as [2] would.
    QTest::newRow("reversed range")
            << "A[0:3];B[2:2]" << expected({{"A", 0, 4, 0, false, ""}, {"B", 4, 2, 1, false, ""}})
            << QString();
    // Without a leading @ the item is plain, so its name runs up to the first equals sign and
    // takes in the blanks and the word @readonly. No lock and no description come out of it.
    QTest::newRow("key-list syntax in a plain item")
            << "PAR                    @readonly=1   @descr=Parity bit for SR7"
            << expected({{"PAR                    @readonly", 0, 1, 0, false, ""}}) << QString();
    // The split at semicolons knows no escape, so the rest of the sentence becomes a one-bit field
    // with that whole phrase as its name.
    QTest::newRow("semicolon inside a description")
            << "DIRP#Polarity of DIR pin, which controls direction status; DIRP is 1 inverts the "
               "logic polarity of the DIR pin)"
            << expected({{"DIRP", 0, 1, 0, false,
                          "Polarity of DIR pin, which controls direction status"},
                         {"DIRP is 1 inverts the logic polarity of the DIR pin)", 1, 1, 1, false,
                          ""}})
            << QString();
    QTest::newRow("trailing and empty items")
            << ";;A;  ;" << expected({{"A", 0, 1, 0, false, ""}}) << QString();
    // The refused item leaves no gap: D gets bit 1 and group 1, directly after A.
    QTest::newRow("failed plain item adds nothing")
            << "A;B:C[1];D" << expected({{"A", 0, 1, 0, false, ""}, {"D", 1, 1, 1, false, ""}})
            << "ERROR parsing field B:C[1] ";
}

void TestRegisterDefinition::setDefinition_placesFieldsInTextOrder()
{
    QFETCH(QString, text);
    QFETCH(QString, warning);
    // The message must be announced before the text is parsed. QtTest also fails the test if an
    // announced message does not arrive, so this checks that the warning is really given.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    Register r;
    r.setDefinition(text);
    QTEST(describe(r), "layout");
}

// A takes 0xA, which is 0101 with bit 0 first. B takes 3 as 11, and C keeps only the low two bits
// of 7, also 11, which together give 01011111. The dollar sign before the value locks the field;
// the text after # is only its description.
void TestRegisterDefinition::plainItem_value_setsStartBitsAndLock()
{
    Register r;
    r.setDefinition(QStringLiteral("A[3:0]=$0xA#locked;B[2]=3;C[2]=7"));
    QCOMPARE(r.toBitString(), QByteArray("01011111"));
    QVERIFY(r.bit(0)->readOnly);
    QVERIFY(r.bit(3)->readOnly);
    QVERIFY(!r.bit(4)->readOnly);
    QCOMPARE(r.bit(0)->description(), QStringLiteral("locked"));
}

void TestRegisterDefinition::keyListItem_readonlyPosition_choosesRegisterOrField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("registerReadOnly");
    QTest::addColumn<bool>("fieldReadOnly");

    // Keys are applied from left to right, so a readonly key seen before the field key concerns
    // the register, and one seen after it concerns the field. A key without a value counts as set.
    QTest::newRow("before field key") << "@readonly=1 @field=F" << true << false;
    QTest::newRow("after field key") << "@field=F @readonly=1" << false << true;
    QTest::newRow("empty value before") << "@readonly @field=F" << true << false;
    QTest::newRow("empty value after") << "@field=F @readonly" << false << true;
    // The two places read -1 differently: it leaves the register writable but locks a field.
    QTest::newRow("minus one before") << "@readonly=-1 @field=F" << false << false;
    QTest::newRow("minus one after") << "@field=F @readonly=-1" << false << true;
    QTest::newRow("zero after") << "@field=F @readonly=0" << false << false;
    // the chip texts hold items that lack "@descr=": the sentence then follows the 1 inside the
    // readonly value, which no longer reads as a number
    QTest::newRow("one followed by words")
            << "@field=SHRTXPB   @readonly=1   Short circuit detected at XP pin towards ground "
               "(Bottom)"
            << false << false;
}

void TestRegisterDefinition::keyListItem_readonlyPosition_choosesRegisterOrField()
{
    QFETCH(QString, text);
    Register r;
    r.setDefinition(text);
    // A failed comparison leaves the test function, so the access to bit 0 below is reached only
    // when that bit exists.
    QCOMPARE(r.width(), 1);
    QTEST(r.isReadOnly(), "registerReadOnly");
    QTEST(r.bit(0)->readOnly, "fieldReadOnly");
}

// An unknown key follows the same rule of position: addr stands before the field and goes to the
// register, while unit stands after it and is stored on both bits of F.
void TestRegisterDefinition::keyListItem_freeKeys_becomeRegisterOrBitAttributes()
{
    Register r;
    r.setDefinition(QStringLiteral("@addr=7 @field=F[1:0] @unit=mA @descr=Current"));
    QCOMPARE(r.attribute(QStringLiteral("addr")), QStringLiteral("7"));
    // A null and an empty string compare equal in Qt, so this shows that there is no text, not
    // that the key is absent.
    QCOMPARE(r.attribute(QStringLiteral("unit")), QString());
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(r.bit(i)->attribute(QStringLiteral("unit")), QStringLiteral("mA"));
        QCOMPARE(r.bit(i)->attribute(QStringLiteral("addr")), QString());
        QCOMPARE(r.bit(i)->description(), QStringLiteral("Current"));
    }
}

// Only the lower-case 0x prefix selects hexadecimal. Text that is no number gives 0 and no warning
// is expected.
void TestRegisterDefinition::keyListItem_value_readsHexOrDecimal_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<uint>("expected");
    QTest::newRow("hex") << "0x0A" << 10u;
    QTest::newRow("decimal") << "12" << 12u;
    QTest::newRow("not a number") << "abc" << 0u;
    QTest::newRow("upper-case X") << "0XA" << 0u;
}

void TestRegisterDefinition::keyListItem_value_readsHexOrDecimal()
{
    QFETCH(QString, value);
    Register r;
    // the value and lock written after the field name are ignored in a key-list item
    r.setDefinition(QStringLiteral("@value=%1 @field=F[7:0]=$3#x").arg(value));
    // The value key stands before the field key and still sets the field's bits. If the 3 after
    // the name were used, the rows for unreadable numbers would give 3 instead of 0.
    QTEST(r.toUInt(), "expected");
    QVERIFY(!r.bit(0)->readOnly);
    QCOMPARE(r.bit(0)->description(), QString());
}

// Here the sentence has its own @, so the readonly value stays a clean 1 and the lock holds.
// Without an equals sign the whole sentence becomes a key with an empty value, and no description
// is made from it.
void TestRegisterDefinition::keyListItem_sentenceWithoutKey_becomesAttribute()
{
    Register r;
    r.setDefinition(QStringLiteral(
            "@field=SHRTXPB   @readonly=1   @Short circuit detected at XP pin towards ground "
            "(Bottom)"));
    QCOMPARE(r.width(), 1);
    QVERIFY(r.bit(0)->readOnly);
    QCOMPARE(r.bit(0)->description(), QString());
    const QString sentence =
            QStringLiteral("Short circuit detected at XP pin towards ground (Bottom)");
    QCOMPARE(r.bit(0)->attributeKeys(), QStringList {sentence});
    QCOMPARE(r.bit(0)->attribute(sentence), QString());
}

void TestRegisterDefinition::keyListItem_duplicateName_refusedUnlessAllowed()
{
    Register r;
    // Setting AllowSameName to 0 makes later key-list items refuse a name that is already there.
    // The second A is a plain item and is added, so the width is 2.
    r.setDefinition(QStringLiteral("@AllowSameName=0;@field=A;A"));
    QCOMPARE(r.width(), 2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\bA\\b")));
    QCOMPARE(r.addDefinitionItem(QStringLiteral("@field=A[3:0] @descr=again")), 0);
    QCOMPARE(r.width(), 2);
    // a plain item is never refused
    QCOMPARE(r.addDefinitionItem(QStringLiteral("A")), 1);
    r.addDefinitionItem(QStringLiteral("@AllowSameName=1"));
    QCOMPARE(r.addDefinitionItem(QStringLiteral("@field=A[1:0]")), 2);
    QCOMPARE(r.width(), 5);
    // Four accepted items of 1 + 1 + 1 + 2 bits show up as two names, so this list cannot be used
    // to count items.
    QCOMPARE(r.fieldNames(), (QStringList {"A", "A"}));
}

// The pieces are applied as they are read, so the name and addr are already set when the bad field
// name is met. A result of 0 alone does not mean failure, since an item that only names the
// register gives 0 too.
void TestRegisterDefinition::keyListItem_badName_addsNothing()
{
    Register r;
    RegisterSpy spy;
    spy.watch(&r);
    QTest::ignoreMessage(QtWarningMsg, "ERROR parsing field A:B[3] ");
    QCOMPARE(r.addDefinitionItem(QStringLiteral("@register=R @addr=2 @field=A:B[3] @descr=x")), 0);
    QVERIFY(r.isEmpty());
    // what earlier pieces did stays; no renumbering, no signal
    QCOMPARE(r.name(), QStringLiteral("R"));
    QCOMPARE(r.attribute(QStringLiteral("addr")), QStringLiteral("2"));
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 0);
}

void TestRegisterDefinition::addDefinitionItem_countsAndSignals()
{
    Register r;
    RegisterSpy spy;
    spy.watch(&r);
    QCOMPARE(r.addDefinitionItem(QStringLiteral("A[3:0]")), 4);
    QCOMPARE(r.addDefinitionItem(QStringLiteral("  ")), 0);
    QCOMPARE(r.addDefinitionItem(QStringLiteral("@register=R")), 0);
    // Three calls give three signals, though the first adds four bits, the second is blank and the
    // third only sets the name.
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 3);
    r.padTo(6);
    // Padding from 4 to 6 adds two bits and two signals, so 3 + 2 = 5. Both new bits share group
    // 1, as one field.
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 5);
    QCOMPARE(spy.count(&r, RegisterSpy::UpdateSet), 0);
    QCOMPARE(r.bit(5)->name(), QStringLiteral("_"));
    QCOMPARE(r.bit(4)->group(), 1);
    QCOMPARE(r.bit(5)->group(), 1);
}

// Padding must give the same result as adding one-bit items in turn, including groups and names.
// Both registers start with five bits, so 300 - 5 = 295 signals are expected.
void TestRegisterDefinition::padTo_wide_sameAsOneItemPerBit()
{
    Register padded;
    padded.setDefinition(QStringLiteral("A[3:0];B"));
    Register items;
    items.setDefinition(QStringLiteral("A[3:0];B"));
    RegisterSpy spy;
    spy.watch(&padded);
    padded.padTo(300);
    // The loop ends only because each added item makes the register one bit wider.
    while (items.width() < 300)
        items.addDefinitionItem(QStringLiteral("_"));
    QCOMPARE(describe(padded), describe(items));
    QCOMPARE(padded.fieldNames(), items.fieldNames());
    QCOMPARE(spy.count(&padded, RegisterSpy::Changed), 295);
    // a narrower width leaves the register alone
    padded.padTo(10);
    QCOMPARE(padded.width(), 300);
    QCOMPARE(spy.count(&padded, RegisterSpy::Changed), 295);
}

// Each item goes in at the same position, so a later one pushes the earlier ones up: A lands on
// bit 1, then B takes bits 1 and 2 and moves A to bit 3. The groups are numbered again from the
// bottom.
void TestRegisterDefinition::addDefinition_atPosition_insertsInReverse()
{
    Register r;
    r.setDefinition(QStringLiteral("LOW;HIGH"));
    r.addDefinition(QStringLiteral("A;B[2]"), 1);
    QCOMPARE(describe(r),
             expected({{"LOW", 0, 1, 0, false, ""},
                       {"B", 1, 2, 1, false, ""},
                       {"A", 3, 1, 2, false, ""},
                       {"HIGH", 4, 1, 3, false, ""}}));
    // a position beyond the top appends
    QCOMPARE(r.addDefinitionItem(QStringLiteral("TOP"), 50), 1);
    QCOMPARE(r.bit(5)->name(), QStringLiteral("TOP"));
    // INT_MAX as a position must be limited to the width before anything is added to it. The
    // register has six bits here, so END takes bits 6 to 8.
    QCOMPARE(r.addDefinitionItem(QStringLiteral("END[3]"), INT_MAX), 3);
    QCOMPARE(r.bit(8)->name(), QStringLiteral("END"));
}

// A second text does not clear the bits of the first; only the stored definition text is replaced.
// Use a new register where a fresh layout is needed.
void TestRegisterDefinition::setDefinition_twice_appendsAndKeepsLastText()
{
    Register r;
    r.setDefinition(QStringLiteral("A[2]"));
    r.setDefinition(QStringLiteral("B[3]"));
    QCOMPARE(describe(r), expected({{"A", 0, 2, 0, false, ""}, {"B", 2, 3, 1, false, ""}}));
    QCOMPARE(r.definition(), QStringLiteral("B[3]"));

    // The name in the text wins over the name passed to the constructor, and the register key
    // itself makes no bit.
    Register named(QStringLiteral("@register=FROMTEXT;X"), QStringLiteral("GIVEN"));
    QCOMPARE(named.name(), QStringLiteral("FROMTEXT"));
    QCOMPARE(named.width(), 1);
}

void TestRegisterDefinition::fieldWiderThanLimit_isRefused_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("bits");
    // Empty brackets are accepted without a warning and give 10001 bits, so the limit must not be
    // lower than that.
    QTest::newRow("all bits is 10001") << "A[]" << 10001;
    // This width and the span of the next row, 4000000001, do not fit an int, so they must be
    // checked before they are narrowed. The last row fits an int and is still refused.
    QTest::newRow("huge width") << "A[4000000000]" << 0;
    QTest::newRow("huge range") << "A[-2000000000:2000000000]" << 0;
    QTest::newRow("huge key-list") << "@field=A[0:99999999]" << 0;
}

void TestRegisterDefinition::fieldWiderThanLimit_isRefused()
{
    QFETCH(QString, item);
    QFETCH(int, bits);
    // A row that expects 0 bits also requires the warning, so a silent refusal fails.
    if (bits == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too wide")));
    Register r;
    QCOMPARE(r.addDefinitionItem(item), bits);
    QCOMPARE(r.width(), bits);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRegisterDefinition)
#include "tst_registerdefinition.moc"
