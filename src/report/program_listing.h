#pragma once
// The numbered program listing written while the source is read.
#include <cstdint>
#include <string_view>

#include "options/run_options.h"
#include "report/page_layout.h"
#include "scanner/source_listener.h"
#include "symbols/line_number.h"
#include "system/listing_sink.h"

namespace kelda {

class ProgramListing final : public SourceListener {
 public:
  ProgramListing(ListingSink& sink, PageState& pages, const RunOptions& options);
  // Writes the line's listing lines when listSource is on: its number in five
  // columns, two blanks (one after a wider number), pieces of lineWidth - 8
  // characters. A piece never ends inside a well-formed UTF-8 character.
  void listSourceLine(std::string_view line, LineNumber lineNumber) {
    listText(line, lineNumber, true, true);
  }
  // The same for a line that arrives in pieces: the first piece starts it,
  // the last ends it, and the cut into listing lines runs on across pieces.
  void sourcePiece(std::string_view piece, const SourceLine& line, bool startsLine,
                   bool endsLine) override {
    if (line.file == 0) listText(piece, line.number, startsLine, endsLine);
  }
  void endPiece() override {}
  bool failed() const override { return sink_.failed(); }

 private:
  ListingSink& sink_;
  PageState& pages_;
  const RunOptions& options_;
  std::size_t filled_ = 0;  // source characters on the open listing line
  // The start of a UTF-8 character at the end of the last piece, which the
  // next piece completes.
  char held_[3] = {};
  std::size_t heldSize_ = 0;

  void listText(std::string_view piece, LineNumber lineNumber, bool startsLine, bool endsLine);
  void beginListingLine(bool first, LineNumber lineNumber);
  // Writes bytes of the line, cut into listing lines.
  void writeRun(std::string_view run, LineNumber lineNumber);
};

}  // namespace kelda
