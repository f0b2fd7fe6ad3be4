// Covers the register as a container: bits, field groups, ownership, slices' lifetime, copies,
// attributes and virtual fields.
#include "register.h"
#include "registerbit.h"
#include "registerspy.h"

#include <QtTest>

namespace {

// Virtual field that logs the values written to it and counts its own destruction in a caller's
// int, which lets a test see when the register deletes it.
class StoredVirtual : public Register::Virtual
{
public:
    explicit StoredVirtual(int *deleted = nullptr) : m_deleted(deleted) { }
    ~StoredVirtual() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    void setValue(quint32 value) override { written << value; }
    QList<quint32> written;

private:
    // Borrowed and may be null. The int must outlive this object, because the destructor writes to
    // it.
    int *m_deleted;
};

// Element i is the name of bit i, so a whole register can be compared with one list. An empty
// register gives an empty list.
QStringList bitNames(const Register &r)
{
    QStringList names;
    for (int i = 0; i < r.width(); ++i)
        names << r.bit(i)->name();
    return names;
}

// Same order as bitNames(): element i is the group number of bit i.
QList<int> bitGroups(const Register &r)
{
    QList<int> groups;
    for (int i = 0; i < r.width(); ++i)
        groups << r.bit(i)->group();
    return groups;
}

} // namespace

// Each slot builds its own registers on the stack, so the slots share no state and can run alone.
// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row.
class TestRegister : public QObject
{
    Q_OBJECT
private slots:
    void widthConstructor_givesPaddingBits();
    void setBit_outsideWidth_changesNothingButSignals_data();
    void setBit_outsideWidth_changesNothingButSignals();
    void bitValues_areNormalisedToZeroOrOne();
    void renumberGroups_numbersRunsFromBitZero_data();
    void renumberGroups_numbersRunsFromBitZero();
    void maxGroup_emptyRegister_isZero();
    void copyConstructor_copiesBitsNotIdentity();
    void slice_destroyed_leavesParentBits();
    void removeBit_onSlice_leavesRecordToOwner();
    void removeBit_onOwner_dropsItFromCachedSlice();
    void clearBits_emptiesCachedSlice();
    void removeField_removesEveryBitOfName();
    void insertBit_sameRecordTwice_isRefused();
    void sameNames_comparesWidthAndNames_data();
    void sameNames_comparesWidthAndNames();
    void append_copiesOrBorrowsRecords();
    void loadFromAttribute_readsDecimalNumbers();
    void addVirtual_refusesNullEmptyOrBitName_data();
    void addVirtual_refusesNullEmptyOrBitName();
    void addVirtual_replacesAndDeletesOld();
    void updateMode_ofSlice_isRootMode();
    void bitByName_findsFirstBit();
};

void TestRegister::widthConstructor_givesPaddingBits()
{
    // The last argument is the flags word. Passing 0 matters only for the repeated field name
    // checked at the end.
    Register r(16, QStringLiteral("SpiIn"), 0);
    QCOMPARE(r.width(), 16);
    QCOMPARE(r.name(), QStringLiteral("SpiIn"));
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(r.bit(i)->name(), QStringLiteral("_"));
        QCOMPARE(r.bit(i)->group(), 0);
        QCOMPARE(r.bitValue(i), 0);
        QVERIFY(!r.bit(i)->readOnly);
    }
    // All sixteen padding bits share one name, so they form the single group 0.
    QCOMPARE(r.maxGroup(), 0);
    // flags 0 clears AllowSameName, so a key-list item may not repeat a field name
    r.setDefinition(QStringLiteral("@field=X;"));
    // Must come before the call that logs. Qt Test fails the test if no warning matching X
    // arrives, so the refusal has to be reported as well as returned as 0.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("X")));
    QCOMPARE(r.addDefinitionItem(QStringLiteral("@field=X")), 0);
}

void TestRegister::setBit_outsideWidth_changesNothingButSignals_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("below") << -1;
    // Bits run from 0 to 3 here, so 4 is the first index past the end.
    QTest::newRow("at width") << 4;
    QTest::newRow("far above") << 1000000;
}

