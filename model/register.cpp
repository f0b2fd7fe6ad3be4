/*
 * Keeps a register's bits as a list of records and picks subsets of them for reading and writing.
 * A register that is not a slice owns its records and deletes them; a slice holds pointers to its
 * parent's records, so a write through it lands in the parent. The selectors, and also
 * setFieldValue(), fieldValue() and addressedWidth() when given a field name, refill the same
 * cached slice, so a slice returned earlier changes under its holder. Code that deletes a record
 * must take it out of the cached slice first.
 */
#include "register.h"

#include "fieldspec.h"
#include "registerbit.h"

#include <QLatin1String>

#include <climits>

namespace {

// A whole item of ASCII digits; a number too large for an int reads as INT_MAX, which lies above
// every register.
bool readIndex(QStringView text, int *number)
{
    // Signs, blanks and empty text are refused, so in a slice list "-1" or ":5" is not an index
    // and falls through to the comparison with field names.
    if (text.isEmpty())
        return false;
    qint64 n = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = qMin<qint64>(n * 10 + (c.unicode() - '0'), INT_MAX);
    }
    *number = int(n);
    return true;
}

} // namespace

Register::Register() = default;

Register::Register(const QString &definition, const QString &name) : m_name(name)
{
    setDefinition(definition);
}

Register::Register(int width, const QString &name, int flags) : m_flags(flags)
{
    padTo(width);
    m_name = name;
}

Register::Register(const Register &other) : QObject()
{
    copyBits(this, &other);
}

Register::~Register()
{
    // clearBits() also empties the cached slice, so it has to run while that slice still exists.
    // The slice itself borrows its records and deletes none of them.
    clearBits();
    delete m_cachedSlice;
}

Register &Register::operator=(const Register &other)
{
    copyBits(this, &other);
    return *this;
}

int Register::updateMode() const
{
    // A slice can be cut from a slice, so the walk climbs until it meets a register that is not
    // one; updateSource() goes up a single step.
    const Register *r = this;
    while (r->m_slice && r->m_parentRegister)
        r = r->m_parentRegister;
    return r->m_updateMode;
}

Register *Register::updateSource()
{
    return (m_slice && m_parentRegister) ? m_parentRegister : this;
}

void Register::emitUpdateSet(int mode, bool anyChanged)
{
    if (mode == UpdateAlways || (mode == UpdateOnChange && anyChanged))
        emit updateSource()->signal_updateSet(m_name);
}

void Register::emitUpdateSetAlways()
{
    emit updateSource()->signal_updateSet(m_name);
}

RegisterBit *Register::bit(int index) const
{
    return (index >= 0 && index < m_bits.size()) ? m_bits.at(index) : nullptr;
}

int Register::bitValue(int index) const
{
    return (index >= 0 && index < m_bits.size()) ? m_bits.at(index)->value() : 0;
}

void Register::setBit(int index, int value)
{
    if (index >= 0 && index < m_bits.size())
        m_bits.at(index)->setValue(value);
    emit changed();
}

int Register::indexOf(const RegisterBit *bit) const
{
    return int(m_bits.indexOf(const_cast<RegisterBit *>(bit)));
}

void Register::insertBit(RegisterBit *bit, int position)
{
    // an owner holding one record twice would delete it twice
    if (!bit || (!m_slice && m_bits.contains(bit)))
        return;
    if (position < 0 || position > m_bits.size())
        m_bits.append(bit);
    else
        m_bits.insert(position, bit);
}

int Register::indexOfName(const QString &name) const
{
    for (int i = 0; i < m_bits.size(); ++i) {
        if (m_bits.at(i)->name() == name)
            return i;
    }
    return -1;
}

RegisterBit *Register::bitByName(const QString &name) const
{
    return bit(indexOfName(name));
}

RegisterBit *Register::bitByName(const char *name) const
{
    return bitByName(QString::fromLatin1(name));
}

void Register::setBitByName(const QString &name, int value)
{
    // An empty name would otherwise match the first unnamed bit.
    if (!name.isEmpty()) {
        if (RegisterBit *b = bitByName(name))
            b->setValue(value);
    }
    emit changed();
}

