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
  void listSourceLine(std::string_view line, std::int32_t lineNumber);

 private:
  ListingSink& sink_;
  PageState& pages_;
  const RunOptions& options_;
};

}  // namespace kelda
