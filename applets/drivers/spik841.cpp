#include "spik841.h"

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
// The size spik841.ui draws the panel at.
const QSize FormSize(1121, 520);

} // namespace

SpiK841::SpiK841(QWidget *parent)
    : DriverPanel(parent), access(this, NibbleRegisterAccess::Chip::KDM20841)
{
    setObjectName(QStringLiteral("SpiK841"));
    buildFormWhenShown(FormSize);
    setWindowTitle(QStringLiteral("KDM20841"));
    setRegisterAccess(&access, DataMask);
    // the BEMF sweep reads the status register through the panel
    offerRegisterReadToPeers();
}

void SpiK841::buildForm()
{
    ui = new Ui::SpiK841;
    ui->setupUi(this);
    NxtGenerator::Widgets widgets;
    widgets.mcuBox = ui->NXTPulse;
    widgets.externalBox = ui->NXText_3;
    widgets.indicator = ui->label_16;
    widgets.frequencyWidgets = {ui->lineEdit_NXTfreq, ui->pushButton_NXTfreq, ui->label_3};
    widgets.burstWidgets = {ui->lineEdit_BurstVal, ui->pushButton_NXTburst, ui->label_4};
    setUpGenerator(widgets);
}

QList<QWidget *> SpiK841::pinSwitches()
{
    if (!ui)
        return {};
    return {ui->DIRpin, ui->RHBpin};
}

SpiK841::~SpiK841()
{
    delete ui;
}

QList<Register *> SpiK841::registers()
{
    return {&reg01, &reg02, &reg03, &reg04, &reg05, &reg06, &reg07, &reg08, &reg09, &reg0A, &reg0B};
}

bool SpiK841::init()
{
    defineAll(registers(), SpiK841Definitions::registers);
    defineAll({&nxtFreqVal, &burstVal, &errbExt, &nxtPulse}, SpiK841Definitions::variables);
    addAll(registers(), {&nxtPulse, &burstVal, &nxtFreqVal, &errbExt});
    return true;
}

void SpiK841::buildFunctions()
{
    const QList<Register *> configuration = {&reg01, &reg02, &reg03, &reg04};
    addWrites(configuration);
    addSleepAndDisable(&reg03, &reg01);
    addUpdateAll(&reg01, configuration);
    addReads(registers());
    addReadAll(registers());
    addGeneratorFunctions();
    addPeerFunctions(CharacterizationDevice);
}

void SpiK841::on_DIRpin_toggled(bool checked)
{
    DriverPin::drive(DirPin, checked, ui->label_26, ui->DIRpin);
}

void SpiK841::on_RHBpin_toggled(bool checked)
{
    DriverPin::drive(RhbPin, checked, ui->label_33, ui->RHBpin);
}

void SpiK841::on_NXText_3_toggled(bool checked)
{
    generator()->externalToggled(checked);
}

void SpiK841::on_Errbext_toggled(bool checked)
{
    ui->label_29->setStyleSheet(SignalPicture::level(checked));
}
