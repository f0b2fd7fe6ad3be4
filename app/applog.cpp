/*
 * Holds the one definition behind lcApp, filterable as marovik.app.
 */
#include "applog.h"

Q_LOGGING_CATEGORY(lcApp, "marovik.app")
