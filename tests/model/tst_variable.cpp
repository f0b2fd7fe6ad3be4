// Covers Variable: the type rule, limits, read-only and update modes, copies, typed text,
// definition texts and value translation tables.
#include "valuetranslation.h"
#include "variable.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Picks the write path that apply() takes. The first three are setters that report success as a
// bool; the other four are operators, whose outcome has to be read from the variable's contents.
enum Operation {
    OpSetValue,
    OpSetInteger,
    OpSetBytes,
    OpAssignInt,
    OpAssignDouble,
    OpAssignBytes,
    OpAdd
};

// Runs one operation; returns the setter's result, or for an operator whether it wrote.
bool apply(Variable &v, Operation op)
{
    // Taken before the write because the operators give no success flag. Value and bytes are both
    // kept, since a number changes the first and a byte array the second.
    const double valueBefore = v.value();
    const QByteArray bytesBefore = v.bytes();
    switch (op) {
    case OpSetValue:
        return v.setValue(5);
    case OpSetInteger:
        return v.setInteger(3);
    case OpSetBytes:
        return v.setBytes("ab");
    case OpAssignInt:
        v = 1;
        break;
    case OpAssignDouble:
        v = 2.5;
        break;
    case OpAssignBytes:
        v = QByteArray("xy");
        break;
    case OpAdd:
        v += 2.0;
        break;
    }
    // Reached by the operator cases alone; the setters have already returned. A write that stores
    // what was there before would count as not written, so the operands 1, 2.5, "xy" and 2.0 all
    // differ from a fresh variable's 0 and empty bytes.
    return v.value() != valueBefore || v.bytes() != bytesBefore;
}

} // namespace

// Records the names that arrive through two slots, kept in separate lists so that a crossed
// connection shows up. The slots must stay declared as slots taking one QString:
// connectUpdates_reachesReceiver() also finds them by the text "onSet(QString)", which Qt resolves
// through the meta-object at run time, where const QString & is normalised to QString.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QStringList sets;
    QStringList gets;
public slots:
    void onSet(const QString &name) { sets.append(name); }
    void onGet(const QString &name) { gets.append(name); }
};

// The test table stores its cells through Qt's meta-type system, so both enums are declared to it
// before the first addColumn or QFETCH that names them. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Variable::Type)
Q_DECLARE_METATYPE(Operation)

class TestVariable : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the private slots in the order declared here. A slot ending in _data is not a
    // test itself: it fills the table for the slot of the same name without the suffix, which then
    // runs once per row and builds its variables anew.
    void operation_followsTypeRule_data();
    void operation_followsTypeRule();
    void setValue_refusedWrite_data();
    void setValue_refusedWrite();
    void setValue_sameValue_emitsOnlyOnce();
    void declaredInteger_takesWholeNumbersOnly_data();
    void declaredInteger_takesWholeNumbersOnly();
    void allowedValues_refuseEveryOther_data();
    void allowedValues_refuseEveryOther();
    void setBytes_changeDetection_data();
    void setBytes_changeDetection();
    void divideByZero_leavesValue();
    void toInt_saturates_data();
    void toInt_saturates();
    void assign_takesValueKeepsIdentity();
    void copy_keepsNameDropsModeAndTable();
    void clear_keepsDescriptionAndBytes();
    void connectUpdates_reachesReceiver();
    void setDefinition_appliesItems_data();
    void setDefinition_appliesItems();
    void setDefinition_storesWithoutTestsOrSignal();
    void typedText_formats_data();
    void typedText_formats();
    void typedText_parses_data();
    void typedText_parses();
    void translation_parsesPairs_data();
    void translation_parsesPairs();
    void translation_expressionKeepsPairs();
    void translated_looksUpStoredSide_data();
    void translated_looksUpStoredSide();
    void setTranslated_writesStoredValue_data();
    void setTranslated_writesStoredValue();
    void setTranslation_keepsFirstTable();
};

