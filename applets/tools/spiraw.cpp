/*
 * Carries 16-bit words between the SpiIn and SpiOut registers and the chip behind the control
 * board, and sets the SPI clock from a shared variable. Calls come in by function name through
 * run(), or directly through transfer() and transferWithFollowUp(); either way a word travels
 * through exchange(), which sends SpiIn and stores the chip's answer in SpiOut only on success.
 * The registers are shared, so a caller fills SpiIn before the call and reads SpiOut after it, and
 * only when the call returned true: after a failure SpiOut still holds an earlier answer.
 */
#include "spiraw.h"

#include "appletshell.h"
#include "controlboard.h"
#include "heldcontrols.h"
#include "logtype.h"
#include "numbertext.h"
#include "register.h"
#include "spiframes.h"
#include "toolslog.h"
#include "ui_spiraw.h"
#include "variable.h"

SpiRaw *spiRawApplet = nullptr;

namespace {

const QString TransferName = QStringLiteral("Transfer");
const QString SpeedName = QStringLiteral("setSPIFreq");
const QString FailedText = QStringLiteral("SPI data transfer failed");
constexpr int DefaultSpeedKHz = 300;

} // namespace

// Built on the first call, so it can be used before a panel exists, and each caller gets the same
// object.
Register &SpiRaw::spiIn()
{
    static Register word(16, QStringLiteral("SpiIn"), Register::AllowSameName);
    return word;
}

Register &SpiRaw::spiOut()
{
    static Register word(16, QStringLiteral("SpiOut"), Register::AllowSameName);
    return word;
}

Variable &SpiRaw::spiFreq()
{
    // The limits are the constants speedCommand() checks against, so the variable and the command
    // agree on the range.
    static Variable clock(DefaultSpeedKHz, QStringLiteral("SPIFreq"),
                          QStringLiteral("SPI Clk. Freq. kHz"), SpiFrames::MinSpeedKHz,
                          SpiFrames::MaxSpeedKHz);
    return clock;
}

SpiRaw::SpiRaw(QWidget *parent)
    : Applet(parent), m_held(new CustomControls::HeldControls(this, [this] {
          return CustomControls::HeldControls::functionButtons(this);
      }))
{
    setObjectName(QStringLiteral("SpiRaw"));
    // the size spiraw.ui draws the panel at
    buildFormWhenShown(QSize(500, 275));
    setWindowTitle(QStringLiteral("SPI Raw"));
    fixedWidth = true;
    fixedHeight = true;
}

void SpiRaw::buildForm()
{
    ui = new Ui::SpiRaw;
    ui->setupUi(this);
    // The buttons exist only once setupUi() has run, so the held controls are refreshed after it.
    m_held->refresh();
}

SpiRaw::~SpiRaw()
{
    // Still null when the form was never built, which delete accepts.
    delete ui;
}

bool SpiRaw::init()
{
    addRegister(&spiIn(), -1);
    addRegister(&spiOut(), -1);
    addVariable(&spiFreq());
    slot_updateAllControls();
    return true;
}

void SpiRaw::addHelp(const QString &function, const QString &description)
{
    // run() offers its help texts on each call; the entry already there stays.
    if (!functionHelp.contains(function))
        functionHelp.insert(function, FunctionHelp {description, QString(), QString()});
}

QVariant SpiRaw::run(const QString &function, const QVariant &, const QVariant &, const QVariant &,
                     const QVariant &, const QVariant &)
{
    addHelp(TransferName, QStringLiteral("SPI Write and Read"));
    addHelp(SpeedName, QStringLiteral("Sets SPI frequency"));
    // while the board is reserved (a burst, a flash) neither function starts: one line says why,
    // not one for the refused command and another for the failed transfer
    ControlBoard *link = AppletShell::instance()->board();
    // Without a board this check is passed over, and the function called then fails by itself.
    if ((function == TransferName || function == SpeedName) && link &&
        link->refuseStartWhileReserved(function)) {
        reportRunRefused();
        return true;
    }
    if (function == TransferName) {
        // a failed transfer has logged itself; the panel's button is answered true either way
        if (!transfer())
            reportRunFailure();
        qCDebug(lcTools) << "Enter Transfer";
        return true;
    }
    if (function == SpeedName) {
        if (!setSpiFrequency())
            reportRunFailure();
        return true;
    }
    // False means only that the name is unknown; failures of the two known functions are reported
    // separately.
    return false;
}

bool SpiRaw::functionReachesBoard(const QString &function)
{
    return function == TransferName || function == SpeedName;
}

bool SpiRaw::accessParameter(int, const QString &)
{
    return true;
}

bool SpiRaw::transfer()
{
    return exchange(false);
}

bool SpiRaw::transferWithFollowUp()
{
    // The follow-up goes out only after the board has taken the first frame.
    return exchange(true);
}

bool SpiRaw::exchange(bool followUp)
{
    // The word is taken before the first command, so a write to SpiIn during the wait changes
    // nothing under way.
    const quint16 word = quint16(spiIn().toUInt() & 0xFFFF);
    ControlBoard *link = AppletShell::instance()->board();
    quint16 reply = 0;
    // A missing board counts as a refused frame, so it takes the same failure path below.
    const SpiFrames::Outcome outcome = link ? SpiFrames::exchange(*link, word, followUp, &reply)
                                            : SpiFrames::Outcome::FrameRefused;
    if (outcome == SpiFrames::Outcome::Done) {
        set(QStringLiteral("SpiOut[]"), uint(reply));
        return true;
    }
    qCDebug(lcTools).noquote() << SpiFrames::describe(outcome);
    emit signal_log(LogType::Failure, FailedText);
    qCDebug(lcTools).noquote() << FailedText;
    return false;
}

bool SpiRaw::setSpiFrequency()
{
    const double kHz = spiFreq().value();
    QByteArray command;
    // The default of 300 kHz becomes "set SPI0CS0SPEED=300000"; 0.5 or 10001 kHz yields no
    // command.
    if (!SpiFrames::speedCommand(kHz, &command)) {
        emit signal_log(LogType::Failure,
                        tr("SPI clock %1 kHz not sent: it must lie within %2 to %3 kHz")
                                .arg(exactNumberText(kHz))
                                .arg(SpiFrames::MinSpeedKHz)
                                .arg(SpiFrames::MaxSpeedKHz));
        return false;
    }
    ControlBoard *link = AppletShell::instance()->board();
    QByteArray reply;
    // Evaluated left to right: the reply is judged only after a transfer that succeeded.
    const bool sent = link && link->transfer(command, &reply) && link->takeSetReply(command, reply);
    qCDebug(lcTools).noquote() << "Sets SPI frequency to"
                               << '"' + QString::fromLatin1(command) + '"';
    return sent;
}
