// Covers field access by specification and the selectors, with which object emits which signal.
#include "register.h"
#include "registerbit.h"
#include "registerspy.h"

#include <QtTest>

namespace {

// 10 bits: MOTEN 0, IMOT 1..4, DIR 5, UNUSED 6..9
const char *const reg01 = "@register=R @addr=1;MOTEN#Motor enable;IMOT[3:0];DIR;UNUSED[4]";

// Translates a slice back to bit numbers of r by looking up the shared records. Order and repeats
// are kept, and a record that r doesn't hold would show as -1.
QList<int> selected(const Register &r, const Register *slice)
{
    QList<int> indexes;
    for (int i = 0; i < slice->width(); ++i)
        indexes << r.indexOf(slice->bit(i));
    return indexes;
}

// Receiver that logs the names delivered to it. It needs Q_OBJECT and declared slots because one
// connection is made by slot name.
class UpdateReceiver : public QObject
{
    Q_OBJECT
public slots:
    void onSet(const QString &name) { sets << name; }
    void onGet(const QString &name) { gets << name; }

public:
    QStringList sets;
    QStringList gets;
};

} // namespace

// Qt Test runs init() and cleanup() around each slot and each data row, so every row starts with a
// new register whose bits are 0.
class TestRegisterAccess : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void setFieldValue_everyForm_writesAndSignals_data();
    void setFieldValue_everyForm_writesAndSignals();
    void fieldValue_everyForm_readsAndSignals_data();
    void fieldValue_everyForm_readsAndSignals();
    void setFieldValue_updateModes_decideUpdateSet_data();
    void setFieldValue_updateModes_decideUpdateSet();
    void fieldValue_wideRegister_givesLow32Bits_data();
    void fieldValue_wideRegister_givesLow32Bits();
    void setFieldValue_virtualField_isFallback();
    void addressedWidth_everyForm_countsWrittenBits_data();
    void addressedWidth_everyForm_countsWrittenBits();
    void addressedWidth_virtualField_takes32Bits();
    void setFieldValues_stopsAtMalformedPair();
    void sliceByName_secondSelection_reusesSlice();
    void sliceByList_selectsInListOrder_data();
    void sliceByList_selectsInListOrder();
    void sliceByRange_clampsBounds_data();
    void sliceByRange_clampsBounds();
    void sliceByAttribute_matchesValueOrMissingKey();
    void sliceInto_fillsCallersRegister();
    void connectUpdates_deliversBothSignals();

private:
    Register *m_reg = nullptr;
    // Borrowed: the slice that m_reg keeps and reuses for its selections. It dies with m_reg.
    Register *m_slice = nullptr;
    RegisterSpy *m_spy = nullptr;
};

void TestRegisterAccess::init()
{
    m_reg = new Register;
    m_reg->setDefinition(QString::fromLatin1(reg01));
    // A high bound of -1 means the top bit, so this selects the whole register. Asking for the
    // slice now lets the spy watch it before a test makes its own selection in the same object.
    m_slice = m_reg->sliceByRange(0, -1);
    m_spy = new RegisterSpy;
    m_spy->watch(m_reg);
    m_spy->watch(m_slice);
}

void TestRegisterAccess::cleanup()
{
    // The spy goes first, while the objects it watches still exist. m_slice is not deleted here
    // because it belongs to the register.
    delete m_spy;
    delete m_reg;
}

