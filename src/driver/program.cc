#include "driver/program.h"

#include <memory>
#include <optional>
#include <string>

#include "console/line_editor.h"
#include "console/prompts.h"
#include "console/screen_layout.h"
#include "driver/file_run.h"
#include "options/command_line.h"
#include "options/configuration_file.h"
#include "options/output_formats.h"
#include "options/run_options.h"
#include "report/cross_reference.h"
#include "report/page_layout.h"
#include "symbols/word_lists.h"
#include "system/file_error.h"
#include "system/file_names.h"

namespace kelda {

namespace {

constexpr std::string_view Title = "Pascal Cross Reference Utility - Version 1.0";
constexpr char DoubleLine = static_cast<char>(205);

// A failed file or device operation: the message in the error colour at the
// given row, or below what the screen shows; no summary follows.
int reportFailure(Console& console, const ConsoleColors& colors, const std::string& message,
                  int row = 0) {
  if (row > 0) {
    console.moveCursor(row, MessageColumn);
  } else {
    console.endLine();
    console.moveToColumn(MessageColumn);
  }
  console.setColors(colors.errorColor);
  console.writeText(message);
  console.endLine();
  console.setColors(colors.textColor);
  return ExitFailed;
}

void writeMessage(Console& console, int row, std::string_view text) {
  console.moveCursor(row, MessageColumn);
  console.writeText(text);
  console.endLine();
}

// The run screen of the DOS face: it comes once both files are open.
class ScreenObserver : public RunObserver {
 public:
  ScreenObserver(Console& console, const std::string& banner, const ConsoleColors& colors)
      : console_(console), banner_(banner), colors_(colors) {}
  void scanStarting(const RunFiles& files) override {
    showBannerScreen(console_, banner_, colors_);
    writeMessage(console_, MessageRow, "Generating cross reference for " + files.inputName);
  }
  void reportStarting() override { writeMessage(console_, ReportRow, "Producing report."); }

