/*
 * Defines the logging category once for the files that include the header.
 */
#include "boardlog.h"

Q_LOGGING_CATEGORY(lcBoard, "marovik.board")
