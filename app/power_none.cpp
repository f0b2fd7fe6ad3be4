#include "keepawake.h"
#include "powerevents.h"

namespace {

class NoKeepAwake : public KeepAwake
{
public:
    void setActive(bool on) override { m_active = on; }
    bool isActive() const override { return m_active; }

private:
    bool m_active = false;
};

} // namespace

// No power notifications on this platform: the object never emits.
PowerEvents *PowerEvents::createPlatform(QObject *parent)
{
    return new PowerEvents(parent);
}

std::unique_ptr<KeepAwake> KeepAwake::createPlatform()
{
    return std::make_unique<NoKeepAwake>();
}