 private:
  Console& console_;
  const std::string& banner_;
  const ConsoleColors& colors_;
};

// What a missing word list means for the run, one line for each kind.
constexpr std::string_view ReservedNotice =
    "Pascal reserved words will be included in the cross reference list.";
constexpr std::string_view BuiltinNotice =
    "Pascal Builtin functions will be included in the cross reference list.";

// A name from the command line refused: the message, one empty line, the end.
int refuseName(Console& console, const std::string& name, std::string_view reason) {
  console.moveCursor(MessageRow, MessageColumn);
  console.writeText(name + std::string(reason));
  console.endLine();
  console.endLine();
  return ExitFailed;
}

// The screen of a run stopped with Escape.
void showEscapeStop(Console& console, std::string_view banner, const ConsoleColors& colors) {
  console.setColors(ColorLightGrey, ColorBlack);
  console.clearScreen();
  console.setColors(colors.bannerColor);
  console.writeBanner(banner);
  console.setColors(colors.textColor);
  console.moveCursor(MessageRow, MessageColumn);
  console.writeText("KELDA was terminated with the Escape key.");
  console.endLine();
  console.setColors(ColorLightGrey, ColorBlack);
}

}  // namespace

std::string fileErrorMessage(const FileError& error) {
  std::string message = "Cannot ";
  message += operationVerb(error.operation);
  message += ' ';
  message += error.path;
  message += ": ";
  message += error.reason;
  return message;
}

void showMissingWordList(Console& console, const MissingWordList& missing) {
  console.endLine();
  console.endLine();
  console.writeText("The file ");
  console.writeText(missing.fileName);
  console.writeText(" is missing.");
  console.endLine();
  console.writeText(missing.kind == WordListKind::Reserved ? ReservedNotice : BuiltinNotice);
  console.endLine();
  console.writeText("Press any key to continue...");
  console.endLine();
  std::string keyText;
  int keyCode = 0;
  waitForKey(console, keyText, keyCode);
}

void showCommandLineRefusal(Console& console, const ConsoleColors& colors,
                            std::string_view refusedText) {
  for (int i = 0; i < 3; ++i) console.endLine();
  console.setColors(colors.errorColor);
  std::string line = "Invalid command line parameter: ";
  line += refusedText;
  console.writeText(line);
  console.endLine();
  console.writeText("Program aborted.");
  console.endLine();
  console.setColors(colors.textColor);
}

std::string buildBanner() {
  const int length = static_cast<int>(Title.size());
  const int n = (79 - length) / 2 - 1;
  std::string banner(static_cast<std::size_t>(n), DoubleLine);
  banner += ' ';
  banner += Title;
  banner += ' ';
  banner.append(static_cast<std::size_t>(n), DoubleLine);
  return banner;
}

int runProgram(Console& console, std::string_view commandTail, const StartStamp& stamp) {
  // Start-up: the fixed tables are built once here and live for the run.
  const std::string banner = buildBanner();
  const ConsoleColors colors;
  console.setColors(ColorLightGrey, ColorBlue);
  console.clearScreen();
  console.setColors(colors.bannerColor);
  console.writeBanner(banner);
  console.setColors(colors.textColor);
  RunOptions options;

  // Options: the configuration file first, so that the command line wins.
  if (FileError error; !readConfigurationFile(options, error)) {
    return reportFailure(console, colors, fileErrorMessage(error));
  }
  std::string inputFileName;
  std::string listingFileName;
  bool namesGiven = false;
  if (std::string refused; !parseCommandLine(commandTail, options, inputFileName, listingFileName,
                                             namesGiven, refused)) {
    showCommandLineRefusal(console, colors, refused);
    return ExitRefused;
  }
  // No standard error here: the listing and the screen tell the warnings.
  options.warningsInListing = true;
  if (options.resolveNames && options.dialect != Dialect::FPC) {
    showCommandLineRefusal(console, colors,
                           "/RESOLVE reads the FPC dialect's sources only: give /FPC with it");
    return ExitRefused;
  }

  // Word lists of the dialect that both option sources settled on; each one
  // missing is shown and waits for a key before the next is read.
  auto words = std::make_unique<WordLists>(options.dialect);
  const WordListLoad load = loadWordLists(*words, options.dialect);
  for (const MissingWordList& missing : load.missing) showMissingWordList(console, missing);
  if (load.error) return reportFailure(console, colors, fileErrorMessage(*load.error));

  // File names: from the command line, checked, or asked for.
  if (namesGiven) {
    showBannerScreen(console, banner, colors);
    if (FileNameValidator(inputFileName) != FileFound) {
      return refuseName(console, inputFileName, " was not found.");
    }
    if (!isDeviceName(listingFileName)) {
      const int result = FileNameValidator(listingFileName);
      if ((result != FileFound && result != FileAbsent) || isPascalSourceName(listingFileName)) {
        return refuseName(console, listingFileName, " is an invalid file name.");
      }
    }
  } else if (askFileNames(console, banner, colors, inputFileName, listingFileName,
                          pcListingExtension(options.format)) == EscapeCode) {
    return ExitFinished;
  }
  if (isDeviceName(listingFileName)) {
    // A printer or a serial line gets pages, and the text unless the form
    // may go to a device.
    options.printerMode = true;
    options.format = deviceFormat(options.format);
  }

  ScreenObserver observer(console, banner, colors);

  FileRun run(options, *words, stamp);
  // The used units of the one file, from its directory and the unit path.
  std::optional<units::InterfaceCache> unitCache;
  if (options.resolveNames && options.dialect == Dialect::FPC) {
    const std::string files[] = {inputFileName};
    unitCache.emplace(options, units::UnitFinder(files, options.unitPaths));
    run.useUnits(&*unitCache);
  }
  // The screen reaches the terminal before an open that may wait (a printer
  // FIFO without a reader).
  console.flush();
  const RunResult result = run.run({inputFileName, listingFileName}, console, observer);
  switch (result.outcome) {
    case RunOutcome::Finished:
    case RunOutcome::TablesFull:
      break;
    case RunOutcome::Escaped:
      showEscapeStop(console, banner, colors);
      return ExitFinished;
    case RunOutcome::OpenFailed:
      // Names from the command line left the screen at its banner: a failure
      // stands where their refusals do. After the prompts it follows them.
      return reportFailure(console, colors, fileErrorMessage(result.error),
                           namesGiven ? MessageRow : 0);
    case RunOutcome::Failed:
      return reportFailure(console, colors, fileErrorMessage(result.error));
  }

  console.moveCursor(SummaryRow, MessageColumn);
  console.writeNumber(result.symbols);
  console.writeText(" symbols and ");
  console.writeNumber(result.references);
  console.writeText(" references were found.");
  console.endLine();
  // The warnings are at the end of the listing; the screen tells how many.
  const std::size_t warnings = result.warnings.size();
  writeMessage(console, FinishedRow,
               warnings == 0 ? std::string("The program is finished.")
               : warnings == 1
                   ? std::string("The program is finished; 1 warning is in the listing.")
                   : "The program is finished; " + std::to_string(warnings) +
                         " warnings are in the listing.");

  int status = ExitFinished;
  if (result.outcome == RunOutcome::TablesFull) {
    // The tables filled up: the listing is complete but for these.
    console.moveToColumn(MessageColumn);
    console.setColors(colors.errorColor);
    console.writeText(tablesFullMessage(result.unrecorded));
    console.endLine();
    status = ExitFailed;
  }
  console.setColors(ColorLightGrey, ColorBlack);
  return status;
}

}  // namespace kelda
