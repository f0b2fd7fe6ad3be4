/*
 * Defines the logging category object that the bootloader window's debug messages use.
 */
#include "firmwarelog.h"

Q_LOGGING_CATEGORY(lcFirmware, "marovik.firmware")
