/*
 * Wraps openat and write so that interruptions and short writes are dealt with here, and uses that
 * open to fill standard descriptors found closed.
 */
#include "system/descriptor_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kelda {

int openRetrying(const char* path, int flags, mode_t mode) {
  return openAtRetrying(AT_FDCWD, path, flags, mode);
}

int openAtRetrying(int directory, const char* path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::openat(directory, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int writeAll(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, next, size);
    if (written > 0) {
      next += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd descriptor{fd, POLLOUT, 0};
      // The wait has no time limit. A poll interrupted by a signal simply leads back to write,
      // which reports EAGAIN again if there is still no room.
      if (::poll(&descriptor, 1, -1) < 0 && errno != EINTR) return errno;
    } else {
      // A write that returns 0 sets no errno, and repeating it could loop for ever.
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

ClosedStandardDescriptors occupyClosedStandardDescriptors() {
  ClosedStandardDescriptors closed;
  // Indexed by descriptor number, so the order must stay 0, 1, 2.
  bool* const flags[] = {&closed.input, &closed.output, &closed.errors};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    *flags[fd] = true;
    // The lowest free descriptor is this one, as those below it are open.
    if (openRetrying("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) break;
  }
  return closed;
}

}  // namespace kelda
