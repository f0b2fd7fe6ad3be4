#include "spik844.h"

#include "addressnibbleframe.h"
#include "controlboard.h"
#include "driverboard.h"
#include "driverslog.h"
#include "logtype.h"
#include "spik844definitions.h"
#include "ui_spik844.h"

SpiK844 *spiK844Applet = nullptr;

namespace {

// A read's reply holds the register in its low eight bits.
constexpr unsigned int DataMask = 0xFF;
// The characterisation applet's device number of this chip.
constexpr int CharacterisationDevice = 1;
// The size spik844.ui draws the panel at.
const QSize FormSize(1122, 748);

const QString BankRegisterName = QStringLiteral("REG07K844");

QString bankName(bool bankA)
{
    return bankA ? QStringLiteral("A") : QStringLiteral("0");
}

} // namespace

SpiK844::SpiK844(QWidget *parent)
    : DriverPanel(parent),
      access(this, NibbleRegisterAccess::Chip::KDM20844, nullptr, [this] { updateBankControls(); })
{
    setObjectName(QStringLiteral("SpiK844"));
    buildFormWhenShown(FormSize);
    setWindowTitle(QStringLiteral("KDM20844"));

    setRegisterAccess(&access, DataMask);
    // the BEMF sweep reads the status registers through the panel
    offerRegisterReadToPeers();
}

void SpiK844::buildForm()
{
    ui = new Ui::SpiK844;
    ui->setupUi(this);
    NxtGenerator::Widgets widgets;
    widgets.mcuBox = ui->NXTPulse;
    widgets.externalBox = ui->NXText_2;
    widgets.indicator = ui->label_16;
    widgets.frequencyWidgets = {ui->lineEdit_NXTfreq, ui->pushButton_NXTfreq, ui->label_3};
    widgets.burstWidgets = {ui->lineEdit_BurstVal, ui->pushButton_NXTburst, ui->label_4};
    setUpGenerator(widgets);

    // REG04K844, REG0EK844, REG0FK844
    bankZeroWidgets = {ui->pushButton_7,  ui->pushButton_8, ui->lineEdit_2,    ui->label_8,
                       ui->pushButton_27, ui->lineEdit_9,   ui->label_14,      ui->checkBox_38,
                       ui->checkBox_37,   ui->checkBox_36,  ui->pushButton_28, ui->lineEdit_10,
                       ui->label_15,      ui->checkBox_39,  ui->checkBox_41,   ui->checkBox_40};
    // REG14K844, REG1EK844, REG1FK844
    bankAWidgets = {ui->pushButton_25, ui->pushButton_26, ui->checkBox_8,    ui->checkBox_10,
                    ui->comboBox_3,    ui->checkBox_13,   ui->pushButton_31, ui->checkBox_42,
                    ui->checkBox_44,   ui->checkBox_48,   ui->checkBox_49,   ui->checkBox_57,
                    ui->checkBox_56,   ui->checkBox_52,   ui->checkBox_51,   ui->pushButton_32,
                    ui->checkBox_43,   ui->checkBox_45,   ui->checkBox_47,   ui->checkBox_46,
                    ui->checkBox_59,   ui->checkBox_58,   ui->checkBox_60,   ui->checkBox_61};
}

QList<QWidget *> SpiK844::pinSwitches()
{
    if (!ui)
        return {};
    return {ui->DIRpin, ui->RHBpin, ui->STEP0pin, ui->STEP1pin};
}

SpiK844::~SpiK844()
{
    delete ui;
}

QList<Register *> SpiK844::registers()
{
    return {&reg01, &reg02, &reg03, &reg04, &reg14, &reg05, &reg06, &reg07, &reg08,
            &reg09, &reg0A, &reg0B, &reg0C, &reg0D, &reg0E, &reg0F, &reg1E, &reg1F};
}

bool SpiK844::init()
{
    // the texts come in their own order: the configuration registers first
    defineAll({&reg01, &reg02, &reg03, &reg04, &reg05, &reg06, &reg07, &reg14, &reg08, &reg09,
               &reg0A, &reg0B, &reg0C, &reg0D, &reg0E, &reg0F, &reg1E, &reg1F},
              SpiK844Definitions::registers);
    defineAll({&nxtFreqVal, &burstVal, &errbExt, &nxtPulse}, SpiK844Definitions::variables);
    addAll(registers(), {&burstVal, &nxtFreqVal, &errbExt, &nxtPulse});
    return true;
}

SpiK844::Bank SpiK844::bankOf(const Register &reg)
{
    const int address = FunctionTable::chipAddress(reg);
    if (address == 4 || address == 14 || address == 15)
        return Bank::Zero;
    if (address == 20 || address == 30 || address == 31)
        return Bank::A;
    return Bank::Both;
}

void SpiK844::resume()
{
    bankKnown = false;
}