void TestRegisterAccess::setFieldValue_everyForm_writesAndSignals_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<uint>("before");
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("after");
    QTest::addColumn<int>("updateSets");
    QTest::addColumn<int>("registerChanged");
    QTest::addColumn<int>("sliceChanged");

    // a field write goes through the slice: one changed per bit and one more from the slice,
    // then one from the register; a range write stays on the register
    QTest::newRow("field sets bit") << "R[MOTEN]" << 0u << 1u << true << 1u << 1 << 1 << 2;
    // Writing the value already held still emits changed, but no updateSet in the default mode.
    QTest::newRow("field same value") << "R[MOTEN]" << 1u << 1u << true << 1u << 0 << 1 << 2;
    // IMOT has four bits, so 0x1F is cut to 0xF and lands at bits 1 to 4 as 0x1E. The slice emits
    // four signals for the bits and one for itself.
    QTest::newRow("field drops high bits")
            << "R[IMOT]" << 0u << 0x1Fu << true << 0x1Eu << 1 << 1 << 5;
    // Value bits are dealt out in list order: bit 0 goes to MOTEN and bit 1 to DIR, which is
    // register bit 5, giving 0x21.
    QTest::newRow("field list") << "R[MOTEN;DIR]" << 0u << 3u << true << 0x21u << 1 << 1 << 3;
    // After a name, 2:3 counts as bit 2 alone. The value 3 sets bits 5 and 2, giving 0x24, and the
    // slice signals for two bits, not three.
    QTest::newRow("colon ends a named list")
            << "R[DIR;2:3]" << 0u << 3u << true << 0x24u << 1 << 1 << 3;
    // 300 fits in ten bits. A range write emits changed once per bit and twice more, here 12; for
    // a single bit that makes 3.
    QTest::newRow("range hi:lo") << "R[9:0]" << 0u << 300u << true << 300u << 1 << 12 << 0;
    QTest::newRow("range lo:hi") << "R[0:9]" << 0u << 300u << true << 300u << 1 << 12 << 0;
    QTest::newRow("range same value") << "R[9:0]" << 300u << 300u << true << 300u << 0 << 12 << 0;
    QTest::newRow("single bit") << "R[3]" << 0u << 1u << true << 8u << 1 << 3 << 0;
    QTest::newRow("all bits") << "R[]" << 0u << 0xFFFFu << true << 0x3FFu << 1 << 12 << 0;
    // Without brackets the write goes to bit 0 and not to the whole register, so 3 leaves 1.
    QTest::newRow("no brackets is bit 0") << "R" << 0u << 3u << true << 1u << 1 << 3 << 0;
    QTest::newRow("underscore is bit 0") << "R[_]" << 0u << 1u << true << 1u << 1 << 3 << 0;
    // The bound doesn't fit an int. It has to be clamped to the top bit before narrowing, or it
    // could turn negative and be refused.
    QTest::newRow("huge high clamped")
            << "R[0:4000000000]" << 0u << 0xFFFFFFFFu << true << 0x3FFu << 1 << 12 << 0;
    QTest::newRow("bit above width") << "R[12]" << 0u << 1u << false << 0u << 0 << 0 << 0;
    QTest::newRow("huge bit") << "R[4000000000]" << 0u << 1u << false << 0u << 0 << 0 << 0;
    // Starts from 5 to show that a refused write leaves the old contents alone.
    QTest::newRow("unknown field") << "R[NOPE]" << 5u << 1u << false << 5u << 0 << 0 << 0;
    QTest::newRow("negative bit") << "R[-1]" << 0u << 1u << false << 0u << 0 << 0 << 0;
    // Negative bounds make a write fail as a whole; it isn't cut down to the valid bits 0 to 3.
    // Reading the same range behaves differently.
    QTest::newRow("negative low") << "R[-1:3]" << 0u << 0xFFu << false << 0u << 0 << 0 << 0;
    QTest::newRow("negative high") << "R[3:-1]" << 0u << 0xFFu << false << 0u << 0 << 0 << 0;
    QTest::newRow("huge negative")
            << "R[-4000000000:3]" << 0u << 0xFFu << false << 0u << 0 << 0 << 0;
    QTest::newRow("separator out of order") << "R:X[1]" << 0u << 1u << false << 0u << 0 << 0 << 0;
}

