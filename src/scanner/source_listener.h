#pragma once
// Who hears the source as the scan reads it: the form of the report that
// shows the program beside the cross-reference.
#include <string_view>

#include "symbols/line_number.h"

namespace kelda {

class SourceListener {
 public:
  virtual ~SourceListener() = default;
  // A piece of a source line as it is read (a line comes in several pieces
  // only when it is longer than the reader's buffer): the first piece starts
  // the line, the last ends it. It stays readable until endPiece().
  virtual void sourcePiece(std::string_view piece, LineNumber lineNumber, bool startsLine,
                           bool endsLine) = 0;
  // The piece last heard is about to be replaced by the next.
  virtual void endPiece() = 0;
  // The listener's output failed: the reading stops.
  virtual bool failed() const = 0;
};

// Hears nothing and never fails.
class NoSourceListener final : public SourceListener {
 public:
  void sourcePiece(std::string_view, LineNumber, bool, bool) override {}
  void endPiece() override {}
  bool failed() const override { return false; }
};

}  // namespace kelda
