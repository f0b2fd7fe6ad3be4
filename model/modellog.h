#pragma once

#include <QLoggingCategory>

// Diagnostics of the register and variable model; they reach only the log file.
Q_DECLARE_LOGGING_CATEGORY(lcModel)