// Crosses 28 write cases with 4 update modes, giving 112 rows. The expected type, value and bytes
// are the same in every mode, because the mode may affect the signal but not what is stored.
void TestVariable::operation_followsTypeRule_data()
{
    // The cells of a row are streamed in the order of these columns and must match their types
    // exactly. The mode is an int, not the enum, so that a number outside the enum can be tested
    // too.
    QTest::addColumn<int>("mode");
    QTest::addColumn<Variable::Type>("initial");
    QTest::addColumn<Operation>("op");
    QTest::addColumn<Variable::Type>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("written");

    // Expected outcome of one operation on a variable that starts with value 0 and no bytes. One
    // flag is enough for the two columns "result" and "written", as a setter here returns true
    // exactly when it writes.
    struct Row
    {
        const char *name;
        Variable::Type initial;
        Operation op;
        Variable::Type type;
        double value;
        const char *bytes;
        bool written;
    };
    const Variable::Type N = Variable::TypeNone, I = Variable::TypeInteger, R = Variable::TypeReal,
                         S = Variable::TypeString;
    // The rule these rows pin down: a variable without a type takes that of its first writer
    // (setValue gives real, setInteger integer, setBytes string), and a type once set stays. Plain
    // assignment is stricter than the setters: a number is ignored by a string variable, and bytes
    // are ignored by everything but a string variable, even one without a type. += follows the
    // setters, so a string variable still ends with value 2. The integer rows with 2.5 show that
    // setType() alone does not refuse fractions.
    const Row rows[] = {
            {"setValue none", N, OpSetValue, R, 5, "", true},
            {"setValue integer", I, OpSetValue, I, 5, "", true},
            {"setValue real", R, OpSetValue, R, 5, "", true},
            {"setValue string", S, OpSetValue, S, 5, "", true},
            {"setInteger none", N, OpSetInteger, I, 3, "", true},
            {"setInteger integer", I, OpSetInteger, I, 3, "", true},
            {"setInteger real", R, OpSetInteger, R, 3, "", true},
            {"setInteger string", S, OpSetInteger, S, 3, "", true},
            {"setBytes none", N, OpSetBytes, S, 0, "ab", true},
            {"setBytes integer", I, OpSetBytes, I, 0, "ab", true},
            {"setBytes real", R, OpSetBytes, R, 0, "ab", true},
            {"setBytes string", S, OpSetBytes, S, 0, "ab", true},
            {"=int none", N, OpAssignInt, I, 1, "", true},
            {"=int integer", I, OpAssignInt, I, 1, "", true},
            {"=int real", R, OpAssignInt, R, 1, "", true},
            {"=int string", S, OpAssignInt, S, 0, "", false},
            {"=double none", N, OpAssignDouble, R, 2.5, "", true},
            {"=double integer", I, OpAssignDouble, I, 2.5, "", true},
            {"=double real", R, OpAssignDouble, R, 2.5, "", true},
            {"=double string", S, OpAssignDouble, S, 0, "", false},
            {"=bytes none", N, OpAssignBytes, N, 0, "", false},
            {"=bytes integer", I, OpAssignBytes, I, 0, "", false},
            {"=bytes real", R, OpAssignBytes, R, 0, "", false},
            {"=bytes string", S, OpAssignBytes, S, 0, "xy", true},
            {"+= none", N, OpAdd, R, 2, "", true},
            {"+= integer", I, OpAdd, I, 2, "", true},
            {"+= real", R, OpAdd, R, 2, "", true},
            {"+= string", S, OpAdd, S, 2, "", true},
    };
    // The last entry is a number that is none of the three modes listed before it. The test
    // expects such a mode to store the value and stay silent, as UpdateNever does.
    const struct
    {
        int mode;
        const char *name;
    } modes[] = {{Variable::UpdateAlways, "always"},
                 {Variable::UpdateOnChange, "on change"},
                 {Variable::UpdateNever, "never"},
                 {7, "unknown mode"}};
    // The mode name is made part of the row name, so a failing combination can be told apart and
    // run on its own.
    for (const auto &mode : modes) {
        for (const Row &row : rows) {
            QTest::addRow("%s, %s", row.name, mode.name)
                    << mode.mode << row.initial << row.op << row.type << row.value
                    << QByteArray(row.bytes) << row.written << row.written;
        }
    }
}

void TestVariable::operation_followsTypeRule()
{
    QFETCH(int, mode);
    QFETCH(Variable::Type, initial);
    QFETCH(Operation, op);
    QFETCH(Variable::Type, type);
    QFETCH(double, value);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, result);
    QFETCH(bool, written);

    // The name is set because the signal carries it as its argument. The spy is attached after the
    // setup calls, so nothing they might emit is counted.
    Variable v;
    v.setName(QStringLiteral("Var"));
    v.setType(initial);
    v.setUpdateMode(mode);
    QSignalSpy spy(&v, &Variable::signal_updateSet);

    // For a setter this compares its own return value, for an operator the change that apply()
    // observed. The checks below then look at the stored state, which also catches a refused
    // assignment that changed the type.
    QCOMPARE(apply(v, op), result);
    QCOMPARE(v.type(), type);
    QCOMPARE(v.value(), value);
    QCOMPARE(v.bytes(), bytes);
    // every write in this table changes the value, so both emitting modes emit exactly when
    // a setter ran
    const bool emits =
            written && (mode == Variable::UpdateAlways || mode == Variable::UpdateOnChange);
    // Exactly one signal per write, not merely at least one: a write path that passed through two
    // emitting setters would fail here.
    QCOMPARE(spy.count(), emits ? 1 : 0);
    if (emits)
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Var"));
}

// The rows assume the variable built in the test: value 300, limits 1 to 10000. A refused row
// therefore expects 300 to remain, and both limits themselves are accepted.
void TestVariable::setValue_refusedWrite_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("result");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("emissions");

    // NaN compares false with both limits, so a test written as "x < minimum or x > maximum" would
    // let it through. Its row demands a refusal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int onChange = Variable::UpdateOnChange, always = Variable::UpdateAlways;
    QTest::newRow("lower limit accepted") << onChange << false << false << 1.0 << true << 1.0 << 1;
    QTest::newRow("upper limit accepted")
            << onChange << false << false << 10000.0 << true << 10000.0 << 1;
    QTest::newRow("below refused") << onChange << false << false << 0.5 << false << 300.0 << 0;
    QTest::newRow("above refused") << onChange << false << false << 10000.5 << false << 300.0 << 0;
    QTest::newRow("nan refused") << onChange << false << false << nan << false << 300.0 << 0;
    // With UpdateAlways a refused write still emits once, although the value stays at 300. A
    // listener in this mode must not take the signal as proof of a change.
    QTest::newRow("below refused, always")
            << always << false << false << 0.5 << false << 300.0 << 1;
    QTest::newRow("read-only refused") << onChange << true << false << 5.0 << false << 300.0 << 0;
    QTest::newRow("read-only refused, always")
            << always << true << false << 5.0 << false << 300.0 << 1;
    // a count taken whole: a fraction is refused as a value beyond the limits is
    QTest::newRow("whole taken") << onChange << false << true << 7.0 << true << 7.0 << 1;
    QTest::newRow("fraction refused") << onChange << false << true << 7.5 << false << 300.0 << 0;
    // 1.000001 lies inside the limits, so the whole-number rule alone can refuse it. It also shows
    // that a value close to an integer is not rounded to it.
    QTest::newRow("fraction refused, always")
            << always << false << true << 1.000001 << false << 300.0 << 1;
    QTest::newRow("fraction taken") << onChange << false << false << 7.5 << true << 7.5 << 1;
    // The cast is needed because the streamed type must be the column's int, not the enum. The
    // write succeeds and 5 is stored; only the signal is missing.
    QTest::newRow("never") << int(Variable::UpdateNever) << false << false << 5.0 << true << 5.0
                           << 0;
}

