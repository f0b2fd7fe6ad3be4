// Shows a driver panel the way a bench engineer sees it: connected through the board link to the
// board emulator with a chip model behind it, after a ReadAll, with the generator running and the
// ERRB line high. For looking at the panels by hand (under Xvfb for a screenshot):
//   driverpanel-preview K847|K846 [seconds] [picture.png]
#include "paritychipmodel.h"
#include "spik846.h"
#include "spik847.h"
#include "spipanelbench.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTimer>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString chip = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("K847");
    const int seconds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5;
    const QString picture = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QFile style(QStringLiteral(":/stylesheet/stylesheet"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));

    const bool k847 = chip == QLatin1String("K847");
    SpiPanelBench<ParityChipModel> bench(k847 ? ParityChipModel::Chip::KDM20847
                                              : ParityChipModel::Chip::KDM20846);
    if (!bench.start()) {
        qCritical("the board emulator did not start");
        return 1;
    }
    // a chip with a few bits set in every register and two flags raised
    for (int address = 0; address < 13; ++address)
        bench.bench.chip.presetRegister(address, quint32((0x2A5 >> (address % 4)) & 0x3FF));
    bench.bench.chip.setStatus(ParityChipModel::TW | ParityChipModel::UV);
    bench.bench.emulator.setValue("DIO21", "1");

    std::unique_ptr<Applet> panel;
    std::unique_ptr<SpiK846> k846Panel;
    if (k847)
        panel = std::make_unique<SpiK847>();
    else
        panel = std::make_unique<SpiK846>();
    panel->initialize();
    panel->activate();
    panel->run(QStringLiteral("ReadAll"));
    panel->run(QStringLiteral("WriteREG01") + chip);
    if (auto *mcu = panel->findChild<QCheckBox *>(QStringLiteral("NXTPulse")))
        mcu->click();
    if (auto *dir = panel->findChild<QCheckBox *>(k847 ? QStringLiteral("DIRPulse")
                                                       : QStringLiteral("DIRPulse_1")))
        dir->click();
    if (!k847)
        panel->set(QStringLiteral("ERRBext"), 1);
    panel->show();

    QTimer::singleShot(seconds * 1000, &app, [&] {
        if (!picture.isEmpty())
            panel->grab().save(picture);
        panel->deactivate();
        app.quit();
    });
    return app.exec();
}
