/*
 * Renders a register's fields through a text template and computes a CRC over its bits. fieldInfo
 * walks the bits from the lowest up, either one entry per bit or one per run of equally named
 * neighbours, and joins the expanded templates into one string. crc works separately, by
 * polynomial division on a copy of the bit values. Neither changes the register.
 */
#include "modellog.h"
#include "register.h"
#include "registerbit.h"

#include <QList>

#include <vector>

namespace {

// Every replacement acts on the text built so far, in the caller's order.
void replaceAttributes(QString &text, const RegisterBit *bit, const Register &reg)
{
    // The bit's attributes go first, so where bit and register share a key, the bit's text fills
    // the placeholder.
    const QStringList bitKeys = bit->attributeKeys();
    for (const QString &key : bitKeys)
        text.replace(QLatin1Char('@') + key, bit->attribute(key));
    const QStringList registerKeys = reg.attributeKeys();
    for (const QString &key : registerKeys)
        text.replace(QLatin1Char('@') + key, reg.attribute(key));
}

// The run must hold at least one bit. Its lowest bit supplies group, description, read-only state
// and attributes for the whole entry, and the number is built from the first 32 bits. A run of 3
// bits from index 4 shows as name[3] with bit numbers 4:6.
QString expandField(const QString &templ, const QString &name, const QList<RegisterBit *> &run,
                    int lowIndex, const Register &reg)
{
    const int width = int(run.size());
    quint32 value = 0;
    for (int i = 0; i < width && i < 32; ++i)
        value |= quint32(run.at(i)->value() & 1u) << i;
    const RegisterBit *lowest = run.first();
    const QString nameText = width == 1 ? name : QStringLiteral("%1[%2]").arg(name).arg(width);
    const QString bitn = width == 1
            ? QStringLiteral("%1 ").arg(lowIndex)
            : QStringLiteral("%1:%2 ").arg(lowIndex).arg(lowIndex + width - 1);

    QString text = templ;
    text.replace(QLatin1String("@name"), nameText);
    text.replace(QLatin1String("@purename"), name);
    // The longer placeholder has to be replaced first: @value is also the start of @value_hex and
    // would leave a stray _hex behind.
    text.replace(QLatin1String("@value_hex"), QString::number(value, 16));
    text.replace(QLatin1String("@value"), QString::number(value));
    text.replace(QLatin1String("@group"), QString::number(lowest->group()));
    text.replace(QLatin1String("@bitn"), bitn);
    text.replace(QLatin1String("@descr"), lowest->description());
    text.replace(QLatin1String("@readonly"),
                 lowest->readOnly ? QStringLiteral("1") : QStringLiteral("0"));
    // Coming last, an attribute called name or value cannot take over a built-in placeholder.
    replaceAttributes(text, lowest, reg);
    return text;
}

} // namespace

QString Register::fieldInfo(const QString &templ, bool grouped, bool withVirtual) const
{
    QString result;
    // This branch returns before the virtual entries, so withVirtual matters only for grouped
    // output.
    if (!grouped) {
        for (int i = 0; i < width(); ++i) {
            const RegisterBit *b = m_bits.at(i);
            const QString value = QString::number(b->value());
            QString text = templ;
            text.replace(QLatin1String("@name"), b->name());
            text.replace(QLatin1String("@value_hex"), value);
            text.replace(QLatin1String("@value"), value);
            text.replace(QLatin1String("@group"), QString::number(b->group()));
            text.replace(QLatin1String("@bitn"), QString::number(i));
            text.replace(QLatin1String("@descr"), b->description());
            text.replace(QLatin1String("@readonly"),
                         b->readOnly ? QStringLiteral("1") : QStringLiteral("0"));
            replaceAttributes(text, b, *this);
            result += text;
        }
        return result;
    }

    // A lone unnamed bit yields no entry and is carried into the next run as its lowest bit.
    QList<RegisterBit *> run;
    int runStart = 0;
    QString previousName;
    auto flush = [&]() {
        const bool nameless = run.size() == 1 && previousName.isEmpty();
        if (!nameless) {
            result += expandField(templ, previousName, run, runStart, *this);
            run.clear();
        }
    };
    for (int i = 0; i < width(); ++i) {
        RegisterBit *b = m_bits.at(i);
        // Runs break on a name change alone, so neighbouring fields of the same name merge into
        // one entry. For the names "", A, A the first flush keeps the lone unnamed bit, and the
        // result is A[3] over bits 0:2.
        if (!run.isEmpty() && b->name() != previousName)
            flush();
        // After a carried bit the run is not empty, so its start index stays that of the carried
        // bit.
        if (run.isEmpty())
            runStart = i;
        run.append(b);
        previousName = b->name();
    }
    if (!run.isEmpty())
        flush();

    if (withVirtual) {
        for (auto it = m_virtuals.cbegin(); it != m_virtuals.cend(); ++it) {
            const quint32 value = it.value() ? it.value()->value() : 0;
            const QString description = it.value() ? it.value()->description() : QString();
            QString text = templ;
            text.replace(QLatin1String("@name"), it.key() + QLatin1String("[]"));
            text.replace(QLatin1String("@purename"), it.key());
            text.replace(QLatin1String("@value_hex"), QString::number(value, 16));
            text.replace(QLatin1String("@value"), QString::number(value));
            text.replace(QLatin1String("@group"), QString());
            text.replace(QLatin1String("@bitn"), QStringLiteral("virtual"));
            text.replace(QLatin1String("@descr"), description);
            result += text;
        }
    }
    return result;
}

// Divides the bit string by the polynomial and returns the remainder. The seed sits above the
// register's top bit and is therefore divided first. A one-bit register holding 1, with width 3,
// seed 0, polynomial 0b1011 and padding, gives 3.
quint32 Register::crc(int width, int seed, int polynomial, bool padding) const
{
    if (width < 1 || width > 32) {
        qCWarning(lcModel) << "CRC width" << width << "of register" << m_name
                           << "is outside 1 to 32";
        return 0;
    }
    const int n = width;

    // The bit string from its lowest bit: padding zeros, the register's bits, then the seed.
    std::vector<quint8> bits;
    bits.reserve(size_t(n) * 2 + size_t(m_bits.size()));
    if (padding)
        bits.insert(bits.end(), size_t(n), 0);
    for (const RegisterBit *b : m_bits)
        bits.push_back(quint8(b->value() & 1u));
    for (int i = 0; i < n; ++i)
        bits.push_back(quint8((quint32(seed) >> i) & 1u));

    std::vector<quint8> divisor(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        divisor[size_t(i)] = quint8((quint32(polynomial) >> i) & 1u);
    // A shift by 32 would be undefined, so width 32 leaves this entry at 0. It only touches the
    // bit already tested, which is not read again, so with width 4 the polynomials 0x13 and 0x3
    // give the same result.
    if (n < 32)
        divisor[size_t(n)] = quint8((quint32(polynomial) >> n) & 1u);

    // The test sees top before the decrement, so the body runs from the highest index down to n
    // and low never drops below 0.
    for (size_t top = bits.size(); top-- > size_t(n);) {
        if (!bits[top])
            continue;
        const size_t low = top - size_t(n);
        for (size_t j = 0; j <= size_t(n); ++j)
            bits[low + j] ^= divisor[j];
    }

    quint32 remainder = 0;
    // The seed alone supplies n bits, so these indexes exist even for an empty register without
    // padding.
    for (int i = 0; i < n; ++i)
        remainder |= quint32(bits[size_t(i)]) << i;
    return remainder;
}
