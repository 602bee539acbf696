/*
 * Loads a whole input into one byte string and records where each line begins, so that lines can
 * later be cut out by number. Both ways in, a string handed over or a descriptor read to its end,
 * finish with findLines, whose offsets line and offset then index.
 */
#include "system/source_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/descriptor_io.h"

namespace kelda {

SourceText::SourceText(std::string bytes) : bytes_(std::move(bytes)) {
  findLines();
}

bool SourceText::load(const std::string& path, std::string& error) {
  bytes_.clear();
  starts_.clear();
  const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const bool done = read(fd, error);
  ::close(fd);
  return done;
}

bool SourceText::read(int fd, std::string& error) {
  bytes_.clear();
  starts_.clear();
  struct stat info {};
  // The size is only a hint that saves regrowing the string; the loop still reads until read
  // returns 0.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes_.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    bytes_.append(buffer, static_cast<std::size_t>(got));
  }
  findLines();
  return true;
}

void SourceText::findLines() {
  starts_.clear();
  std::size_t at = 0;
  // A final LF opens no further line: "a\nb\n" gives starts 0 and 2, and empty input gives none.
  while (at < bytes_.size()) {
    starts_.push_back(at);
    const void* end = std::memchr(bytes_.data() + at, '\n', bytes_.size() - at);
    if (end == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(end) - bytes_.data()) + 1;
  }
}

std::string_view SourceText::line(TextLine number) const {
  if (number <= 0 || static_cast<std::size_t>(number) > starts_.size()) return {};
  const auto index = static_cast<std::size_t>(number);
  const std::size_t begin = starts_[index - 1];
  std::size_t end = index < starts_.size() ? starts_[index] - 1 : bytes_.size();
  if (end > begin && bytes_[end - 1] == '\n') --end;
  if (end > begin && bytes_[end - 1] == '\r') --end;
  return std::string_view(bytes_).substr(begin, end - begin);
}

std::size_t SourceText::offset(TextLine number) const {
  if (number <= 0 || static_cast<std::size_t>(number) > starts_.size()) return bytes_.size();
  return starts_[static_cast<std::size_t>(number) - 1];
}

}  // namespace kelda
