#pragma once
// Hands the scanner the source one character at a time, a line separator
// (code 13) after every line holding characters, then the end of input. Every
// line read is listed and shown as progress.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/line_reader.h"
#include "report/listing_sink.h"
#include "scanner/program_listing.h"
#include "scanner/transition_table.h"

namespace kelda {

constexpr int LineSeparator = 13;

class SourceReader {
 public:
  // The sink is watched so that a failed listing write stops the reading.
  SourceReader(LineReader& input, ProgramListing& listing, Console& console,
               const ListingSink& sink);

  // The next byte (0 to 255), LineSeparator, or EndOfInput from then on.
  int nextChar() {
    if (column_ < line_.size()) return static_cast<unsigned char>(line_[column_++]);
    return nextLine();
  }
  // The number of the last line read; that of the line being scanned.
  std::int32_t lineNumber() const { return lineNumber_; }
  // A read error of the source, or a failed listing write.
  bool failed() const;

 private:
  int nextLine();

  LineReader& input_;
  ProgramListing& listing_;
  Console& console_;
  const ListingSink& sink_;
  std::string_view line_;
  std::size_t column_ = 0;  // 0-based position of the next character
  std::int32_t lineNumber_ = 0;
  bool haveLine_ = false;
  bool separatorDelivered_ = true;
  bool ended_ = false;
};

}  // namespace kelda
