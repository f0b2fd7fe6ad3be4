// How long Disconnect takes, and how long the pipe's clients wait meanwhile: the program connected
// to the board emulator answering as a board on a 115200-baud line, on a real X server with real
// clicks (xdotool) on Connect and Disconnect, while 0, 4 and 16 clients ask "run SpiK847.NXTFreq",
// with the disk kept busy by a writer beside it as builds keep a shared machine's disk busy. A
// Disconnect counts from the button's release reaching the program to the end of its handling;
// the time its state file takes to reach the disk (fdatasync) is shown apart, as is the share of
// it the GUI thread waited for. The figure is the median Disconnect against a request's round trip
// without clients in the same run, and the longest one against the same.
//
// usage: bench_disconnect [--rounds N] [--clicks N] [--quiet-disk]
// Needs Xvfb, openbox and xdotool; exits with 77 without them.

#include "clickfigures.h"
#include "emulatedprogram.h"
#include "localserver.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "pipeclient.h"
#include "repeatingclients.h"
#include "xsession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ClickFigures::Clock;
using ClickFigures::ms;
using ClickFigures::percentile;

const QByteArray Request = QByteArrayLiteral("run\tSpiK847.NXTFreq\n");
const int ClientCounts[] = {0, 4, 16};

// The time spent syncing files to the disk, on the GUI thread and on any other.
std::atomic<qint64> syncGuiNs {0};
std::atomic<qint64> syncOtherNs {0};
std::atomic<Qt::HANDLE> guiThread {nullptr};

} // namespace

// Every file the program syncs goes through here (Qt syncs with fdatasync), timed.
extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    const Clock::time_point start = Clock::now();
    const int result = real(fd);
    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start)
                              .count();
    (QThread::currentThreadId() == guiThread ? syncGuiNs : syncOtherNs) += ns;
    return result;
}

namespace {

// Keeps the disk busy as a build beside the program does: a file rewritten in large pieces.
class DiskLoad
{
public:
    explicit DiskLoad(const QString &path)
    {
        m_thread = std::thread([this, path] {
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            std::vector<char> piece(4 << 20, 'x');
            qint64 written = 0;
            while (!m_stop) {
                if (::write(fd, piece.data(), piece.size()) < 0)
                    break;
                written += qint64(piece.size());
                if (written > (qint64(512) << 20)) {
                    (void)!::ftruncate(fd, 0);
                    ::lseek(fd, 0, SEEK_SET);
                    written = 0;
                }
            }
            ::close(fd);
        });
    }
    ~DiskLoad()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// Watches the Connect button: when a release reached it, and when its handling ended.
class ReleaseWatch : public QObject
{
public:
    Clock::time_point released;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            released = Clock::now();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    XSession x;
    int code = 0;
    if (!startXSessionFor(x, &code))
        return code;
    QApplication app(argc, argv);
    guiThread = QThread::currentThreadId();
    const QStringList args = app.arguments();
    const int rounds = ClickFigures::option(args, "--rounds", 3);
    const int clicks = ClickFigures::option(args, "--clicks", 10);
    const bool quietDisk = args.contains(QLatin1String("--quiet-disk"));

    EmulatedProgram program;
    if (!program.start(app)) {
        std::fprintf(stderr, "bench_disconnect: the program did not start\n");
        return 1;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("marovik.*.debug=false\nmarovik.*.info=false"));
    program.emulator->setWirePaced(true);
    MainWindow *main = mainApp->mainWindow();
    main->setGeometry(0, 0, 1280, 1000);
    auto *button = main->findChild<QAbstractButton *>(QStringLiteral("connectButton"));
    if (!button || !QTest::qWaitForWindowActive(main, 30000)) {
        std::fprintf(stderr, "bench_disconnect: no Connect button\n");
        program.stop();
        return 1;
    }
    ReleaseWatch watch;
    button->installEventFilter(&watch);
    Clock::time_point handled;
    // connected after the main window's own handler, so it runs once that has returned
    QObject::connect(button, &QAbstractButton::clicked, [&handled] { handled = Clock::now(); });
    const QString pipe = LocalServer::instance()->pipeName();

    const double requestTime = ClickFigures::medianRequestMs(pipe, Request);

    QTemporaryDir loadDir(program.dir->path() + QStringLiteral("/diskload-XXXXXX"));
    std::unique_ptr<DiskLoad> load;
    if (!quietDisk)
        load = std::make_unique<DiskLoad>(loadDir.filePath(QStringLiteral("load")));

    std::map<int, std::vector<double>> disconnectMs;
    std::map<int, std::vector<double>> guiSyncMs;
    std::map<int, std::vector<double>> otherSyncMs;
    std::map<int, int> failed;
    const auto click = [button] {
        bool sent = false;
        PipeClient::runBesideEventLoop([&] { sent = XSession::click(button); });
        return sent;
    };
    for (int round = 0; round < rounds; ++round) {
        for (size_t c = 0; c < std::size(ClientCounts); ++c) {
            const int count = ClientCounts[(c + size_t(round)) % std::size(ClientCounts)];
            RepeatingClients clients(Request);
            clients.start(count, pipe);
            for (int i = 0; i < clicks; ++i) {
                if (!mainApp->isConnected() &&
                    !(click() && QTest::qWaitFor([] { return mainApp->isConnected(); }, 20000))) {
                    ++failed[count];
                    continue;
                }
                // the panels' start-up traffic is over, and the clients ask again
                QTest::qWait(400 + 37 * (i % 5));
                const qint64 guiBefore = syncGuiNs;
                const qint64 otherBefore = syncOtherNs;
                handled = Clock::time_point();
                if (!click() || !QTest::qWaitFor([&] { return handled != Clock::time_point(); },
                                                 20000) ||
                    mainApp->isConnected()) {
                    ++failed[count];
                    continue;
                }
                disconnectMs[count].push_back(ms(handled - watch.released));
                guiSyncMs[count].push_back(double(syncGuiNs - guiBefore) / 1e6);
                // what the disk still takes once the click has been handled
                QTest::qWait(200);
                otherSyncMs[count].push_back(double(syncOtherNs - otherBefore) / 1e6);
                QTest::qWait(QApplication::doubleClickInterval() + 50);
            }
            clients.stop();
        }
    }
    load.reset();

    std::printf("one request's round trip without clients: median %.2f ms\n", requestTime);
    std::printf("disk %s\n", quietDisk ? "left quiet" : "kept busy by a writer");
    std::printf("%8s %8s %12s %10s %10s %8s %14s %14s %7s\n", "clients", "clicks", "median ms",
                "p90 ms", "max ms", ">300ms", "GUI sync max", "other sync max", "failed");
    for (int count : ClientCounts) {
        const std::vector<double> &values = disconnectMs[count];
        const auto slow = std::count_if(values.cbegin(), values.cend(),
                                        [](double v) { return v > 300; });
        std::printf("%8d %8zu %12.2f %10.2f %10.2f %8ld %14.2f %14.2f %7d\n", count,
                    values.size(), percentile(values, 0.5), percentile(values, 0.9),
                    percentile(values, 1.0), long(slow), percentile(guiSyncMs[count], 1.0),
                    percentile(otherSyncMs[count], 1.0), failed[count]);
    }
    std::vector<double> all;
    for (int count : ClientCounts)
        all.insert(all.end(), disconnectMs[count].cbegin(), disconnectMs[count].cend());
    if (requestTime > 0)
        std::printf("Disconnect against a request's round trip: median %.2f, longest %.2f\n",
                    percentile(all, 0.5) / requestTime, percentile(all, 1.0) / requestTime);
    program.stop();
    return 0;
}
