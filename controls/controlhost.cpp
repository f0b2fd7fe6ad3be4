/*
 * Keeps two functions handed in from outside and calls them on request, giving nullptr while none
 * is set.
 */
#include "controlhost.h"

namespace CustomControls {

namespace {
ActiveWidgetProvider &provider()
{
    // Made on the first call, so a provider can be set even during static initialization.
    static ActiveWidgetProvider p;
    return p;
}

HoldingAppletProvider &holdingProvider()
{
    static HoldingAppletProvider p;
    return p;
}
} // namespace

void setActiveSubWindowProvider(ActiveWidgetProvider p)
{
    provider() = std::move(p);
}

QWidget *activeSubWindowWidget()
{
    return provider() ? provider()() : nullptr;
}

void setHoldingAppletProvider(HoldingAppletProvider p)
{
    holdingProvider() = std::move(p);
}

QWidget *holdingApplet(QWidget *widget)
{
    return widget && holdingProvider() ? holdingProvider()(widget) : nullptr;
}

} // namespace CustomControls
