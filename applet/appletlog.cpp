/*
 * Holds the single definition of lcApplet, whose name logging filter rules match.
 */
#include "appletlog.h"

Q_LOGGING_CATEGORY(lcApplet, "marovik.applet")
