#pragma once

#include <QLoggingCategory>

// Diagnostics of the applet framework; they reach only the log file.
Q_DECLARE_LOGGING_CATEGORY(lcApplet)
