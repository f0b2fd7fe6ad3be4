#pragma once

#include "driverpanel.h"
#include "nibbleregisteraccess.h"
#include "nxtgenerator.h"
#include "register.h"
#include "variable.h"

namespace Ui {
class SpiK844;
}

// The register panel of the KDM20844: its configuration and status registers in two register
// banks, the board's NXT pulse generator and the DIR, RHB, STEP0 and STEP1 lines, and the ERRB
// level.
//
// Bit AD4 of control register 7 selects the chip's bank; the SPI word carries only four address
// bits, so addresses 4, 14 and 15 reach REG04K844, REG0EK844 and REG0FK844 in bank 0 and
// REG14K844, REG1EK844 and REG1FK844 in bank A. The panel follows the bank it last wrote
// successfully: it enables the controls of that bank only, and its functions refuse a register of
// the other bank (the chip would answer with the register that shares its address).
//
// The controller creates it with the default constructor (no parent), keeps it in spiK844Applet
// and calls initialize(). Set and get by name touch only the panel's data; the chip is reached
// through the panel's functions (run) and readRegister/writeRegister.
class SpiK844 : public DriverPanel
{
    Q_OBJECT

public:
    explicit SpiK844(QWidget *parent = nullptr);
    ~SpiK844() override;

    void suspend() override;
    void resume() override;
    bool init() override;
    // A bulk write (an imported register set) takes each register through its Write function;
    // a register of the bank not selected goes to its own bank as UpdateAll sends it, and the
    // write of REG07K844 that follows leaves the chip in the bank the panel holds.
    bool writeParameter(const QString &name) override;

    // The raw register exchanges (the BEMF sweep calls them too): address is the "addr" of the
    // register, of which only the low four bits travel. They apply the bank controls first and
    // do not check the bank.
    bool readRegister(int address, unsigned int *value);
    bool writeRegister(int address, unsigned int value);
    // Enables the controls of the bank addressBank() names, disables the other bank's; returns
    // the bank (true: bank A).
    bool updateBankControls();
    // True while the chip is known to address bank A (REG07K844[AD4] = 1 last written).
    bool addressBank() const { return addressBankA; }
    static quint32 parity(quint32 value, int count);

    // The chip registers; the BEMF sweep reads through readRegister with their "addr".
    Register reg01, reg02, reg03, reg04, reg14, reg05, reg06, reg07;
    Register reg08, reg09, reg0A, reg0B, reg0C, reg0D, reg0E, reg0F, reg1E, reg1F;
    Variable burstVal;
    Variable nxtFreqVal;
    Variable errbExt;
    Variable nxtPulse;

public slots:
    void slot_UpdateLabels();

private slots:
    void on_NXTPulse_toggled(bool checked);
    void on_DIRpin_toggled(bool checked);
    void on_RHBpin_toggled(bool checked);
    void on_STEP0pin_toggled(bool checked);
    void on_STEP1pin_toggled(bool checked);
    void on_NXText_2_toggled(bool checked);
    void on_Errbext_toggled(bool checked);
    void on_lineEdit_NXTfreq_editingFinished();

private:
    // The bank a register lives in.
    enum class Bank { Both, Zero, A };

    QList<Register *> registers();
    void buildFunctions() override;
    static Bank bankOf(const Register &reg);
    // False, with a failure in the log, when reg lies in the bank that is not selected; what:
    // "read" or "written".
    bool inSelectedBank(const Register &reg, const QString &what);
    // The failure of a write that UpdateAll left out: the register's bank could not be selected.
    void bankNotSelected(const Register &reg);
    bool writeOne(Register &reg);
    bool readOne(Register &reg);
    // Writes REG07K844 with its modelled value but AD4 = bankA; on success the panel follows the
    // bank. Without a write when the bank is already selected.
    bool selectBank(bool bankA);
    // Writes REG07K844 as modelled; on success the panel follows its AD4.
    bool writeBankRegister();
    quint32 ad4Mask() const;
    void updateAll();
    void readAll();
    void readErrorPin();

    Ui::SpiK844 *ui;
    bool addressBankA = false;
    NibbleRegisterAccess access;
    NxtGenerator *generator = nullptr;
    QList<QWidget *> bankZeroWidgets;
    QList<QWidget *> bankAWidgets;
};

// The one KDM20844 panel, set by the controller.
extern SpiK844 *spiK844Applet;