void TestRegisterAccess::setFieldValue_everyForm_writesAndSignals()
{
    QFETCH(QString, spec);
    QFETCH(uint, before);
    QFETCH(uint, value);
    m_reg->setValue(before);
    // Setting the start value emits signals too. They are cleared so that the counts cover the
    // tested write alone.
    m_spy->clear();
    // True for the row where a colon comes before the bracket, the one case that logs. The
    // expected text must match exactly, including its trailing space.
    if (spec.contains(QLatin1Char(':')) && spec.indexOf(QLatin1Char(':')) < spec.indexOf('['))
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("ERROR parsing field %1 ").arg(spec)));

    QTEST(m_reg->setFieldValue(spec, value), "ok");
    QTEST(m_reg->value(), "after");
    QTEST(m_spy->count(m_reg, RegisterSpy::UpdateSet), "updateSets");
    QTEST(m_spy->count(m_reg, RegisterSpy::Changed), "registerChanged");
    QTEST(m_spy->count(m_slice, RegisterSpy::Changed), "sliceChanged");
    // updateSet always comes from the register, with its name, never from the slice
    QCOMPARE(m_spy->count(m_slice, RegisterSpy::UpdateSet), 0);
    // Runs zero times when no updateSet was expected; the count was compared above.
    for (const QString &name : m_spy->names(m_reg, RegisterSpy::UpdateSet))
        QCOMPARE(name, QStringLiteral("R"));
}

void TestRegisterAccess::fieldValue_everyForm_readsAndSignals_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<uint>("contents");
    QTest::addColumn<uint>("expected");
    QTest::addColumn<int>("sliceGets");

    QTest::newRow("field") << "R[IMOT]" << 0x1Eu << 0xFu << 1;
    QTest::newRow("one-bit field") << "R[DIR]" << 0x20u << 1u << 1;
    // DIR comes first in the list and so gives result bit 0; MOTEN gives bit 1. With DIR alone set
    // the result is 1, whatever the bits' places in the register.
    QTest::newRow("field list") << "R[DIR;MOTEN]" << 0x20u << 1u << 1;
    QTest::newRow("range") << "R[15:0]" << 300u << 300u << 0;
    QTest::newRow("range inside") << "R[4:1]" << 0x1Eu << 0xFu << 0;
    QTest::newRow("all bits") << "R[]" << 0x3FFu << 0x3FFu << 0;
    // The contents have every bit but bit 0 set, so the 0 shows that a bare name reads bit 0.
    QTest::newRow("no brackets") << "R" << 0x3FEu << 0u << 0;
    QTest::newRow("bit above width") << "R[12]" << 0x3FFu << 0u << 0;
    QTest::newRow("unknown field") << "R[NOPE]" << 0x3FFu << 0u << 0;
    // Position -1 reads as 0 and takes result bit 0, so bits 0 to 3 move up by one and 0xF becomes
    // 0x1E.
    QTest::newRow("negative bit reads 0") << "R[-1:3]" << 0xFu << 0x1Eu << 0;
    QTest::newRow("huge negative") << "R[-4000000000:3]" << 0xFu << 0u << 0;
    QTest::newRow("huge high") << "R[0:4000000000]" << 0x3FFu << 0x3FFu << 0;
}

void TestRegisterAccess::fieldValue_everyForm_readsAndSignals()
{
    QFETCH(QString, spec);
    QFETCH(uint, contents);
    m_reg->setValue(contents);
    m_spy->clear();
    QTEST(m_reg->fieldValue(spec), "expected");
    // a field read announces itself from the slice, where no receiver listens
    QCOMPARE(m_spy->count(m_reg, RegisterSpy::UpdateGet), 0);
    QTEST(m_spy->count(m_slice, RegisterSpy::UpdateGet), "sliceGets");
    // Reading must not emit changed from either object, or a view that reads on changed could
    // trigger itself.
    QCOMPARE(m_spy->count(m_reg, RegisterSpy::Changed) +
                     m_spy->count(m_slice, RegisterSpy::Changed),
             0);
}