void SpiK844::followBank(bool bankA)
{
    addressBankA = bankA;
    bankKnown = true;
    updateBankControls();
}

bool SpiK844::learnBank()
{
    if (bankKnown)
        return true;
    unsigned int value = 0;
    if (!readRegister(FunctionTable::chipAddress(reg07), &value))
        return false;
    // only the bank is taken: the model's REG07K844 keeps what the user set up to write
    followBank((value & ad4Mask()) != 0);
    return true;
}

bool SpiK844::inSelectedBank(const Register &reg, const QString &what)
{
    const Bank bank = bankOf(reg);
    if (bank == Bank::Both)
        return true;
    if (!learnBank()) {
        emit signal_log(LogType::Failure,
                        QStringLiteral("Spik844:%1 not %2: the chip's register bank is not known "
                                       "(%3 could not be read)")
                                .arg(reg.name(), what, BankRegisterName));
        return false;
    }
    if ((bank == Bank::A) == addressBankA)
        return true;
    emit signal_log(LogType::Failure,
                    QStringLiteral("Spik844:%1 not %2: it lies in register bank %3, bank %4 is "
                                   "selected (write %5 with AD4 %6 first)")
                            .arg(reg.name(), what, bankName(bank == Bank::A),
                                 bankName(addressBankA), BankRegisterName,
                                 bank == Bank::A ? QStringLiteral("1") : QStringLiteral("0")));
    return false;
}

void SpiK844::bankNotSelected(const Register &reg)
{
    // with the link gone nothing was tried, and that has its own line
    if (operationLostLink())
        return;
    emit signal_log(LogType::Failure,
                    QStringLiteral("Spik844:%1 not written: register bank %2 could not be selected")
                            .arg(reg.name(), bankName(bankOf(reg) == Bank::A)));
}

quint32 SpiK844::ad4Mask() const
{
    const int bit = reg07.indexOfName(QStringLiteral("AD4"));
    return bit < 0 ? 0u : (1u << bit);
}

bool SpiK844::writeBankRegister()
{
    if (!writeOne(reg07)) {
        // the word may have reached the chip before the exchange failed
        bankKnown = false;
        return false;
    }
    // the chip took it: it now addresses the bank that AD4 names
    followBank(get(BankRegisterName + QStringLiteral("[AD4]")).toUInt() == 1);
    return true;
}

bool SpiK844::readBankRegister()
{
    if (!readOne(reg07))
        return false;
    followBank(get(BankRegisterName + QStringLiteral("[AD4]")).toUInt() == 1);
    return true;
}

bool SpiK844::selectBank(bool bankA)
{
    // an unknown bank is simply selected: the write decides it
    if (bankKnown && addressBankA == bankA)
        return true;
    const quint32 modelled = reg07.toUInt(true);
    const quint32 value = bankA ? (modelled | ad4Mask()) : (modelled & ~ad4Mask());
    if (!writeRegister(FunctionTable::chipAddress(reg07), value)) {
        bankKnown = false;
        return false;
    }
    followBank(bankA);
    return true;
}

bool SpiK844::updateAll()
{
    set(QStringLiteral("REG01K844[MOTEN]"), 1);
    bool written = true;
    for (Register *reg : {&reg01, &reg02, &reg03})
        written &= writeOne(*reg);
    // control register 4 lives in bank 0: with bank A selected the chip would take it as CR4A
    if (selectBank(false)) {
        written &= writeOne(reg04);
    } else {
        bankNotSelected(reg04);
        written = false;
    }
    for (Register *reg : {&reg05, &reg06})
        written &= writeOne(*reg);
    // CR4A needs bank A; REG07K844 goes out with AD4 = 1 first when the model holds 0 and as
    // modelled after CR4A, so the chip ends in the bank the model names
    const bool modelBankA = (reg07.toUInt(true) & ad4Mask()) != 0;
    const bool bankSelected = modelBankA ? writeBankRegister() && addressBankA : selectBank(true);
    if (bankSelected) {
        written &= writeOne(reg14);
    } else {
        bankNotSelected(reg14);
        written = false;
    }
    if (!modelBankA)
        written &= writeBankRegister();
    return written;
}

bool SpiK844::writeParameter(const QString &name)
{
    // CR4 and CR4A are the banked registers the chip takes writes of; the status registers of
    // both banks have no Write
    const Binding *record = binding(name);
    Register *reg = record ? record->reg : nullptr;
    if (reg != &reg04 && reg != &reg14)
        return DriverPanel::writeParameter(name);
    if (!selectBank(reg == &reg14)) {
        bankNotSelected(*reg);
        return false;
    }
    return writeOne(*reg);
}

