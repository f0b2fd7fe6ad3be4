#include "driverpanel.h"

#include "boardoperation.h"
#include "chipregisteraccess.h"
#include "controlboard.h"
#include "driverboard.h"
#include "lineedit.h"
#include "parityframe.h"
#include "peerapplets.h"
#include "pushbutton.h"
#include "register.h"

#include <QAbstractButton>

#include <optional>

DriverPanel::DriverPanel(QWidget *parent)
    : Applet(parent),
      m_generator(std::make_unique<NxtGenerator>(
              this, &nxtPulse, &nxtFreqVal, &burstVal, NxtGenerator::Widgets(),
              [this] { return boardControls(); }, [this] { return operationButtons(); }))
{
    // the board sends a burst's pulses as a whole count: a fraction would be cut unseen
    burstVal.setWholeNumbersOnly(true);
}

DriverPanel::~DriverPanel() = default;

QVariant DriverPanel::run(const QString &function, const QVariant &, const QVariant &,
                          const QVariant &, const QVariant &, const QVariant &)
{
    // built on first use: names and addresses come from the registers init() defined
    if (functions.isEmpty())
        buildFunctions();
    // A function of many commands is one operation on the board, and none starts while another
    // runs. While the board is reserved (a burst goes out, the firmware is flashed) no function
    // that talks to it starts: it would only have its commands refused one by one.
    ControlBoard *board = DriverBoard::link();
    std::optional<BoardOperation> operation;
    bool refused = false;
    if (board && functions.isEffect(function, FunctionTable::Effect::Operation)) {
        operation.emplace(board, QStringLiteral("%1.%2 runs").arg(objectName(), function), function,
                          BoardOperation::LetsRequestsThrough);
        refused = operation->isRefused();
    } else if (board && functions.isEffect(function, FunctionTable::Effect::OwnOperation)) {
        // it starts its operation itself, with nothing in between that lets another in
        refused = board->refuseWhileOperation(function);
    } else if (board && functions.reachesBoard(function)) {
        refused = board->refuseStartWhileReserved(function);
    }
    if (refused) {
        reportRunRefused();
        return QVariant(false);
    }
    // a board transaction lets events in, a shutdown among them
    const QPointer<DriverPanel> alive(this);
    bool succeeded = true;
    if (functions.dispatch(function, functionHelp, &succeeded) && !succeeded && alive)
        reportRunFailure();
    return QVariant(false);
}

bool DriverPanel::functionReachesBoard(const QString &function)
{
    if (functions.isEmpty())
        buildFunctions();
    return functions.reachesBoard(function);
}

bool DriverPanel::accessParameter(int, const QString &)
{
    return false;
}

bool DriverPanel::writeParameter(const QString &name)
{
    const Binding *record = binding(name);
    if (!record)
        return false;
    if (!record->reg)
        return true;
    if (functions.isEmpty())
        buildFunctions();
    bool found = false;
    const bool written = functions.runRegisterWrite(record->reg, &found);
    // status registers and the decoded answer have no Write: nothing of theirs goes to the chip
    return written || !found;
}

bool DriverPanel::readRegister(int address, unsigned int *value)
{
    // The link went in the middle of Read All or Update All: the rest is not tried, and the
    // command that found it gone has logged why.
    if (operationLostLink())
        return false;
    return m_access->readRegister(address, value);
}

bool DriverPanel::writeRegister(int address, unsigned int value)
{
    if (operationLostLink())
        return false;
    return m_access->writeRegister(address, value);
}

bool DriverPanel::operationLostLink()
{
    ControlBoard *board = DriverBoard::link();
    return board && board->operationLostLink();
}

quint32 DriverPanel::parity(quint32 value, int count)
{
    return ParityFrame::parity(value, count);
}

void DriverPanel::slot_UpdateLabels() { }

void DriverPanel::setRegisterAccess(ChipRegisterAccess *access, unsigned int dataMask)
{
    m_access = access;
    m_dataMask = dataMask;
}

void DriverPanel::setUpGenerator(const NxtGenerator::Widgets &widgets)
{
    m_generator->setWidgets(widgets);
    m_mcuBox = qobject_cast<QAbstractButton *>(widgets.mcuBox);
    // a client may set any frequency, so the variable has no limits; a step stops where leaving
    // the field would clamp it
    if (auto *frequency = findChild<CustomControls::LineEdit *>(QStringLiteral("lineEdit_NXTfreq")))
        frequency->setStepLimits(NxtGenerator::MinFrequencyHz, NxtGenerator::MaxFrequencyHz);
}

void DriverPanel::refreshWithoutForm(const Binding *record)
{
    // the generator puts NXTPulse back when the board did not take a change
    if (record->var != &nxtPulse || m_generator->isPuttingBack())
        return;
    // the switch is a check box: it turns on for any value but 0, and acts only on a change
    const bool on = nxtPulse.value() != 0.0;
    if (on == m_mcuOn)
        return;
    if (m_generator->mcuToggled(on))
        m_mcuOn = on;
}

