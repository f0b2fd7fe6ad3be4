#pragma once

#include "applet.h"
#include "functiontable.h"
#include "nxtgenerator.h"
#include "variable.h"

#include <QPointer>

#include <functional>
#include <memory>

class ChipRegisterAccess;
class QAbstractButton;
class Register;

// What the four chip panels share: their named functions come from a FunctionTable built on first
// use, every function answers false (failures go to the log, and a function whose board work
// failed reports it to a client that asked for it), and setting or reading a name from
// outside touches only the panel's own data. The chip's registers are reached through the panel's
// register access, the board's NXT generator through the panel's generator. A bulk write (an
// imported register set) takes the registers to the chip through the panel's own Write functions.
class DriverPanel : public Applet
{
    Q_OBJECT

public:
    explicit DriverPanel(QWidget *parent = nullptr);
    ~DriverPanel() override;

    QVariant run(const QString &function, const QVariant &a1 = QVariant(),
                 const QVariant &a2 = QVariant(), const QVariant &a3 = QVariant(),
                 const QVariant &a4 = QVariant(), const QVariant &a5 = QVariant()) override;
    bool accessParameter(int direction, const QString &name) override;
    // A register goes to the chip through its Write function, the way its Write button sends it;
    // a variable is the panel's own setting and has nothing to send.
    bool writeParameter(const QString &name) override;
    bool bulkWriteReachesBoard() const override { return true; }
    bool functionReachesBoard(const QString &function) override;

    // The chip's register exchanges; address is a register's "addr". On success *value receives
    // the chip's whole answer; on failure the panel has logged its error and *value is as it was.
    bool readRegister(int address, unsigned int *value);
    bool writeRegister(int address, unsigned int value);
    // The exclusive or of the count lowest bits of value (0 for no bit).
    static quint32 parity(quint32 value, int count);

    // Every panel's variables, defined by its init() from its own texts. Other applets reach them
    // directly: the motion profile clears NXTPulse, the BEMF sweep drives NXTPulse and NXTFreqVal,
    // the KDM20847 panel's ERRB poll writes ERRBext.
    Variable burstVal;   // BurstVal: the pulses of a burst
    Variable nxtFreqVal; // NXTFreqVal: the NXT generator's frequency in Hz
    Variable errbExt;    // ERRBext: the chip's ERRB line as last read
    Variable nxtPulse;   // NXTPulse: 1 while the board's own generator runs

public slots:
    // Nothing connects it; kept for scripts that name it.
    void slot_UpdateLabels();

protected:
    // The operation that runs (Read All, Update All) began on a connection that has ended since.
    static bool operationLostLink();

    // Fills functions; called by the first run(), when the registers carry their names and "addr".
    virtual void buildFunctions() = 0;

    // Until the form is built the panel keeps the "MCU" switch's state itself, and starts or
    // stops the generator when NXTPulse changes as the switch would.
    void refreshWithoutForm(const Binding *record) override;
    // The "MCU" switch shows the state kept so far.
    void formReady() override;

    // The panel's own access object; dataMask: the bits of an answer that are the register's.
    void setRegisterAccess(ChipRegisterAccess *access, unsigned int dataMask);
    // The form's widgets that the board's NXT generator (on NXTPulse, NXTFreqVal and BurstVal)
    // greys out and draws on.
    void setUpGenerator(const NxtGenerator::Widgets &widgets);
    NxtGenerator *generator() const { return m_generator.get(); }
    // The form's controls that reach the board, but for the generator's: the buttons whose
    // functions talk to it and the pin switches.
    QList<QWidget *> boardControls();
    // The form's buttons whose functions start an operation of many commands: Read All, Update
    // All, Send burst.
    QList<QWidget *> operationButtons();
    // The form's buttons whose function is one of which.
    QList<QWidget *> functionButtons(const std::function<bool(const QString &)> &which);
    // The form's switches that drive a board pin; none before the form is built.
    virtual QList<QWidget *> pinSwitches();
    // Lets the BEMF sweep read the chip's registers through this panel.
    void offerRegisterReadToPeers();
    // Adds the registers (without a size check) and then the variables, in the order given.
    void addAll(const QList<Register *> &registers, const QList<Variable *> &variables);

    // The register's value to its chip address; the register's chip address, whose answer's data
    // bits go into the whole register only when the read succeeded.
    bool writeOne(Register &reg);
    bool readOne(Register &reg);

    // The function table's common rows, each in the order given.
    void addWrites(const QList<Register *> &registers);
    void addReads(const QList<Register *> &registers);
    // "Sleep" sets SLP of sleepRegister and writes it; "DisableMotor" clears MOTEN of
    // motorRegister and writes it.
    void addSleepAndDisable(Register *sleepRegister, Register *motorRegister);
    // "UpdateAll": MOTEN of motorRegister := 1, then every register written; a failed write does
    // not stop the others.
    void addUpdateAll(Register *motorRegister, const QList<Register *> &registers);
    // "ReadAll": every register read; a failed read does not stop the others.
    void addReadAll(const QList<Register *> &registers);
    // "SendBurst" and "NXTFreq".
    void addGeneratorFunctions();
    // "MotionProfile", then "OpenChar" selecting device in the characterisation applet unless
    // device is negative (the chip it cannot sweep).
    void addPeerFunctions(int characterisationDevice);

    FunctionTable functions;

private slots:
    // The "MCU" switch and the frequency edit carry the same names in every panel's form.
    void on_NXTPulse_toggled(bool checked);
    void on_lineEdit_NXTfreq_editingFinished();

private:
    FunctionTable::WriteChip chipWrite();
    FunctionTable::ReadChip chipRead();

    ChipRegisterAccess *m_access = nullptr;
    unsigned int m_dataMask = 0;
    std::unique_ptr<NxtGenerator> m_generator;
    QPointer<QAbstractButton> m_mcuBox;
    // what the "MCU" switch shows, kept while the form is not built
    bool m_mcuOn = false;
};
