/*
 * Turns definition text into the bits of a register. Text is split at semicolons, each trimmed
 * item takes the plain or the key-list path by its first character, and both paths create their
 * records in insertFieldBits. The names in m_fieldNames and the AllowSameName flag outlive an
 * item, so one item can decide whether a later one is accepted. Where groups are renumbered, that
 * happens after the bits are in and before changed is emitted, so listeners see the final
 * numbering.
 */
#include "register.h"

#include "definitionitem.h"
#include "fieldspec.h"
#include "modellog.h"
#include "registerbit.h"

namespace {

// NAME[] asks for 10001 bits; anything wider is a typing error, not a register
constexpr qint64 MaxFieldWidth = 10001;

// Equal positive bounds are a bit count, other pairs an inclusive range: 8 and 8 give 8 bits, 0
// and 7 give 8, 0 and 0 give 1. A high bound below the low one gives zero or less, which the
// callers reject. The 64-bit arithmetic keeps extreme bounds from overflowing.
qint64 fieldWidth(const FieldSpec &fs)
{
    if (fs.low() == fs.high() && fs.high() > 0)
        return fs.high();
    return qint64(fs.high()) - qint64(fs.low()) + 1;
}

bool widthAccepted(qint64 width, const QString &item)
{
    if (width <= MaxFieldWidth)
        return true;
    qCWarning(lcModel).noquote()
            << QStringLiteral("Field too wide (%1 bits), not added: %2").arg(width).arg(item);
    return false;
}

// Reads 0x1F as 31; text that is no number, or a number beyond 32 bits, gives 0.
quint32 keyValueNumber(const QString &text)
{
    bool ok = false;
    const uint n = text.startsWith(QLatin1String("0x")) ? text.mid(2).toUInt(&ok, 16)
                                                        : text.toUInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

void Register::setDefinition(const QString &text)
{
    m_definition = text;
    addDefinition(text, -1);
}

// Position -1 appends. A position inside the register is reused for each item, so at 0 the bits of
// the second item land below those of the first.
void Register::addDefinition(const QString &text, int position)
{
    const QStringList items = text.split(QLatin1Char(';'));
    for (const QString &item : items)
        addDefinitionItem(item.trimmed(), position);
}

int Register::addDefinitionItem(const QString &item, int position)
{
    const QString text = item.trimmed();
    if (text.isEmpty()) {
        emit changed();
        return 0;
    }
    return text.startsWith(QLatin1Char('@')) ? addKeyListItem(text, position)
                                             : addPlainItem(text, position);
}

void Register::insertFieldBits(int width, const QString &name, const QString &description,
                               quint32 value, bool readOnly,
                               const QHash<QString, QString> &attributes, int position)
{
    // The bits are new records, so they go in as one run: inserting them one by one through
    // insertBit, which looks for each record among those held, made a wide field quadratic.
    // Bit k lands at position + k, so the run starts at the position or, past the top, at the end.
    const qsizetype start = (position < 0 || position > m_bits.size()) ? m_bits.size() : position;
    // The null entries only make room and are all replaced in the loop below, before any other
    // method can see them.
    m_bits.insert(start, width, nullptr);
    for (int k = 0; k < width; ++k) {
        auto *b = new RegisterBit(name);
        b->setDescription(description);
        // Shifting a 32-bit value by 32 or more is undefined, so bits from 32 up start at 0. A
        // value of 5 in a 4-bit field gives 1, 0, 1, 0 from the lowest bit.
        b->setValue(k < 32 ? (value >> k) & 1u : 0);
        b->readOnly = readOnly;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            b->setAttribute(it.key(), it.value());
        m_bits[start + k] = b;
    }
}

// A name that is already known still gets its bits here; it is just not listed a second time. An
// item that fails to parse adds nothing and returns 0, yet groups are renumbered and changed is
// emitted all the same.
int Register::addPlainItem(const QString &item, int position)
{
    FieldSpec fs;
    int added = 0;
    if (fs.parse(item)) {
        const qint64 width = fieldWidth(fs);
        if (width > 0 && widthAccepted(width, item)) {
            const QString name = QString::fromLatin1(fs.name());
            if (!m_fieldNames.contains(name))
                m_fieldNames.append(name);
            insertFieldBits(int(width), name, QString::fromLatin1(fs.description()), fs.value(),
                            fs.isLocked(), {}, position);
            added = int(width);
        }
    }
    renumberGroups();
    emit changed();
    return added;
}

// Entries take effect in written order. Until a name has been accepted, readonly and unknown keys
// belong to the register; afterwards they belong to the field. AllowSameName has to come before
// the name it should admit, because the flag is read when the name entry is handled. The scanned
// spec supplies just name and range; value, description and read-only state come from their own
// keys.
int Register::addKeyListItem(const QString &item, int position)
{
    FieldSpec fs;
    fs.clear();
    bool defined = false;
    quint32 value = 0;
    QString description;
    QString name;
    bool readOnly = false;
    QHash<QString, QString> attributes;

    const QStringList entries = item.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        QString key;
        QString text;
        DefinitionItem::split(entry, &key, &text);

        if (key == QLatin1String("name") || key == QLatin1String("field") ||
            key == QLatin1String("bit")) {
            const QByteArray spec = text.toLatin1();
            if (!fs.scan(spec.constData()))
                return 0;
            const QString fieldName = QString::fromLatin1(fs.name());
            if (!m_fieldNames.contains(fieldName) || (m_flags & AllowSameName)) {
                m_fieldNames.append(fieldName);
                name = fieldName;
                defined = true;
            } else {
                qCWarning(lcModel).noquote()
                        << QStringLiteral("Field name already defined, item ignored: %1")
                                   .arg(fieldName);
            }
        } else if (key == QLatin1String("value")) {
            value = keyValueNumber(text);
        } else if (key == QLatin1String("descr")) {
            description = text;
        } else if (key == QLatin1String("register")) {
            m_name = text;
        } else if (key == QLatin1String("readonly")) {
            if (defined)
                readOnly = text.isEmpty() || text.toInt(nullptr, 10) != 0;
            else
                m_readOnly = text.isEmpty() || text.toUInt(nullptr, 10) != 0;
        } else if (key == QLatin1String("AllowSameName")) {
            bool ok = false;
            // Only the number 1 switches the flag on; 0, empty text or a word switches it off.
            if (text.toUInt(&ok, 10) == 1 && ok)
                m_flags |= AllowSameName;
            else
                m_flags &= ~AllowSameName;
        } else if (defined) {
            attributes.insert(key, text);
        } else {
            m_attributes.insert(key, text);
        }
    }

    int added = 0;
    if (defined) {
        const qint64 width = fieldWidth(fs);
        if (width > 0 && widthAccepted(width, item)) {
            insertFieldBits(int(width), name, description, value, readOnly, attributes, position);
            added = int(width);
        }
    }
    renumberGroups();
    emit changed();
    return added;
}