void TestVariable::setValue_refusedWrite()
{
    QFETCH(int, mode);
    QFETCH(bool, readOnly);
    QFETCH(bool, whole);
    QFETCH(double, x);
    QFETCH(bool, result);
    QFETCH(double, value);
    QFETCH(int, emissions);

    // The integer constructor yields an integer variable that refuses fractions, so the explicit
    // setWholeNumbersOnly() call further down matters in both directions: with false it lifts that
    // refusal, which the row writing 7.5 depends on.
    Variable v(300, QStringLiteral("SPIFreq"), QStringLiteral("SPI clock"), 1, 10000);
    v.setUpdateMode(mode);
    v.setReadOnly(readOnly);
    v.setWholeNumbersOnly(whole);
    // a copy refuses what the original does
    const Variable copy(v);
    // The flag travels with the copy constructor. Were it dropped, a copied variable would accept
    // fractions that the original turns away.
    QCOMPARE(copy.takesWholeNumbersOnly(), whole);
    QSignalSpy spy(&v, &Variable::signal_updateSet);
    QCOMPARE(v.setValue(x), result);
    QCOMPARE(v.value(), value);
    // Holds for every row, including the one that stores 7.5: the type describes how the variable
    // was declared and does not follow the value.
    QCOMPARE(v.type(), Variable::TypeInteger);
    QCOMPARE(spy.count(), emissions);
}

// In the default on-change mode the first write goes from 0 to 5 and emits, while the second finds
// 5 already stored. Both return true, because an unchanged value counts as accepted, not as
// refused.
void TestVariable::setValue_sameValue_emitsOnlyOnce()
{
    Variable v;
    v.setName(QStringLiteral("X"));
    QSignalSpy spy(&v, &Variable::signal_updateSet);
    QVERIFY(v.setValue(5));
    QVERIFY(v.setValue(5));
    QCOMPARE(v.type(), Variable::TypeReal);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("X"));

    // a fresh variable already holds 0; a refused write still fixes the type
    Variable fresh;
    // Writing 0 succeeds but changes nothing, so no signal follows even though this is the
    // variable's first write.
    QSignalSpy freshSpy(&fresh, &Variable::signal_updateSet);
    QVERIFY(fresh.setValue(0));
    QCOMPARE(freshSpy.count(), 0);

    // The refused setValue(1) leaves 0 in place yet turns the type from none to real. The type is
    // thus settled before the read-only test, and a caller cannot take a set type as a sign that a
    // value was stored.
    Variable locked;
    locked.setReadOnly(true);
    QVERIFY(!locked.setValue(1));
    QCOMPARE(locked.type(), Variable::TypeReal);
    QCOMPARE(locked.value(), 0.0);
    QVERIFY(!locked.setBytes("a"));
    QVERIFY(locked.bytes().isEmpty());
}

// Each row is a way of declaring a variable, with whether it should then refuse fractions. The
// last @type item decides: real after integer lifts the restriction. A numeric @value alone makes
// the variable real, even when the number is whole, as 300 is.
void TestVariable::declaredInteger_takesWholeNumbersOnly_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<bool>("whole");
    QTest::newRow("int constructor") << "constructor" << true;
    QTest::newRow("type integer") << "@variable=V@type=integer" << true;
    QTest::newRow("type bit") << "@variable=V@type=bit" << true;
    QTest::newRow("type real after integer") << "@variable=V@type=integer@type=real" << false;
    QTest::newRow("number value, no type") << "@variable=V@value=300" << false;
}

// A variable declared integer (the SPI clock is one) refuses a fraction as its field does, so
// no way in gives it a value the field cannot show.
void TestVariable::declaredInteger_takesWholeNumbersOnly()
{
    QFETCH(QString, declared);
    QFETCH(bool, whole);
    Variable v(300, QStringLiteral("SPIFreq"), QStringLiteral("SPI clock"), 1, 10000);
    // "constructor" is a marker, not a definition text: that row tests the variable as built. The
    // others start again from clear(), which also resets the limits, so the range is set anew. The
    // write of 300 gives every row the same starting value.
    if (declared != QLatin1String("constructor")) {
        v.clear();
        v.setRange(1, 10000);
        v.setDefinition(declared);
        QVERIFY(v.setValue(300));
    }
    // 300.7 is within the limits, so the whole-number rule alone decides: refused, the value stays
    // 300; taken, it becomes 300.7 without rounding. The following 301 shows that whole numbers
    // pass in both cases.
    QCOMPARE(v.takesWholeNumbersOnly(), whole);
    QCOMPARE(v.setValue(300.7), !whole);
    QCOMPARE(v.value(), whole ? 300.0 : 300.7);
    QVERIFY(v.setValue(301));
    QCOMPARE(v.value(), 301.0);
}

// Tried against the list 32, 16, 8, 4, 2, 1. The refused rows are near misses: 3 lies between two
// entries, 16.5 is close to one, -32 has the wrong sign, and NaN equals nothing.
void TestVariable::allowedValues_refuseEveryOther_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("taken");
    QTest::newRow("first") << 32.0 << true;
    QTest::newRow("last") << 1.0 << true;
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("between") << 3.0 << false;
    QTest::newRow("fraction") << 16.5 << false;
    QTest::newRow("negative of one") << -32.0 << false;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false;
}

