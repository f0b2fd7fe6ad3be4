#pragma once

#include <QString>

#include <cstddef>

// A pseudo-terminal or serial device driven with nothing but the system calls: the floor that
// benchmarks of the board link measure it against.
namespace RawPort {

// Opens path in raw mode; a descriptor, or -1.
int open(const QString &path);

// Writes the command whole, then reads until a line end ends what came back (2 s at most).
bool exchange(int fd, const char *command, size_t size);

} // namespace RawPort
