#include "spik847.h"

#include "controlboard.h"
#include "driverboard.h"
#include "driverslog.h"
#include "logtype.h"
#include "peerapplets.h"
#include "spik847definitions.h"
#include "ui_spik847.h"

#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>

SpiK847 *spiK847Applet = nullptr;

namespace {

constexpr unsigned int DataMask = 0x3FF;
// The size spik847.ui draws the panel at.
const QSize FormSize(1141, 621);

// The board set-up of a connection, with the diagnostic written after some of the steps.
struct SetupStep
{
    const char *command;
    const char *note;
};

const SetupStep BoardSetup[] = {
        {"set PWM0CONF", nullptr},
        {"set PWM0FREQ=1000", nullptr},
        {"set PWM0DUTY=50", "Set mcu\xb4s PWM"},
        {"set SPI0CONF", nullptr},
        {"set SPI0CS0CONF", nullptr},
        {"set SPI0CS0SPEED=300000", nullptr},
        {"set SPI0CS0CPOL=0", nullptr},
        {"set SPI0CS0NCPHA=1", "Set mcu\xb4s SPI"},
        {"set DIO23CONF=00", nullptr},
        {"set DIO23DIR=0", nullptr},
        {"set DIO9CONF=00", nullptr},
        {"set DIO9DIR=0", nullptr},
        {"set DIO25CONF=00", nullptr},
        {"set DIO25DIR=0", nullptr},
        {"set DIO26CONF=00", nullptr},
        {"set DIO26DIR=0", nullptr},
        {"set DIO21CONF=10", nullptr},
        {"set DIO21DIR=1", nullptr},
        {"set DIO11CONF=10", nullptr},
        {"set DIO11DIR=1", "Set mcu\xb4s GPIO"},
};

// The other driver panels whose ERRBext follows this panel's poll.
const char *const ErrorPinListeners[] = {"SpiK846", "SpiK844", "SpiK841"};

} // namespace

SpiK847::SpiK847(QWidget *parent)
    : DriverPanel(parent), errbTimer(new QTimer(this)),
      access(this, ParityRegisterAccess::Chip::KDM20847)
{
    setObjectName(QStringLiteral("SpiK847"));
    buildFormWhenShown(FormSize);
    setWindowTitle(QStringLiteral("KDM20847"));
    connect(errbTimer, &QTimer::timeout, this, &SpiK847::read_ERRB);

    setRegisterAccess(&access, DataMask);
    // the BEMF sweep reads the status registers through the panel
    offerRegisterReadToPeers();
}

void SpiK847::buildForm()
{
    ui = new Ui::SpiK847;
    ui->setupUi(this);
    NxtGenerator::Widgets widgets;
    widgets.mcuBox = ui->NXTPulse;
    widgets.externalBox = ui->NXText;
    widgets.indicator = ui->label_16;
    widgets.frequencyWidgets = {ui->lineEdit_NXTfreq, ui->pushButton_NXTfreq, ui->label_3};
    widgets.burstWidgets = {ui->lineEdit_BurstVal, ui->pushButton_NXTburst, ui->label_4};
    setUpGenerator(widgets);
}

QList<QWidget *> SpiK847::pinSwitches()
{
    if (!ui)
        return {};
    return {ui->DIRPulse};
}

void SpiK847::formReady()
{
    DriverPanel::formReady();
    // the ERRB line as the poll last read it
    if (errorLevel >= 0)
        ui->label_29->setStyleSheet(SignalPicture::level(errorLevel == 1));
}

SpiK847::~SpiK847()
{
    delete ui;
}

QList<Register *> SpiK847::registers()
{
    return {&reg00, &reg01, &reg02, &reg03, &reg04, &reg0B, &reg0C,
            &reg05, &reg06, &reg07, &reg08, &reg09, &reg0A, &infoRW};
}

bool SpiK847::init()
{
    defineAll(registers(), SpiK847Definitions::registers);
    defineAll({&nxtFreqVal, &burstVal, &errbExt, &nxtPulse}, SpiK847Definitions::variables);
    addAll(registers(), {&burstVal, &nxtFreqVal, &nxtPulse, &errbExt});
    return true;
}