void TestVariable::allowedValues_refuseEveryOther()
{
    QFETCH(double, x);
    QFETCH(bool, taken);
    Variable v;
    // The definition sets no limits, so the list is the only thing that can refuse a number here.
    // The start value 16 is in the list itself and is what a refused write must leave behind.
    v.setDefinition(QStringLiteral("@variable=SM@value=16"));
    v.setAllowedValues({32, 16, 8, 4, 2, 1});
    // a copy refuses what the original does
    const Variable copy(v);
    QCOMPARE(copy.allowedValues(), v.allowedValues());
    // takesValue() is asked first, while 16 is still stored, and has to agree with what setValue()
    // then does. A caller can use it to test a number without writing it.
    QCOMPARE(v.takesValue(x), taken);
    QCOMPARE(v.setValue(x), taken);
    QCOMPARE(v.value(), taken ? x : 16.0);
    // The list goes with clear(); a variable that is cleared and defined again does not inherit
    // the old restriction.
    v.clear();
    QVERIFY(v.allowedValues().isEmpty());
}

// Compared with "abc", which the test stores first. Length and content both matter: "abd" is as
// long as "abc" and still counts as a change.
void TestVariable::setBytes_changeDetection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("emissions");
    QTest::newRow("same bytes") << QByteArray("abc") << 0;
    QTest::newRow("one byte more") << QByteArray("abcd") << 1;
    QTest::newRow("same length, other content") << QByteArray("abd") << 1;
    // The length is given because the constructor would otherwise stop at the zero byte and yield
    // two bytes. The test compares the stored bytes with all three.
    QTest::newRow("embedded nul") << QByteArray("ab\0", 3) << 1;
}

void TestVariable::setBytes_changeDetection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, emissions);
    // the limits play no part for bytes
    Variable v(0, QStringLiteral("S"), QString(), 1, 10);
    v.setType(Variable::TypeString);
    // Stored before the spy exists, so its own signal is not counted and each row sees just the
    // second write.
    QVERIFY(v.setBytes("abc"));
    QSignalSpy spy(&v, &Variable::signal_updateSet);
    QVERIFY(v.setBytes(bytes));
    QCOMPARE(v.bytes(), bytes);
    QCOMPARE(spy.count(), emissions);
}

// Dividing by zero is ignored, not turned into infinity: 4 stays 4. The steps after it use a
// variable as the operand: 4 / 2 = 2, then 2 - 2 = 0, then 0 * 2 = 0.
void TestVariable::divideByZero_leavesValue()
{
    Variable v;
    QVERIFY(v.setValue(4));
    v /= 0.0;
    QCOMPARE(v.value(), 4.0);
    Variable other;
    other.setValue(2);
    v /= other;
    QCOMPARE(v.value(), 2.0);
    v -= other;
    v *= other;
    QCOMPARE(v.value(), 0.0);
}

// Conversion cuts towards zero (2.7 gives 2, -2.7 gives -2), stops at the ends of the int range,
// and maps NaN to 0. Casting such a double to int directly would be undefined behaviour in C++.
// The typed text of an integer variable must show the same number, so 1e20 appears as i2147483647.
void TestVariable::toInt_saturates_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("typedText");
    const int max = std::numeric_limits<int>::max();
    const int min = std::numeric_limits<int>::min();
    QTest::newRow("2.7") << 2.7 << 2 << "i2";
    QTest::newRow("-2.7") << -2.7 << -2 << "i-2";
    QTest::newRow("1e20") << 1e20 << max << "i2147483647";
    QTest::newRow("-1e20") << -1e20 << min << "i-2147483648";
    QTest::newRow("int max + 0.5") << 2147483647.5 << max << "i2147483647";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0 << "i0";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << max << "i2147483647";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << min << "i-2147483648";
}

void TestVariable::toInt_saturates()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QFETCH(QString, typedText);
    // the constructor stores its value untested, the only way NaN and infinity get in
    Variable v(value, QString(), QString(), 0.0, 1.0);
    // Set after construction so that the text form starts with "i". The stored double is not cut
    // by this call; the cutting happens when the value is read through toInt() or formatted.
    v.setType(Variable::TypeInteger);
    QCOMPARE(v.toInt(), expected);
    QCOMPARE(Variable::toTypedText(v), typedText);
}

// Assigning one Variable to another moves value, type, limits, description and read-only state,
// while name, update mode, translation table and attributes stay with the target. The target is
// given its own setting for each of the kept parts, so an overwritten one is noticed.
void TestVariable::assign_takesValueKeepsIdentity()
{
    Variable source(7, QStringLiteral("Src"), QStringLiteral("source"), 1, 9);
    source.setReadOnly(true);
    source.setType(Variable::TypeString);
    Variable target;
    target.setDefinition(QStringLiteral("@variable=Dst@tr=sA::i1@unit=Hz"));
    target.setUpdateMode(Variable::UpdateNever);
    QSignalSpy spy(&target, &Variable::signal_updateSet);

    target = source;

    // One signal is expected although the target is in UpdateNever, so this assignment does not
    // obey the update mode. It carries the target's name, because the name is not taken over.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Dst"));
    QCOMPARE(target.name(), QStringLiteral("Dst"));
    QCOMPARE(target.description(), QStringLiteral("source"));
    QCOMPARE(target.value(), 7.0);
    QCOMPARE(target.minimum(), 1.0);
    QCOMPARE(target.maximum(), 9.0);
    QVERIFY(target.isReadOnly());
    QCOMPARE(target.type(), Variable::TypeString);
    QCOMPARE(target.updateMode(), int(Variable::UpdateNever));
    QVERIFY(target.hasTranslation());
    QCOMPARE(target.attribute(QStringLiteral("unit")), QStringLiteral("Hz"));
}

