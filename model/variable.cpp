/*
 * Implements a named value that holds a number or bytes, guards writes with limits and announces
 * them by signal. Numeric setters and arithmetic operators go through setValue, where takesValue
 * decides and announce reports; setBytes follows the same pattern with a read-only check alone.
 * Constructors, assign and setDefinition store directly, without those checks. The typed-text pair
 * turns a value into a letter plus text and back, which is the form the translation table uses for
 * its keys.
 */
#include "variable.h"

#include "definitionitem.h"
#include "modellog.h"
#include "valuetranslation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Saturates instead of casting, since casting NaN or an out-of-range double is undefined.
int saturatedInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (x <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(x);
}

// Typed integers are scanned by hand, as the definitions are (definitionitem.h).
bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// A decimal integer; beyond the int range it saturates by its sign, anything else reads as 0.
int readInteger(const QString &text)
{
    bool ok = false;
    // This succeeds for anything within 64 bits, which is then clamped to int. Longer digit runs
    // fail and reach the scan below: twenty nines give the largest int, while "12x" gives 0.
    const qlonglong wide = text.toLongLong(&ok);
    if (ok)
        return int(std::clamp<qlonglong>(wide, std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max()));
    // only a plain run of digits, with its sign and blanks around it, saturates
    qsizetype i = 0;
    const qsizetype end = text.size();
    while (i < end && isBlank(text.at(i)))
        ++i;
    const bool negative = i < end && text.at(i) == u'-';
    if (i < end && (text.at(i) == u'-' || text.at(i) == u'+'))
        ++i;
    const qsizetype digitsStart = i;
    while (i < end && isDigit(text.at(i)))
        ++i;
    if (i == digitsStart)
        return 0;
    while (i < end && isBlank(text.at(i)))
        ++i;
    if (i != end)
        return 0;
    return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
}

QString latin1UpToNul(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(bytes.constData(), end < 0 ? bytes.size() : end);
}

} // namespace

Variable::Variable() = default;

// The start value is stored as given, without a check against the limits. The integer form also
// sets m_wholeNumbersOnly, so a later setValue(2.5) is refused.
Variable::Variable(int value, const QString &name, const QString &description, double minimum,
                   double maximum)
    : m_description(description), m_name(name), m_value(value), m_minimum(minimum),
      m_maximum(maximum), m_wholeNumbersOnly(true), m_type(TypeInteger)
{ }

Variable::Variable(double value, const QString &name, const QString &description, double minimum,
                   double maximum)
    : m_description(description), m_name(name), m_value(value), m_minimum(minimum),
      m_maximum(maximum), m_type(TypeReal)
{ }

Variable::Variable(const QString &definition)
{
    setDefinition(definition);
}

// A QObject cannot be copied, so the base starts fresh, without parent or connections. The
// translation, attributes and update mode are not taken over either.
Variable::Variable(const Variable &other)
    : QObject(), m_description(other.m_description), m_name(other.m_name), m_bytes(other.m_bytes),
      m_value(other.m_value), m_minimum(other.m_minimum), m_maximum(other.m_maximum),
      m_readOnly(other.m_readOnly), m_wholeNumbersOnly(other.m_wholeNumbersOnly),
      m_allowedValues(other.m_allowedValues), m_type(other.m_type)
{ }

Variable::~Variable() = default;

// Takes over value, type and limits even when this variable is read-only, but keeps its own name,
// translation, attributes and update mode. The signal goes out in any mode, even for
// self-assignment, and carries this variable's name.
Variable &Variable::assign(const Variable &other)
{
    if (this != &other) {
        m_description = other.m_description;
        m_maximum = other.m_maximum;
        m_readOnly = other.m_readOnly;
        m_wholeNumbersOnly = other.m_wholeNumbersOnly;
        m_allowedValues = other.m_allowedValues;
        m_minimum = other.m_minimum;
        m_type = other.m_type;
        m_value = other.m_value;
        m_bytes = other.m_bytes;
    }
    emit signal_updateSet(m_name);
    return *this;
}

void Variable::clear()
{
    m_value = 0;
    // The negated maximum is needed because numeric_limits<double>::min() is the smallest positive
    // number, not the lowest one.
    m_minimum = -std::numeric_limits<double>::max();
    m_maximum = std::numeric_limits<double>::max();
    m_name.clear();
    m_type = TypeNone;
    m_readOnly = false;
    m_wholeNumbersOnly = false;
    m_allowedValues.clear();
    m_translation.reset();
    m_updateMode = UpdateOnChange;
}

