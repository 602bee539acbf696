#include "scanner/program_listing.h"

#include <algorithm>

namespace kelda {

namespace {
constexpr int NumberWidth = 5;
constexpr int TextColumn = 8;
}  // namespace

ProgramListing::ProgramListing(ListingSink& sink, PageState& pages, const RunOptions& options)
    : sink_(sink), pages_(pages), options_(options) {}

void ProgramListing::listSourceLine(std::string_view line, std::int32_t lineNumber) {
  if (!options_.listSource) return;
  // Narrow widths leave no room after the number; a piece of at least one
  // character keeps the listing moving.
  const auto pieceWidth = static_cast<std::size_t>(std::max(1, options_.lineWidth - TextColumn));
  std::size_t position = 0;
  bool first = true;
  do {
    const std::string_view piece = line.substr(position, pieceWidth);
    pages_.countLine();
    if (first) sink_.writeNumberField(lineNumber, NumberWidth);
    // A number too wide for its field must not push the text onto a line of
    // its own that the page accounting never counted.
    if (sink_.currentColumn() <= TextColumn) {
      sink_.advanceToColumn(TextColumn);
    } else {
      sink_.writeText(" ");
    }
    sink_.writeText(piece);
    sink_.endLine();
    position += piece.size();
    first = false;
  } while (position < line.size());
}

}  // namespace kelda
