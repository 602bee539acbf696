#include "system/source_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "system/descriptor_io.h"

namespace kelda {

// Only a regular file is read: a FIFO without a writer would wait forever in
// the open, and a device such as /dev/zero would never end; a directory would
// fail only later.
int openSourcePath(const std::string& path, std::string& error) {
  const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    error = "not a regular file";
  } else {
    // O_NONBLOCK has no effect on a regular file's reads, so it stays set
    // rather than costing two more system calls a file.
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace kelda