void TestRegisterAccess::setFieldValue_updateModes_decideUpdateSet_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("updateSets");

    // The register starts at 0, so writing 0 changes nothing, and the one updateSet comes from the
    // mode alone.
    QTest::newRow("always, same field value")
            << int(Register::UpdateAlways) << "R[IMOT]" << 0u << 1;
    QTest::newRow("always, same range value") << int(Register::UpdateAlways) << "R[4:1]" << 0u << 1;
    // Bit 12 doesn't exist and nothing is written, yet UpdateAlways still announces the attempt.
    QTest::newRow("always, empty range") << int(Register::UpdateAlways) << "R[12]" << 1u << 1;
    QTest::newRow("on change, empty range") << int(Register::UpdateOnChange) << "R[12]" << 1u << 0;
    QTest::newRow("never, new field value") << int(Register::UpdateNever) << "R[IMOT]" << 5u << 0;
    QTest::newRow("never, new range value") << int(Register::UpdateNever) << "R[4:1]" << 5u << 0;
    // A number outside the named modes is accepted and silences updateSet, even though the value
    // changes.
    QTest::newRow("other number is never") << 7 << "R[IMOT]" << 5u << 0;
}

void TestRegisterAccess::setFieldValue_updateModes_decideUpdateSet()
{
    QFETCH(int, mode);
    QFETCH(QString, spec);
    QFETCH(uint, value);
    m_reg->setUpdateMode(mode);
    m_reg->setFieldValue(spec, value);
    QTEST(m_spy->count(m_reg, RegisterSpy::UpdateSet), "updateSets");
    QCOMPARE(m_spy->count(m_slice, RegisterSpy::UpdateSet), 0);
}

void TestRegisterAccess::fieldValue_wideRegister_givesLow32Bits_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<int>("setBit");
    QTest::addColumn<uint>("expected");
    // The result counts from the low end of the range: 35 - 4 = 31, the highest bit that fits in
    // 32.
    QTest::newRow("bit 35 of 39:4") << "W[39:4]" << 35 << 0x80000000u;
    QTest::newRow("bit 35 of all") << "W[]" << 35 << 0u;
    QTest::newRow("bit 31 of all") << "W[]" << 31 << 0x80000000u;
    // 39 - 7 = 32, one past the result, so the bit is dropped rather than wrapped round to bit 0.
    QTest::newRow("bit 39 of 39:7") << "W[39:7]" << 39 << 0u;
    // HIGH starts at bit 32, so bit 38 is its bit 6, 0x40. A field above bit 31 reads correctly as
    // long as it is itself narrow enough.
    QTest::newRow("field above 32") << "W[HIGH]" << 38 << 0x40u;
}

void TestRegisterAccess::fieldValue_wideRegister_givesLow32Bits()
{
    QFETCH(QString, spec);
    QFETCH(int, setBit);
    Register w;
    // No register name is given, yet specifications starting with W work: the text before the
    // bracket isn't checked against the name.
    w.setDefinition(QStringLiteral("LOW[32];HIGH[8]"));
    w.setBit(setBit, 1);
    QTEST(w.fieldValue(spec), "expected");
    // The value has 32 bits for 40 addressed ones. The upper eight are written as 0, not skipped,
    // which also clears a high bit set above.
    QVERIFY(w.setFieldValue(QStringLiteral("W[39:0]"), 0xFFFFFFFFu));
    QCOMPARE(w.toBitString(), QByteArray(32, '1') + QByteArray(8, '0'));
}

void TestRegisterAccess::setFieldValue_virtualField_isFallback()
{
    // The override of setValue() leaves m_value alone, so the doubled read tells whether the value
    // was also stored outside the override.
    struct Doubling : Register::Virtual
    {
        void setValue(quint32 value) override { seen = value; }
        quint32 value() const override { return m_value * 2; }
        quint32 seen = 0;
    };
    auto *field = new Doubling;
    QVERIFY(m_reg->addVirtual(QStringLiteral("V"), QStringLiteral("computed"), field));
    // Adding a virtual field emits changed itself, so the spy is cleared before the write is
    // counted.
    m_spy->clear();
    // V names no bit field, which is when virtual fields are tried. The write emits changed once
    // but no updateSet, so receivers of updateSet don't hear of it.
    QVERIFY(m_reg->setFieldValue(QStringLiteral("R[V]"), 21));
    QCOMPARE(field->seen, 21u);
    // 42 is twice 21, so m_value did receive the written value although the override didn't set
    // it.
    QCOMPARE(m_reg->fieldValue(QStringLiteral("R[V]")), 42u);
    QCOMPARE(m_spy->count(m_reg, RegisterSpy::Changed), 1);
    QCOMPARE(m_spy->count(m_reg, RegisterSpy::UpdateSet), 0);
}

