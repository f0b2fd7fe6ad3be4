// Covers Register::fieldInfo: grouped and per-bit expansion, placeholder order, attributes and
// virtual fields.
#include "register.h"
#include "registerbit.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A minimal virtual field that keeps whatever value it is given, so a test can choose what
// fieldInfo reads from it.
class StoredField : public Register::Virtual
{
public:
    explicit StoredField(quint32 value) { storeValue(value); }
    void setValue(quint32 value) override { storeValue(value); }
};

} // namespace

// Builds registers from definition strings or bit by bit, expands a template with
// Register::fieldInfo and compares the whole text. The second argument selects one expansion per
// run of equally named bits (true) or one per bit (false), and the third adds the virtual fields.
// Because complete strings are compared, order, separators and blanks in the output are all part
// of what is pinned down.
class TestFieldInfo : public QObject
{
    Q_OBJECT
private slots:
    void fieldInfo_browserTemplate_listsFields();
    void fieldInfo_expandsTemplate_data();
    void fieldInfo_expandsTemplate();
    void fieldInfo_unnamedBit_joinsNextRun_data();
    void fieldInfo_unnamedBit_joinsNextRun();
    void fieldInfo_virtualFields_followInNameOrder();
    void fieldInfo_readsStoredBitsSilently();
};

void TestFieldInfo::fieldInfo_browserTemplate_listsFields()
{
    Register reg;
    reg.setDefinition(QStringLiteral("A[3:0]=5#d1;B=1#d2;C[15:5]=0#d3"));
    // The width follows from the definition: 4 + 1 + 11 bits.
    QCOMPARE(reg.width(), 16);
    // In grouped mode @name carries the number of bits, not the bounds, and a single bit has no
    // brackets. @bitn gives low:high with a trailing blank.
    QCOMPARE(reg.fieldInfo(QStringLiteral("@bitn;@name;@value;@descr;"), true, false),
             QStringLiteral("0:3 ;A[4];5;d1;4 ;B;1;d2;5:15 ;C[11];0;d3;"));
    QCOMPARE(reg.fieldInfo(QStringLiteral("@purename;"), true, false), QStringLiteral("A;B;C;"));
}

void TestFieldInfo::fieldInfo_expandsTemplate_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("templ");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("expected");

    // @value is a prefix of @value_hex, so the longer placeholder must be replaced first;
    // otherwise "_hex" would be left behind the decimal value.
    QTest::newRow("hex before decimal") << "F[8]=255"
                                        << "@value_hex/@value;" << true << "ff/255;";
    // The second A is not adjacent to the first, so it forms a run of its own with the next group
    // index.
    QTest::newRow("group index") << "A;B[2];A"
                                 << "@purename@group;" << true << "A0;B1;A2;";
    // The later A becomes bit 2 of the merged field, so the value is 1 + 4 = 5.
    QTest::newRow("neighbours of one name merge") << "A[2]=1;A=1"
                                                  << "@name=@value;" << true << "A[3]=5;";
    QTest::newRow("register attribute") << "@register=R @addr=1;A[2];B"
                                        << "@purename@addr;" << true << "A1;B1;";
    // A placeholder for which neither the bit nor the register has an attribute stays in the text
    // as it is.
    QTest::newRow("bit attribute, missing one stays")
            << "@field=X[2] @color=red;Y"
            << "@purename=@color;" << true << "X=red;Y=@color;";
    // X's own addr wins over the register's, and Y falls back to the register's value.
    QTest::newRow("bit attribute before register's") << "@register=R @addr=1;@field=X @addr=7;Y"
                                                     << "@addr;" << true << "7;1;";
    QTest::newRow("read-only flag") << "@field=S[2] @readonly=1;T"
                                    << "@name:@readonly;" << true << "S[2]:1;T:0;";
    // The description is inserted first, so a placeholder inside it is expanded too. The $ locks
    // the value, which shows up as read-only 1.
    QTest::newRow("descr replaced before readonly") << "A=$1#is @readonly"
                                                    << "@descr;" << true << "is 1;";
    QTest::newRow("no placeholders") << "A;B;C"
                                     << "x" << true << "xxx";
    QTest::newRow("empty register") << ""
                                    << "@name;" << true << "";
    // the chips' descriptions hold an en dash, which the help page shows as it is
    QTest::newRow("beyond latin-1 kept") << QString::fromUtf8("@field=A @descr=on \u2013 off")
                                         << QString::fromUtf8("\u20ac@name @descr;") << true
                                         << QString::fromUtf8("\u20acA on \u2013 off;");
    // Per bit, @bitn is the bare index without the trailing blank of grouped mode.
    QTest::newRow("per bit index") << "A[3:0]=5"
                                   << "@bitn;" << false << "0;1;2;3;";
    // Per bit, @name has no width and the value is that of the single bit. The last digit of each
    // item is the group, which both bits of A share.
    QTest::newRow("per bit values") << "A[2]=1;B=1"
                                    << "@name=@value_hex@group;" << false << "A=10;A=00;B=11;";
    // @purename is filled in by grouped mode and stays literal here.
    QTest::newRow("per bit keeps purename") << "A"
                                            << "@purename;" << false << "@purename;";
    QTest::newRow("per bit attributes")
            << "@register=R @addr=3;@field=X[2] @readonly=1 @descr=dx @color=red"
            << "@descr@readonly@color@addr;" << false << "dx1red3;dx1red3;";
}

