/*
 * Defines the logging category behind the tool applets' diagnostic lines.
 */
#include "toolslog.h"

Q_LOGGING_CATEGORY(lcTools, "marovik.tools")