void TestRegister::setBit_outsideWidth_changesNothingButSignals()
{
    QFETCH(int, index);
    Register r(4, QStringLiteral("R"));
    RegisterSpy spy;
    spy.watch(&r);
    r.setBit(index, 1);
    QCOMPARE(r.toBitString(), QByteArray("0000"));
    // The call still emits changed once although no bit was written. Receivers can't take changed
    // as proof of a new value; updateSet stays silent.
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 1);
    QCOMPARE(spy.count(&r, RegisterSpy::UpdateSet), 0);
    // An index outside the register gives a null record, so callers of bit() must check it, while
    // bitValue() answers 0.
    QVERIFY(!r.bit(index));
    QCOMPARE(r.bitValue(index), 0);
}

void TestRegister::bitValues_areNormalisedToZeroOrOne()
{
    RegisterBit b(QStringLiteral("A"));
    // 2 has its lowest bit clear, so the expected 1 shows that nonzero becomes 1 and that the
    // value is not masked with 1.
    b.setValue(2);
    QCOMPARE(int(b.value()), 1);
    b.toggle();
    QCOMPARE(int(b.value()), 0);
    // Assigning an int follows the same rule as setValue(): 7 becomes 1.
    b = 7;
    QCOMPARE(int(b.value()), 1);
    b = 0;
    QCOMPARE(int(b.value()), 0);

    Register r(4, QStringLiteral("R"));
    // The low byte of 0x100 is 0. Cutting the value to a byte before testing it for zero would
    // lose the bit.
    r.setBit(1, 0x100);
    QCOMPARE(r.bitValue(1), 1);
    QCOMPARE(r.toUInt(), 2u);
}

void TestRegister::renumberGroups_numbersRunsFromBitZero_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("groups");

    // Groups count runs of equal names, not distinct names: the second A is not next to the first,
    // so it starts group 2.
    QTest::newRow("A B A") << "A;B;A;" << QStringList {"A", "B", "A"} << QList<int> {0, 1, 2};
    // X[2] expands to two bits. The two separate UNUSED items are neighbours with one name and
    // share group 0.
    QTest::newRow("neighbours merge")
            << "UNUSED;UNUSED;X[2]" << QStringList {"UNUSED", "UNUSED", "X", "X"}
            << QList<int> {0, 0, 1, 1};
    // The unnamed bit at the start belongs to no run and keeps -1, so numbering begins at 0 with
    // B.
    QTest::newRow("empty first name keeps -1")
            << "[1];B" << QStringList {"", "B"} << QList<int> {-1, 0};
}

void TestRegister::renumberGroups_numbersRunsFromBitZero()
{
    QFETCH(QString, definition);
    Register r;
    r.setDefinition(definition);
    QTEST(bitNames(r), "names");
    QTEST(bitGroups(r), "groups");
}

void TestRegister::maxGroup_emptyRegister_isZero()
{
    Register r;
    // 0 is also the answer for a register with one group, so isEmpty() is needed to tell the two
    // apart.
    QCOMPARE(r.maxGroup(), 0);
    QVERIFY(r.isEmpty());
    r.setDefinition(QStringLiteral("A;B;C"));
    QCOMPARE(r.maxGroup(), 2);
}

