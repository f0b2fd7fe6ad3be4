/*
 * Returns the installed object, or else one platform object created once and kept until exit.
 */
#include "keepawake.h"

namespace {
KeepAwake *installed = nullptr;
}

KeepAwake *KeepAwake::instance()
{
    if (installed)
        return installed;
    static const std::unique_ptr<KeepAwake> platform = createPlatform();
    return platform.get();
}

void KeepAwake::install(KeepAwake *keepAwake)
{
    installed = keepAwake;
}
