#pragma once

#include <QLoggingCategory>

// Diagnostics of the bound widget library; they reach only the log file.
Q_DECLARE_LOGGING_CATEGORY(lcControls)
