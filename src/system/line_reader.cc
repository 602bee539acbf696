/*
 * Cuts a byte stream, from a descriptor or from held bytes, into lines without loading a file
 * whole. The unread bytes lie between start_ and end_ in one buffer; nextPieceRead() searches them
 * for a line end and calls fill() for more until it has a piece or the input ends. nextLine()
 * joins pieces only when a line does not fit the buffer.
 */
#include "system/line_reader.h"

#include <unistd.h>

#include <algorithm>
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

LineReader::LineReader(std::string_view held)
    : fd_(-1), held_(held), buffer_(std::make_unique_for_overwrite<char[]>(BufferSize)) {}

LineReader::~LineReader() {
  if (fd_ >= 0) close(fd_);
}

bool LineReader::nextLine(std::string_view& line) {
  longLine_.clear();
  std::string_view piece;
  bool lineEnds = false;
  if (!nextPiece(piece, lineEnds)) return false;
  if (lineEnds) {
    line = piece;
    return true;
  }
  // Copied, as reading the next piece may move or overwrite the bytes this view points to.
  longLine_.assign(piece);
  while (!lineEnds && nextPiece(piece, lineEnds)) longLine_.append(piece);
  // A read error part way through a long line drops what was collected, so a cut line is not
  // passed off as whole.
  if (failed()) return false;
  line = longLine_;
  return true;
}

bool LineReader::nextPieceRead(std::string_view& piece, bool& lineEnds) {
  for (;;) {
    const char* begin = buffer_.get() + start_;
    const std::size_t available = end_ - start_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', available));
    if (newline != nullptr) {
      const auto length = static_cast<std::size_t>(newline - begin);
      piece = withoutCarriageReturn(std::string_view(begin, length));
      start_ += length + 1;
      lineEnds = true;
      midLine_ = false;
      return true;
    }
    if (atEnd_) {
      // A last line without a line end is still a line; so is the end of a
      // long one whose pieces have gone out already.
      if (available == 0 && !midLine_) return false;
      // A CR at the very end stays in the piece, as no LF follows it.
      piece = std::string_view(begin, available);
      start_ = end_;
      lineEnds = true;
      midLine_ = false;
      return true;
    }
    if (start_ == 0 && end_ == BufferSize) {
      // The buffer holds no line end: it goes out as one piece of a long
      // line. A CR at its very end is held back, as it may start the CR LF.
      std::size_t length = available;
      // With 65536 bytes ending in CR, 65535 go out and the CR moves to the front before the next
      // read.
      if (begin[length - 1] == '\r') --length;
      piece = std::string_view(begin, length);
      start_ += length;
      lineEnds = false;
      midLine_ = true;
      return true;
    }
    // This leaves fill() room: a read() of zero bytes would return 0 and pass for the end of the
    // file.
    if (start_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + start_, available);
      end_ = available;
      start_ = 0;
    }
    if (!fill()) return false;
  }
}

bool LineReader::firstBlockHoldsNul() {
  // A failed read also gives false here; failed() tells the two apart.
  if (start_ == 0 && end_ == 0 && !atEnd_ && !fill()) return false;
  return std::memchr(buffer_.get() + start_, '\0', end_ - start_) != nullptr;
}

// Returns true at the end of the input too, with atEnd_ set; false means a read error.
bool LineReader::fill() {
  if (fd_ < 0) {
    const std::size_t got = std::min(held_.size(), BufferSize - end_);
    if (got > 0) std::memcpy(buffer_.get() + end_, held_.data(), got);
    held_.remove_prefix(got);
    end_ += got;
    atEnd_ = got == 0;
    return true;
  }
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
    // With nothing left and no line open, later calls return false instead of handing out an empty
    // last piece.
    midLine_ = false;
    start_ = end_ = 0;
    return false;
  }
}

}  // namespace kelda
