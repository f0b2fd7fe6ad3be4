#pragma once

#include "applet.h"
#include "variable.h"

// A motion-profile or characterisation applet as far as the chip panels reach it: an applet of
// that object name with the characterisation's "Device" variable, 2 at start.
class PeerAppletStub : public Applet
{
public:
    explicit PeerAppletStub(const QString &name)
    {
        setObjectName(name);
        device.setDefinition(QStringLiteral("@variable=Device@value=2"));
    }
    bool init() override { return addVariable(&device); }

    Variable device;
};
