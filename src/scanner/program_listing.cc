#include "scanner/program_listing.h"

#include <algorithm>

namespace kelda {

namespace {
constexpr int NumberWidth = 5;
constexpr int TextColumn = 8;
}  // namespace

ProgramListing::ProgramListing(ListingSink& sink, PageState& pages, const RunOptions& options)
    : sink_(sink), pages_(pages), options_(options) {}

void ProgramListing::beginListingLine(bool first, std::int32_t lineNumber) {
  pages_.countLine();
  if (first) sink_.writeNumberField(lineNumber, NumberWidth);
  // A number too wide for its field must not push the text onto a line of
  // its own that the page accounting never counted.
  if (sink_.currentColumn() <= TextColumn) {
    sink_.advanceToColumn(TextColumn);
  } else {
    sink_.writeText(" ");
  }
  filled_ = 0;
}

void ProgramListing::listSourcePiece(std::string_view piece, std::int32_t lineNumber,
                                     bool startsLine, bool endsLine) {
  if (!options_.listSource) return;
  // Narrow widths leave no room after the number; a piece of at least one
  // character keeps the listing moving.
  const auto pieceWidth = static_cast<std::size_t>(std::max(1, options_.lineWidth - TextColumn));
  if (startsLine) beginListingLine(true, lineNumber);
  while (!piece.empty()) {
    if (filled_ == pieceWidth) {
      sink_.endLine();
      beginListingLine(false, lineNumber);
    }
    const std::string_view part = piece.substr(0, pieceWidth - filled_);
    sink_.writeText(part);
    filled_ += part.size();
    piece.remove_prefix(part.size());
  }
  if (endsLine) sink_.endLine();
}

}  // namespace kelda
