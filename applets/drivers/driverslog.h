#pragma once

#include <QLoggingCategory>

// Diagnostics of the driver panels; they reach only the log file.
Q_DECLARE_LOGGING_CATEGORY(lcDrivers)
