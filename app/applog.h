#pragma once

#include <QLoggingCategory>

// Diagnostics of the shell; they reach only the log file.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
