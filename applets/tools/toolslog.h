#pragma once

#include <QLoggingCategory>

// Diagnostics of the tool applets and the SPI frame path; they reach only the log file.
Q_DECLARE_LOGGING_CATEGORY(lcTools)
