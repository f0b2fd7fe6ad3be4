/*
 * Keeps the program's one host pointer and falls back to a do-nothing object, so callers need no
 * null check on instance().
 */
#include "boardhost.h"

namespace {

class NullBoardHost : public BoardHost
{
public:
    QVariant option(const QString &) override { return QVariant(); }
    void showBootloader() override { }
    bool runScript(const QString &, const QByteArray &, QByteArray *output) override
    {
        // A failed script must not leave an earlier reply behind.
        if (output)
            output->clear();
        return false;
    }
    void addErrors(int) override { }
};

NullBoardHost nullHost;
BoardHost *installedHost = nullptr;

} // namespace

BoardHost *BoardHost::instance()
{
    return installedHost ? installedHost : &nullHost;
}

void BoardHost::install(BoardHost *host)
{
    installedHost = host;
}