void Register::removeBit(RegisterBit *bit)
{
    const int index = indexOf(bit);
    if (bit && index >= 0) {
        // The record leaves both lists before it is deleted; removeAll() is needed because a list
        // selection may hold it more than once. A bit that is not in this register is left alone.
        m_bits.removeAt(index);
        if (m_cachedSlice)
            m_cachedSlice->m_bits.removeAll(bit);
        if (!m_slice)
            delete bit;
    }
    emit changed();
}

void Register::removeField(const QString &name)
{
    for (int i = indexOfName(name); i >= 0; i = indexOfName(name))
        removeBit(m_bits.at(i));
}

void Register::renumberGroups()
{
    int group = -1;
    const RegisterBit *previous = nullptr;
    for (RegisterBit *b : std::as_const(m_bits)) {
        // A group is a run of neighbouring bits with the same name: A A B A gives 0 0 1 2. Unnamed
        // bits at the bottom get -1, so the first named run is group 0 either way.
        if (previous ? b->name() != previous->name() : !b->name().isEmpty())
            ++group;
        b->setGroup(group);
        previous = b;
    }
}

int Register::maxGroup() const
{
    int result = 0;
    for (const RegisterBit *b : m_bits)
        result = qMax(result, b->group());
    return result;
}

void Register::padTo(int width)
{
    // The bits are what width-many "_" items would add, built in one pass: renumbering the groups
    // after every bit made a wide register cost the square of its width.
    const int added = width - int(m_bits.size());
    // Padding only adds at the top: with 5 bits and width 8, three are added and the old indexes
    // stay; a smaller width removes nothing.
    if (added <= 0)
        return;
    const QString name = QStringLiteral("_");
    if (!m_fieldNames.contains(name))
        m_fieldNames.append(name);
    m_bits.reserve(width);
    for (int k = 0; k < added; ++k)
        m_bits.append(new RegisterBit(name));
    renumberGroups();
    // one change per padding bit, as each item would announce
    for (int k = 0; k < added; ++k)
        emit changed();
}

void Register::clearBits()
{
    // the cached slice would otherwise point at deleted records
    if (m_cachedSlice)
        m_cachedSlice->m_bits.clear();
    if (!m_slice)
        qDeleteAll(m_bits);
    m_bits.clear();
    qDeleteAll(m_virtuals);
    m_virtuals.clear();
}

bool Register::sameNames(const Register *other) const
{
    if (!other || other->width() != width() || width() == 0)
        return false;
    for (int i = 0; i < m_bits.size(); ++i) {
        if (m_bits.at(i)->name() != other->m_bits.at(i)->name())
            return false;
    }
    return true;
}

void Register::append(const Register &other)
{
    // The list is copied first because other may be this register, whose list grows inside the
    // loop.
    const QList<RegisterBit *> source = other.m_bits;
    for (RegisterBit *b : source)
        m_bits.append(m_slice ? b : new RegisterBit(*b));
}

void Register::loadFromAttribute(const QString &key)
{
    for (RegisterBit *b : std::as_const(m_bits)) {
        bool ok = false;
        const uint n = b->attribute(key).toUInt(&ok, 10);
        // "5" sets the bit to 1; text that is no unsigned decimal number, such as "-1", leaves the
        // bit as it was.
        if (ok)
            b->setValue(n != 0 ? 1 : 0);
    }
}

bool Register::addVirtual(const QString &name, const QString &description, Virtual *field)
{
    // A name held by bits is refused because lookups try the bits first and would not reach the
    // virtual field. On false the caller still owns field.
    if (!field || name.isEmpty() || hasField(name))
        return false;
    field->setOwner(this);
    if (field->description().isEmpty())
        field->setDescription(description);
    Virtual *replaced = m_virtuals.value(name);
    if (replaced != field)
        delete replaced;
    m_virtuals.insert(name, field);
    emit changed();
    return true;
}

bool Register::setFieldValue(const QString &spec, quint32 value)
{
    FieldSpec fs;
    if (!fs.parse(spec))
        return false;
    if (fs.isNamed()) {
        Register *slice = sliceByName(fs.fieldName());
        if (!slice->isEmpty()) {
            slice->setValue(value, true);
        } else {
            Virtual *field = m_virtuals.value(QString::fromLatin1(fs.fieldName()));
            if (!field)
                return false;
            // storeValue() comes second, so m_value ends up as the written value whatever the
            // subclass's setValue() left there, and the base class's value() returns it.
            field->setValue(value);
            field->storeValue(value);
        }
    } else {
        // a negative bound would otherwise count as lying above the top bit and write bits the
        // caller never named
        if (fs.low() < 0 || fs.high() < 0)
            return false;
        if (!setRangeValue(quint32(fs.low()), quint32(fs.high()), value))
            return false;
    }
    emit changed();
    return true;
}

