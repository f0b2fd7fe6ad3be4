#pragma once

#include "driverpanel.h"
#include "parityregisteraccess.h"
#include "register.h"

class QTimer;

namespace Ui {
class SpiK847;
}

// The register panel of the KDM20847: the chip's configuration and status registers, the decoded
// answer of the last SPI frame, the board's NXT pulse generator and the DIR and ERRB lines.
//
// The controller creates it with the default constructor (no parent), keeps it in spiK847Applet
// and calls initialize(). Every connection of the board (resume) sends the board set-up, after
// which the chip's ERRB output is polled every 500 ms until the board goes away (suspend); the
// poll feeds the ERRBext variable of every driver panel. Set and get by name touch only the
// panel's data; the chip is reached through the panel's functions (run) and switches.
class SpiK847 : public DriverPanel
{
    Q_OBJECT

public:
    explicit SpiK847(QWidget *parent = nullptr);
    ~SpiK847() override;

    void suspend() override;
    void resume() override;
    bool init() override;

    // PWM channel 0, SPI chip select 0 and the six pins, then the ERRB poll while the board stays.
    void setupBoard();
    bool isPollingErrorPin() const;
    static constexpr int ErrorPinPollMs = 500;

    // The chip registers REG00K847..REG0AK847 and the decoded answer InfoRWK847; the BEMF sweep
    // reads reg03, reg09 and reg0A.
    Register reg00, reg01, reg02, reg03, reg04, reg0B, reg0C;
    Register reg05, reg06, reg07, reg08, reg09, reg0A;
    Register infoRW;

private slots:
    void on_DIRPulse_toggled(bool checked);
    void on_NXText_toggled(bool checked);
    void read_ERRB();

private:
    QList<Register *> registers();
    void buildFunctions() override;
    void buildForm() override;
    QList<QWidget *> pinSwitches() override;
    void formReady() override;
    void setErrorLevel(int level);

    Ui::SpiK847 *ui = nullptr;
    QTimer *errbTimer;
    ParityRegisterAccess access;
    // Counts connections and disconnections, so a set-up interrupted by a disconnection does
    // not start the poll for a board that is gone.
    int boardSession = 0;
    bool boardPresent = false;
    // A read of the pin waits for its reply: the timer falling due meanwhile (a board or script
    // slower than the poll) asks for no further read.
    bool errbReading = false;
    // the ERRB level the poll last read, -1 before the first
    int errorLevel = -1;
};

// The one KDM20847 panel, set by the controller.
extern SpiK847 *spiK847Applet;
