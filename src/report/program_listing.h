#pragma once
// The numbered program listing written while the source is read: each file
// with its own numbering, an include file's lines after the line of its
// directive under a heading that names it, and a heading again where the
// including file goes on. A line the conditionals leave out is marked with
// a "-" before its text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    compiled_ = line.compiled;
    listText(piece, line.number, startsLine, endsLine);
  }
  void endPiece() override {}
  // "---- NAME" as the include file begins, "---- end of NAME, back in
  // INCLUDER" as it ends.
  void fileBegins(FileNumber file, std::string_view name) override;
  void fileEnds(FileNumber file, FileNumber resumed, std::string_view resumedName) override;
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
  bool compiled_ = true;           // the line being listed is compiled
  bool lineOpen_ = false;          // a source line is begun and not yet ended
  bool broken_ = false;            // a heading came inside the open source line
  std::string fileName_;           // of the include file being listed
  std::vector<bool> brokenLines_;  // broken_ of each file an include interrupts

  // Ends the listing line of a source line an include file interrupts.
  void breakLine();
  void writeHeading(std::string_view text);
  void listText(std::string_view piece, LineNumber lineNumber, bool startsLine, bool endsLine);
  void beginListingLine(bool first, LineNumber lineNumber);
  // Writes bytes of the line, cut into listing lines.
  void writeRun(std::string_view run, LineNumber lineNumber);
};

}  // namespace kelda