quint32 Register::fieldValue(const QString &spec)
{
    FieldSpec fs;
    if (!fs.parse(spec))
        return 0;
    if (!fs.isNamed()) {
        const qint64 low = fs.low();
        const qint64 last = qMin<qint64>(fs.high(), width() - 1);
        quint32 result = 0;
        for (qint64 i = qMax<qint64>(low, 0); i <= last; ++i) {
            // Bit low lands at bit 0 of the result: for 4 to 7, bit 4 is shifted by 0 and bit 7 by
            // 3. From 32 on the shift would be undefined for a quint32, so the loop ends there.
            const qint64 shift = i - low;
            if (shift >= 32)
                break;
            result |= quint32(m_bits.at(int(i))->value()) << shift;
        }
        return result;
    }
    Register *slice = sliceByName(fs.fieldName());
    if (!slice->isEmpty())
        return slice->toUInt(true);
    const Virtual *field = m_virtuals.value(QString::fromLatin1(fs.fieldName()));
    return field ? field->value() : 0;
}

int Register::addressedWidth(const QString &spec, bool *readOnly)
{
    bool locked = m_readOnly;
    int bits = 0;
    FieldSpec fs;
    if (!fs.parse(spec)) {
        bits = 0;
    } else if (fs.isNamed()) {
        const Register *slice = sliceByName(fs.fieldName());
        if (!slice->isEmpty()) {
            bits = slice->width();
            for (const RegisterBit *bit : slice->m_bits)
                locked |= bit->readOnly;
        } else if (const Virtual *field = virtualField(QString::fromLatin1(fs.fieldName()))) {
            bits = 32;
            locked |= field->isReadOnly();
        }
    } else if (fs.low() >= 0 && fs.high() >= 0) {
        // the bits setRangeValue writes: from the lower bound up to the top bit at most
        const int lo = qMin(fs.low(), fs.high());
        const int hi = qMin(qMax(fs.low(), fs.high()), width() - 1);
        for (int i = lo; i <= hi; ++i)
            locked |= m_bits.at(i)->readOnly;
        // With 8 bits, 6 to 9 gives hi 7 and 2 bits; 10 to 12 gives 7 - 10 + 1 = -2, which becomes
        // 0.
        bits = qMax(hi - lo + 1, 0);
    }
    if (readOnly)
        *readOnly = locked;
    return bits;
}

void Register::setFieldValues(const QString &text, char itemSeparator, char pairSeparator)
{
    const QStringList items = text.split(QLatin1Char(itemSeparator), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const QStringList pair = item.split(QLatin1Char(pairSeparator));
        // A malformed item ends the whole call, with the items before it already written. Names
        // are not trimmed, so in "a=1, b=2" the second name begins with a blank.
        if (pair.size() != 2)
            return;
        sliceByName(pair.at(0))->setValue(pair.at(1).toUInt(nullptr, 10), true);
    }
}

Register *Register::cachedSlice()
{
    if (!m_cachedSlice)
        createSlice();
    m_cachedSlice->m_bits.clear();
    return m_cachedSlice;
}

void Register::fillSliceByRange(Register *slice, int lo, int hi)
{
    // A negative hi stands for the top bit: lo 4 and hi -1 on 16 bits select bits 4 to 15. In an
    // empty register hi becomes -1 and nothing is added.
    if (hi < 0 || hi >= width())
        hi = width() - 1;
    for (int i = qMax(lo, 0); i <= hi; ++i)
        slice->m_bits.append(m_bits.at(i));
}

void Register::fillSliceByList(Register *slice, const QStringList &items)
{
    // Items are taken in the order given and repeats are kept: with 6 bits, "5;0:9" gives bits 5,
    // 0, 1, 2, 3, 4, 5. A reversed range such as "5:3" adds nothing. A number counts as an index
    // even when a field has that name.
    for (const QString &item : items) {
        const int colon = int(item.indexOf(QLatin1Char(':')));
        int a = 0;
        int b = 0;
        if (colon >= 0 && readIndex(QStringView(item).left(colon), &a) &&
            readIndex(QStringView(item).mid(colon + 1), &b)) {
            // the range is clamped before the loop, so a huge bound costs nothing
            b = qMin(b, width() - 1);
            for (int i = a; i <= b; ++i)
                slice->m_bits.append(m_bits.at(i));
        } else if (colon < 0 && readIndex(item, &a)) {
            if (a < width())
                slice->m_bits.append(m_bits.at(a));
        } else {
            for (RegisterBit *bit : std::as_const(m_bits)) {
                if (bit->name() == item)
                    slice->m_bits.append(bit);
            }
        }
    }
}