void TestRegisterAccess::addressedWidth_everyForm_countsWrittenBits_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("readOnly");
    // MOTEN 0, IMOT 1..4, ST 5 (read-only), UNUSED 6..10
    QTest::newRow("one-bit field") << "S[MOTEN]" << 1 << false;
    QTest::newRow("wide field") << "S[IMOT]" << 4 << false;
    QTest::newRow("read-only field") << "S[ST]" << 1 << true;
    // One read-only bit is enough to mark the whole selection read-only: ST is among the eleven.
    QTest::newRow("whole register") << "S[]" << 11 << true;
    QTest::newRow("range") << "S[4:1]" << 4 << false;
    QTest::newRow("range low first") << "S[1:4]" << 4 << false;
    // The top bit is 10, so 9 to 20 is cut to bits 9 and 10.
    QTest::newRow("range past the top") << "S[9:20]" << 2 << false;
    QTest::newRow("bit") << "S[3]" << 1 << false;
    QTest::newRow("read-only bit") << "S[5]" << 1 << true;
    QTest::newRow("no brackets is bit 0") << "S" << 1 << false;
    QTest::newRow("field list") << "S[MOTEN;ST]" << 2 << true;
    QTest::newRow("bit above the top") << "S[11]" << 0 << false;
    QTest::newRow("field it lacks") << "S[junk]" << 0 << false;
    // 0 means that the specification addresses nothing, which matches the negative forms that
    // setFieldValue() refuses.
    QTest::newRow("negative bit") << "S[-1]" << 0 << false;
    QTest::newRow("separators out of order") << "S[1:2[3]" << 0 << false;
}

void TestRegisterAccess::addressedWidth_everyForm_countsWrittenBits()
{
    QFETCH(QString, spec);
    QFETCH(int, width);
    QFETCH(bool, readOnly);
    Register reg;
    reg.setDefinition(QStringLiteral("@register=S;MOTEN;IMOT[4];@field=ST @readonly=1;UNUSED[5]"));
    QCOMPARE(reg.width(), 11);

    // Starts as the opposite of the expected answer, so a call that fails to write the flag is
    // caught.
    bool locked = !readOnly;
    QCOMPARE(reg.addressedWidth(spec, &locked), width);
    // With a width of 0 the flag is left unchecked; callers shouldn't rely on it then.
    if (width > 0)
        QCOMPARE(locked, readOnly);
}

void TestRegisterAccess::addressedWidth_virtualField_takes32Bits()
{
    struct Plain : Register::Virtual
    {
        void setValue(quint32) override { }
    };
    auto *field = new Plain;
    field->setReadOnly(true);
    QVERIFY(m_reg->addVirtual(QStringLiteral("V"), QStringLiteral("computed"), field));
    bool readOnly = false;
    // A virtual field has no bits to count, so it reports 32, the size of the quint32 it takes.
    QCOMPARE(m_reg->addressedWidth(QStringLiteral("R[V]"), &readOnly), 32);
    QVERIFY(readOnly);
    // a read-only register makes every part of it read-only
    m_reg->setReadOnly(true);
    QCOMPARE(m_reg->addressedWidth(QStringLiteral("R[MOTEN]"), &readOnly), 1);
    QVERIFY(readOnly);
}

void TestRegisterAccess::setFieldValues_stopsAtMalformedPair()
{
    // IMOT has no '=', so parsing ends there. MOTEN was already written and stays, and DIR is not
    // reached: there is no rollback.
    m_reg->setFieldValues(QStringLiteral("MOTEN=1,IMOT,DIR=1"), ',', '=');
    QCOMPARE(m_reg->value(), 1u);
    // Empty pairs are skipped and don't stop the parse. IMOT = 3 sets bits 1 and 2, which with
    // MOTEN from before makes 7. DIR stays 0 because x is no number.
    m_reg->setFieldValues(QStringLiteral(";;IMOT:3;DIR:x;"), ';', ':');
    QCOMPARE(m_reg->value(), 7u);
}