void TestRegister::copyConstructor_copiesBitsNotIdentity()
{
    Register source;
    // F takes bits 0 and 1. Value 2 sets bit 1 alone and G stays 0, which is the "010" expected
    // below, written with bit 0 first.
    source.setDefinition(QStringLiteral(
            "@register=R1 @addr=3;@field=F[1:0] @value=2 @readonly=1 @descr=Field @unit=mA;G"));
    // A mode other than the default, so the check on the copy shows that the mode is not carried
    // over.
    source.setUpdateMode(Register::UpdateAlways);
    QCOMPARE(source.name(), QStringLiteral("R1"));

    const Register copy(source);
    QCOMPARE(copy.name(), QString());
    QVERIFY(copy.attributeKeys().isEmpty());
    QCOMPARE(copy.definition(), QString());
    QCOMPARE(copy.updateMode(), int(Register::UpdateOnChange));
    QCOMPARE(copy.width(), 3);
    QCOMPARE(bitNames(copy), bitNames(source));
    QCOMPARE(bitGroups(copy), bitGroups(source));
    QCOMPARE(copy.toBitString(), QByteArray("010"));
    // Descriptions and bit attributes are copied but readOnly is dropped, unlike append(), which
    // keeps it.
    for (int i = 0; i < copy.width(); ++i) {
        QVERIFY(!copy.bit(i)->readOnly);
        QCOMPARE(copy.bit(i)->description(), source.bit(i)->description());
    }
    QCOMPARE(copy.bit(0)->attribute(QStringLiteral("unit")), QStringLiteral("mA"));
    // Proves that the source was read-only, without which the check on the copy would mean
    // nothing.
    QVERIFY(source.bit(0)->readOnly);
}

void TestRegister::slice_destroyed_leavesParentBits()
{
    Register r;
    r.setDefinition(QStringLiteral("A[4];B[4]"));
    {
        // The inner scope destroys the slice before the parent is used again.
        Register target;
        // Group 1 is the run of B, bits 4 to 7, so bit 0 of the target is the parent's bit 4.
        r.sliceGroupInto(&target, 1);
        QVERIFY(target.isSlice());
        QCOMPARE(target.parentRegister(), &r);
        QCOMPARE(target.width(), 4);
        QCOMPARE(target.bit(0), r.bit(4));
    }
    QCOMPARE(r.width(), 8);
    // Writes through a record the slice had pointed to. If a slice deleted its records, this would
    // touch freed memory. Bit 7 has the weight 0x80.
    r.setBit(7, 1);
    QCOMPARE(r.toUInt(), 0x80u);
}

void TestRegister::removeBit_onSlice_leavesRecordToOwner()
{
    Register r;
    r.setDefinition(QStringLiteral("A[4]"));
    Register *slice = r.sliceByName("A");
    RegisterBit *record = r.bit(2);
    RegisterSpy spy;
    spy.watch(slice);
    // A slice borrows its records, so removal shortens its list while the owner keeps the same
    // record at the same index.
    slice->removeBit(record);
    QCOMPARE(slice->width(), 3);
    QCOMPARE(r.width(), 4);
    QCOMPARE(r.bit(2), record);
    // Removing null changes nothing but is still signalled, hence two changed signals for the two
    // calls.
    slice->removeBit(nullptr);
    QCOMPARE(spy.count(slice, RegisterSpy::Changed), 2);
}

void TestRegister::removeBit_onOwner_dropsItFromCachedSlice()
{
    Register r;
    r.setDefinition(QStringLiteral("A[4]"));
    Register *slice = r.sliceByName("A");
    r.removeBit(r.bit(0));
    QCOMPARE(r.width(), 3);
    // the slice would otherwise keep a pointer to the deleted record
    QCOMPARE(slice->width(), 3);
    // The former bit 1 has moved down to index 0 in both, and both hold the same record.
    QCOMPARE(slice->bit(0), r.bit(0));
}

void TestRegister::clearBits_emptiesCachedSlice()
{
    Register r;
    r.setDefinition(QStringLiteral("@register=R @addr=1;A[4]"));
    r.addVirtual(QStringLiteral("V"), QString(), new StoredVirtual);
    Register *slice = r.sliceByName("A");
    QCOMPARE(slice->width(), 4);
    // Clearing drops bits and virtual fields, also from a slice handed out earlier. The name, the
    // attributes and the list of field names stay.
    r.clearBits();
    QVERIFY(r.isEmpty());
    QVERIFY(slice->isEmpty());
    QVERIFY(r.virtualNames().isEmpty());
    QCOMPARE(r.name(), QStringLiteral("R"));
    QCOMPARE(r.attribute(QStringLiteral("addr")), QStringLiteral("1"));
    QCOMPARE(r.fieldNames(), QStringList {QStringLiteral("A")});
}

