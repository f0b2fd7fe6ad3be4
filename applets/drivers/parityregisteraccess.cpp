/*
 * Turns each register access into one 16-bit exchange through the raw SPI panel and spreads the
 * answer over the panel's info fields. Reads and writes take the same path: build the word,
 * exchange it, then decode the reply field by field. A flag kept between calls picks the decoding
 * of a write's answer, so the order of calls on one object matters. A failed exchange sets no
 * field.
 */
#include "parityregisteraccess.h"

#include "driverslog.h"
#include "logtype.h"
#include "parityframe.h"
#include "spiraw.h"

namespace {

QString hex(quint32 value)
{
    return QString::number(value, 16);
}

} // namespace

ParityRegisterAccess::ParityRegisterAccess(Applet *panel, Chip chip, SpiRaw *spi)
    : m_panel(panel), m_spi(spi),
      m_tag(chip == Chip::KDM20847 ? QStringLiteral("SpiK847") : QStringLiteral("SpiK846")),
      m_infoRegister(chip == Chip::KDM20847 ? QStringLiteral("InfoRWK847")
                                            : QStringLiteral("InfoRWK846")),
      m_withBemfRes(chip == Chip::KDM20847)
{ }

SpiRaw *ParityRegisterAccess::spi() const
{
    // The global is looked up at each call, so a raw panel created after this object is still
    // found.
    return m_spi ? m_spi : spiRawApplet;
}

// False when there is no raw panel or its transfer fails; *reply is then left untouched.
bool ParityRegisterAccess::exchange(quint16 word, quint32 *reply)
{
    SpiRaw *raw = spi();
    if (!raw)
        return false;
    raw->set(QStringLiteral("SpiIn[]"), uint(word));
    if (!raw->transfer())
        return false;
    *reply = raw->get(QStringLiteral("SpiOut[]")).toUInt();
    return true;
}

void ParityRegisterAccess::setInfo(const char *field, quint32 value, bool flag)
{
    const QString spec =
            m_infoRegister + QLatin1Char('[') + QLatin1String(field) + QLatin1Char(']');
    // Status bits are stored as booleans, DATA as a number.
    m_panel->set(spec, flag ? QVariant(value != 0) : QVariant(uint(value)));
}

bool ParityRegisterAccess::readRegister(int address, unsigned int *value)
{
    // a read counts for the next write's decoding even when its exchange fails
    m_previousWasRead = true;
    const quint16 word = ParityFrame::readWord(address);
    // the address part in decimal, before the parity bit
    qCDebug(lcDrivers).noquote() << QString::number(word & ~0x0200u);
    // For address 3 the line above logs 3072 (0x0C00) and this one e00, because two address ones
    // need the parity bit.
    qCDebug(lcDrivers).noquote() << "Writting value" << hex(word) << "for reading from register"
                                 << hex(quint32(address));
    quint32 reply = 0;
    if (!exchange(word, &reply)) {
        emit m_panel->signal_log(LogType::Failure,
                                 m_tag + QStringLiteral(":Spi register read error"));
        return false;
    }
    if (value)
        *value = reply;
    // Every field but DATA is a single status bit, hence the flag.
    for (const ParityFrame::Field &field : ParityFrame::decodeRead(quint16(reply)))
        setInfo(field.name, field.value, qstrcmp(field.name, "DATA") != 0);
    return true;
}

bool ParityRegisterAccess::writeRegister(int address, unsigned int value)
{
    qCDebug(lcDrivers).noquote() << "Data from register " << value;
    const quint16 word = ParityFrame::writeWord(address, value);
    qCDebug(lcDrivers).noquote() << "Writting value" << hex(word) << "for writing to register"
                                 << hex(quint32(address));
    quint32 reply = 0;
    if (!exchange(word, &reply)) {
        emit m_panel->signal_log(LogType::Failure,
                                 m_tag + QStringLiteral(":Spi register write error"));
        return false;
    }
    if (m_previousWasRead) {
        qCDebug(lcDrivers) << "Prev was Read";
        for (const ParityFrame::Field &field :
             ParityFrame::decodeWriteAfterRead(quint16(reply), m_withBemfRes))
            setInfo(field.name, field.value, true);
    } else {
        qCDebug(lcDrivers) << "Prev was Write";
        for (const ParityFrame::Field &field : ParityFrame::decodeWriteAfterWrite(quint16(reply)))
            setInfo(field.name, field.value, false);
    }
    // Cleared only after a successful exchange: a write that fails after a read leaves the next
    // write to be decoded as one after a read.
    m_previousWasRead = false;
    return true;
}
