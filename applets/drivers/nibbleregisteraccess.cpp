/*
 * Carries register words over the raw SPI panel: a call runs the optional hook, builds the 16-bit
 * word, puts it into SpiIn[] and starts a transfer, and a read then takes the answer from
 * SpiOut[]. A missing SPI panel and a failed transfer end alike, with an error in the panel's log
 * and false. The panel pointer is used unchecked, so it must be valid for as long as accesses are
 * made.
 */
#include "nibbleregisteraccess.h"

#include "addressnibbleframe.h"
#include "driverslog.h"
#include "logtype.h"
#include "spiraw.h"

namespace {

QString hex(quint32 value)
{
    return QString::number(value, 16);
}

} // namespace

NibbleRegisterAccess::NibbleRegisterAccess(Applet *panel, Chip chip, SpiRaw *spi,
                                           std::function<void()> beforeAccess)
    : m_panel(panel), m_spi(spi), m_chip(chip), m_beforeAccess(std::move(beforeAccess))
{
    // The two chips' texts differ in more than the number; the log readers know them this way.
    const QString tag =
            chip == Chip::KDM20844 ? QStringLiteral("Spik844") : QStringLiteral("SpiL841");
    // Built once here, for example "Spik844:Spi register read error".
    m_readError = tag + QStringLiteral(":Spi register read error");
    m_writeError = tag + QStringLiteral(":Spi register write error");
}

SpiRaw *NibbleRegisterAccess::spi() const
{
    // The global is looked up on each access, so it may be set after this object is built; the
    // result can still be null, which both callers check.
    return m_spi ? m_spi : spiRawApplet;
}

bool NibbleRegisterAccess::readRegister(int address, unsigned int *value)
{
    if (m_beforeAccess)
        m_beforeAccess();
    const quint16 word = AddressNibbleFrame::readWord(address);
    qCDebug(lcDrivers).noquote() << QString::number(word) + QLatin1Char(' ');
    qCDebug(lcDrivers).noquote() << QStringLiteral(
                                            "Writting value %1 for reading from register %2 ")
                                            .arg(hex(word), hex(quint32(address)));
    SpiRaw *raw = spi();
    if (raw) {
        raw->set(QStringLiteral("SpiIn[]"), uint(word));
        if (raw->transferWithFollowUp()) {
            // A null value still makes the exchange and only drops the answer.
            if (value)
                *value = raw->get(QStringLiteral("SpiOut[]")).toUInt();
            return true;
        }
    }
    emit m_panel->signal_log(LogType::Failure, m_readError);
    return false;
}

bool NibbleRegisterAccess::writeRegister(int address, unsigned int value)
{
    qCDebug(lcDrivers).noquote() << QStringLiteral("Data from register  %1 ").arg(value);
    if (m_beforeAccess)
        m_beforeAccess();
    if (m_chip == Chip::KDM20841)
        qCDebug(lcDrivers).noquote() << QStringLiteral("Address from register  %1 ").arg(address);
    const quint16 word = AddressNibbleFrame::writeWord(address, value);
    qCDebug(lcDrivers).noquote() << QStringLiteral("Writting value %1 for writing to register %2 ")
                                            .arg(hex(word), hex(quint32(address)));
    SpiRaw *raw = spi();
    if (raw) {
        raw->set(QStringLiteral("SpiIn[]"), uint(word));
        // A plain transfer is enough, as a write looks only at whether it succeeded and leaves
        // SpiOut[] unread.
        if (raw->transfer())
            return true;
    }
    emit m_panel->signal_log(LogType::Failure, m_writeError);
    return false;
}