void TestRegisterAccess::sliceByName_secondSelection_reusesSlice()
{
    Register *first = m_reg->sliceByName(QStringLiteral("IMOT"));
    QCOMPARE(first, m_slice);
    QCOMPARE(first->width(), 4);
    Register *second = m_reg->sliceByName("DIR");
    // Each selection refills the one slice, so a pointer kept from an earlier call now shows DIR.
    // Code that needs two selections at once should use the Into methods with its own registers.
    QCOMPARE(second, first);
    QCOMPARE(selected(*m_reg, first), QList<int> {5});
    QVERIFY(first->isSlice());
    QCOMPARE(first->name(), QStringLiteral("R"));
    // a text of digits is a name here, not a bit number
    QCOMPARE(m_reg->sliceByName(QStringLiteral("3"))->width(), 0);
    // In a list, digits are a bit number, so 1 selects bit 1, unlike the lone "3" above.
    QCOMPARE(selected(*m_reg, m_reg->sliceByName(QStringLiteral("DIR;1"))), (QList<int> {5, 1}));
}

void TestRegisterAccess::sliceByList_selectsInListOrder_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("bits");

    // A list takes ranges in ascending order only. This differs from field specifications, where
    // 9:0 and 0:9 mean the same.
    QTest::newRow("descending range is empty") << QStringList {"3:0"} << QList<int> {};
    QTest::newRow("ascending range") << QStringList {"0:3"} << QList<int> {0, 1, 2, 3};
    // Repeats are kept, so a slice may hold one record twice and be wider than the set of bits it
    // covers.
    QTest::newRow("repeated bit") << QStringList {"2", "2"} << QList<int> {2, 2};
    QTest::newRow("names in list order")
            << QStringList {"DIR", "IMOT", "MOTEN"} << QList<int> {5, 1, 2, 3, 4, 0};
    // The end is clamped to bit 9, but a start past the top, as in the next row, selects nothing.
    QTest::newRow("range clamped") << QStringList {"8:4000000000"} << QList<int> {8, 9};
    QTest::newRow("huge start") << QStringList {"4000000000:4000000001"} << QList<int> {};
    // 10 is the first index past the register; the longer number overflows even 64 bits and must
    // not wrap to a valid bit.
    QTest::newRow("bit above width") << QStringList {"10", "99999999999999999999"} << QList<int> {};
    QTest::newRow("not a number nor name") << QStringList {"1:", "", "-1", "a:b"} << QList<int> {};
}

void TestRegisterAccess::sliceByList_selectsInListOrder()
{
    QFETCH(QStringList, items);
    QTEST(selected(*m_reg, m_reg->sliceByList(items)), "bits");
}

void TestRegisterAccess::sliceByRange_clampsBounds_data()
{
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::addColumn<QList<int>>("bits");
    QTest::newRow("inside") << 2 << 4 << QList<int> {2, 3, 4};
    // A negative low bound is skipped, while a negative high bound means the top bit, as the next
    // row shows.
    QTest::newRow("negative low skipped") << -3 << 1 << QList<int> {0, 1};
    QTest::newRow("negative high is top") << 7 << -1 << QList<int> {7, 8, 9};
    QTest::newRow("high above width is top") << 8 << 100 << QList<int> {8, 9};
    QTest::newRow("reversed is empty") << 5 << 3 << QList<int> {};
    // The extremes of int catch a loop or a subtraction that overflows before the bounds are
    // clamped.
    QTest::newRow("extreme bounds")
            << INT_MIN << INT_MAX << QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
}

void TestRegisterAccess::sliceByRange_clampsBounds()
{
    QFETCH(int, lo);
    QFETCH(int, hi);
    QTEST(selected(*m_reg, m_reg->sliceByRange(lo, hi)), "bits");
}