void TestRegister::removeField_removesEveryBitOfName()
{
    Register r;
    // The groups are 0, 1, 1, 2, with A at both ends, so removal has to go on past the first run.
    r.setDefinition(QStringLiteral("A;B[2];A"));
    r.removeField(QStringLiteral("A"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(bitNames(r), (QStringList {"B", "B"}));
    // groups are not renumbered by a removal
    QCOMPARE(bitGroups(r), (QList<int> {1, 1}));
    r.removeField(QStringLiteral("none"));
    QCOMPARE(r.width(), 2);
}

void TestRegister::insertBit_sameRecordTwice_isRefused()
{
    Register r;
    auto *b = new RegisterBit(QStringLiteral("X"));
    r.insertBit(b, -1);
    // The register owns inserted records, so holding one twice would mean deleting it twice. The
    // second call is ignored even though the position differs.
    r.insertBit(b, 0);
    QCOMPARE(r.width(), 1);
    r.insertBit(new RegisterBit(QStringLiteral("Y")), 0);
    // A position past the end appends: Y went in front of X, and Z lands last.
    r.insertBit(new RegisterBit(QStringLiteral("Z")), 99);
    QCOMPARE(bitNames(r), (QStringList {"Y", "X", "Z"}));
    QCOMPARE(r.indexOf(b), 1);
    RegisterBit other;
    QCOMPARE(r.indexOf(&other), -1);
}

void TestRegister::sameNames_comparesWidthAndNames_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // Names are compared bit by bit, not as definition text: both sides expand to A, A, B.
    QTest::newRow("equal") << "A[2];B"
                           << "A[1];A;B" << true;
    QTest::newRow("other name") << "A[2];B"
                                << "A[2];C" << false;
    QTest::newRow("other width") << "A[2];B"
                                 << "A[2]" << false;
    // Two empty registers count as different, so a caller can't use this as a plain equality test.
    QTest::newRow("both empty") << ""
                                << "" << false;
}

void TestRegister::sameNames_comparesWidthAndNames()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    Register ra;
    Register rb;
    ra.setDefinition(a);
    rb.setDefinition(b);
    QTEST(ra.sameNames(&rb), "same");
    QVERIFY(!ra.sameNames(nullptr));
}

void TestRegister::append_copiesOrBorrowsRecords()
{
    Register source;
    source.setDefinition(QStringLiteral("@field=F[1:0] @readonly=1 @value=3"));
    Register owner;
    owner.setDefinition(QStringLiteral("X"));
    // A register that owns its bits appends copies: the pointers differ, but value and readOnly
    // are kept. X is 0 and F is 3, giving "011".
    owner.append(source);
    QCOMPARE(owner.width(), 3);
    QVERIFY(owner.bit(1) != source.bit(0));
    QVERIFY(owner.bit(1)->readOnly);
    QCOMPARE(owner.toBitString(), QByteArray("011"));

    Register *slice = owner.sliceByRange(0, 0);
    // A slice appends the source's own records instead of copies. The source must therefore
    // outlive the slice's use of them; here it is declared first and destroyed last.
    slice->append(source);
    QCOMPARE(slice->width(), 3);
    QCOMPARE(slice->bit(1), source.bit(0));
}

void TestRegister::loadFromAttribute_readsDecimalNumbers()
{
    Register r;
    // A takes 1 from the nonzero 5 and B drops to 0. C keeps its 1 because x is no number, and D
    // has no such attribute and stays 0.
    r.setDefinition(QStringLiteral("@field=A @init=5;@field=B @value=1 @init=0;@field=C @value=1 "
                                   "@init=x;@field=D"));
    RegisterSpy spy;
    spy.watch(&r);
    r.loadFromAttribute(QStringLiteral("init"));
    QCOMPARE(r.toBitString(), QByteArray("1010"));
    // Loading is silent, so a view that relies on changed has to be refreshed by the caller.
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 0);
}

