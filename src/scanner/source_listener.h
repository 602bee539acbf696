#pragma once
// Who hears the source as the scan reads it: the form of the report that
// shows the program beside the cross-reference.
#include <string_view>

#include "symbols/line_number.h"
#include "symbols/source_map.h"

namespace kelda {

// The line a piece belongs to: its file of the scan (0: the source given),
// its number in that file, and whether the compiler reads it. A line is not
// compiled when it begins in a branch the conditionals leave out and does
// not begin with the conditional directive that ends that branch.
struct SourceLine {
  LineNumber number = 0;
  FileNumber file = 0;
  bool compiled = true;
};

// A run of lines of one file that the compiler does not compile.
struct InactiveLines {
  FileNumber file = 0;
  LineNumber first = 0;
  LineNumber last = 0;
};

class SourceListener {
 public:
  virtual ~SourceListener() = default;
  // A piece of a source line as it is read (a line comes in several pieces
  // only when it is longer than the reader's buffer): the first piece starts
  // the line, the last ends it. It stays readable until endPiece().
  virtual void sourcePiece(std::string_view piece, const SourceLine& line, bool startsLine,
                           bool endsLine) = 0;
  // The piece last heard is about to be replaced by the next, or by the
  // first of an include file.
  virtual void endPiece() = 0;
  // An include file's lines come next, inserted after the piece heard last
  // (whose line may go on once the file has ended); name is the file's as
  // the source map keeps it. Only a scan that follows includes tells them.
  virtual void fileBegins(FileNumber, std::string_view /*name*/) {}
  // The include file has ended: the file that included it (resumed, named
  // as the map keeps it) goes on with the rest of the directive's line.
  virtual void fileEnds(FileNumber /*ended*/, FileNumber /*resumed*/,
                        std::string_view /*resumedName*/) {}
  // The listener's output failed: the reading stops.
  virtual bool failed() const = 0;
};

// Hears nothing and never fails.
class NoSourceListener final : public SourceListener {
 public:
  void sourcePiece(std::string_view, const SourceLine&, bool, bool) override {}
  void endPiece() override {}
  bool failed() const override { return false; }
};

}  // namespace kelda