void DriverPanel::formReady()
{
    // the refresh showed NXTPulse as it is; the switch shows what it last acted on
    if (m_mcuBox && m_mcuBox->isChecked() != m_mcuOn)
        m_mcuBox->setChecked(m_mcuOn);
    // the board reserved, or a burst of this panel going out, before the form was there
    m_generator->formReady();
}

QList<QWidget *> DriverPanel::boardControls()
{
    return pinSwitches() + functionButtons([this](const QString &function) {
               return functions.reachesBoard(function);
           });
}

QList<QWidget *> DriverPanel::operationButtons()
{
    return functionButtons(
            [this](const QString &function) { return functions.startsOperation(function); });
}

QList<QWidget *> DriverPanel::functionButtons(const std::function<bool(const QString &)> &which)
{
    QList<QWidget *> buttons;
    const QList<CustomControls::PushButton *> all = findChildren<CustomControls::PushButton *>();
    for (CustomControls::PushButton *button : all) {
        if (which(button->functionName()))
            buttons.append(button);
    }
    return buttons;
}

QList<QWidget *> DriverPanel::pinSwitches()
{
    return {};
}

void DriverPanel::offerRegisterReadToPeers()
{
    PeerApplets::offerRegisterRead(this, chipRead());
}

void DriverPanel::addAll(const QList<Register *> &registers, const QList<Variable *> &variables)
{
    for (Register *reg : registers)
        addRegister(reg, -1);
    for (Variable *variable : variables)
        addVariable(variable);
}

FunctionTable::WriteChip DriverPanel::chipWrite()
{
    return [this](int address, unsigned int value) { return writeRegister(address, value); };
}

FunctionTable::ReadChip DriverPanel::chipRead()
{
    return [this](int address, unsigned int *reply) { return readRegister(address, reply); };
}

bool DriverPanel::writeOne(Register &reg)
{
    return FunctionTable::writeRegister(reg, chipWrite());
}

bool DriverPanel::readOne(Register &reg)
{
    return FunctionTable::readRegister(*this, reg, chipRead(), m_dataMask);
}

void DriverPanel::addWrites(const QList<Register *> &registers)
{
    for (Register *reg : registers)
        functions.addWrite(reg, chipWrite());
}

void DriverPanel::addReads(const QList<Register *> &registers)
{
    for (Register *reg : registers)
        functions.addRead(this, reg, chipRead(), m_dataMask);
}

void DriverPanel::addSleepAndDisable(Register *sleepRegister, Register *motorRegister)
{
    functions.add(QStringLiteral("Sleep"), QStringLiteral("Set motor to sleep mode"),
                  [this, sleepRegister] {
                      set(sleepRegister->name() + QStringLiteral("[SLP]"), 1);
                      return writeOne(*sleepRegister);
                  });
    functions.add(QStringLiteral("DisableMotor"), QStringLiteral("Disable Motor"),
                  [this, motorRegister] {
                      set(motorRegister->name() + QStringLiteral("[MOTEN]"), 0);
                      return writeOne(*motorRegister);
                  });
}

void DriverPanel::addUpdateAll(Register *motorRegister, const QList<Register *> &registers)
{
    functions.add(
            QStringLiteral("UpdateAll"), QStringLiteral("Update All and enable motor"),
            [this, motorRegister, registers] {
                set(motorRegister->name() + QStringLiteral("[MOTEN]"), 1);
                bool written = true;
                for (Register *reg : registers)
                    written &= writeOne(*reg);
                return written;
            },
            FunctionTable::Effect::Operation);
}

void DriverPanel::addReadAll(const QList<Register *> &registers)
{
    functions.add(
            QStringLiteral("ReadAll"), QStringLiteral("Read all status registers"),
            [this, registers] {
                bool read = true;
                for (Register *reg : registers)
                    read &= readOne(*reg);
                return read;
            },
            FunctionTable::Effect::Operation);
}

void DriverPanel::addGeneratorFunctions()
{
    functions.add(
            QStringLiteral("SendBurst"), QStringLiteral("Send burst of pulses"),
            [this] { return m_generator->sendBurst(); }, FunctionTable::Effect::OwnOperation);
    functions.add(QStringLiteral("NXTFreq"), QStringLiteral("Set NXT pulse frequency"),
                  [this] { return m_generator->setFrequency(); });
}

void DriverPanel::addPeerFunctions(int characterisationDevice)
{
    functions.add(
            QStringLiteral("MotionProfile"), QStringLiteral("Open motion profile."),
            [this] { return PeerApplets::showMotionProfile(this); }, FunctionTable::Effect::Local);
    if (characterisationDevice < 0)
        return;
    functions.add(
            QStringLiteral("OpenChar"), QStringLiteral("open Bemf stepper motor characteristic"),
            [this, characterisationDevice] {
                return PeerApplets::openCharacterization(this, characterisationDevice);
            },
            FunctionTable::Effect::Local);
}

void DriverPanel::on_NXTPulse_toggled(bool checked)
{
    // a form built late shows the generator as the board already has it
    if (isBuildingForm())
        m_generator->showMcu(checked);
    else
        m_generator->mcuToggled(checked);
}

void DriverPanel::on_lineEdit_NXTfreq_editingFinished()
{
    m_generator->clampFrequency();
}
