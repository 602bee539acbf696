#include "driver/whole_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "options/dialects.h"
#include "options/output_formats.h"
#include "report/cross_reference.h"
#include "report/file_digest.h"
#include "report/find_form.h"
#include "report/json_report.h"
#include "report/report_facts.h"
#include "report/run_index.h"
#include "report/tags_form.h"
#include "scanner/scan_control.h"
#include "scanner/scan_source.h"
#include "scanner/source_listener.h"
#include "scanner/source_reader.h"
#include "scanner/token_handler.h"
#include "system/ascii_text.h"
#include "system/line_reader.h"
#include "system/listing_output.h"
#include "system/source_open.h"
#include "system/source_text.h"
#include "system/text_output.h"

namespace kelda {

namespace {

using Form = RunForm;

Form formOf(const UnixCommandLine& line) {
  if (!line.finds.empty()) return Form::Find;
  if (line.index) return line.format == OutputFormat::Json ? Form::JsonIndex : Form::TextIndex;
  return *line.streamForm;
}

// What one file gives the run.
struct Piece {
  std::string error;  // "PATH: reason" when the file failed
  std::int64_t symbols = 0;
  std::int64_t references = 0;
  std::int64_t unrecorded = 0;
  bool found = false;
  std::string text;  // its part of the output, for the forms written file by file
  std::vector<TagRow> tags;
  FileDigest digest;  // for the index
};

// The path as a tags file in `directory` names it: relative to it.
std::string pathFromDirectory(const std::string& path, const std::filesystem::path& directory) {
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
  if (failure) return path;
  const std::filesystem::path relative =
      absolute.lexically_normal().lexically_relative(directory.lexically_normal());
  return relative.empty() ? path : relative.string();
}

class WholeRun {
 public:
  WholeRun(const UnixCommandLine& line, const RunOptions& options)
      : line_(line), options_(options), form_(formOf(line)) {
    for (const std::string& name : line.finds) {
      std::string key = name.substr(0, KeyWidth);
      capitalise(key);
      keys_.push_back(std::move(key));
    }
    output_ = wholeRunOutputName(line);
    std::error_code failure;
    const std::filesystem::path cwd = std::filesystem::current_path(failure);
    const std::filesystem::path outputDirectory =
        output_ == "-" ? cwd : std::filesystem::absolute(output_, failure).parent_path();
    tagsDirectory_ = outputDirectory;
    workingDirectory_ = cwd;
  }

  std::string shownPath(const std::string& path) const {
    switch (form_) {
      case Form::Ctags:
      case Form::Etags:
        return output_ == "-" ? path : pathFromDirectory(path, tagsDirectory_);
      case Form::TextIndex:
      case Form::JsonIndex:
        return pathFromDirectory(path, workingDirectory_);
      case Form::Find:
      case Form::JsonLines:
        break;
    }
    return path;
  }

  // Scans one source with the table and tap of the thread.
  Piece scan(const std::string& path, SymbolTable& table) const {
    Piece piece;
    std::string error;
    const int fd = openSourcePath(path, error);
    if (fd < 0) {
      piece.error = path + ": cannot open: " + error;
      return piece;
    }
    LineReader input(fd);
    NoSourceListener listener;
    UnwatchedScan control;
    SourceReader reader(input, listener, control);
    TokenHandler tokens(table, options_.dialect);
    table.clear();
    const bool everySite = form_ == Form::Find || form_ == Form::JsonIndex;
    SiteTap tap(everySite);
    if (form_ == Form::Find) tap.keepSitesOf(keys_);
    ScanConsumer consumer(tokens, control, reader, tap);
    if (scanSource(reader, consumer, options_) != ScanOutcome::Finished) {
      piece.error = path + ": cannot read: " + input.error();
      return piece;
    }
    piece.symbols = table.symbolCount();
    piece.references = table.referenceCount();
    piece.unrecorded = tokens.unrecordedOccurrences();
    CrossReference walk(table);
    const std::string shown = shownPath(path);
    TextOutput collected;
    ListingSink sink(collected, options_.printerMode || line_.crlf ? LineEnds::CrLf : LineEnds::Lf);
    if (form_ == Form::JsonLines) {
      ReportFacts facts;
      facts.inputFileName = path;
      facts.dialect = options_.dialect;
      facts.generated = generated_;
      facts.lineCount = reader.lineNumber();
      facts.unrecorded = piece.unrecorded;
      writeJsonReport(sink, walk, facts, {}, JsonLayout::OneLine);
      (void)sink.finish();
      piece.text = collected.take();
      return piece;
    }
    FileDigest digest =
        tap.digest(table, path, reader.lineNumber(), tokens.unrecordedOccurrences());
    if (form_ == Form::TextIndex || form_ == Form::JsonIndex) {
      piece.digest = std::move(digest);
      return piece;
    }
    std::vector<NameSite> sites;
    if (form_ == Form::Find) {
      sites = sitesOfKeys(digest, keys_);
      piece.found = !sites.empty();
      if (sites.empty()) return piece;
    }
    SourceText text;
    if (!text.load(path, error)) {
      piece.error = path + ": cannot read: " + error;
      return piece;
    }
    if (form_ == Form::Find) {
      writeFindLines(sink, path, sites, text);
    } else {
      piece.tags = tagRowsOf(digest, text, shown);
      if (form_ == Form::Etags) writeEtagsSection(sink, piece.tags, text);
    }
    (void)sink.finish();
    piece.text = collected.take();
    return piece;
  }

