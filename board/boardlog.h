#pragma once

#include <QLoggingCategory>

// Diagnostics of the board link; they reach only the log file.
Q_DECLARE_LOGGING_CATEGORY(lcBoard)