bool SpiK844::readAll()
{
    bool read = true;
    for (Register *reg : {&reg01, &reg02, &reg03, &reg05, &reg06})
        read &= readOne(*reg);
    // what the chip says of its bank decides which register of each pair answers below
    read &= readBankRegister();
    read &= readBankPair(reg04, reg14);
    for (Register *reg : {&reg08, &reg09, &reg0A, &reg0B, &reg0C, &reg0D})
        read &= readOne(*reg);
    read &= readBankPair(reg0E, reg1E);
    read &= readBankPair(reg0F, reg1F);
    return read;
}

bool SpiK844::readBankPair(Register &bankZero, Register &bankA)
{
    // without register 7 read here or known from before, either register could answer
    if (!bankKnown) {
        if (operationLostLink())
            return false;
        emit signal_log(LogType::Failure,
                        QStringLiteral("Spik844:%1 and %2 not read: the chip's register bank is "
                                       "not known (%3 could not be read)")
                                .arg(bankZero.name(), bankA.name(), BankRegisterName));
        return false;
    }
    return readOne(updateBankControls() ? bankA : bankZero);
}

bool SpiK844::readErrorPin()
{
    ControlBoard *board = DriverBoard::link();
    QByteArray reply;
    bool high = false;
    bool read = false;
    if (board && board->transfer("get DIO21")) {
        qCDebug(lcDrivers) << "get DIO21";
        read = board->getBytes(QStringLiteral("DIO21"), &reply);
        if (read)
            high = reply.trimmed().toInt(nullptr, 10) != 0;
    }
    qCDebug(lcDrivers).noquote() << (high ? QStringLiteral("1") : QStringLiteral("0"));
    errbExt.setInteger(high ? 1 : 0);
    return read;
}

void SpiK844::buildFunctions()
{
    const auto addWrite = [this](Register *reg) {
        functions.addRegisterWrite(reg, [this, reg] {
            if (!inSelectedBank(*reg, QStringLiteral("written")))
                return false;
            return reg == &reg07 ? writeBankRegister() : writeOne(*reg);
        });
    };
    const auto addRead = [this](Register *reg) {
        functions.add(QStringLiteral("Read") + reg->name(),
                      QStringLiteral("Read register ") + FunctionTable::addressText(*reg),
                      [this, reg] {
                          if (!inSelectedBank(*reg, QStringLiteral("read")))
                              return false;
                          // register 7 tells the chip's bank: the panel follows it
                          return reg == &reg07 ? readBankRegister() : readOne(*reg);
                      });
    };
    for (Register *reg : {&reg01, &reg02, &reg03, &reg04, &reg05, &reg06, &reg07, &reg14})
        addWrite(reg);
    addSleepAndDisable(&reg03, &reg01);
    functions.add(
            QStringLiteral("UpdateAll"), QStringLiteral("Update All and enable motor"),
            [this] { return updateAll(); }, FunctionTable::Effect::Operation);
    for (Register *reg : {&reg01, &reg02, &reg03, &reg04, &reg05, &reg06, &reg07, &reg14, &reg08,
                          &reg09, &reg0A, &reg0B, &reg0C, &reg0D, &reg0E, &reg0F, &reg1E, &reg1F})
        addRead(reg);
    functions.add(
            QStringLiteral("ReadAll"), QStringLiteral("Read all status registers"),
            [this] { return readAll(); }, FunctionTable::Effect::Operation);
    addGeneratorFunctions();
    functions.add(QStringLiteral("ReadERRBext"), QStringLiteral("Read extern ERRB pin"),
                  [this] { return readErrorPin(); });
    addPeerFunctions(CharacterisationDevice);
}

void SpiK844::formReady()
{
    DriverPanel::formReady();
    if (bankShown)
        updateBankControls();
}

bool SpiK844::updateBankControls()
{
    bankShown = true;
    // through the generator: a Write button a burst holds off stays off until the burst ends
    generator()->setEnabled(bankAWidgets, addressBankA);
    generator()->setEnabled(bankZeroWidgets, !addressBankA);
    return addressBankA;
}

void SpiK844::on_NXText_2_toggled(bool checked)
{
    generator()->externalToggled(checked);
}

void SpiK844::on_DIRpin_toggled(bool checked)
{
    DriverPin::drive(23, checked, ui->label_26, ui->DIRpin);
}

void SpiK844::on_RHBpin_toggled(bool checked)
{
    DriverPin::drive(9, checked, ui->label_33, ui->RHBpin);
}

void SpiK844::on_STEP0pin_toggled(bool checked)
{
    DriverPin::drive(25, checked, ui->label_34, ui->STEP0pin);
}

void SpiK844::on_STEP1pin_toggled(bool checked)
{
    DriverPin::drive(26, checked, ui->label_35, ui->STEP1pin);
}

void SpiK844::on_Errbext_toggled(bool checked)
{
    ui->label_29->setStyleSheet(SignalPicture::level(checked));
}