// In any mode other than these two nothing is sent. A refused write passes false, so only
// UpdateAlways reports it.
void Variable::announce(bool changed)
{
    if (m_updateMode == UpdateAlways || (m_updateMode == UpdateOnChange && changed))
        emit signal_updateSet(m_name);
}

bool Variable::setValue(double x)
{
    // the first write decides the type, even when it is refused
    if (m_type == TypeNone)
        m_type = TypeReal;
    if (!takesValue(x)) {
        announce(false);
        return false;
    }
    const double previous = m_value;
    m_value = x;
    announce(std::isnan(previous) || previous != x);
    return true;
}

bool Variable::takesValue(double x) const
{
    // The range test is written as a negation so that NaN, for which both comparisons fail, is
    // refused as well.
    if (m_readOnly || !(m_minimum <= x && x <= m_maximum))
        return false;
    if (m_wholeNumbersOnly && x != std::trunc(x))
        return false;
    // An empty list means no restriction. Otherwise the number must match an entry exactly, so a
    // computed 0.1 + 0.2 does not match 0.3.
    return m_allowedValues.isEmpty() || m_allowedValues.contains(x);
}

bool Variable::setInteger(int n)
{
    // The type has to be set first, because setValue would make an untyped variable real.
    if (m_type == TypeNone)
        m_type = TypeInteger;
    return setValue(n);
}

// Limits and allowed values do not apply to bytes. A variable that already has a numeric type
// keeps it and stores the bytes beside its number.
bool Variable::setBytes(const QByteArray &bytes)
{
    if (m_type == TypeNone)
        m_type = TypeString;
    if (m_readOnly) {
        announce(false);
        return false;
    }
    const bool changed = m_bytes != bytes;
    m_bytes = bytes;
    announce(changed);
    return true;
}

// A string variable ignores the number without any signal.
Variable &Variable::operator=(int n)
{
    if (m_type == TypeString)
        return *this;
    if (m_type == TypeNone)
        m_type = TypeInteger;
    setValue(n);
    return *this;
}

Variable &Variable::operator=(double x)
{
    if (m_type != TypeString)
        setValue(x);
    return *this;
}

// Only a variable already of string type takes the bytes; an untyped one stays untyped here,
// whereas setBytes would make it a string.
Variable &Variable::operator=(const QByteArray &bytes)
{
    if (m_type == TypeString)
        setBytes(bytes);
    return *this;
}

// The sum goes through setValue, so a result outside the limits is refused, not clamped: 8 plus 5
// with a maximum of 10 stays 8. The other arithmetic operators behave alike.
Variable &Variable::operator+=(double x)
{
    setValue(m_value + x);
    return *this;
}

Variable &Variable::operator-=(double x)
{
    setValue(m_value - x);
    return *this;
}

Variable &Variable::operator*=(double x)
{
    setValue(m_value * x);
    return *this;
}

Variable &Variable::operator/=(double x)
{
    // Dividing 0 by 0 gives NaN, which is refused; infinity is refused too unless a limit is
    // itself infinite.
    setValue(m_value / x);
    return *this;
}

Variable &Variable::operator+=(const Variable &other)
{
    return *this += other.m_value;
}

Variable &Variable::operator-=(const Variable &other)
{
    return *this -= other.m_value;
}

Variable &Variable::operator*=(const Variable &other)
{
    return *this *= other.m_value;
}

Variable &Variable::operator/=(const Variable &other)
{
    return *this /= other.m_value;
}

int Variable::toInt() const
{
    return saturatedInt(m_value);
}

// The current value is not tested against the new limits; they apply from the next write.
void Variable::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

// The slots are given in the string form made by Qt's SLOT macro. A null slot skips its signal,
// and a null receiver skips both.
void Variable::connectUpdates(QObject *receiver, const char *setSlot, const char *getSlot)
{
    if (receiver && setSlot)
        connect(this, SIGNAL(signal_updateSet(QString)), receiver, setSlot);
    if (receiver && getSlot)
        connect(this, SIGNAL(signal_updateGet(QString)), receiver, getSlot);
}

