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
// The same for a path relative to the directory open on `directory` (or
// AT_FDCWD).
int openAtRetrying(int directory, const char* path, int flags, mode_t mode = 0);

// Writes every byte, again after a signal and, on a descriptor someone made
// non-blocking, after waiting until it takes more. 0, or the errno of the
// failure (EIO when the descriptor takes nothing).
int writeAll(int fd, const void* data, std::size_t size);

// The standard descriptors that were closed when the program started. Each
// has since been opened on /dev/null, so that no file the program opens takes
// its place; what was to be written there is lost all the same.
struct ClosedStandardDescriptors {
  bool input = false;
  bool output = false;
  bool errors = false;
};

// Opens /dev/null in the place of every closed standard descriptor and says
// which were closed. To be called before anything else opens a descriptor.
ClosedStandardDescriptors occupyClosedStandardDescriptors();

}  // namespace kelda