// The copy constructor differs from assignment: it takes the name along, but leaves out the update
// mode, the translation table and the attributes.
void TestVariable::copy_keepsNameDropsModeAndTable()
{
    Variable source(QStringLiteral("@variable=Burst@value=3@min=1@max=9@descr=d@tr=sA::i3@k=v"));
    source.setBytes("raw");
    source.setReadOnly(true);
    source.setUpdateMode(Variable::UpdateAlways);

    QList<Variable> list;
    // Appending to a list is used as the everyday way to cause a copy. The reference below looks
    // at the element inside the list, so no further copy is made for the checks.
    list.append(source);
    const Variable &copy = list.first();
    QCOMPARE(copy.name(), QStringLiteral("Burst"));
    QCOMPARE(copy.type(), Variable::TypeReal);
    QCOMPARE(copy.value(), 3.0);
    QCOMPARE(copy.bytes(), QByteArray("raw"));
    QCOMPARE(copy.minimum(), 1.0);
    QCOMPARE(copy.maximum(), 9.0);
    QCOMPARE(copy.description(), QStringLiteral("d"));
    QVERIFY(copy.isReadOnly());
    // The source was set to UpdateAlways, so this is the default and not a value carried over.
    // Code that copies a variable has to set the mode again if it needs another one.
    QCOMPARE(copy.updateMode(), int(Variable::UpdateOnChange));
    QVERIFY(!copy.hasTranslation());
    QVERIFY(copy.attributeKeys().isEmpty());
    // Equality holds although mode, table and attributes now differ, so operator== does not take
    // those three into account.
    QVERIFY(copy == source);
}

// clear() is a partial reset. Name, limits, read-only state, translation and mode return to their
// defaults, while description, bytes and attributes survive. isNull() is true all the same, so it
// does not mean that the bytes are empty.
void TestVariable::clear_keepsDescriptionAndBytes()
{
    Variable v(QStringLiteral("@variable=V@value=abc@descr=kept@tr=sA::i1@k=v@readonly"));
    v.setUpdateMode(Variable::UpdateAlways);
    QSignalSpy spy(&v, &Variable::signal_updateSet);
    v.clear();
    // Not even UpdateAlways makes clear() emit, so listeners are not told of the reset.
    QCOMPARE(spy.count(), 0);
    QVERIFY(v.isNull());
    QVERIFY(v.name().isEmpty());
    QVERIFY(!v.isReadOnly());
    QVERIFY(!v.hasTranslation());
    QCOMPARE(v.updateMode(), int(Variable::UpdateOnChange));
    QCOMPARE(v.minimum(), -std::numeric_limits<double>::max());
    QCOMPARE(v.description(), QStringLiteral("kept"));
    QCOMPARE(v.bytes(), QByteArray("abc"));
    QCOMPARE(v.attribute(QStringLiteral("k")), QStringLiteral("v"));
}

// Connects one receiver by member pointers and one by SLOT() strings, and expects the same from
// both. In each call the first slot belongs to the set signal and the second to the get signal.
void TestVariable::connectUpdates_reachesReceiver()
{
    Variable v(QStringLiteral("@variable=NXTPulse"));
    Receiver byPointer;
    Receiver byName;
    v.connectUpdates(&byPointer, &Receiver::onSet, &Receiver::onGet);
    v.connectUpdates(&byName, SLOT(onSet(QString)), SLOT(onGet(QString)));
    // The variable holds 0 and has no bytes, so writing 1 is a change and emits the set signal.
    // The get lists must stay empty at this point, which would expose swapped slots.
    v = 1;
    for (const Receiver *receiver : {&byPointer, &byName}) {
        QCOMPARE(receiver->sets, QStringList {QStringLiteral("NXTPulse")});
        QVERIFY(receiver->gets.isEmpty());
    }
    // Emitted by hand, which Qt permits because signals are public members. This checks the
    // connection itself, not the circumstances in which the variable would emit it.
    emit v.signal_updateGet(v.name());
    for (const Receiver *receiver : {&byPointer, &byName})
        QCOMPARE(receiver->gets, QStringList {QStringLiteral("NXTPulse")});
}