// Entries apply in written order on top of the present state. The name, value and type keys all
// set m_type, so the last of them decides: a type written before the name is overwritten with
// real. The value is stored without a limit check or signal.
void Variable::setDefinition(const QString &text)
{
    const QStringList items = text.trimmed().split(QLatin1Char('@'), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        QString key;
        QString value;
        DefinitionItem::split(item, &key, &value);

        if (key == QLatin1String("value")) {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (ok) {
                m_value = number;
                m_type = TypeReal;
            } else {
                m_type = TypeString;
                m_bytes = value.toLatin1();
            }
        } else if (key == QLatin1String("descr")) {
            m_description = value;
        } else if (key == QLatin1String("type")) {
            // a variable declared integer takes whole numbers only, whatever way they come in
            if (value == QLatin1String("bit") || value == QLatin1String("integer")) {
                m_type = TypeInteger;
                m_wholeNumbersOnly = true;
            } else if (value == QLatin1String("real")) {
                m_type = TypeReal;
                m_wholeNumbersOnly = false;
            } else if (value == QLatin1String("string") || value == QLatin1String("array")) {
                m_type = TypeString;
                m_wholeNumbersOnly = false;
            }
        } else if (key == QLatin1String("min") || key == QLatin1String("max")) {
            bool ok = false;
            const double limit = value.toDouble(&ok);
            if (!ok)
                qCDebug(lcModel) << "Variable" << m_name << "limit" << key << value
                                 << "is no number, 0 taken";
            (key == QLatin1String("min") ? m_minimum : m_maximum) = limit;
        } else if (key == QLatin1String("tr")) {
            // The first table stays and later ones are ignored. As the text was already split at
            // @, a translation cannot contain that character.
            if (!m_translation)
                m_translation = std::make_unique<ValueTranslation>(value);
        } else if (key == QLatin1String("variable") || key == QLatin1String("name")) {
            m_name = value;
            m_type = TypeReal;
        } else if (key == QLatin1String("readonly")) {
            m_readOnly = value.isEmpty() || value.toInt() != 0;
        } else {
            m_attributes.insert(key, value);
        }
    }
}

// Reals keep six decimals in exponent form, so 2.5 gives f2.500000E+00 and numbers that differ
// only beyond those digits share one text. Strings end at their first NUL, and an untyped variable
// gives an empty text.
QString Variable::toTypedText(const Variable &variable)
{
    switch (variable.m_type) {
    case TypeInteger:
        return QStringLiteral("i%1").arg(saturatedInt(variable.m_value));
    case TypeReal:
        return QStringLiteral("f%1").arg(QString::number(variable.m_value, 'E', 6));
    case TypeString:
        return QStringLiteral("s%1").arg(latin1UpToNul(variable.m_bytes));
    default:
        return QString();
    }
}

// The reverse of toTypedText. A text needs a letter and at least one more character, so a lone s
// is untyped and not an empty string. An unknown letter also gives an untyped variable, while f
// followed by no number gives 0.
Variable Variable::fromTypedText(const QString &text)
{
    Variable result;
    if (text.size() < 2)
        return result;
    const QString valueText = text.mid(1);
    switch (text.at(0).unicode()) {
    case 'i':
        result.m_type = TypeInteger;
        result.setValue(readInteger(valueText));
        break;
    case 'f':
        result.m_type = TypeReal;
        result.setValue(valueText.toDouble());
        break;
    case 's':
        result.m_type = TypeString;
        result.setBytes(valueText.toLatin1());
        break;
    default:
        break;
    }
    return result;
}

// On true the variable owns the table and will delete it; on false ownership stays with the
// caller. A table once set can be replaced only after clear().
bool Variable::setTranslation(ValueTranslation *table)
{
    if (m_translation || !table)
        return false;
    m_translation.reset(table);
    return true;
}

Variable Variable::translated() const
{
    if (!m_translation)
        return Variable();
    return m_translation->lookup(0, *this);
}

QString Variable::translatedText() const
{
    // This reads the bytes, so a shown value of numeric type gives an empty text.
    return latin1UpToNul(translated().bytes());
}

// Looks the shown value up and writes the stored number through setValue, so limits and the
// read-only flag still apply. Without a table or a match it returns false and leaves the value
// alone.
bool Variable::setTranslated(const Variable &shown)
{
    if (!m_translation)
        return false;
    const Variable stored = m_translation->lookup(1, shown);
    if (stored.isNull())
        return false;
    return setValue(stored.value());
}

bool Variable::setTranslated(const QByteArray &shown)
{
    Variable text;
    // Setting bytes on a fresh variable makes it a string, so only shown texts with the letter s
    // can match. With the pair son::i1, the text "on" is looked up as Kson, finds Vi1 and sets the
    // value to 1.
    text.setBytes(shown);
    return setTranslated(text);
}

bool Variable::setTranslated(const QString &shown)
{
    return setTranslated(shown.toLatin1());
}
