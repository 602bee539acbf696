#include "report/program_listing.h"

#include <algorithm>
#include <cstring>

#include "system/code_page.h"

namespace kelda {

namespace {
constexpr int NumberWidth = 5;
constexpr int TextColumn = 8;

bool isContinuation(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// What the bytes begin with: the length of a well-formed UTF-8 sequence of two
// to four bytes, 0 for anything else, or -1 when they end inside what could
// still become one.
int sequenceAt(std::string_view bytes) {
  char32_t codePoint = 0;
  const int length = decodeUtf8(bytes, codePoint);
  if (length > 1) return length;
  return length == 0 ? -1 : 0;
}

// Where a piece of a line that goes on should stop: before a sequence that
// its end leaves unfinished, so that the next piece can complete it.
std::size_t unfinishedTail(std::string_view piece) {
  for (std::size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
    if (isContinuation(static_cast<unsigned char>(piece[piece.size() - back]))) continue;
    const std::size_t start = piece.size() - back;
    return sequenceAt(piece.substr(start)) < 0 ? start : piece.size();
  }
  return piece.size();
}

// Moves a cut of the run before `cut` back to the start of a well-formed
// sequence that it would split. A sequence at the very start of an empty
// listing line is taken whole, even past the width, so that a line always
// holds something.
std::size_t cutBefore(std::string_view run, std::size_t cut, bool lineEmpty) {
  if (!isContinuation(static_cast<unsigned char>(run[cut]))) return cut;
  for (std::size_t start = cut; start > 0 && cut - start < 3;) {
    --start;
    if (isContinuation(static_cast<unsigned char>(run[start]))) continue;
    const int length = sequenceAt(run.substr(start));
    if (length > 0 && start + static_cast<std::size_t>(length) > cut) {
      return start > 0 || !lineEmpty ? start : static_cast<std::size_t>(length);
    }
    break;
  }
  return cut;
}

}  // namespace

ProgramListing::ProgramListing(ListingSink& sink, PageState& pages, const RunOptions& options)
    : sink_(sink), pages_(pages), options_(options) {}

void ProgramListing::beginListingLine(bool first, LineNumber lineNumber) {
  pages_.countLine();
  if (first) sink_.writeNumberField(lineNumber, NumberWidth);
  // A number too wide for its field must not push the text onto a line of
  // its own that the page accounting never counted, nor run into the text.
  if (!compiled_) {
    if (sink_.currentColumn() < NumberWidth + 1) sink_.advanceToColumn(NumberWidth + 1);
    sink_.writeText("-");
  }
  if (sink_.currentColumn() <= NumberWidth + 2) {
    sink_.advanceToColumn(TextColumn);
  } else {
    sink_.writeText(" ");
  }
  filled_ = 0;
}

void ProgramListing::breakLine() {
  if (!lineOpen_) return;
  if (heldSize_ > 0) {
    writeRun(std::string_view(held_, heldSize_), 0);
    heldSize_ = 0;
  }
  sink_.endLine();
  lineOpen_ = false;
  broken_ = true;
}

void ProgramListing::writeHeading(std::string_view text) {
  const bool compiled = compiled_;
  compiled_ = true;
  beginListingLine(false, 0);
  writeRun(text, 0);
  sink_.endLine();
  compiled_ = compiled;
}

void ProgramListing::fileBegins(FileNumber, std::string_view name) {
  if (!options_.listSource) return;
  breakLine();
  fileName_.assign(name);
  brokenLines_.push_back(broken_);
  broken_ = false;
  writeHeading("---- " + fileName_);
}

void ProgramListing::fileEnds(FileNumber, FileNumber, std::string_view resumedName) {
  if (!options_.listSource) return;
  breakLine();
  writeHeading("---- end of " + fileName_ + ", back in " + std::string(resumedName));
  // An include file that ends names the one it ended for its own includer.
  fileName_.assign(resumedName);
  if (!brokenLines_.empty()) {
    broken_ = brokenLines_.back();
    brokenLines_.pop_back();
  }
}

void ProgramListing::writeRun(std::string_view run, LineNumber lineNumber) {
  // Narrow widths leave no room after the number; a piece of at least one
  // character keeps the listing moving.
  const auto pieceWidth = static_cast<std::size_t>(std::max(1, options_.lineWidth - TextColumn));
  while (!run.empty()) {
    if (filled_ >= pieceWidth) {
      sink_.endLine();
      beginListingLine(false, lineNumber);
    }
    std::size_t take = pieceWidth - filled_;
    if (take < run.size()) {
      take = cutBefore(run, take, filled_ == 0);
      if (take == 0) {
        filled_ = pieceWidth;  // the sequence begins the next listing line
        continue;
      }
    } else {
      take = run.size();
    }
    sink_.writeText(run.substr(0, take));
    filled_ += take;
    run.remove_prefix(take);
  }
}

void ProgramListing::listText(std::string_view piece, LineNumber lineNumber, bool startsLine,
                              bool endsLine) {
  if (!options_.listSource) return;
  if (startsLine) {
    heldSize_ = 0;
    broken_ = false;
    beginListingLine(true, lineNumber);
  } else if (broken_) {
    // The rest of a line an include file interrupted, without its number.
    broken_ = false;
    beginListingLine(false, lineNumber);
  }
  lineOpen_ = true;
  if (heldSize_ > 0) {
    // The sequence the last piece left unfinished, completed from this one.
    char joined[4];
    std::memcpy(joined, held_, heldSize_);
    const std::size_t added = std::min(sizeof joined - heldSize_, piece.size());
    std::memcpy(joined + heldSize_, piece.data(), added);
    const int length = sequenceAt(std::string_view(joined, heldSize_ + added));
    if (length < 0 && !endsLine) {
      std::memcpy(held_ + heldSize_, piece.data(), piece.size());
      heldSize_ += piece.size();
      return;
    }
    if (length > 0) {
      writeRun(std::string_view(joined, static_cast<std::size_t>(length)), lineNumber);
      piece.remove_prefix(static_cast<std::size_t>(length) - heldSize_);
    } else {
      writeRun(std::string_view(held_, heldSize_), lineNumber);
    }
    heldSize_ = 0;
  }
  if (!endsLine) {
    const std::size_t keep = unfinishedTail(piece);
    heldSize_ = piece.size() - keep;
    std::memcpy(held_, piece.data() + keep, heldSize_);
    piece = piece.substr(0, keep);
  }
  writeRun(piece, lineNumber);
  if (endsLine) {
    sink_.endLine();
    lineOpen_ = false;
  }
}

}  // namespace kelda
