/*
 * Holds the one definition of the category that modellog.h declares.
 */
#include "modellog.h"

Q_LOGGING_CATEGORY(lcModel, "marovik.model")
