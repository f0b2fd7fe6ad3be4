#include "spiframes.h"

#include "controlboard.h"
#include "numberconvert.h"
#include "numbertext.h"
#include "toolslog.h"

#include <cmath>

namespace SpiFrames {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A frame went out only where the board answers SPI0CS0DATA:ok: after any other answer the get
// would read back what the board still held from earlier frames, not the chip's answer to this one.
bool sendFrame(ControlBoard &board, const QByteArray &frame)
{
    const QByteArray command = "set " + QByteArray(DataName) + '=' + frame + '\n';
    QByteArray reply;
    return board.transfer(command, &reply) && board.takeSetReply(command, reply);
}

} // namespace

QByteArray frameText(quint16 word)
{
    return "02" + QByteArray::number(word, 16).rightJustified(4, '0');
}

bool replyWord(const QByteArray &value, int skip, quint16 *word)
{
    const QByteArray rest = value.mid(skip);
    if (rest.isEmpty())
        return false;
    for (const char c : rest) {
        if (!isHexDigit(c))
            return false;
    }
    // Only the last four digits reach a 16-bit word, so a long answer cannot overflow.
    bool ok = false;
    const uint number = rest.right(4).toUInt(&ok, 16);
    if (!ok)
        return false;
    if (word)
        *word = quint16(number);
    return true;
}

bool speedCommand(double kHz, QByteArray *command)
{
    // judged and sent as the field shows it: 1.001 kHz goes as 1001000 Hz
    const double shown = shownNumber(kHz);
    int hz = 0;
    if (!std::isfinite(shown) || shown < MinSpeedKHz || shown > MaxSpeedKHz ||
        !CustomControls::toShownInt(shown, &hz, 1000))
        return false;
    if (command)
        *command = "set " + QByteArray(SpeedName) + '=' + QByteArray::number(hz);
    return true;
}

Outcome exchange(ControlBoard &board, quint16 word, bool followUp, quint16 *reply)
{
    const QByteArray frame = frameText(word);
    const bool frameSent = sendFrame(board, frame);
    qCDebug(lcTools).noquote() << "Written data to device"
                               << '"' + QString::fromLatin1(frame) + '"';
    // nothing more goes out once a frame is not taken: the follow-up would clock out an answer
    // to a frame the chip never saw
    if (!frameSent)
        return Outcome::FrameRefused;
    if (followUp && !sendFrame(board, frameText(FollowUpWord)))
        return Outcome::FollowUpRefused;

    QByteArray value;
    if (!board.getBytes(QString::fromLatin1(DataName), &value))
        return Outcome::GetFailed;
    quint16 answer = 0;
    if (!replyWord(value, followUp ? FollowUpSkip : SingleFrameSkip, &answer)) {
        qCDebug(lcTools).noquote()
                << "SPI reply" << '"' + QString::fromLatin1(value) + '"' << "holds no word";
        return Outcome::BadReply;
    }
    if (reply)
        *reply = answer;
    return Outcome::Done;
}

QString describe(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done:
        return QStringLiteral("SPI frame exchanged");
    case Outcome::FrameRefused:
        return QStringLiteral("the SPI frame was not taken by the board");
    case Outcome::FollowUpRefused:
        return QStringLiteral("the SPI follow-up frame was not taken by the board");
    case Outcome::GetFailed:
        return QStringLiteral("the board did not answer the SPI read-back");
    case Outcome::BadReply:
        return QStringLiteral("the SPI read-back holds no hexadecimal word");
    }
    return QString();
}

} // namespace SpiFrames
