/*
 * Assembles the KDM20846 panel from the services of DriverPanel: it supplies the registers, their
 * texts, the chip access and the widgets, and leaves the transfers to the base class and the
 * access object. Data and form are set up apart. init() defines the registers and variables from
 * the text tables and then adds them to the panel, while the widgets come into being only in
 * buildForm(), so code that can run before that has to cope with a null ui. The slots at the end
 * pass on user and signal changes once the form exists.
 */
#include "spik846.h"

#include "driverslog.h"
#include "spik846definitions.h"
#include "ui_spik846.h"

// Null until the controller stores the panel here, so code that may run earlier has to test it.
SpiK846 *spiK846Applet = nullptr;

namespace {

// Ten data bits, 0 to 9, the width of the chip's register texts, as in NOP[9:0]. InfoRWK846 is
// wider, its DATA field reaching bit 20, but it is not among the registers given read or write
// functions.
constexpr unsigned int DataMask = 0x3FF;
// The size spik846.ui draws the panel at.
const QSize FormSize(1129, 458);

} // namespace

// The access object is a member and gets a pointer to a panel still under construction. It is also
// destroyed before the DriverPanel part, so the base destructor must not use the pointer handed
// over by setRegisterAccess().
SpiK846::SpiK846(QWidget *parent)
    : DriverPanel(parent), access(this, ParityRegisterAccess::Chip::KDM20846)
{
    setObjectName(QStringLiteral("SpiK846"));
    // Only the size is given now; ui stays null until buildForm() runs.
    buildFormWhenShown(FormSize);
    setWindowTitle(QStringLiteral("KDM20846"));
    setRegisterAccess(&access, DataMask);
    qCDebug(lcDrivers) << "applet ggg";
}

void SpiK846::buildForm()
{
    ui = new Ui::SpiK846;
    // Creates the widgets, so it has to come before any use of a ui member below. It also connects
    // the on_..._toggled slots by object name: Errbext_2 appears in this code only in its slot's
    // name, so renaming it in the form would still compile but leave the slot unconnected.
    ui->setupUi(this);
    NxtGenerator::Widgets widgets;
    widgets.mcuBox = ui->NXTPulse;
    widgets.externalBox = ui->NXText_1;
    widgets.indicator = ui->label_24;
    widgets.frequencyWidgets = {ui->lineEdit_NXTfreq, ui->pushButton_NXTfreq, ui->label_3};
    widgets.burstWidgets = {ui->lineEdit_BurstVal, ui->pushButton_NXTburst_1, ui->label_7};
    setUpGenerator(widgets);
}

QList<QWidget *> SpiK846::pinSwitches()
{
    // Before the form is built there are no switches to hand out, and reading ui would dereference
    // null.
    if (!ui)
        return {};
    return {ui->DIRPulse_1};
}

SpiK846::~SpiK846()
{
    // Frees only the structure of widget pointers, and does nothing if the form was never built.
    // The widgets are children of the panel and go with it.
    delete ui;
}

QList<Register *> SpiK846::registers()
{
    // Same order as the definition table, with InfoRWK846 last. The chip has no register 3, so an
    // index is not an address: index 3 is REG04K846.
    return {&reg00, &reg01, &reg02, &reg04, &reg05, &reg06, &reg07, &reg08, &infoRW};
}

bool SpiK846::init()
{
    defineAll(registers(), SpiK846Definitions::registers);
    // This list follows the order of the variables table, NXTFreqVal first; the addAll() call
    // below uses a different order.
    defineAll({&nxtFreqVal, &burstVal, &errbExt, &nxtPulse}, SpiK846Definitions::variables);
    addAll(registers(), {&burstVal, &nxtFreqVal, &errbExt, &nxtPulse});
    return true;
}

void SpiK846::buildFunctions()
{
    const QList<Register *> configuration = {&reg00, &reg01, &reg02, &reg04};
    // reg00 has to stay first, because chip.mid(1) below drops the first entry and leaves the
    // seven registers REG01K846 to REG08K846 for ReadAll. infoRW is left out: its text has no
    // address to read from.
    const QList<Register *> chip = {&reg00, &reg01, &reg02, &reg04, &reg05, &reg06, &reg07, &reg08};
    addWrites(configuration);
    // The sleep bit SLP lies in REG02K846 and the motor enable MOTEN in REG01K846, hence the order
    // of the arguments; swapping them would still compile.
    addSleepAndDisable(&reg02, &reg01);
    addUpdateAll(&reg01, configuration);
    // REG00K846 does get a read function of its own here, although ReadAll skips it.
    addReads(chip);
    // the no-operation register has nothing to show
    addReadAll(chip.mid(1));
    addGeneratorFunctions();
    // the characterisation applet does not sweep this chip
    addPeerFunctions(-1);
}

void SpiK846::on_NXText_1_toggled(bool checked)
{
    // The generator was given this same box as its externalBox in buildForm(), so the handling of
    // the change is left to it.
    generator()->externalToggled(checked);
}

void SpiK846::on_DIRPulse_1_toggled(bool checked)
{
    DriverPin::drive(23, checked, ui->label_26, ui->DIRPulse_1);
}

void SpiK846::on_Errbext_2_toggled(bool checked)
{
    // Only the picture changes; nothing is sent to the board.
    ui->label_29->setStyleSheet(SignalPicture::level(checked));
}