  Form form() const { return form_; }
  const std::string& output() const { return output_; }
  const std::string& generated() const { return generated_; }

 private:
  const UnixCommandLine& line_;
  const RunOptions& options_;
  Form form_;
  std::vector<std::string> keys_;
  std::string output_;
  std::filesystem::path tagsDirectory_;
  std::filesystem::path workingDirectory_;
  const std::string generated_ = generatedStamp();
};

// Whether the output would be one of the sources (an existing file only).
bool outputIsASource(const std::string& output, const std::vector<std::string>& sources) {
  struct stat target {};
  if (output == "-" || ::stat(output.c_str(), &target) != 0) return false;
  for (const std::string& source : sources) {
    struct stat info {};
    if (::stat(source.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
        info.st_ino == target.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string wholeRunOutputName(const UnixCommandLine& line) {
  const RunFormRow& row = runFormRow(formOf(line));
  if (line.output) return *line.output;
  if (line.outputDirectory) {
    return (std::filesystem::path(*line.outputDirectory) / row.outputInDirectory).string();
  }
  return std::string(row.output);
}

int runWholeRun(const UnixCommandLine& line, const std::vector<PlannedSource>& sources,
                const RunOptions& options, const WordLists& words,
                const std::function<void(const std::string&)>& tell) {
  const WholeRun run(line, options);
  const bool finding = run.form() == Form::Find;
  const int failedStatus = finding ? 2 : 1;
  std::vector<std::string> paths;
  for (const PlannedSource& source : sources) {
    if (source.fault.empty()) paths.push_back(source.path);
  }
  if (outputIsASource(run.output(), paths)) {
    tell(run.output() + ": is one of the sources; nothing was written");
    return 2;
  }

  std::vector<Piece> pieces(sources.size());
  const DialectRow& row = dialectRow(options.dialect);
  std::size_t workers = line.jobs > 0 ? static_cast<std::size_t>(line.jobs)
                                      : std::max(1u, std::thread::hardware_concurrency());
  workers = std::max<std::size_t>(1, std::min({workers, sources.size(), MaxJobsAtOnce + 0ul}));
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    SymbolTable table(TableSize{row.maxSymbols, row.maxReferences}, words.classifier());
    for (std::size_t i = next++; i < sources.size(); i = next++) {
      if (!sources[i].fault.empty()) {
        pieces[i].error = sources[i].fault;
        continue;
      }
      pieces[i] = run.scan(sources[i].path, table);
    }
  };
  if (workers == 1) {
    work();
  } else {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
  }

  int status = 0;
  bool found = false;
  std::int64_t symbols = 0, references = 0;
  for (const Piece& piece : pieces) {
    if (!piece.error.empty()) {
      tell(piece.error);
      status = failedStatus;
    } else if (piece.unrecorded > 0 && !finding) {
      tell(sources[static_cast<std::size_t>(&piece - pieces.data())].path + ": " +
           tablesFullText(piece.unrecorded));
      status = failedStatus;
    }
    found = found || piece.found;
    symbols += piece.symbols;
    references += piece.references;
  }

  FileError failure;
  std::unique_ptr<ByteOutput> output =
      run.output() == "-"
          ? openStandardOutputListing()
          : openListingPath(run.output(), -1,
                            line.output ? ListingLinks::Follow : ListingLinks::Replace, failure);
  if (!output) {
    tell(failure.path + ": cannot " + std::string(operationVerb(failure.operation)) + ": " +
         failure.reason);
    return failedStatus;
  }
  const bool crlf = options.printerMode || line.crlf;
  ListingSink sink(*output, crlf ? LineEnds::CrLf : LineEnds::Lf);
  switch (run.form()) {
    case Form::Find:
    case Form::JsonLines:
    case Form::Etags:
      for (const Piece& piece : pieces) sink.writeText(piece.text);
      break;
    case Form::Ctags: {
      std::vector<TagRow> rows;
      for (Piece& piece : pieces) {
        std::move(piece.tags.begin(), piece.tags.end(), std::back_inserter(rows));
      }
      writeCtags(sink, rows, KELDA_VERSION);
      break;
    }
    case Form::TextIndex:
    case Form::JsonIndex: {
      std::vector<FileDigest> files;
      std::vector<std::string> shown;
      for (Piece& piece : pieces) {
        if (!piece.error.empty()) continue;
        shown.push_back(run.shownPath(piece.digest.path));
        files.push_back(std::move(piece.digest));
      }
      if (run.form() == Form::TextIndex) {
        writeTextIndex(sink, files, shown, options);
      } else {
        ReportFacts facts;
        facts.dialect = options.dialect;
        facts.generated = run.generated();
        writeJsonIndex(sink, files, shown, facts);
      }
      break;
    }
  }
  if (!sink.finish()) {
    const FileError& error = sink.error();
    tell(error.path + ": cannot " + std::string(operationVerb(error.operation)) + ": " +
         error.reason);
    return failedStatus;
  }
  if (finding) return status != 0 ? status : (found ? 0 : 1);
  if (!line.quiet) {
    std::size_t files = 0;
    for (const Piece& piece : pieces) files += piece.error.empty() ? 1 : 0;
    tell(std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(symbols) +
         " symbols, " + std::to_string(references) + " references -> " +
         (run.output() == "-" ? std::string("standard output") : run.output()));
  }
  return status;
}

}  // namespace kelda
