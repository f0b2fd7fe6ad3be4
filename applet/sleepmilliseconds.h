#pragma once

// Blocks the calling thread for ms milliseconds; nothing for zero or less.
void sleepMilliseconds(int ms);
