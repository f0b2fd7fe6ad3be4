#include "spik846.h"

#include "driverslog.h"
#include "parityframe.h"
#include "peerapplets.h"
#include "spik846definitions.h"
#include "ui_spik846.h"

SpiK846 *spiK846Applet = nullptr;

namespace {

constexpr unsigned int DataMask = 0x3FF;

} // namespace

SpiK846::SpiK846(QWidget *parent)
    : DriverPanel(parent), ui(new Ui::SpiK846), access(this, ParityRegisterAccess::Chip::KDM20846)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("KDM20846"));

    NxtGenerator::Widgets widgets;
    widgets.mcuBox = ui->NXTPulse;
    widgets.externalBox = ui->NXText_1;
    widgets.indicator = ui->label_24;
    widgets.frequencyWidgets = {ui->lineEdit_NXTfreq, ui->pushButton_NXTfreq, ui->label_3};
    widgets.burstWidgets = {ui->lineEdit_BurstVal, ui->pushButton_NXTburst_1, ui->label_7};
    generator = new NxtGenerator(this, &nxtPulse, &nxtFreqVal, &burstVal, widgets);
    qCDebug(lcDrivers) << "applet ggg";
}

SpiK846::~SpiK846()
{
    delete generator;
    delete ui;
}

QList<Register *> SpiK846::registers()
{
    return {&reg00, &reg01, &reg02, &reg04, &reg05, &reg06, &reg07, &reg08, &infoRW};
}

bool SpiK846::init()
{
    const QList<Register *> all = registers();
    defineAll(all, SpiK846Definitions::registers);
    defineAll({&nxtFreqVal, &burstVal, &errbExt, &nxtPulse}, SpiK846Definitions::variables);
    for (Register *reg : all)
        addRegister(reg, -1);
    for (Variable *variable : {&burstVal, &nxtFreqVal, &errbExt, &nxtPulse})
        addVariable(variable);
    return true;
}

void SpiK846::buildFunctions()
{
    const FunctionTable::WriteChip write = [this](int address, unsigned int value) {
        return writeRegister(address, value);
    };
    const FunctionTable::ReadChip read = [this](int address, unsigned int *reply) {
        return readRegister(address, reply);
    };
    const QList<Register *> configuration = {&reg00, &reg01, &reg02, &reg04};
    for (Register *reg : configuration)
        functions.addWrite(reg, write);
    functions.add(QStringLiteral("Sleep"), QStringLiteral("Set motor to sleep mode"),
                  [this, write] {
                      set(QStringLiteral("REG02K846[SLP]"), 1);
                      FunctionTable::writeRegister(reg02, write);
                  });
    functions.add(QStringLiteral("DisableMotor"), QStringLiteral("Disable Motor"), [this, write] {
        set(QStringLiteral("REG01K846[MOTEN]"), 0);
        FunctionTable::writeRegister(reg01, write);
    });
    functions.add(QStringLiteral("UpdateAll"), QStringLiteral("Update All and enable motor"),
                  [this, write, configuration] {
                      set(QStringLiteral("REG01K846[MOTEN]"), 1);
                      for (Register *reg : configuration)
                          FunctionTable::writeRegister(*reg, write);
                  });
    const QList<Register *> chip = {&reg00, &reg01, &reg02, &reg04, &reg05, &reg06, &reg07, &reg08};
    for (Register *reg : chip)
        functions.addRead(this, reg, read, DataMask);
    // the no-operation register has nothing to show
    functions.add(QStringLiteral("ReadAll"), QStringLiteral("Read all status registers"),
                  [this, read, chip] {
                      for (Register *reg : chip.mid(1))
                          FunctionTable::readRegister(*this, *reg, read, DataMask);
                  });
    functions.add(QStringLiteral("SendBurst"), QStringLiteral("Send burst of pulses"),
                  [this] { generator->sendBurst(); });
    functions.add(QStringLiteral("NXTFreq"), QStringLiteral("Set NXT pulse frequency"),
                  [this] { generator->setFrequency(); });
    functions.add(QStringLiteral("MotionProfile"), QStringLiteral("Open motion profile."),
                  [this] { PeerApplets::showMotionProfile(this); });
}

void SpiK846::suspend() { }

void SpiK846::resume() { }

bool SpiK846::readRegister(int address, unsigned int *value)
{
    return access.readRegister(address, value);
}

bool SpiK846::writeRegister(int address, unsigned int value)
{
    return access.writeRegister(address, value);
}

quint32 SpiK846::parity(quint32 word, int count)
{
    return ParityFrame::parity(word, count);
}

void SpiK846::slot_UpdateLabels() { }

void SpiK846::on_NXTPulse_toggled(bool checked)
{
    generator->mcuToggled(checked);
}

void SpiK846::on_NXText_1_toggled(bool checked)
{
    generator->externalToggled(checked);
}

void SpiK846::on_DIRPulse_1_toggled(bool checked)
{
    DriverPin::drive(23, checked, ui->label_26);
}

void SpiK846::on_Errbext_2_toggled(bool checked)
{
    ui->label_29->setStyleSheet(SignalPicture::level(checked));
}

void SpiK846::on_lineEdit_NXTfreq_editingFinished()
{
    generator->clampFrequency();
}
