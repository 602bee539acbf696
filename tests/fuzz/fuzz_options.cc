// Option words and the command line on arbitrary bytes: the same input is
// applied as option words and parsed as a command tail.
#include <cstdint>
#include <string>
#include <string_view>

#include "options/command_line.h"
#include "options/option_words.h"
#include "options/run_options.h"

namespace {

std::string capitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool holdsSmallLetter(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

bool isDevice(std::string_view name) {
  return name == "LPT1:" || name == "LPT2:" || name == "COM1:" || name == "COM2:";
}

void check(bool holdsTrue) {
  if (!holdsTrue) __builtin_trap();
}

void checkOptionWords(std::string_view input) {
  const std::string upper = capitals(input);
  const kelda::RunOptions before;
  kelda::RunOptions options;
  std::string text(input);
  const bool accepted = applyOptionWords(options, text);

  // Every word found becomes one blank, so the text never grows, and it
  // comes back in capitals.
  check(text.size() <= input.size());
  check(!holdsSmallLetter(text));
  // Only the two number words can be refused.
  check(accepted || holds(upper, "/LL=") || holds(upper, "/PL="));
  // No accepted or refused number leaves a width below the narrowest one.
  check(options.lineWidth >= kelda::MinLineWidth);
  // Without a word that sets the width, a refused number keeps it as it was.
  const bool widthWord = holds(upper, "/W") || holds(upper, "/NW") || holds(upper, "/NOWIDE");
  if (!accepted && !widthWord && !holds(upper, "/PL=")) {
    check(options.lineWidth == before.lineWidth);
  }
  // Nothing happens to a text without a "/".
  if (!holds(input, "/")) {
    check(accepted && options == before && text == upper);
  }
}

void checkCommandLine(std::string_view tail) {
  kelda::RunOptions options;
  std::string inputFileName = "UNSET";
  std::string listingFileName = "UNSET";
  std::string refused = "UNSET";
  bool namesGiven = true;
  const bool accepted =
      parseCommandLine(tail, options, inputFileName, listingFileName, namesGiven, refused);

  if (!accepted) {
    // A refusal always shows the tail, and there is something to refuse;
    // the names stay as they were.
    check(!refused.empty() && refused != "UNSET" && !holdsSmallLetter(refused));
    check(holds(tail, "/"));
    check(inputFileName == "UNSET" && listingFileName == "UNSET");
    return;
  }
  check(refused == "UNSET");
  check(options.lineWidth >= kelda::MinLineWidth);
  if (!namesGiven) return;
  // Names are whole words of the capitalised tail with their extensions.
  check(!inputFileName.empty() && !listingFileName.empty());
  for (const std::string* name : {&inputFileName, &listingFileName}) {
    check(!holds(*name, " ") && !holds(*name, "/") && !holdsSmallLetter(*name));
  }
  check(holds(inputFileName, "."));
  check(isDevice(listingFileName) || holds(listingFileName, "."));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkOptionWords(input);
  checkCommandLine(input);
  return 0;
}
