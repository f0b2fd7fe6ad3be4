// An outside program on the automation pipe: sends each request given on the command line over a
// connection of its own and prints each reply on a line of its own. Exit code 0 when every
// request got a reply, 1 when one got none, 2 when the pipe could not be reached.

#include "pipeclient.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: pipe-client SOCKET REQUEST...\n"
                     "  a request is a line such as \"get<TAB>SpiK847.NXTFreqVal\"\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    int code = 0;
    for (int i = 2; i < argc; ++i) {
        QByteArray request = argv[i];
        if (!request.endsWith('\n'))
            request += '\n';
        bool connected = false;
        QByteArray reply = PipeClient::exchange(path, request, 10000, &connected);
        if (!connected) {
            std::fprintf(stderr, "pipe-client: cannot connect to %s\n", argv[1]);
            return 2;
        }
        if (reply.isEmpty())
            code = 1;
        if (reply.endsWith('\n'))
            reply.chop(1);
        std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return code;
}