// Each row is one definition text with the complete state expected from it. The last column lists
// attributes as key:value, sorted and joined by commas, so an item taken as an attribute by
// mistake is seen even when all else matches.
void TestVariable::setDefinition_appliesItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Variable::Type>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("attributes");

    // The limits of a variable whose text gives none: the whole finite range of a double.
    const double lo = -std::numeric_limits<double>::max();
    const double hi = std::numeric_limits<double>::max();
    const Variable::Type I = Variable::TypeInteger, R = Variable::TypeReal,
                         S = Variable::TypeString;
    QTest::newRow("name and value")
            << "@variable=NXTFreqVal@value=1000"
            << "NXTFreqVal" << R << 1000.0 << QByteArray() << lo << hi << false << ""
            << "";
    QTest::newRow("limits, blank before @")
            << "@variable=BurstVal@value=1@min=1 @max=10000000"
            << "BurstVal" << R << 1.0 << QByteArray() << 1.0 << 1e7 << false << ""
            << "";
    QTest::newRow("name only") << "@variable=ERRBext"
                               << "ERRBext" << R << 0.0 << QByteArray() << lo << hi << false << ""
                               << "";
    QTest::newRow("word value") << "@name=N@value=abc"
                                << "N" << S << 0.0 << QByteArray("abc") << lo << hi << false << ""
                                << "";
    // Only decimal notation counts as a number. 0x10 is kept as four bytes of text, the type
    // becomes string and the numeric value stays 0, not 16.
    QTest::newRow("hex value is text")
            << "@name=N@value=0x10"
            << "N" << S << 0.0 << QByteArray("0x10") << lo << hi << false << ""
            << "";
    // The order of items matters: the name item sets the type to real, so an integer type given
    // before it is lost. The next row has the same items the other way round and keeps integer.
    QTest::newRow("type before name") << "@type=integer@variable=V"
                                      << "V" << R << 0.0 << QByteArray() << lo << hi << false << ""
                                      << "";
    QTest::newRow("type after name") << "@variable=V@type=integer"
                                     << "V" << I << 0.0 << QByteArray() << lo << hi << false << ""
                                     << "";
    // "bit" is treated as integer, and an unknown type word leaves the type set so far as it is.
    QTest::newRow("type bit, then unknown word")
            << "@variable=V@type=bit@type=float"
            << "V" << I << 0.0 << QByteArray() << lo << hi << false << ""
            << "";
    QTest::newRow("type array") << "@variable=V@type=array"
                                << "V" << S << 0.0 << QByteArray() << lo << hi << false << ""
                                << "";
    QTest::newRow("bare readonly") << "@variable=V@readonly"
                                   << "V" << R << 0.0 << QByteArray() << lo << hi << true << ""
                                   << "";
    QTest::newRow("readonly=0") << "@variable=V@readonly=0"
                                << "V" << R << 0.0 << QByteArray() << lo << hi << false << ""
                                << "";
    // The text after = is read as a number and not as a word: "yes" is no number and counts as 0,
    // while 2 in the next row is nonzero and makes the variable read-only. Without = the item
    // alone is enough.
    QTest::newRow("readonly=yes") << "@variable=V@readonly=yes"
                                  << "V" << R << 0.0 << QByteArray() << lo << hi << false << ""
                                  << "";
    QTest::newRow("readonly=2") << "@variable=V@readonly=2"
                                << "V" << R << 0.0 << QByteArray() << lo << hi << true << ""
                                << "";
    // The key must touch the = sign. With a blank between them the item is not recognised as a
    // value, and its whole text becomes an attribute name with an empty value.
    QTest::newRow("blank before =") << "@variable=V@value = 5"
                                    << "V" << R << 0.0 << QByteArray() << lo << hi << false << ""
                                    << "value = 5:";
    QTest::newRow("descr keeps =")
            << "@variable=V@descr=a=b c"
            << "V" << R << 0.0 << QByteArray() << lo << hi << false << "a=b c"
            << "";
    // The key is the last word before =, so "x descr=hi" sets the description and the "x" is
    // dropped without becoming an attribute.
    QTest::newRow("words before the key")
            << "@variable=V@x descr=hi"
            << "V" << R << 0.0 << QByteArray() << lo << hi << false << "hi"
            << "";
    QTest::newRow("= with no key before it")
            << "@variable=V@ =5"
            << "V" << R << 0.0 << QByteArray() << lo << hi << false << ""
            << "=5:";
    // Text that is no number gives a minimum of 0, not the default lowest double. A mistyped limit
    // therefore still narrows the range.
    QTest::newRow("min no number") << "@variable=V@min=low"
                                   << "V" << R << 0.0 << QByteArray() << 0.0 << hi << false << ""
                                   << "";
    // Items with unknown keys are kept as attributes, with an empty value where there is no =. The
    // empty item between the two @ signs and the blanks around the text leave no trace.
    QTest::newRow("unknown keys") << "  @variable=V@unit=Hz@@flag  "
                                  << "V" << R << 0.0 << QByteArray() << lo << hi << false << ""
                                  << "flag:,unit:Hz";
    QTest::newRow("value outside limits kept")
            << "@variable=V@min=1@max=2@value=50"
            << "V" << R << 50.0 << QByteArray() << 1.0 << 2.0 << false << ""
            << "";
}

void TestVariable::setDefinition_appliesItems()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(Variable::Type, type);
    QFETCH(double, value);
    QFETCH(QByteArray, bytes);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(bool, readOnly);
    QFETCH(QString, description);
    QFETCH(QString, attributes);

    Variable v;
    v.setDefinition(text);
    QCOMPARE(v.name(), name);
    QCOMPARE(v.type(), type);
    QCOMPARE(v.value(), value);
    QCOMPARE(v.bytes(), bytes);
    QCOMPARE(v.minimum(), minimum);
    QCOMPARE(v.maximum(), maximum);
    QCOMPARE(v.isReadOnly(), readOnly);
    QCOMPARE(v.description(), description);
    // Sorted so that the comparison does not depend on the order in which attributeKeys() returns
    // the keys.
    QStringList pairs;
    const QStringList keys = v.attributeKeys();
    for (const QString &key : keys)
        pairs.append(key + QLatin1Char(':') + v.attribute(key));
    pairs.sort();
    QCOMPARE(pairs.join(QLatin1Char(',')), attributes);
}

// @readonly comes before @value on purpose: 4 is stored although the variable is already read-only
// by then. A definition writes directly, without the tests in setValue() and without a signal even
// in UpdateAlways.
void TestVariable::setDefinition_storesWithoutTestsOrSignal()
{
    Variable v;
    v.setUpdateMode(Variable::UpdateAlways);
    QSignalSpy spy(&v, &Variable::signal_updateSet);
    v.setDefinition(QStringLiteral("@variable=V@readonly@value=4"));
    QCOMPARE(v.value(), 4.0);
    // a second text adds to the first
    v.setDefinition(QStringLiteral("@descr=more"));
    QCOMPARE(v.name(), QStringLiteral("V"));
    QCOMPARE(v.description(), QStringLiteral("more"));
    QCOMPARE(spy.count(), 0);
}

// The first letter gives the type: i, f or s. Reals have six decimals and an exponent of at least
// two digits, so 1000 becomes f1.000000E+03 and 1e-120 needs three. A variable without a type
// gives an empty text, whatever it holds.
void TestVariable::typedText_formats_data()
{
    QTest::addColumn<Variable::Type>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer 2.7") << Variable::TypeInteger << 2.7 << QByteArray() << "i2";
    QTest::newRow("integer -2.7") << Variable::TypeInteger << -2.7 << QByteArray() << "i-2";
    QTest::newRow("real 1000") << Variable::TypeReal << 1000.0 << QByteArray() << "f1.000000E+03";
    QTest::newRow("real 0") << Variable::TypeReal << 0.0 << QByteArray() << "f0.000000E+00";
    QTest::newRow("real -0.5") << Variable::TypeReal << -0.5 << QByteArray() << "f-5.000000E-01";
    QTest::newRow("real 1e-120") << Variable::TypeReal << 1e-120 << QByteArray()
                                 << "f1.000000E-120";
    QTest::newRow("string") << Variable::TypeString << 9.0 << QByteArray("abc") << "sabc";
    // The text ends at the zero byte, so "cd" is lost. typedText_parses_data() shows that reading
    // does keep such a byte, hence a string with one does not survive being written and read back.
    QTest::newRow("string with nul")
            << Variable::TypeString << 0.0 << QByteArray("ab\0cd", 5) << "sab";
    // Bytes map one to one to characters as Latin-1; read as UTF-8, a lone 0xb5 would be invalid.
    // The escape ends before V because V is no hexadecimal digit.
    QTest::newRow("latin-1 byte") << Variable::TypeString << 0.0 << QByteArray("\xb5V")
                                  << QString::fromLatin1("s\xb5V");
    QTest::newRow("none") << Variable::TypeNone << 3.0 << QByteArray("x") << "";
}