void SpiK847::buildFunctions()
{
    const QList<Register *> configuration = {&reg00, &reg01, &reg02, &reg03,
                                             &reg04, &reg0B, &reg0C};
    // member order, which is also the order of ReadAll
    const QList<Register *> chip = {&reg00, &reg01, &reg02, &reg03, &reg04, &reg0B, &reg0C,
                                    &reg05, &reg06, &reg07, &reg08, &reg09, &reg0A};
    addWrites(configuration);
    addSleepAndDisable(&reg02, &reg01);
    addUpdateAll(&reg01, configuration);
    // the single reads are listed in address order
    QList<Register *> byAddress = chip;
    std::stable_sort(byAddress.begin(), byAddress.end(), [](Register *a, Register *b) {
        return FunctionTable::chipAddress(*a) < FunctionTable::chipAddress(*b);
    });
    addReads(byAddress);
    addReadAll(chip);
    addGeneratorFunctions();
    addPeerFunctions(0);
}

void SpiK847::resume()
{
    ++boardSession;
    boardPresent = true;
    setupBoard();
}

void SpiK847::suspend()
{
    ++boardSession;
    boardPresent = false;
    errbTimer->stop();
}

void SpiK847::setupBoard()
{
    // every transfer lets events in, and a disconnection among them suspends the panel
    const int session = boardSession;
    for (const SetupStep &step : BoardSetup) {
        DriverBoard::send(step.command);
        if (step.note)
            qCDebug(lcDrivers).noquote() << QString::fromLatin1(step.note);
    }
    if (boardPresent && session == boardSession)
        errbTimer->start(ErrorPinPollMs);
}

bool SpiK847::isPollingErrorPin() const
{
    return errbTimer->isActive();
}

void SpiK847::on_NXText_toggled(bool checked)
{
    generator()->externalToggled(checked);
}

void SpiK847::on_DIRPulse_toggled(bool checked)
{
    DriverPin::drive(23, checked, ui->label_26, ui->DIRPulse);
}

void SpiK847::read_ERRB()
{
    if (errbReading)
        return;
    qCDebug(lcDrivers) << "get DIO21";
    ControlBoard *board = DriverBoard::link();
    // a burst or a flash has the board: the poll changes nothing this time, and would log its
    // refusal twice a second (a flashing board is in its boot code besides)
    if (!board || board->isReserved())
        return;
    // The timer fell due while a command waits for its reply, as it mostly does while pipe
    // clients keep the board busy: the poll goes as soon as that command is done, before the
    // pipe's next request, so the pin shown is never older than a poll and a request.
    if (board->isBusy()) {
        board->awaitTurn(this, [this, session = boardSession] {
            if (session == boardSession)
                read_ERRB();
        });
        return;
    }
    QByteArray reply;
    bool answered = false;
    {
        QScopedValueRollback<bool> reading(errbReading, true);
        answered = board->getBytes(QStringLiteral("DIO21"), &reply);
    }
    // The next read is a whole period after this one's end: a read that took longer than the
    // period would otherwise be followed at once by the next, ahead of every pipe request.
    if (errbTimer->isActive())
        errbTimer->start(ErrorPinPollMs);
    if (!answered)
        return;
    bool number = false;
    int level = reply.trimmed().toInt(&number, 10);
    if (!number)
        level = 0;
    if (level == 0 || level == 1)
        setErrorLevel(level);
}

void SpiK847::setErrorLevel(int level)
{
    qCDebug(lcDrivers).noquote() << QString::number(level);
    errbExt.setInteger(level);
    errorLevel = level;
    // the pin is polled twice a second and mostly stays put; a new style sheet is parsed, its
    // picture decoded and the panel laid out again, so it is set only when the level changes
    const QString picture = SignalPicture::level(level == 1);
    if (ui && ui->label_29->styleSheet() != picture)
        ui->label_29->setStyleSheet(picture);
    for (const char *name : ErrorPinListeners) {
        if (Variable *other = PeerApplets::variable(QLatin1String(name), QStringLiteral("ERRBext")))
            other->setInteger(level);
    }
}