Register *Register::sliceByRange(int lo, int hi)
{
    Register *slice = cachedSlice();
    fillSliceByRange(slice, lo, hi);
    return slice;
}

Register *Register::sliceByName(const QString &text)
{
    // Indexes and ranges work only in a text with a semicolon: "3" alone is looked up as a field
    // name, while "3;4" selects by index.
    if (text.contains(QLatin1Char(';')))
        return sliceByList(text.split(QLatin1Char(';')));
    Register *slice = cachedSlice();
    for (RegisterBit *bit : std::as_const(m_bits)) {
        if (bit->name() == text)
            slice->m_bits.append(bit);
    }
    return slice;
}

Register *Register::sliceByName(const char *text)
{
    const QLatin1String name(text ? text : "");
    if (name.contains(QLatin1Char(';')))
        return sliceByName(QString(name));
    Register *slice = cachedSlice();
    for (RegisterBit *bit : std::as_const(m_bits)) {
        if (bit->name() == name)
            slice->m_bits.append(bit);
    }
    return slice;
}

Register *Register::sliceByList(const QStringList &items)
{
    Register *slice = cachedSlice();
    fillSliceByList(slice, items);
    return slice;
}

Register *Register::sliceByAttribute(const QString &key, const QString &value)
{
    return sliceByAttributeValues(key, QStringList {value});
}

Register *Register::sliceByAttributeValues(const QString &key, const QStringList &values)
{
    Register *slice = cachedSlice();
    // The order of values decides the order of the slice: the bits for the first value take the
    // lowest positions. A value listed twice adds its bits twice.
    for (const QString &value : values) {
        for (RegisterBit *bit : std::as_const(m_bits)) {
            if (bit->attribute(key) == value)
                slice->m_bits.append(bit);
        }
    }
    return slice;
}

void Register::sliceGroupInto(Register *target, int group)
{
    // clearing this register's own records as the target's would lose them
    if (!target || target == this)
        return;
    // clearBits() must come before m_slice is set: a target that still owns records deletes them
    // here, whereas marked as a slice it would drop the pointers and leak them. Afterwards the
    // target borrows from this register and has to be refilled once a borrowed record is deleted.
    target->clearBits();
    target->m_slice = true;
    target->m_parentRegister = this;
    for (RegisterBit *bit : std::as_const(m_bits)) {
        if (bit->group() == group)
            target->m_bits.append(bit);
    }
}

void Register::sliceRangeInto(Register *target, int lo, int hi)
{
    if (!target || target == this)
        return;
    target->clearBits();
    target->m_slice = true;
    target->m_parentRegister = this;
    fillSliceByRange(target, lo, hi);
}

void Register::createSlice()
{
    if (m_cachedSlice)
        return;
    m_cachedSlice = new Register;
    m_cachedSlice->m_slice = true;
    m_cachedSlice->m_name = m_name;
    m_cachedSlice->m_parentRegister = this;
}

void Register::clearSlice()
{
    if (m_cachedSlice)
        m_cachedSlice->m_bits.clear();
}

void Register::appendToSlice(RegisterBit *bit)
{
    // Needs a slice made by an earlier selection, createSlice() or connectUpdates(); without one
    // the bit is not recorded. The next selector call clears what was collected.
    if (m_cachedSlice && bit)
        m_cachedSlice->m_bits.append(bit);
}

void Register::connectUpdates(QObject *receiver, const char *setSlot, const char *getSlot)
{
    // The string form takes slots as SLOT() text. Connections are not unique, so a second call
    // with the same receiver and slots delivers each signal twice.
    if (receiver && setSlot)
        connect(this, SIGNAL(signal_updateSet(QString)), receiver, setSlot);
    if (receiver && getSlot)
        connect(this, SIGNAL(signal_updateGet(QString)), receiver, getSlot);
    if (!m_cachedSlice)
        createSlice();
}
