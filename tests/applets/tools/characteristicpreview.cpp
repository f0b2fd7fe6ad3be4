// Shows the BEMF characterisation window the way a bench engineer sees it after a short sweep of
// the KDM20847 on the board emulator, the chip's BEMF answers turning through both coils. For
// looking at it by hand (under Xvfb for a screenshot):
//   characteristic-preview [seconds after the sweep] [result.csv]
#include "bemfchips.h"
#include "characteristic.h"
#include "paritypanels.h"
#include "spipanelbench.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10;
    const QString result = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                    : QDir::temp().filePath(QStringLiteral("bemf-preview.csv"));
    QFile style(QStringLiteral(":/stylesheet/stylesheet"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));

    SpiPanelBench<TurningChip<ParityChipModel>> bench(ParityChipModel::Chip::KDM20847);
    if (!bench.start()) {
        qCritical("the board emulator did not start");
        return 1;
    }
    bench.bench.chip.presetRegister(3, 0x10);
    bench.bench.chip.presetRegister(10, 37);
    // a BEMF that falls with the frequency, lower on coil Y, now and then reversed
    QList<quint32> turn;
    for (int i = 0; i < 11 * 20; ++i) {
        const int step = i / 20;
        const int coil = i % 2;
        const int bemf = std::max(0, 24 - 2 * step + (i % 5) - 2 - 5 * coil);
        const int reversed = (i % 7 == 0) ? 1 : 0;
        turn << (quint32(bemf) | quint32(reversed) << 5 | quint32(coil) << 6);
    }
    bench.bench.chip.answerInTurn(9, turn);

    std::unique_ptr<Applet> panel = makeParityPanel(QStringLiteral("K847"));
    panel->activate();
    Characteristic applet;
    applet.initialize();
    applet.activate();
    applet.show();
    bench.bench.prompter.answerFile(result);
    // short waits: the preview is about the picture, not the motor
    Characteristic::setSleeper([](int ms) { QThread::msleep(ulong(ms / 10)); });

    // the sweep runs as the Launch click's slot; the window stays up for a while after it
    QMetaObject::invokeMethod(
            &app,
            [&] {
                applet.findChild<QPushButton *>(QStringLiteral("pushButton_launch"))->click();
                QTimer::singleShot(seconds * 1000, &app, [&] {
                    panel->deactivate();
                    applet.deactivate();
                    // quit() would ask the windows first, and an applet keeps its window
                    QCoreApplication::exit(0);
                });
            },
            Qt::QueuedConnection);
    const int code = app.exec();
    applet.releaseAction();
    return code;
}
