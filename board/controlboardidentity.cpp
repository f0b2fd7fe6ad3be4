/*
 * Asks the board for its firmware identity, keeps the parsed result in members and warns the user
 * when it is not compatible. identify clears the old identity first, so an unreadable answer
 * leaves the reset values, not those of an earlier board. The build date getters read what
 * identify stored.
 */
#include "controlboard.h"

#include "boardhost.h"
#include "boardlog.h"
#include "firmwareidentity.h"
#include "logtype.h"
#include "prompter.h"

void ControlBoard::clearIdentity()
{
    const FirmwareIdentity reset;
    m_firmwareType = reset.type;
    m_firmwareVersion = reset.version;
    m_firmwareBuildDate = reset.buildDate;
    m_firmwareCompatible = reset.compatible;
}

bool ControlBoard::identify()
{
    clearIdentity();
    // Noted before the queries, so a change of m_generation while they wait can be told by
    // comparing the two.
    m_identityGeneration = m_generation.load();

    // the board's first answer after connecting is not trusted; only the second one counts
    QByteArray reply;
    transfer(QByteArrayLiteral("*IDN?"), &reply);
    // transfer appends, so without this the first answer would lead the second in the parsed text.
    reply.clear();
    const bool answered = transfer(QByteArrayLiteral("*IDN?"), &reply);
    const QString answer = QString::fromLatin1(reply);
    qCDebug(lcBoard) << "IDN (Version check)" << answered << "idn" << answer;

    const FirmwareIdentity id = FirmwareIdentity::parse(answer);
    if (id.format == FirmwareIdentity::NoMatch) {
        qCDebug(lcBoard) << "error reading IDN";
        emit signal_log(LogType::Firmware, QStringLiteral("Error reading IDN"));
    } else {
        m_firmwareType = id.type;
        m_firmwareVersion = id.version;
        m_firmwareBuildDate = id.buildDate;
        m_firmwareCompatible = id.compatible;
    }

    if (!m_firmwareCompatible) {
        // The option skips only the dialog; the log line below is sent either way.
        if (!BoardHost::instance()->option(QStringLiteral("ignore_version")).toBool()) {
            const int button = warnIncompatible(
                    QStringLiteral("QUORVEXMCU FW version not compatible!"),
                    FirmwareIdentity::warningDetails(m_firmwareType, m_firmwareVersion,
                                                     m_firmwareBuildDate),
                    Prompter::Yes | Prompter::No);
            if (button == Prompter::Yes)
                BoardHost::instance()->showBootloader();
        }
        emit signal_log(LogType::Firmware,
                        QStringLiteral("Incompatible version of QUORVEXMCU FW detected"));
    }
    // Tells only whether the second query was answered: an unreadable or incompatible identity can
    // still return true.
    return answered;
}

// Judges the values passed in and leaves the stored identity alone.
bool ControlBoard::checkFirmware(const QString &type, const QString &version, const QString &date)
{
    return FirmwareIdentity::isCompatible(type, version, date);
}

int ControlBoard::warnIncompatible(const QString &text, const QString &details, int buttons)
{
    const int button = Prompter::instance()->warning(QStringLiteral("Marovik"), text, details,
                                                     buttons, Prompter::No);
    emit signal_log(LogType::Firmware, text);
    return button;
}

QString ControlBoard::firmwareBuildDate() const
{
    return firmwareBuildDate(QStringLiteral("dd.MM.yyyy hh:mm"));
}

QString ControlBoard::firmwareBuildDate(const QString &format) const
{
    return m_firmwareBuildDate.toString(format);
}
