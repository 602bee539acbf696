#pragma once
// The numbered program listing written while the source is read.
#include <cstdint>
#include <string_view>

#include "options/run_options.h"
#include "report/listing_sink.h"
#include "report/page_layout.h"

namespace kelda {

class ProgramListing {
 public:
  ProgramListing(ListingSink& sink, PageState& pages, const RunOptions& options);
  // Writes the line's listing lines when listSource is on: its number in five
  // columns, two blanks, pieces of lineWidth - 8 characters.
  void listSourceLine(std::string_view line, std::int32_t lineNumber) {
    listSourcePiece(line, lineNumber, true, true);
  }
  // The same for a line that arrives in pieces: the first piece starts it,
  // the last ends it, and the cut into listing lines runs on across pieces.
  void listSourcePiece(std::string_view piece, std::int32_t lineNumber, bool startsLine,
                       bool endsLine);

 private:
  ListingSink& sink_;
  PageState& pages_;
  const RunOptions& options_;
  std::size_t filled_ = 0;  // source characters on the open listing line

  void beginListingLine(bool first, std::int32_t lineNumber);
};

}  // namespace kelda
