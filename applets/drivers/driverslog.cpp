/*
 * Defines the logging category that the driver panels' debug lines go through.
 */
#include "driverslog.h"

Q_LOGGING_CATEGORY(lcDrivers, "marovik.drivers")
