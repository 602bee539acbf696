#include "console/prompts.h"

#include "console/line_editor.h"
#include "console/screen_layout.h"
#include "system/file_names.h"

namespace kelda {
namespace {

constexpr int MaxTypedName = 40;

constexpr std::string_view InputPrompt = "Enter the input Pascal file name: ";
constexpr std::string_view NotFoundPrompt = " was not found.  Try again: ";
constexpr std::string_view InvalidPrompt = " IS INVALID.  TRY AGAIN: ";
constexpr std::string_view AlreadyExists = " already exists. ";
constexpr std::string_view OverwriteQuestion = "Do you want to erase and reuse it? (Y/N): ";

void startScreen(Console& console, std::string_view banner, const ConsoleColors& colors) {
  showBannerScreen(console, banner, colors);
  console.moveCursor(MessageRow, MessageColumn);
}

// Asks at column 10 and hands back the ending key of the typed line.
int askLine(Console& console, std::string_view prompt, std::string& text) {
  text.clear();
  console.moveToColumn(MessageColumn);
  return editLine(console, prompt, text, MaxTypedName);
}

// The default listing name: the input name up to its first "." and the
// listing's extension ("LST", or "HTM" for the page). An
// input that already ends so would be overwritten by its own listing, so the
// file name's first character becomes "$" (that of the file, not of a
// directory in front of it, which would send the listing elsewhere).
std::string defaultListingName(const std::string& inputFileName, std::string_view extension) {
  std::size_t dot = inputFileName.find('.');
  std::string name =
      dot == std::string::npos ? inputFileName + "." : inputFileName.substr(0, dot + 1);
  name += extension;
  if (name == inputFileName) {
    std::size_t start = name.find_last_of("\\:");
    name[start == std::string::npos ? 0 : start + 1] = '$';
  }
  return name;
}

enum class Answer { Accept, Reject, EndOfInput };

// The overwrite question reads keys as they come: small letters stay small and
// a key without a character is echoed as its two characters.
Answer askOverwrite(Console& console) {
  for (;;) {
    console.moveToColumn(MessageColumn);
    console.writeText(OverwriteQuestion);
    KeyPress key = console.waitKey();
    while (key.none() && !console.inputEnded()) key = console.waitKey();
    // Past the end of piped input every wait answers Escape; asking again
    // would never end.
    if (console.inputEnded() && (key.none() || key == KeyPress::character(EscapeCode))) {
      return Answer::EndOfInput;
    }
    if (key.kind == KeyPress::Kind::Extended) {
      const char both[2] = {'\0', static_cast<char>(key.code)};
      console.writeText(std::string_view(both, 2));
      continue;
    }
    const char typed = static_cast<char>(key.code);
    if (typed == 'y' || typed == 'Y') return Answer::Accept;
    console.writeText(std::string_view(&typed, 1));
    if (typed == 'n' || typed == 'N') return Answer::Reject;
  }
}

}  // namespace

namespace {

int askOn(Console& console, std::string_view banner, const ConsoleColors& colors,
          std::string& inputFileName, std::string& listingFileName,
          std::string_view listingExtension) {
  std::string text;

  startScreen(console, banner, colors);
  std::string prompt{InputPrompt};
  for (;;) {
    if (askLine(console, prompt, text) == EscapeCode) return EscapeCode;
    if (text.empty()) {
      prompt = InputPrompt;
      continue;
    }
    std::string candidate = text.find('.') == std::string::npos ? text + ".PAS" : text;
    if (FileNameValidator(candidate) == FileFound) {
      inputFileName = candidate;
      break;
    }
    prompt = text;
    prompt += NotFoundPrompt;
  }

  const std::string defaultName = defaultListingName(inputFileName, listingExtension);
  std::string listingPrompt = "Enter the listing file name (Press Enter for ";
  listingPrompt += defaultName;
  listingPrompt += "): ";

  startScreen(console, banner, colors);
  prompt = listingPrompt;
  for (;;) {
    if (askLine(console, prompt, text) == EscapeCode) return EscapeCode;
    text = withDeviceColon(text);
    if (isDeviceName(text)) {
      listingFileName = text;
      return FileFound;
    }
    if (text.empty()) text = defaultName;
    if (text.find('.') == std::string::npos) {
      text += '.';
      text += listingExtension;
    }
    // The name check refuses "$", yet the default may hold one; the default
    // comes from an accepted input name, so only its existence is in question.
    // A Pascal source is never taken as a listing.
    const int result = isPascalSourceName(text) ? FileRefused
                       : text == defaultName    ? fileExists(text)
                                                : FileNameValidator(text);
    if (result == FileAbsent) {
      listingFileName = text;
      return FileAbsent;
    }
    if (result != FileFound) {
      prompt = text;
      prompt += InvalidPrompt;
      continue;
    }
    console.moveToColumn(MessageColumn);
    console.writeText(text);
    console.writeText(AlreadyExists);
    console.endLine();
    switch (askOverwrite(console)) {
      case Answer::Accept:
        listingFileName = text;
        return FileFound;
      case Answer::Reject:
        prompt = listingPrompt;
        break;
      case Answer::EndOfInput:
        return EscapeCode;
    }
  }
}

}  // namespace

int askFileNames(Console& console, std::string_view banner, const ConsoleColors& colors,
                 std::string& inputFileName, std::string& listingFileName,
                 std::string_view listingExtension) {
  const int result = askOn(console.promptConsole(), banner, colors, inputFileName, listingFileName,
                           listingExtension);
  console.endPrompts();
  return result;
}

}  // namespace kelda
