#pragma once

#include "spik846.h"
#include "spik847.h"

#include <memory>

// The KDM20847 ("K847") or KDM20846 ("K846") panel, initialised as the controller does. For
// tests that link the drivers library.
inline std::unique_ptr<Applet> makeParityPanel(const QString &suffix)
{
    std::unique_ptr<Applet> panel;
    if (suffix == QLatin1String("K847"))
        panel = std::make_unique<SpiK847>();
    else
        panel = std::make_unique<SpiK846>();
    panel->initialize();
    return panel;
}
