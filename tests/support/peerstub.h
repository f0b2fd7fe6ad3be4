#pragma once

#include "applet.h"
#include "variable.h"

// A motion-profile or characterisation applet as far as the driver panels reach it: found by its
// object name, with the characterisation's "Device" variable.
class PeerStub : public Applet
{
public:
    explicit PeerStub(const QString &name)
    {
        setObjectName(name);
        device.setDefinition(QStringLiteral("@variable=Device@value=2"));
    }
    bool init() override { return addVariable(&device); }
    Variable device;
};
