#include "scanner/source_reader.h"

namespace kelda {

SourceReader::SourceReader(LineReader& input, SourceListener& listener, ScanControl& control)
    : input_(input), listener_(listener), control_(control) {}

bool SourceReader::failed() const {
  return input_.failed() || listener_.failed();
}

int SourceReader::nextLine() {
  for (;;) {
    // A line's separator comes after its last piece, and only when the line
    // held at least one character.
    if (!lineGoesOn_ && haveLine_ && !separatorDelivered_) {
      separatorDelivered_ = true;
      return LineSeparator;
    }
    if (ended_ || !readPiece()) break;
    if (!line_.empty()) {
      column_ = 1;
      return static_cast<unsigned char>(line_[0]);
    }
  }
  return endOfInput();
}

int SourceReader::moveOn() {
  for (;;) {
    if (!lineGoesOn_ && haveLine_ && !separatorDelivered_) {
      separatorDelivered_ = true;
      return LineSeparator;
    }
    if (ended_ || !readPiece()) break;
    if (!line_.empty()) return 0;
  }
  return endOfInput();
}

int SourceReader::peekAfterPiece() {
  // The line's next piece holds the next character, unless the line ends.
  while (lineGoesOn_) {
    if (!readPiece()) return endOfInput();
    if (!line_.empty()) return static_cast<unsigned char>(line_[0]);
  }
  if (haveLine_ && !separatorDelivered_) return LineSeparator;
  // Past a separator the next line is not read ahead: callers look ahead
  // only after a character of a line.
  return ended_ ? EndOfInput : LineSeparator;
}

int SourceReader::endOfInput() {
  ended_ = true;
  lineGoesOn_ = false;
  line_ = {};
  column_ = 0;
  separatorDelivered_ = true;
  return EndOfInput;
}

bool SourceReader::readPiece() {
  const bool newLine = !lineGoesOn_;
  bool lineEnds = true;
  // The piece is replaced by the read: whoever keeps it must be done with it.
  listener_.endPiece();
  pieceStart_ = newLine ? 0 : pieceStart_ + line_.size();
  if (!input_.nextPiece(line_, lineEnds)) return false;
  column_ = 0;
  lineGoesOn_ = !lineEnds;
  if (newLine) {
    ++lineNumber_;
    haveLine_ = true;
    separatorDelivered_ = true;
  }
  if (!line_.empty()) separatorDelivered_ = false;
  listener_.sourcePiece(line_, lineNumber_, newLine, lineEnds);
  // A listing that can no longer be written ends the input: the run stops.
  if (listener_.failed()) return false;
  if (newLine) control_.lineBegins(lineNumber_);
  return true;
}

}  // namespace kelda