void TestRegisterAccess::sliceByAttribute_matchesValueOrMissingKey()
{
    Register r;
    // The bits are A 0, B 1 and 2, C 3, D 4. C alone lacks the bank attribute.
    r.setDefinition(
            QStringLiteral("@field=A @bank=1;@field=B[2] @bank=0;@field=C;@field=D @bank=1"));
    QCOMPARE(selected(r, r.sliceByAttribute(QStringLiteral("bank"), QStringLiteral("1"))),
             (QList<int> {0, 4}));
    // An empty value selects the bits that don't have the key at all, hence C.
    QCOMPARE(selected(r, r.sliceByAttribute(QStringLiteral("bank"), QString())), QList<int> {3});
    // The order follows the list of values, not the bit numbers: the bits of bank 0 come first,
    // then those of bank 1.
    QCOMPARE(selected(r,
                      r.sliceByAttributeValues(QStringLiteral("bank"),
                                               {QStringLiteral("0"), QStringLiteral("1")})),
             (QList<int> {1, 2, 0, 4}));
}

void TestRegisterAccess::sliceInto_fillsCallersRegister()
{
    // Starts with three bits of its own to show that filling replaces them and turns the target
    // into a slice.
    Register target(3, QStringLiteral("T"));
    m_reg->sliceGroupInto(&target, 1);
    QVERIFY(target.isSlice());
    QCOMPARE(selected(*m_reg, &target), (QList<int> {1, 2, 3, 4}));
    // A second fill replaces the first selection rather than adding to it, and the high bound is
    // clamped to bit 9.
    m_reg->sliceRangeInto(&target, 8, 50);
    QCOMPARE(selected(*m_reg, &target), (QList<int> {8, 9}));

    // a write through the target announces itself from this register
    RegisterSpy spy;
    spy.watch(m_reg);
    // Bits 0 and 1 of the target are register bits 8 and 9, so 3 becomes 0x300.
    target.setValue(3);
    QCOMPARE(spy.count(m_reg, RegisterSpy::UpdateSet), 1);
    QCOMPARE(m_reg->value(), 0x300u);

    // A null target, or the register itself as target, must be ignored: turning the register into
    // a slice of itself would lose its own bits.
    m_reg->sliceGroupInto(nullptr, 1);
    m_reg->sliceRangeInto(m_reg, 0, 1);
    QCOMPARE(m_reg->width(), 10);
}

void TestRegisterAccess::connectUpdates_deliversBothSignals()
{
    // The receivers are declared before the register and so outlive it, which keeps the
    // connections valid throughout.
    UpdateReceiver byName;
    UpdateReceiver byPointer;
    Register r;
    r.setDefinition(QStringLiteral("@register=REGX;A[2];B[2]"));
    // The same pair of signals is connected once by slot name and once by member pointer; both
    // forms must deliver alike.
    r.connectUpdates(&byName, SLOT(onSet(QString)), SLOT(onGet(QString)));
    r.connectUpdates(&byPointer, &UpdateReceiver::onSet, &UpdateReceiver::onGet);
    // B is bits 2 and 3, so 2 sets bit 3 and the whole register reads 8.
    QVERIFY(r.setFieldValue(QStringLiteral("REGX[B]"), 2));
    QCOMPARE(r.fieldValue(QStringLiteral("REGX[B]")), 2u);
    // Besides checking the value, this whole read emits the one updateGet that the loop below
    // expects.
    QCOMPARE(r.value(), 8u);
    for (const UpdateReceiver *rec : {&byName, &byPointer}) {
        QCOMPARE(rec->sets, QStringList {QStringLiteral("REGX")});
        // the field read went through the slice; only the whole read reached the receiver
        QCOMPARE(rec->gets, QStringList {QStringLiteral("REGX")});
    }
}

// As with any Q_OBJECT class in a .cpp file, the moc output must be included after the classes; it
// covers UpdateReceiver too.
QTEST_GUILESS_MAIN(TestRegisterAccess)
#include "tst_registeraccess.moc"
