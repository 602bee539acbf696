#include "scanner/source_reader.h"

namespace kelda {

SourceReader::SourceReader(LineReader& input, ProgramListing& listing, Console& console,
                           const ListingSink& sink)
    : input_(input), listing_(listing), console_(console), sink_(sink) {}

bool SourceReader::failed() const {
  return input_.failed() || sink_.failed();
}

int SourceReader::nextLine() {
  if (haveLine_ && !separatorDelivered_) {
    separatorDelivered_ = true;
    return LineSeparator;
  }
  if (ended_) return EndOfInput;
  std::string_view line;
  while (input_.nextLine(line)) {
    ++lineNumber_;
    line_ = line;
    column_ = 0;
    haveLine_ = true;
    // An empty line is counted and listed but has no separator of its own.
    separatorDelivered_ = line_.empty();
    listing_.listSourceLine(line_, lineNumber_);
    // A listing that can no longer be written ends the input: the run stops.
    if (sink_.failed()) break;
    if (console_.showsProgress()) {
      console_.moveCursor(12, 10);
      console_.writeText("Processing line ");
      console_.writeNumber(lineNumber_);
      console_.endLine();
    }
    if (!line_.empty()) {
      column_ = 1;
      return static_cast<unsigned char>(line_[0]);
    }
  }
  ended_ = true;
  line_ = {};
  column_ = 0;
  separatorDelivered_ = true;
  return EndOfInput;
}

}  // namespace kelda
