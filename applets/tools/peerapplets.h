#pragma once

#include <QString>

#include <functional>

class Applet;
class Variable;

// How the applets reach each other (the driver panels, the motion-profile and characterisation
// applets) without knowing each other's classes: by object name. The controller may install its
// own lookup; without one the applets are found among the application's widgets, where the
// controller's applets always are.
namespace PeerApplets {

using Lookup = std::function<Applet *(const QString &objectName)>;

// An empty lookup returns to the search among the widgets.
void install(Lookup lookup);

// The applet with that object name, or null.
Applet *find(const QString &objectName);

// The variable bound under name in the applet with that object name, or null.
Variable *variable(const QString &objectName, const QString &name);

// The chip panels' "MotionProfile": shows the motion-profile applet. Without one, from logs a
// failure and the result is false.
bool showMotionProfile(Applet *from);
// The chip panels' "OpenChar": selects device (0 KDM20847, 1 KDM20844, 2 KDM20841) in the BEMF
// characterisation applet and shows it. Without one, from logs a failure and the result is false.
bool openCharacterization(Applet *from, int device);

// A chip panel's register read: on success *value holds the chip's whole answer; on failure the
// panel has logged its error and *value is as it was.
using ReadRegister = std::function<bool(int address, unsigned int *value)>;
// A chip panel offers its read to the applets above it (the BEMF sweep), which cannot call its
// class. The offer goes with the panel; an empty read withdraws it.
void offerRegisterRead(Applet *panel, ReadRegister read);
// The read the panel offered; empty when it offered none.
ReadRegister registerRead(Applet *panel);

} // namespace PeerApplets
