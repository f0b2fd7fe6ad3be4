#include "controlhost.h"

namespace CustomControls {

namespace {
ActiveWidgetProvider &provider()
{
    static ActiveWidgetProvider p;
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

} // namespace CustomControls
