#include "driver/file_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "driver/console_scan.h"
#include "report/cross_reference.h"
#include "report/report_facts.h"
#include "report/report_form.h"
#include "resolve/lexeme_tap.h"
#include "resolve/resolver.h"
#include "scanner/include_finder.h"
#include "scanner/source_reader.h"
#include "scanner/token_handler.h"
#include "symbols/source_map.h"
#include "symbols/symbol_table.h"
#include "system/descriptor_io.h"
#include "system/file_system.h"
#include "system/line_reader.h"
#include "system/listing_output.h"
#include "system/listing_sink.h"
#include "system/source_open.h"

namespace kelda {

namespace {

int duplicateStandardInput(std::string& error) {
  const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) error = std::strerror(errno);
  return fd;
}

RunResult failure(RunOutcome outcome, FileError error) {
  RunResult result;
  result.outcome = outcome;
  result.error = std::move(error);
  return result;
}

FileError inputError(const RunFiles& files, FileOperation operation, std::string reason) {
  return {FailedFile::Input, operation, files.inputName, std::move(reason), 0};
}

}  // namespace

std::vector<DirectiveWarning> namedWarnings(const SourceReader& reader, const SourceMap& map) {
  std::vector<DirectiveWarning> warnings = reader.warnings();
  for (DirectiveWarning& warning : warnings) {
    if (warning.file.empty()) warning.file = map.fileName(warning.fileNumber);
  }
  return warnings;
}

FileRun::FileRun(const RunOptions& options, const WordLists& words, const StartStamp& stamp)
    : options_(options),
      words_(words),
      stamp_(stamp),
      generated_(generatedStamp()),
      includes_(options.includePaths) {}

std::unique_ptr<SymbolTable> FileRun::newTable() const {
  return std::make_unique<SymbolTable>(tableSizeOf(options_.dialect), words_.classifier());
}

RunResult FileRun::run(const RunFiles& files, Console& console, RunObserver& observer) const {
  // The tables are large: on the heap.
  const std::unique_ptr<SymbolTable> table = newTable();
  return run(files, console, observer, *table);
}

RunResult FileRun::run(const RunFiles& files, Console& console, RunObserver& observer,
                       SymbolTable& table) const {
  // The input and the listing stay open to the end of the run.
  std::string error;
  const bool pc = files.form == NameForm::Pc;
  // "-" is standard input, read through a descriptor of its own, which the
  // run closes.
  const bool standardInput = !pc && files.inputName == "-";
  const int inputFd = pc              ? openForReading(files.inputName, error)
                      : standardInput ? duplicateStandardInput(error)
                                      : openSourcePath(files.inputName, error);
  if (inputFd < 0) {
    return failure(RunOutcome::OpenFailed, inputError(files, FileOperation::Open, error));
  }
  LineReader input(inputFd);
  // Looked at through the descriptor the run reads, not by a second open.
  if (files.refuseBinary && !pc && !standardInput && input.firstBlockHoldsNul()) {
    RunResult refused;
    refused.outcome = RunOutcome::OpenFailed;
    refused.notText = true;
    return refused;
  }
  std::unique_ptr<ByteOutput> output;
  FileError listingError;
  if (pc) {
    output = openListingOutput(files.listingName, inputFd, listingError);
  } else if (files.listingName == "-") {
    output = openStandardOutputListing();
  } else {
    output = openListingPath(files.listingName, inputFd, files.listingLinks, listingError);
  }
  if (!output) return failure(RunOutcome::OpenFailed, listingError);
  ListingSink sink(*output, files.lineEnds);
  table.clear();

  observer.scanStarting(files);

  // The form hears the source and, if it wants them, the tokens as the scan
  // goes; the entries and the facts once it has ended.
  ReportFacts facts;
  facts.inputFileName = files.inputName;
  facts.dialect = options_.dialect;
  facts.generated = generated_;
  const std::unique_ptr<ReportForm> form =
      makeReportForm({sink, table, options_, facts, stamp_, files.site});
  form->begin();
  ConsoleScanControl control(console);
  SourceReader reader(input, *form, control);
  // The FPC dialect reads the source with its include files, as fpc does.
  SourceMap sourceMap(files.inputName);
  if (options_.followIncludes && dialectRow(options_.dialect).lexer == Lexer::Modern) {
    reader.followIncludes(includes_, sourceMap, files.inputName);
    facts.sourceMap = &sourceMap;
  }
  TokenHandler tokens(table, options_.dialect);
  // With names resolved the scan also keeps the tokens for the resolver.
  resolve::LexemeList lexemes;
  resolve::LexemeTap lexemeTap(lexemes);
  const bool resolving = options_.resolveNames && options_.dialect == Dialect::FPC;
  switch (form->scan({reader, tokens, control, options_}, resolving ? &lexemeTap : nullptr)) {
    case ScanOutcome::Finished:
      break;
    case ScanOutcome::Escaped:
      // What the listing received stays in it, provided it could be written.
      if (!sink.finish()) return failure(RunOutcome::Failed, sink.error());
      return failure(RunOutcome::Escaped, {});
    case ScanOutcome::Failed:
      if (input.failed()) {
        return failure(RunOutcome::Failed, inputError(files, FileOperation::Read, input.error()));
      }
      return failure(RunOutcome::Failed, sink.error());
  }

  observer.reportStarting();
  facts.lineCount = reader.lineNumber();
  facts.longestIncludedFile = reader.longestFile();
  facts.unrecorded = tokens.unrecordedOccurrences();
  facts.warnings = namedWarnings(reader, sourceMap);
  facts.inactive = reader.inactiveLines();
  std::optional<resolve::Resolution> resolution;
  if (resolving) {
    const std::unique_ptr<resolve::UsedUnits> used =
        units_ != nullptr ? units_->forSource(files.inputName) : nullptr;
    resolution = resolve::resolveNames(lexemes, used.get());
  }
  const ResolvedNames resolved{resolution ? &*resolution : nullptr, &lexemes};
  const CrossReference entries(table);
  form->finish({entries, facts, resolved});
  if (!sink.finish()) return failure(RunOutcome::Failed, sink.error());

  RunResult result;
  result.symbols = table.symbolCount();
  result.references = table.referenceCount();
  result.unrecorded = facts.unrecorded;
  result.warnings = std::move(facts.warnings);
  // The tables filled up: the listing is complete but for these.
  if (result.unrecorded > 0) result.outcome = RunOutcome::TablesFull;
  return result;
}

}  // namespace kelda
