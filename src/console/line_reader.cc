#include "console/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelda {

namespace {
constexpr std::size_t BufferSize = 64 * 1024;

std::string_view withoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}
}  // namespace

LineReader::LineReader(int fd)
    : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(BufferSize)), atEnd_(fd < 0) {}

LineReader::~LineReader() {
  if (fd_ >= 0) close(fd_);
}

bool LineReader::nextLine(std::string_view& line) {
  longLine_.clear();
  for (;;) {
    const char* begin = buffer_.get() + start_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
    if (newline != nullptr) {
      std::string_view piece(begin, static_cast<std::size_t>(newline - begin));
      start_ += piece.size() + 1;
      if (longLine_.empty()) {
        line = withoutCarriageReturn(piece);
      } else {
        longLine_.append(piece);
        line = withoutCarriageReturn(longLine_);
      }
      return true;
    }
    if (atEnd_) {
      // A last line without a line end is still a line.
      if (start_ == end_ && longLine_.empty()) return false;
      longLine_.append(begin, end_ - start_);
      start_ = end_;
      line = longLine_;
      return true;
    }
    // No line end in the buffer: a line longer than the buffer collects in
    // longLine_, a shorter one moves to the front before the next read.
    if (start_ == 0 && end_ == BufferSize) {
      longLine_.append(buffer_.get(), end_);
      start_ = end_ = 0;
    } else if (start_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (!fill()) return false;
  }
}

bool LineReader::fill() {
  for (;;) {
    ssize_t got = read(fd_, buffer_.get() + end_, BufferSize - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    error_ = std::strerror(errno);
    atEnd_ = true;
    start_ = end_ = 0;
    longLine_.clear();
    return false;
  }
}

}  // namespace kelda
