#pragma once
// Reads a text file line by line through one reused buffer: lines end with LF
// or CR LF (the CR is not part of the line), and a last line without a line
// end is still a line.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace kelda {

class LineReader {
 public:
  // Takes ownership of the descriptor; -1 gives a reader at its end.
  explicit LineReader(int fd);
  // Reads bytes already read, which must outlive the reader, as it would
  // read them from a file.
  explicit LineReader(std::string_view held);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, valid until the next call. False at the end of the file or
  // on a read error (see failed()). A line longer than the buffer collects in
  // memory.
  bool nextLine(std::string_view& line);
  // The next piece of a line, valid until the next call: the whole line when
  // it fits the buffer, else pieces of the buffer's size, the last with
  // lineEnds set. Memory stays the buffer's whatever the line's length.
  bool nextPiece(std::string_view& piece, bool& lineEnds) {
    // Inline for the usual case, a whole line already in the buffer.
    const char* begin = buffer_.get() + start_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
    if (newline == nullptr) return nextPieceRead(piece, lineEnds);
    auto length = static_cast<std::size_t>(newline - begin);
    start_ += length + 1;
    if (length != 0 && begin[length - 1] == '\r') --length;  // CR LF ends it too
    piece = std::string_view(begin, length);
    lineEnds = true;
    midLine_ = false;
    return true;
  }
  // Whether the first block of the file holds a NUL byte (a binary file),
  // read as the lines' own first read so that nothing is read twice; the
  // lines still start at the beginning. Call before the first line.
  bool firstBlockHoldsNul();
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }  // the system's reason

 private:
  // nextPiece() when the buffer holds no line end: it reads on.
  bool nextPieceRead(std::string_view& piece, bool& lineEnds);
  bool fill();

  int fd_;
  std::string_view held_;           // what is left of them, when the reader reads held bytes
  std::unique_ptr<char[]> buffer_;  // BufferSize bytes
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool midLine_ = false;  // a piece that does not end its line was handed out
  std::string longLine_;
  std::string error_;
};

}  // namespace kelda
