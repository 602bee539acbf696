#include "options/command_line.h"

#include "options/option_words.h"
#include "options/output_formats.h"
#include "system/ascii_text.h"
#include "system/file_names.h"

namespace kelda {

namespace {

// Removes blanks from the front but never the last character, so text of
// option words only comes down to a single blank.
void dropLeadingBlanks(std::string& text) {
  std::size_t count = 0;
  while (count + 1 < text.size() && text[count] == ' ') ++count;
  text.erase(0, count);
}

bool holdsDot(std::string_view name) {
  return name.find('.') != std::string_view::npos;
}

}  // namespace

std::string commandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

bool parseCommandLine(std::string_view tail, RunOptions& options, std::string& inputFileName,
                      std::string& listingFileName, bool& namesGiven, std::string& refusedText) {
  // The tail as the refusal message shows it: no leading blanks, capitals.
  std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    namesGiven = false;
    return true;
  }
  std::string shown(tail.substr(start));
  capitalise(shown);

  std::string work = shown;
  if (!applyOptionWords(options, work)) {
    refusedText = shown;
    return false;
  }
  dropLeadingBlanks(work);
  if (work == " ") {
    namesGiven = false;
    return true;
  }
  if (work.find('/') != std::string::npos) {
    refusedText = shown;
    return false;
  }

  work += ' ';
  std::size_t blank = work.find(' ');
  std::string input = work.substr(0, blank);
  work.erase(0, blank);
  if (!holdsDot(input)) {
    // Free Pascal's units are .PP files: under /FPC one is taken where no
    // .PAS of the name is there.
    const std::string unit = input + ".PP";
    input += ".PAS";
    if (options.dialect == Dialect::FPC && fileExists(input) != FileFound &&
        fileExists(unit) == FileFound) {
      input = unit;
    }
  }
  inputFileName = input;
  dropLeadingBlanks(work);

  // The page takes its own extension; the paged text keeps the listing's.
  const std::string_view extension = pcListingExtension(options.format);
  if (work == " ") {
    std::string derived = input.substr(0, input.find('.') + 1) + std::string(extension);
    if (derived == input) {
      namesGiven = false;
      return true;
    }
    listingFileName = derived;
    namesGiven = true;
    return true;
  }

  std::string listing = withDeviceColon(work.substr(0, work.find(' ')));
  if (!isDeviceName(listing) && !holdsDot(listing)) {
    // Appended piece by piece: g++ 12 at -O3 takes a temporary here for an
    // overlapping copy and fails the build.
    listing += '.';
    listing += extension;
  }
  listingFileName = listing;
  namesGiven = true;
  return true;
}

}  // namespace kelda
