#pragma once

#include "applet.h"
#include "checkbox.h"
#include "chipbench.h"
#include "fakeappletshell.h"
#include "logtype.h"
#include "register.h"
#include "spiraw.h"

#include <memory>

// A chip panel reduced to what its register access needs: the InfoRW pseudo-register the answers
// are decoded into (no definition text when the chip has none) and its log.
class PanelStub : public Applet
{
public:
    explicit PanelStub(const QString &infoDefinition)
    {
        setObjectName(QStringLiteral("PanelStub"));
        if (!infoDefinition.isEmpty())
            info.setDefinition(infoDefinition);
    }
    // The toggle action initialize() made has no owner until a controller takes it.
    ~PanelStub() override { releaseAction(); }
    bool init() override { return info.isEmpty() || addRegister(&info, -1); }

    Register info;
};

// The raw SPI panel and a chip model on the emulator, joined through the board link as the program
// joins them (spiRawApplet included), with a stand-in shell that keeps the log.
template<class Model>
class SpiPanelBench
{
public:
    explicit SpiPanelBench(typename Model::Chip kind) : bench(kind) { }
    ~SpiPanelBench()
    {
        spiRawApplet = nullptr;
        if (spi)
            spi->releaseAction();
    }

    bool start()
    {
        if (!bench.start())
            return false;
        shell.boardLink = &bench.board;
        SpiRaw::spiIn().setValue(0);
        SpiRaw::spiOut().setValue(0);
        spi = std::make_unique<SpiRaw>();
        // the chip panels find it where the controller puts it
        spiRawApplet = spi.get();
        return spi->initialize();
    }

    FakeAppletShell shell;
    ChipBench<Model> bench;
    std::unique_ptr<SpiRaw> spi;
};

// The word the sixteen bit boxes of the raw SPI panel's "Data IN" (in) or "Data OUT" group show.
inline quint32 shownSpiWord(SpiRaw &spi, bool in)
{
    quint32 word = 0;
    for (int bit = 0; bit < 16; ++bit) {
        QString name = (in ? QStringLiteral("cbSpiIn_") : QStringLiteral("cbSpiOut_")) +
                QString::number(bit);
        if (in && bit == 15)
            name = QStringLiteral("cbSspiIn_15");
        auto *box = spi.findChild<CustomControls::CheckBox *>(name);
        word |= (box && box->isChecked()) ? (1u << bit) : 0u;
    }
    return word;
}
