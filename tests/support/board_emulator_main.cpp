// A control board on a pseudo-terminal, for trying the program without a board: prints the device
// path to open and answers until Ctrl+C, SIGTERM, or the pipe on its standard input closes.

#include "boardemulator.h"
#include "boardemulatorflash.h"
#include "nibblechipmodel.h"
#include "paritychipmodel.h"
#include "pulsegeneratormodel.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void usage()
{
    std::fprintf(
            stderr,
            "usage: board-emulator [--ending lf|cr|crlf] [--delay MS] [--wire] [--identity TEXT] "
            "[--chip KDM20841|KDM20844|KDM20846|KDM20847] [--value NAME=VALUE]... "
            "[--refuse NAME]... [--quiet]\n"
            "  --wire         replies come as over a real serial line: after the time the\n"
            "                 command's and the reply's bytes take at the rate the program set\n"
            "  --refuse NAME  every command on the board variable NAME (set NAME=..., get NAME,\n"
            "                 set NAME as in set PWM0START) answers NAME:err and changes "
            "nothing\n");
}

// The chip that answers SPI0CS0DATA, or null for a name that is none of the four.
std::unique_ptr<SpiChipModel> makeChip(const QByteArray &name)
{
    if (name == "KDM20841")
        return std::make_unique<NibbleChipModel>(NibbleChipModel::Chip::KDM20841);
    if (name == "KDM20844")
        return std::make_unique<NibbleChipModel>(NibbleChipModel::Chip::KDM20844);
    if (name == "KDM20846")
        return std::make_unique<ParityChipModel>(ParityChipModel::Chip::KDM20846);
    if (name == "KDM20847")
        return std::make_unique<ParityChipModel>(ParityChipModel::Chip::KDM20847);
    return nullptr;
}

// "refused" when the board refused the whole line; when it took some of its items, the names of
// those it refused: "set PWM0DUTY=30 PWM0BURST=5" answered "PWM0DUTY:ok PWM0BURST:err" is
// marked "PWM0BURST refused".
QByteArray refusalMark(const QByteArray &line, const QList<QByteArray> &refused)
{
    // the words after "set" or "get", split as the board splits them
    qsizetype items = -1;
    for (const QByteArray &word : line.split(' '))
        items += word.isEmpty() ? 0 : 1;
    if (refused.size() >= items)
        return "refused";
    QList<QByteArray> names;
    for (const QByteArray &name : refused) {
        if (!names.contains(name))
            names.append(name);
    }
    return names.join(' ') + " refused";
}

bool stdinIsPipe()
{
    struct stat st
    { };
    // A terminal or /dev/null on standard input must not end the run at once.
    return fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

} // namespace

int main(int argc, char **argv)
{
    BoardEmulator board;
    // the driver panels poll the chips' ERRB line on this pin; pulled up, it reads "no error"
    board.setValue("DIO21", "1");
    // the motor it turns is what the chip's BEMF readings measure, so it goes after the chip
    PulseGeneratorModel generator;
    std::unique_ptr<SpiChipModel> chip;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--ending" && hasValue) {
            const QByteArray ending = argv[++i];
            board.setLineEnding(ending == "cr" ? "\r" : ending == "crlf" ? "\r\n" : "\n");
        } else if (arg == "--delay" && hasValue) {
            board.setReplyDelayMs(QByteArray(argv[++i]).toInt());
        } else if (arg == "--wire") {
            board.setWirePaced(true);
        } else if (arg == "--identity" && hasValue) {
            board.setIdentity(argv[++i]);
        } else if (arg == "--chip" && hasValue) {
            chip = makeChip(argv[++i]);
            if (!chip) {
                usage();
                return 2;
            }
        } else if (arg == "--value" && hasValue && QByteArray(argv[i + 1]).indexOf('=') > 0) {
            // a board variable that answers before anyone set it, e.g. an input pin
            const QByteArray item = argv[++i];
            board.setValue(item.left(item.indexOf('=')), item.mid(item.indexOf('=') + 1));
        } else if (arg == "--refuse" && hasValue) {
            // a board that refuses one of its variables, to see what the program makes of it
            board.setFailing(argv[++i], true);
        } else if (arg == "--quiet") {
            quiet = true;
        } else {
            usage();
            return 2;
        }
    }

    // Blocked before the emulator's thread starts, so that thread inherits the mask and the
    // signals arrive only through the signalfd.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

    if (chip)
        chip->followGenerator(&generator);
    // Each line is shown, then offered to the chip model and the pulse generator, then to the
    // emulator's own handling.
    BoardEmulatorFlash::Handler echo = [quiet, &chip, &generator](const QByteArray &line,
                                                                  QByteArray *reply) {
        if (!quiet)
            std::fprintf(stderr, "> %s\n", line.constData());
        return (chip && chip->handleCommand(line, reply)) || generator.handleCommand(line, reply);
    };
    // Flash commands are long: one short line each instead of the whole command.
    BoardEmulatorFlash flash(board, echo);
    if (!quiet) {
        flash.setOnCommand([](int index) { std::fprintf(stderr, "> flash command %d\n", index); });
        // a refused command is answered before any handler sees it, so it is shown here
        board.setRefusalObserver([](const QByteArray &line, const QList<QByteArray> &refused) {
            std::fprintf(stderr, "> %s (%s)\n", line.constData(),
                         refusalMark(line, refused).constData());
        });
    }
    if (signalFd < 0 || !board.start()) {
        std::fprintf(stderr, "board-emulator: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", board.devicePath().toLocal8Bit().constData());
    std::fflush(stdout);

    pollfd fds[2] = {{signalFd, POLLIN, 0}, {stdinIsPipe() ? STDIN_FILENO : -1, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        if (fds[1].revents) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    board.stop();
    ::close(signalFd);
    return 0;
}
