/*
 * Defines lcControls in one place, so its includers share one category.
 */
#include "controlslog.h"

Q_LOGGING_CATEGORY(lcControls, "marovik.controls")
