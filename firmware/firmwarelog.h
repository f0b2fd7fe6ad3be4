#pragma once

#include <QLoggingCategory>

// Diagnostics of the firmware update; they reach only the log file.
Q_DECLARE_LOGGING_CATEGORY(lcFirmware)
