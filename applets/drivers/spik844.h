#pragma once

#include "driverpanel.h"
#include "nibbleregisteraccess.h"
#include "register.h"

namespace Ui {
class SpiK844;
}

// The register panel of the KDM20844: its configuration and status registers in two register
// banks, the board's NXT pulse generator and the DIR, RHB, STEP0 and STEP1 lines, and the ERRB
// level.
//
// Bit AD4 of control register 7 selects the chip's bank; the SPI word carries only four address
// bits, so addresses 4, 14 and 15 reach REG04K844, REG0EK844 and REG0FK844 in bank 0 and
// REG14K844, REG1EK844 and REG1FK844 in bank A. The panel never acts on an assumed bank: after
// each connection, and after a write of REG07K844 that may or may not have reached the chip, it
// reads the chip's register 7 before its next access of a bank register. It follows the bank it
// last wrote successfully or read from the chip: it enables the controls of that bank only, and
// its functions refuse a register of the other bank (the chip would answer with the register that
// shares its address).
//
// The controller creates it with the default constructor (no parent), keeps it in spiK844Applet
// and calls initialize(). Set and get by name touch only the panel's data; the chip is reached
// through the panel's functions (run) and readRegister/writeRegister, which the BEMF sweep calls
// too: they apply the bank controls first and do not check the bank.
class SpiK844 : public DriverPanel
{
    Q_OBJECT

public:
    explicit SpiK844(QWidget *parent = nullptr);
    ~SpiK844() override;

    bool init() override;
    // A bulk write (an imported register set) takes each register through its Write function,
    // but CR4 and CR4A go each into its own bank, selected as UpdateAll selects it; the write of
    // REG07K844 that follows leaves the chip in the bank the panel holds.
    bool writeParameter(const QString &name) override;
    // A board (re)connected: its chip's bank is learned anew.
    void resume() override;

    // Enables the controls of the bank addressBank() names, disables the other bank's; returns
    // the bank (true: bank A).
    bool updateBankControls();
    // True while the chip addresses bank A as far as the panel knows (REG07K844[AD4] = 1 last
    // written or read); isBankKnown() tells whether that is still so.
    bool addressBank() const { return addressBankA; }
    bool isBankKnown() const { return bankKnown; }

    // The chip registers; the BEMF sweep reads through readRegister with their "addr".
    Register reg01, reg02, reg03, reg04, reg14, reg05, reg06, reg07;
    Register reg08, reg09, reg0A, reg0B, reg0C, reg0D, reg0E, reg0F, reg1E, reg1F;

private slots:
    void on_DIRpin_toggled(bool checked);
    void on_RHBpin_toggled(bool checked);
    void on_STEP0pin_toggled(bool checked);
    void on_STEP1pin_toggled(bool checked);
    void on_NXText_2_toggled(bool checked);
    void on_Errbext_toggled(bool checked);

private:
    // The bank a register lives in.
    enum class Bank { Both, Zero, A };

    QList<Register *> registers();
    void buildFunctions() override;
    void buildForm() override;
    QList<QWidget *> pinSwitches() override;
    void formReady() override;
    static Bank bankOf(const Register &reg);
    // False, with a failure in the log, when reg lies in the bank that is not selected or the
    // chip's bank cannot be learned; what: "read" or "written".
    bool inSelectedBank(const Register &reg, const QString &what);
    // The panel takes the chip's bank as known and shows its controls.
    void followBank(bool bankA);
    // Reads the chip's register 7 when the bank is not known; false when that read failed.
    bool learnBank();
    // A read of REG07K844 into the model; on success the panel follows its AD4.
    bool readBankRegister();
    // ReadAll's read of the bank pair: the register of the bank the chip addresses.
    bool readBankPair(Register &bankZero, Register &bankA);
    // The failure of a write that UpdateAll left out: the register's bank could not be selected.
    void bankNotSelected(const Register &reg);
    // Writes REG07K844 with its modelled value but AD4 = bankA; on success the panel follows the
    // bank. Without a write when the bank is already selected.
    bool selectBank(bool bankA);
    // Writes REG07K844 as modelled; on success the panel follows its AD4.
    bool writeBankRegister();
    quint32 ad4Mask() const;
    // Each false when a part of its board work failed.
    bool updateAll();
    bool readAll();
    bool readErrorPin();

    Ui::SpiK844 *ui = nullptr;
    bool addressBankA = false;
    bool bankKnown = false;
    NibbleRegisterAccess access;
    QList<QWidget *> bankZeroWidgets;
    QList<QWidget *> bankAWidgets;
    // the bank's controls were greyed out once: a form built late greys them out as well
    bool bankShown = false;
};

// The one KDM20844 panel, set by the controller.
extern SpiK844 *spiK844Applet;
