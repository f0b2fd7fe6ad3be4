#pragma once

#include "driverpanel.h"
#include "parityregisteraccess.h"
#include "register.h"

namespace Ui {
class SpiK846;
}

// The register panel of the KDM20846: the chip's configuration and status registers, the decoded
// answer of the last SPI frame, the board's NXT pulse generator and the DIR and ERRB lines.
//
// The controller creates it with the default constructor (no parent), right after the KDM20847
// panel, keeps it in spiK846Applet and calls initialize(). It sends no board set-up and polls
// nothing: the KDM20847 panel's set-up and ERRB poll serve it, and its ERRB picture follows the
// ERRBext variable that poll writes. Set and get by name touch only the panel's data.
class SpiK846 : public DriverPanel
{
    Q_OBJECT

public:
    explicit SpiK846(QWidget *parent = nullptr);
    ~SpiK846() override;

    bool init() override;

    // The chip registers REG00K846..REG08K846 (the chip has no register 3) and InfoRWK846.
    Register reg00, reg01, reg02, reg04, reg05, reg06, reg07, reg08;
    Register infoRW;

private slots:
    void on_DIRPulse_1_toggled(bool checked);
    void on_NXText_1_toggled(bool checked);
    void on_Errbext_2_toggled(bool checked);

private:
    QList<Register *> registers();
    void buildFunctions() override;
    void buildForm() override;
    QList<QWidget *> pinSwitches() override;

    Ui::SpiK846 *ui = nullptr;
    ParityRegisterAccess access;
};

// The one KDM20846 panel, set by the controller.
extern SpiK846 *spiK846Applet;