void TestFieldInfo::fieldInfo_expandsTemplate()
{
    QFETCH(QString, definition);
    QFETCH(QString, templ);
    QFETCH(bool, grouped);
    QFETCH(QString, expected);
    Register reg;
    reg.setDefinition(definition);
    QCOMPARE(reg.fieldInfo(templ, grouped, false), expected);
}

void TestFieldInfo::fieldInfo_unnamedBit_joinsNextRun_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");
    // values are bit i = i % 2 == 0
    QTest::newRow("carried into next run") << QStringList {"", "X", "X"} << "X[3];0:2 ;5;";
    // No named run follows the unnamed top bit, and it does not appear in the output.
    QTest::newRow("single unnamed bit at top") << QStringList {"X", ""} << "X;0 ;1;";
    QTest::newRow("two unnamed bits form a field")
            << QStringList {"", "", "Y"} << "[2];0:1 ;1;Y;2 ;1;";
}

void TestFieldInfo::fieldInfo_unnamedBit_joinsNextRun()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    Register reg(int(names.size()), QStringLiteral("R"));
    for (int i = 0; i < names.size(); ++i) {
        reg.bit(i)->setName(names.at(i));
        reg.setBit(i, i % 2 == 0 ? 1 : 0);
    }
    // The names were set on the bits one at a time, so the groups have to be worked out again
    // before fieldInfo uses them.
    reg.renumberGroups();
    QCOMPARE(reg.fieldInfo(QStringLiteral("@name;@bitn;@value;"), true, false), expected);
}

void TestFieldInfo::fieldInfo_virtualFields_followInNameOrder()
{
    Register reg;
    reg.setDefinition(QStringLiteral("@register=R @addr=1;A=1#da"));
    // Zeta is added before Alpha, so the expected order below cannot come from the order of
    // insertion.
    QVERIFY(reg.addVirtual(QStringLiteral("Zeta"), QStringLiteral("dz"), new StoredField(255)));
    QVERIFY(reg.addVirtual(QStringLiteral("Alpha"), QStringLiteral("dv"), new StoredField(16)));
    const QString templ = QStringLiteral(
            "@name|@purename|@value_hex|@value|@group|@bitn|@descr|@readonly|@addr;");

    // Virtual fields come after the stored ones, with "[]" behind the name, an empty group and
    // "virtual" as bit number. @readonly and @addr stay literal for them, even though the register
    // has an addr attribute.
    QCOMPARE(reg.fieldInfo(templ, true, true),
             QStringLiteral("A|A|1|1|0|0 |da|0|1;"
                            "Alpha[]|Alpha|10|16||virtual|dv|@readonly|@addr;"
                            "Zeta[]|Zeta|ff|255||virtual|dz|@readonly|@addr;"));
    QCOMPARE(reg.fieldInfo(templ, true, false), QStringLiteral("A|A|1|1|0|0 |da|0|1;"));
    // per-bit mode never lists virtual fields
    QCOMPARE(reg.fieldInfo(QStringLiteral("@name;"), false, true), QStringLiteral("A;"));

    // A register without any stored bits still lists its virtual fields.
    Register empty;
    QVERIFY(empty.addVirtual(QStringLiteral("V"), QString(), new StoredField(0)));
    QCOMPARE(empty.fieldInfo(QStringLiteral("@name;"), true, true), QStringLiteral("V[];"));
}

void TestFieldInfo::fieldInfo_readsStoredBitsSilently()
{
    Register reg;
    reg.setDefinition(QStringLiteral("@register=R;A[4]=9;B"));
    // Attached after setDefinition, so that only signals caused by fieldInfo would be counted.
    QSignalSpy changed(&reg, &Register::changed);
    QSignalSpy updateSet(&reg, &Register::signal_updateSet);
    QSignalSpy updateGet(&reg, &Register::signal_updateGet);
    QCOMPARE(reg.fieldInfo(QStringLiteral("@value;"), true, false), QStringLiteral("9;0;"));
    // Bits are listed from the lowest up: 9 gives 1, 0, 0, 1, followed by B, which has no value in
    // the definition and reads 0.
    QCOMPARE(reg.fieldInfo(QStringLiteral("@value;"), false, false), QStringLiteral("1;0;0;1;0;"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(updateSet.count(), 0);
    QCOMPARE(updateGet.count(), 0);
}

QTEST_GUILESS_MAIN(TestFieldInfo)
#include "tst_fieldinfo.moc"
