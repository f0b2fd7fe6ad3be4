#include "spik841.h"

#include "nxtgenerator.h"
#include "parityframe.h"
#include "peerapplets.h"
#include "spik841definitions.h"
#include "ui_spik841.h"

SpiK841 *spiK841Applet = nullptr;

namespace {

// The chip's registers are the low byte of a read's answer.
constexpr unsigned int DataMask = 0xFF;
// The pins of the board that carry the chip's DIR and RHB inputs.
constexpr int DirPin = 23;
constexpr int RhbPin = 9;
// The characterisation applet's number for this chip.
constexpr int CharacterizationDevice = 2;

} // namespace

SpiK841::SpiK841(QWidget *parent)
    : DriverPanel(parent), ui(new Ui::SpiK841), access(this, NibbleRegisterAccess::Chip::KDM20841)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("KDM20841"));

    NxtGenerator::Widgets widgets;
    widgets.mcuBox = ui->NXTPulse;
    widgets.externalBox = ui->NXText_3;
    widgets.indicator = ui->label_16;
    widgets.frequencyWidgets = {ui->lineEdit_NXTfreq, ui->pushButton_NXTfreq, ui->label_3};
    widgets.burstWidgets = {ui->lineEdit_BurstVal, ui->pushButton_NXTburst, ui->label_4};
    generator = new NxtGenerator(this, &nxtPulse, &nxtFreqVal, &burstVal, widgets);
    // the BEMF sweep reads the status register through the panel
    PeerApplets::offerRegisterRead(this, [this](int address, unsigned int *value) {
        return readRegister(address, value);
    });
}

SpiK841::~SpiK841()
{
    delete generator;
    delete ui;
}

QList<Register *> SpiK841::registers()
{
    return {&reg01, &reg02, &reg03, &reg04, &reg05, &reg06, &reg07, &reg08, &reg09, &reg0A, &reg0B};
}

bool SpiK841::init()
{
    const QList<Register *> all = registers();
    defineAll(all, SpiK841Definitions::registers);
    defineAll({&nxtFreqVal, &burstVal, &errbExt, &nxtPulse}, SpiK841Definitions::variables);
    for (Register *reg : all)
        addRegister(reg, -1);
    for (Variable *variable : {&nxtPulse, &burstVal, &nxtFreqVal, &errbExt})
        addVariable(variable);
    return true;
}

void SpiK841::buildFunctions()
{
    const FunctionTable::WriteChip write = [this](int address, unsigned int value) {
        return writeRegister(address, value);
    };
    const FunctionTable::ReadChip read = [this](int address, unsigned int *reply) {
        return readRegister(address, reply);
    };
    const QList<Register *> configuration = {&reg01, &reg02, &reg03, &reg04};
    for (Register *reg : configuration)
        functions.addWrite(reg, write);
    functions.add(QStringLiteral("Sleep"), QStringLiteral("Set motor to sleep mode"),
                  [this, write] {
                      set(QStringLiteral("REG03K841[SLP]"), 1);
                      FunctionTable::writeRegister(reg03, write);
                  });
    functions.add(QStringLiteral("DisableMotor"), QStringLiteral("Disable Motor"), [this, write] {
        set(QStringLiteral("REG01K841[MOTEN]"), 0);
        FunctionTable::writeRegister(reg01, write);
    });
    functions.add(QStringLiteral("UpdateAll"), QStringLiteral("Update All and enable motor"),
                  [this, write, configuration] {
                      set(QStringLiteral("REG01K841[MOTEN]"), 1);
                      for (Register *reg : configuration)
                          FunctionTable::writeRegister(*reg, write);
                  });
    const QList<Register *> chip = registers();
    for (Register *reg : chip)
        functions.addRead(this, reg, read, DataMask);
    functions.add(QStringLiteral("ReadAll"), QStringLiteral("Read all status registers"),
                  [this, read, chip] {
                      for (Register *reg : chip)
                          FunctionTable::readRegister(*this, *reg, read, DataMask);
                  });
    functions.add(QStringLiteral("SendBurst"), QStringLiteral("Send burst of pulses"),
                  [this] { generator->sendBurst(); });
    functions.add(QStringLiteral("NXTFreq"), QStringLiteral("Set NXT pulse frequency"),
                  [this] { generator->setFrequency(); });
    functions.add(QStringLiteral("MotionProfile"), QStringLiteral("Open motion profile."),
                  [this] { PeerApplets::showMotionProfile(this); });
    functions.add(QStringLiteral("OpenChar"),
                  QStringLiteral("open Bemf stepper motor characteristic"),
                  [this] { PeerApplets::openCharacterization(this, CharacterizationDevice); });
}

void SpiK841::suspend() { }

void SpiK841::resume() { }

bool SpiK841::readRegister(int address, unsigned int *value)
{
    return access.readRegister(address, value);
}

bool SpiK841::writeRegister(int address, unsigned int value)
{
    return access.writeRegister(address, value);
}

quint32 SpiK841::parity(quint32 value, int count)
{
    return ParityFrame::parity(value, count);
}

void SpiK841::slot_UpdateLabels() { }

void SpiK841::on_NXTPulse_toggled(bool checked)
{
    generator->mcuToggled(checked);
}

void SpiK841::on_DIRpin_toggled(bool checked)
{
    DriverPin::drive(DirPin, checked, ui->label_26);
}

void SpiK841::on_RHBpin_toggled(bool checked)
{
    DriverPin::drive(RhbPin, checked, ui->label_33);
}

void SpiK841::on_NXText_3_toggled(bool checked)
{
    generator->externalToggled(checked);
}

void SpiK841::on_Errbext_toggled(bool checked)
{
    ui->label_29->setStyleSheet(SignalPicture::level(checked));
}

void SpiK841::on_lineEdit_NXTfreq_editingFinished()
{
    generator->clampFrequency();
}
