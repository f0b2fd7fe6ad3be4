#pragma once

#include "driverpanel.h"
#include "nibbleregisteraccess.h"
#include "register.h"

namespace Ui {
class SpiK841;
}

// The register panel of the KDM20841: four configuration and seven status registers, the board's
// NXT pulse generator and the DIR, RHB and ERRB lines.
//
// The controller creates it with the default constructor (no parent), keeps it in spiK841Applet
// and calls initialize(). It sends no board set-up and polls nothing: the KDM20847 panel's set-up
// and ERRB poll serve it, and its ERRB picture follows the ERRBext variable that poll writes. Set
// and get by name touch only the panel's data; the chip is reached through the panel's functions
// (run) and switches. The BEMF sweep reads reg07 through readRegister().
class SpiK841 : public DriverPanel
{
    Q_OBJECT

public:
    explicit SpiK841(QWidget *parent = nullptr);
    ~SpiK841() override;

    bool init() override;

    // The chip registers REG01K841..REG04K841 (configuration) and REG05K841..REG0BK841 (status).
    Register reg01, reg02, reg03, reg04;
    Register reg05, reg06, reg07, reg08, reg09, reg0A, reg0B;

private slots:
    void on_DIRpin_toggled(bool checked);
    void on_RHBpin_toggled(bool checked);
    void on_NXText_3_toggled(bool checked);
    void on_Errbext_toggled(bool checked);

private:
    QList<Register *> registers();
    void buildFunctions() override;
    void buildForm() override;
    QList<QWidget *> pinSwitches() override;

    Ui::SpiK841 *ui = nullptr;
    NibbleRegisterAccess access;
};

// The one KDM20841 panel, set by the controller.
extern SpiK841 *spiK841Applet;