void TestRegister::addVirtual_refusesNullEmptyOrBitName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withObject");
    QTest::newRow("null object") << "V" << false;
    QTest::newRow("empty name") << "" << true;
    QTest::newRow("bit field name") << "A" << true;
}

void TestRegister::addVirtual_refusesNullEmptyOrBitName()
{
    QFETCH(QString, name);
    QFETCH(bool, withObject);
    Register r;
    r.setDefinition(QStringLiteral("A[2]"));
    // Lives on the stack, so a refusal must leave ownership with the caller; a register that
    // deleted it would corrupt the test.
    StoredVirtual field;
    RegisterSpy spy;
    spy.watch(&r);
    QVERIFY(!r.addVirtual(name, QStringLiteral("d"), withObject ? &field : nullptr));
    QVERIFY(r.virtualNames().isEmpty());
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 0);
}

void TestRegister::addVirtual_replacesAndDeletesOld()
{
    // Declared before the register, so it still exists when the register's destructor deletes the
    // remaining fields and they count themselves here.
    int deleted = 0;
    Register r;
    RegisterSpy spy;
    spy.watch(&r);
    auto *first = new StoredVirtual(&deleted);
    QVERIFY(r.addVirtual(QStringLiteral("V"), QStringLiteral("first"), first));
    QCOMPARE(first->owner(), &r);
    QCOMPARE(first->description(), QStringLiteral("first"));
    auto *second = new StoredVirtual(&deleted);
    // A description the object already has wins over the one passed to addVirtual(), which serves
    // as a default.
    second->setDescription(QStringLiteral("own"));
    QVERIFY(r.addVirtual(QStringLiteral("V"), QStringLiteral("ignored"), second));
    // Replacing a name deletes the old object at once, so first is dangling from here on.
    QCOMPARE(deleted, 1);
    QCOMPARE(second->description(), QStringLiteral("own"));
    QVERIFY(r.addVirtual(QStringLiteral("B"), QString(), new StoredVirtual(&deleted)));
    // The names come back sorted, not in the order of adding: V was added before B.
    QCOMPARE(r.virtualNames(), (QStringList {"B", "V"}));
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 3);
}

void TestRegister::updateMode_ofSlice_isRootMode()
{
    Register r(8, QStringLiteral("R"));
    r.setUpdateMode(Register::UpdateNever);
    Register *slice = r.sliceByRange(0, 3);
    QCOMPARE(slice->updateMode(), int(Register::UpdateNever));
    // Setting the mode on a slice has no effect on the slice or its root. Change it on the root
    // register.
    slice->setUpdateMode(Register::UpdateAlways);
    QCOMPARE(slice->updateMode(), int(Register::UpdateNever));
    QCOMPARE(r.updateMode(), int(Register::UpdateNever));
}

void TestRegister::bitByName_findsFirstBit()
{
    Register r;
    // B covers bits 1 to 3. Lookup and setBitByName() stop at the first of them, bit 1, which
    // gives "0100".
    r.setDefinition(QStringLiteral("A;B[2];B"));
    QCOMPARE(r.indexOfName(QStringLiteral("B")), 1);
    QCOMPARE(r.bitByName("B"), r.bit(1));
    QVERIFY(r.hasField(QStringLiteral("A")));
    QVERIFY(!r.hasField(QStringLiteral("b")));
    QCOMPARE(r.bitByName(QStringLiteral("none")), nullptr);

    RegisterSpy spy;
    spy.watch(&r);
    r.setBitByName(QStringLiteral("B"), 1);
    // An empty name matches no bit, yet changed is emitted, which makes the second signal counted
    // below.
    r.setBitByName(QString(), 1);
    QCOMPARE(r.toBitString(), QByteArray("0100"));
    QCOMPARE(spy.count(&r, RegisterSpy::Changed), 2);
}

// Needs no GUI, just a core application. Q_OBJECT is used in this .cpp file, so its moc output has
// to be included after the class.
QTEST_GUILESS_MAIN(TestRegister)
#include "tst_register.moc"
