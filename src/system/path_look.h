#pragma once
// One stat of a path, kept for every question a plan asks of it, so that a
// run looks at each path once.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace kelda {

struct PathLook {
  bool present = false;  // the stat succeeded; the rest is zero otherwise
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  off_t size = 0;

  static PathLook from(const struct stat& info) {
    return {true, info.st_dev, info.st_ino, info.st_mode, info.st_size};
  }
  // What stat (links followed) says of the path now; errno is set when it fails.
  static PathLook of(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? from(info) : PathLook{};
  }

  bool isDirectory() const { return present && S_ISDIR(mode); }
  bool isRegular() const { return present && S_ISREG(mode); }
  bool isCharacterDevice() const { return present && S_ISCHR(mode); }
  // Both are there and are one file, however each was spelled.
  bool sameFileAs(const PathLook& other) const {
    return present && other.present && device == other.device && inode == other.inode;
  }
};

}  // namespace kelda
