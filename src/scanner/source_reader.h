#pragma once
// Hands the scanner the source one character at a time, a line separator
// (code 13) after every line holding characters, then the end of input. Every
// piece read goes to the source listener, and every line begun to the scan's
// control as progress.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scanner/scan_control.h"
#include "scanner/source_listener.h"
#include "scanner/token.h"
#include "scanner/transition_table.h"
#include "symbols/line_number.h"
#include "system/line_reader.h"

namespace kelda {

constexpr int LineSeparator = 13;

class SourceReader {
 public:
  // The listener is watched so that a failed listing write stops the reading.
  SourceReader(LineReader& input, SourceListener& listener, ScanControl& control);

  // The next byte (0 to 255), LineSeparator, or EndOfInput from then on.
  int nextChar() {
    if (column_ < line_.size()) return static_cast<unsigned char>(line_[column_++]);
    return nextLine();
  }
  // Passes over the characters before the next `stop` on the current line
  // and delivers that one, or, when the line holds none, what follows the
  // line. For the bodies of comments and strings, where only the end counts.
  int skipTo(char stop) {
    if (column_ < line_.size()) {
      const void* hit = std::memchr(line_.data() + column_, stop, line_.size() - column_);
      if (hit != nullptr) {
        column_ = static_cast<std::size_t>(static_cast<const char*>(hit) - line_.data()) + 1;
        return static_cast<unsigned char>(stop);
      }
      column_ = line_.size();
    }
    return nextLine();
  }
  // The rest of the current piece of the line from the character delivered
  // last, which must have been a character of the line (not a separator);
  // and a step over characters of it. Together they let a whole identifier
  // be taken straight from the line. A very long line comes in pieces:
  // lineGoesOn() tells that the piece is not the line's last.
  std::string_view restOfLine() const { return line_.substr(column_ - 1); }
  void skip(std::size_t count) { column_ += count; }
  bool lineGoesOn() const { return lineGoesOn_; }
  // The column on its line (from 0) of the character delivered last, or
  // LineEnd when that was the separator or the end of the input.
  std::size_t currentColumn() const {
    return separatorDelivered_ ? LineEnd : pieceStart_ + column_ - 1;
  }

  // One character of lookahead after a character of a line: what nextChar()
  // will deliver, without taking it. It never reads past the line's end (the
  // separator comes first), but may read the line's next piece.
  int peekChar() {
    if (column_ < line_.size()) return static_cast<unsigned char>(line_[column_]);
    return peekAfterPiece();
  }
  // The characters of the current piece not yet delivered; skip() passes over
  // them.
  std::string_view pending() const { return line_.substr(column_); }
  // With nothing pending: moves on to what follows the piece. Answers
  // LineSeparator (delivered) at the line's end, EndOfInput at the input's,
  // or 0 when a further piece or line is there, its characters all pending.
  int moveOn();
  // The position within its line (from 0) of the character nextChar() would
  // deliver next; long lines count on across their pieces.
  std::size_t column() const { return pieceStart_ + column_; }
  // The number of the last line read; that of the line being scanned.
  LineNumber lineNumber() const { return lineNumber_; }
  // A read error of the source, or a failed listing write.
  bool failed() const;

 private:
  int nextLine();
  int peekAfterPiece();
  int endOfInput();
  // Reads the next piece of the source; false at its end or on a failure.
  bool readPiece();

  LineReader& input_;
  SourceListener& listener_;
  ScanControl& control_;
  std::string_view line_;       // the current piece of the current line
  std::size_t column_ = 0;      // 0-based position of the next character
  std::size_t pieceStart_ = 0;  // the line's column of the piece's first character
  LineNumber lineNumber_ = 0;
  bool haveLine_ = false;
  bool separatorDelivered_ = true;
  bool ended_ = false;
  bool lineGoesOn_ = false;  // the current piece is not the line's last
};

}  // namespace kelda
