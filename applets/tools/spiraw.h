#pragma once

#include "applet.h"

class ControlBoard;
class Register;
class Variable;

namespace CustomControls {
class HeldControls;
}

namespace Ui {
class SpiRaw;
}

// The raw SPI panel and the SPI frame transfer that every chip panel rests on: a chip panel puts
// its word into SpiIn ("SpiIn[]"), calls transfer() or transferWithFollowUp() and takes the
// chip's answer from SpiOut ("SpiOut[]"), so this panel always shows the last word sent and
// received by anyone.
class SpiRaw : public Applet
{
    Q_OBJECT

public:
    explicit SpiRaw(QWidget *parent = nullptr);
    ~SpiRaw() override;

    bool init() override;
    QVariant run(const QString &function, const QVariant &a1 = QVariant(),
                 const QVariant &a2 = QVariant(), const QVariant &a3 = QVariant(),
                 const QVariant &a4 = QVariant(), const QVariant &a5 = QVariant()) override;
    // Every item is answered from memory: data moves only in the transfers.
    bool accessParameter(int direction, const QString &name) override;
    // Both functions, the transfer and the SPI frequency, talk to the board.
    bool functionReachesBoard(const QString &function) override;
    void suspend() override { }
    void resume() override { }

    // SpiIn out as one frame, the chip's answer into SpiOut. False, with "SPI data transfer
    // failed" in the log and SpiOut as it was, when a board command failed, the board did not
    // acknowledge a frame with SPI0CS0DATA:ok, or the answer holds no word.
    bool transfer();
    // The same with the follow-up frame after SpiIn's, for chips that answer a read in the next
    // frame.
    bool transferWithFollowUp();

    // The words and the clock live as long as the program, not the panel, and are shared by it.
    static Register &spiIn();
    static Register &spiOut();
    static Variable &spiFreq();

private:
    bool exchange(bool followUp);
    bool setSpiFrequency();
    void addHelp(const QString &function, const QString &description);

    void buildForm() override;

    Ui::SpiRaw *ui = nullptr;
    // both buttons reach the board
    CustomControls::HeldControls *m_held = nullptr;
};

// The one raw SPI panel, set by the controller; the chip panels reach the chip through it.
extern SpiRaw *spiRawApplet;