void TestVariable::typedText_formats()
{
    QFETCH(Variable::Type, type);
    QFETCH(double, value);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    Variable v;
    // The type is set last because the two writes would otherwise fix it: setValue() turns a new
    // variable into a real one. The row for a variable without a type depends on this order.
    v.setValue(value);
    v.setBytes(bytes);
    v.setType(type);
    QCOMPARE(Variable::toTypedText(v), text);
}

// A known letter with something after it settles the type, even if the rest is unreadable and the
// value falls back to 0. A letter alone, an unknown letter or an empty text gives a variable
// without a type, which is why "i-" is an integer and "i" is not.
void TestVariable::typedText_parses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Variable::Type>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("bytes");
    const Variable::Type N = Variable::TypeNone, I = Variable::TypeInteger, R = Variable::TypeReal,
                         S = Variable::TypeString;
    QTest::newRow("i2") << "i2" << I << 2.0 << QByteArray();
    QTest::newRow("i-2") << "i-2" << I << -2.0 << QByteArray();
    QTest::newRow("i42") << "i42" << I << 42.0 << QByteArray();
    QTest::newRow("iabc") << "iabc" << I << 0.0 << QByteArray();
    QTest::newRow("i2.5 is no integer") << "i2.5" << I << 0.0 << QByteArray();
    // Too large is not treated as unreadable: the number is held at the nearest end of the int
    // range. That requires the rest to be a proper integer, so blanks around it and one sign are
    // accepted, while a trailing letter or a second sign gives 0.
    QTest::newRow("i above int range") << "i2147483648" << I << 2147483647.0 << QByteArray();
    QTest::newRow("i far below") << "i-99999999999999999999999" << I << -2147483648.0
                                 << QByteArray();
    QTest::newRow("i above range, blanks around") << "i \t+2147483648 \r\n"
                                                  << I << 2147483647.0 << QByteArray();
    QTest::newRow("i above range, sign alone") << "i-" << I << 0.0 << QByteArray();
    QTest::newRow("i above range, trailing word") << "i99999999999x" << I << 0.0 << QByteArray();
    QTest::newRow("i above range, two signs") << "i+-99999999999" << I << 0.0 << QByteArray();
    QTest::newRow("f1.000000E+03") << "f1.000000E+03" << R << 1000.0 << QByteArray();
    QTest::newRow("f-5.000000E-01") << "f-5.000000E-01" << R << -0.5 << QByteArray();
    QTest::newRow("f2.5") << "f2.5" << R << 2.5 << QByteArray();
    QTest::newRow("fjunk") << "fjunk" << R << 0.0 << QByteArray();
    QTest::newRow("finf refused") << "finf" << R << 0.0 << QByteArray();
    QTest::newRow("sabc") << "sabc" << S << 0.0 << QByteArray("abc");
    QTest::newRow("ssensor") << "ssensor" << S << 0.0 << QByteArray("sensor");
    // Both lengths are explicit to carry the zero byte through: six characters with the leading s,
    // five bytes without it.
    QTest::newRow("embedded nul") << QString::fromLatin1("sab\0cd", 6) << S << 0.0
                                  << QByteArray("ab\0cd", 5);
    QTest::newRow("x5") << "x5" << N << 0.0 << QByteArray();
    QTest::newRow("i") << "i" << N << 0.0 << QByteArray();
    QTest::newRow("s") << "s" << N << 0.0 << QByteArray();
    QTest::newRow("empty") << "" << N << 0.0 << QByteArray();
}

void TestVariable::typedText_parses()
{
    QFETCH(QString, text);
    QFETCH(Variable::Type, type);
    QFETCH(double, value);
    QFETCH(QByteArray, bytes);
    const Variable v = Variable::fromTypedText(text);
    QCOMPARE(v.type(), type);
    QCOMPARE(v.value(), value);
    QCOMPARE(v.bytes(), bytes);
    // Numbers must survive being written and read again. The out-of-range rows do because they
    // were already limited: i2147483648 is read as 2147483647, written as i2147483647 and read
    // back unchanged. Strings are left out, since formatting cuts them at a zero byte.
    if (type == Variable::TypeInteger || type == Variable::TypeReal)
        QCOMPARE(Variable::fromTypedText(Variable::toTypedText(v)).value(), value);
}

// In the results, texts(0) gives the shown side and texts(1) the stored side, both without type
// letters.
void TestVariable::translation_parsesPairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("two pairs") << "sOff::i0;sOn::i1" << QStringList {"Off", "On"}
                               << QStringList {"0", "1"};
    // Two shown texts may share a stored value. Both are listed on the shown side, but the stored
    // value appears once.
    QTest::newRow("shared stored value")
            << "sOff::i0;sZero::i0" << QStringList {"Off", "Zero"} << QStringList {"0"};
    // A bad item is skipped without spoiling its neighbours; here the pairs for A and G remain. A
    // blank after the semicolon is enough to lose B, because the type letter has to come first.
    // The stored 7 comes back as 7.000000E+00, so reals are kept in the formatted form and not as
    // typed.
    QTest::newRow("malformed items skipped")
            << "sA::i1; sB::i2;sC::i3::i4;sD;xE::i5;sF::x6;sG::f7;;sH::i" << QStringList {"A", "G"}
            << QStringList {"1", "7.000000E+00"};
    QTest::newRow("empty text") << "" << QStringList() << QStringList();
}

