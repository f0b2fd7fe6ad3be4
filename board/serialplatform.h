#pragma once

// The few serial settings that plain termios can't express; implemented per platform.
namespace SerialPlatform {
// Sets input and output speed to any rate, including those without a Bxxx constant.
bool setSpeed(int fd, int baud);
// Asks the driver to pass each received byte on at once; false where the driver has no such flag.
bool setLowLatency(int fd);
} // namespace SerialPlatform
