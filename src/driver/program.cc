#include "driver/program.h"

#include <memory>
#include <string>

#include "console/file_names.h"
#include "console/file_system.h"
#include "console/line_reader.h"
#include "console/prompts.h"
#include "console/screen_layout.h"
#include "driver/word_lists.h"
#include "options/command_line.h"
#include "options/configuration_file.h"
#include "options/run_options.h"
#include "report/cross_reference.h"
#include "report/listing_output.h"
#include "report/listing_sink.h"
#include "report/page_layout.h"
#include "scanner/program_listing.h"
#include "scanner/scanner.h"
#include "scanner/source_reader.h"
#include "scanner/token_handler.h"
#include "symbols/symbol_table.h"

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

// A name from the command line refused: the message, one empty line, the end.
int refuseName(Console& console, const std::string& name, std::string_view reason) {
  console.moveCursor(MessageRow, MessageColumn);
  console.writeText(name + std::string(reason));
  console.endLine();
  console.endLine();
  return ExitFailed;
}

}  // namespace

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
  auto table = std::make_unique<SymbolTable>();

  // Options: the configuration file first, so that the command line wins.
  readConfigurationFile(options);
  std::string inputFileName;
  std::string listingFileName;
  bool namesGiven = false;
  if (!parseCommandLine(commandTail, options, console, colors, inputFileName, listingFileName,
                        namesGiven)) {
    return ExitRefused;
  }

  // Word lists of the dialect that both option sources settled on.
  auto words = std::make_unique<WordLists>();
  std::string error;
  if (!loadWordLists(*words, options.dialect, console, error)) {
    return reportFailure(console, colors, error);
  }

  // File names: from the command line, checked, or asked for.
  if (namesGiven) {
    showBannerScreen(console, banner, colors);
    if (FileNameValidator(inputFileName) != FileFound) {
      return refuseName(console, inputFileName, " was not found.");
    }
    if (!isDeviceName(listingFileName)) {
      const int result = FileNameValidator(listingFileName);
      if (result != FileFound && result != FileAbsent) {
        return refuseName(console, listingFileName, " is an invalid file name.");
      }
    }
  } else if (askFileNames(console, banner, colors, inputFileName, listingFileName) == EscapeCode) {
    return ExitFinished;
  }
  if (isDeviceName(listingFileName)) options.printerMode = true;

  // The input and the listing stay open to the end of the run.
  // Names from the command line left the screen at its banner: a failure
  // stands where their refusals do. After the prompts it follows them.
  const int failureRow = namesGiven ? MessageRow : 0;
  const int inputFd = openForReading(inputFileName, error);
  if (inputFd < 0) {
    return reportFailure(console, colors, "Cannot open " + inputFileName + ": " + error,
                         failureRow);
  }
  LineReader input(inputFd);
  std::unique_ptr<ByteOutput> output = openListingOutput(listingFileName, inputFd, error);
  if (!output) return reportFailure(console, colors, error, failureRow);
  ListingSink sink(*output);

  showBannerScreen(console, banner, colors);
  writeMessage(console, MessageRow, "Generating cross reference for " + inputFileName);

  // The scan, with the program listing written as the lines are read.
  PageState pages(sink, options, inputFileName, stamp);
  ProgramListing listing(sink, pages, options);
  if (options.listSource) pages.writeListHeader();
  SourceReader reader(input, listing, console, sink);
  TokenHandler tokens(*table, reader, console);
  switch (scanSource(reader, tokens)) {
    case ScanOutcome::Finished:
      break;
    case ScanOutcome::Escaped:
      // What the listing received stays in it, provided it could be written.
      if (!sink.finish()) return reportFailure(console, colors, sink.error());
      showEscapeStop(console, banner, colors);
      return ExitFinished;
    case ScanOutcome::Failed:
      if (input.failed()) {
        return reportFailure(console, colors,
                             "Cannot read " + inputFileName + ": " + input.error());
      }
      return reportFailure(console, colors, sink.error());
  }

  // The report: lists 1 and 2 always, 3 and 4 on request.
  writeMessage(console, ReportRow, "Producing report.");
  CrossReferenceWriter report(*table, *words, sink, pages, options);
  report.writeList(VariableClass);
  report.writeList(RoutineClass);
  if (options.includeBuiltins) report.writeList(BuiltinClass);
  if (options.includeReserved) report.writeList(ReservedClass);
  if (!sink.finish()) return reportFailure(console, colors, sink.error());

  console.moveCursor(SummaryRow, MessageColumn);
  console.writeNumber(table->symbolCount());
  console.writeText(" symbols and ");
  console.writeNumber(table->referenceCount());
  console.writeText(" references were found.");
  console.endLine();
  writeMessage(console, FinishedRow, "The program is finished.");

  int status = ExitFinished;
  if (tokens.unrecordedOccurrences() > 0) {
    // The tables filled up: the listing is complete but for these.
    console.moveToColumn(MessageColumn);
    console.setColors(colors.errorColor);
    console.writeText("Tables full: " + std::to_string(tokens.unrecordedOccurrences()) +
                      " identifier occurrences could not be recorded.");
    console.endLine();
    status = ExitFailed;
  }
  console.setColors(ColorLightGrey, ColorBlack);
  return status;
}

}  // namespace kelda
