#include "system/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "system/ascii_text.h"
#include "system/descriptor_io.h"

namespace kelda {

namespace {

// Names from the PC side use "\"; paths of our own (the data directory) use
// "/". Both separate components.
bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool equalWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiSmall(a[i]) != asciiSmall(b[i])) return false;
  }
  return true;
}

bool holdsNul(std::string_view name) {
  return name.find('\0') != std::string_view::npos;
}

}  // namespace

std::string DirectoryEntries::matchWithoutCase(const std::string& directory,
                                               std::string_view component) {
  auto found = read_.find(directory);
  if (found == read_.end()) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.empty() ? "." : directory.c_str())) {
      while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
      closedir(dir);
    }
    // std::string compares bytes as unsigned, which is the byte order wanted.
    std::sort(names.begin(), names.end());
    found = read_.emplace(directory, std::move(names)).first;
  }
  for (const std::string& name : found->second) {
    if (equalWithoutCase(name, component)) return name;
  }
  return {};
}

bool hasDriveDesignator(std::string_view name) {
  return name.size() >= 2 && name[1] == ':';
}

std::string resolveName(std::string_view name, DirectoryEntries* entries) {
  if (hasDriveDesignator(name)) return {};
  DirectoryEntries once;
  DirectoryEntries& directories = entries != nullptr ? *entries : once;
  std::string path;
  if (!name.empty() && isSeparator(name.front())) path = "/";
  // Once a component has no entry, nothing below it can have one either: the
  // rest is kept as written.
  bool lookUp = true;
  std::size_t pos = 0;
  while (pos < name.size()) {
    if (isSeparator(name[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    std::string_view component = name.substr(pos, end - pos);
    std::string chosen(component);
    if (lookUp) {
      std::string candidate = path + chosen;
      struct stat info;
      if (lstat(candidate.c_str(), &info) != 0) {
        std::string match =
            errno == ENOENT ? directories.matchWithoutCase(path, component) : std::string();
        if (match.empty()) {
          lookUp = false;
        } else {
          chosen = match;
        }
      }
    }
    path += chosen;
    if (end < name.size()) path += '/';
    pos = end;
  }
  return path;
}

int openForReading(std::string_view name, std::string& error, DirectoryEntries* entries) {
  if (holdsNul(name)) {
    error = std::strerror(EINVAL);
    return -1;
  }
  if (hasDriveDesignator(name)) {
    error = "Drive designators name no drive on this system";
    return -1;
  }
  std::string path = resolveName(name, entries);
  // Look before opening: opening a device can have effects of its own, and a
  // FIFO would block until a writer comes.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (S_ISDIR(info.st_mode)) {
    error = std::strerror(EISDIR);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "Not a regular file";
    return -1;
  }
  // O_NONBLOCK in case the name was replaced by a FIFO since the look.
  const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (fstat(fd, &info) != 0) {
    error = std::strerror(errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
    close(fd);
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace kelda