void TestVariable::translation_parsesPairs()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, stored);
    // the previous content is replaced, not added to
    ValueTranslation table(QStringLiteral("sOld::i9"));
    table.parse(text);
    QStringList gotShown = table.texts(0);
    QStringList gotStored = table.texts(1);
    // Both lists are sorted, so the test makes no promise about the order in which a table returns
    // its texts.
    gotShown.sort();
    gotStored.sort();
    QCOMPARE(gotShown, shown);
    QCOMPARE(gotStored, stored);
}

// A text starting with = is stored as an expression, without that sign, and leaves the pairs
// alone. Any pair text passed to parse(), even an empty one, replaces them instead.
void TestVariable::translation_expressionKeepsPairs()
{
    ValueTranslation table(QStringLiteral("sOff::i0"));
    table.parse(QStringLiteral("=x*2"));
    QCOMPARE(table.expression(), QStringLiteral("x*2"));
    QCOMPARE(table.texts(0), QStringList {QStringLiteral("Off")});
}

// Lookup goes by type as well as number: a real 1 does not find a pair stored as i1. Notation does
// not matter, so f5.0E-1 finds f0.5. When two pairs share a stored value, the later one is used
// for display.
void TestVariable::translated_looksUpStoredSide_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("typedValue");
    QTest::addColumn<Variable::Type>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer 1") << "sOff::i0;sOn::i1"
                               << "i1" << Variable::TypeString << "On";
    QTest::newRow("real 1 misses") << "sOff::i0;sOn::i1"
                                   << "f1" << Variable::TypeNone << "";
    QTest::newRow("real meets real") << "sHalf::f0.5"
                                     << "f5.0E-1" << Variable::TypeString << "Half";
    QTest::newRow("later pair wins") << "sOff::i0;sZero::i0"
                                     << "i0" << Variable::TypeString << "Zero";
    // The pair is found and yields an integer variable, but translatedText() stays empty because
    // the result is not a string. An empty text therefore does not prove that no pair matched.
    QTest::newRow("numeric shown side") << "i10::i1"
                                        << "i1" << Variable::TypeInteger << "";
    QTest::newRow("no table") << ""
                              << "i1" << Variable::TypeNone << "";
}

void TestVariable::translated_looksUpStoredSide()
{
    QFETCH(QString, table);
    QFETCH(QString, typedValue);
    QFETCH(Variable::Type, type);
    QFETCH(QString, text);
    Variable v;
    // A row without a table leaves the variable with none at all, which is not the same as giving
    // it an empty one.
    if (!table.isEmpty())
        QVERIFY(v.setTranslation(new ValueTranslation(table)));
    // The type has to come along with the value here, or the rows for i1 and f1 would look up the
    // same thing.
    v.assign(Variable::fromTypedText(typedValue));
    QCOMPARE(v.translated().type(), type);
    QCOMPARE(v.translatedText(), text);
}

// The opposite direction: a shown text is looked up and its stored value written. "Big" is found
// but stands for 99, above the maximum of 10, so the write itself is refused. To the caller this
// looks the same as a missing text.
void TestVariable::setTranslated_writesStoredValue_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("result");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("emissions");
    QTest::newRow("On") << "On" << true << 1.0 << 1;
    QTest::newRow("Off") << "Off" << true << 0.0 << 1;
    QTest::newRow("missing key") << "Maybe" << false << 7.0 << 0;
    QTest::newRow("case matters") << "on" << false << 7.0 << 0;
    QTest::newRow("outside limits") << "Big" << false << 7.0 << 0;
}

void TestVariable::setTranslated_writesStoredValue()
{
    QFETCH(QString, shown);
    QFETCH(bool, result);
    QFETCH(double, value);
    QFETCH(int, emissions);
    Variable v(QStringLiteral("@variable=Mode@min=0@max=10@tr=sOff::i0;sOn::i1;sBig::i99"));
    // 7 belongs to no pair and differs from both 0 and 1, so every successful row is a real change
    // and emits once, and every failed one is seen by the 7 left behind.
    v.setValue(7);
    QSignalSpy spy(&v, &Variable::signal_updateSet);
    QCOMPARE(v.setTranslated(shown), result);
    QCOMPARE(v.value(), value);
    QCOMPARE(spy.count(), emissions);
    // Repeats the call through the byte array form, which must give the same answer. It comes
    // after the signal count so that it cannot affect it.
    QCOMPARE(v.setTranslated(shown.toLatin1()), result);
}

// The first table wins, whether the second comes from another @tr item in the same text or from
// setTranslation().
void TestVariable::setTranslation_keepsFirstTable()
{
    Variable v(QStringLiteral("@variable=V@tr=sA::i1@tr=sB::i2"));
    QVERIFY(v.hasTranslation());
    QCOMPARE(v.translation()->texts(0), QStringList {QStringLiteral("A")});
    ValueTranslation other(QStringLiteral("sC::i3"));
    // Passing the address of a local is possible because the call is refused. A table that was
    // accepted would stay attached to v, while "other", declared later, is destroyed first.
    QVERIFY(!v.setTranslation(&other));
    QCOMPARE(v.translation()->texts(0), QStringList {QStringLiteral("A")});

    // Without a table neither direction fails hard: writing returns false and reading gives a null
    // variable.
    Variable bare;
    QVERIFY(!bare.setTranslated(QStringLiteral("A")));
    QVERIFY(bare.translated().isNull());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVariable)
#include "tst_variable.moc"
