/*
 * Opens a terminal device without line processing and times out if a command's reply stalls. The
 * same descriptor serves any number of exchanges, one at a time.
 */
#include "rawport.h"

#include <QByteArray>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace RawPort {

int open(const QString &path)
{
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio {};
    if (fd < 0 || tcgetattr(fd, &tio) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // Raw mode stops the terminal layer from echoing, translating line ends or holding bytes back
    // until a line is complete.
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

bool exchange(int fd, const char *command, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, command + done, size - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    char buffer[4096];
    pollfd pfd = {fd, POLLIN, 0};
    for (;;) {
        if (::poll(&pfd, 1, 2000) <= 0)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        // Only a chunk's last byte counts, so a reply split into pieces is read on until one ends
        // the line.
        if (buffer[n - 1] == '\n')
            return true;
    }
}

} // namespace RawPort
