#pragma once
// The two loops every descriptor of the program goes through: an open that
// a signal cannot cut short, and a write that hands over every byte. Both
// are async-signal-safe, so the signal handlers may use them too.
#include <sys/types.h>

#include <cstddef>

namespace kelda {

// open(2), tried again while a signal interrupts it. The descriptor, or -1
// with errno set.
int openRetrying(const char* path, int flags, mode_t mode = 0);

// Writes every byte, again after a signal and, on a descriptor someone made
// non-blocking, after waiting until it takes more. 0, or the errno of the
// failure (EIO when the descriptor takes nothing).
int writeAll(int fd, const void* data, std::size_t size);

}  // namespace kelda
