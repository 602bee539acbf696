#include "driver/whole_run.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "driver/file_run.h"
#include "driver/site_run.h"
#include "options/dialects.h"
#include "options/output_formats.h"
#include "report/cross_reference.h"
#include "report/report_facts.h"
#include "report/whole_run_form.h"
#include "resolve/lexeme_tap.h"
#include "resolve/resolver.h"
#include "scanner/include_finder.h"
#include "scanner/scan_control.h"
#include "scanner/scan_source.h"
#include "scanner/source_listener.h"
#include "scanner/source_reader.h"
#include "scanner/token_handler.h"
#include "symbols/source_map.h"
#include "system/descriptor_io.h"
#include "system/kept_to_exit.h"
#include "system/line_reader.h"
#include "system/listing_output.h"
#include "system/source_open.h"
#include "system/source_text.h"
#include "units/interface_cache.h"
#include "units/unit_finder.h"

namespace kelda {

namespace {

// Names resolved, how many of the largest files a worker's share is handed
// out before the others.
constexpr std::size_t LargestFirstPerWorker = 2;

RunForm formOf(const UnixCommandLine& line) {
  if (!line.finds.empty()) return RunForm::Find;
  if (line.index && line.format == OutputFormat::Html) return RunForm::SiteIndex;
  if (line.index)
    return line.format == OutputFormat::Json ? RunForm::JsonIndex : RunForm::TextIndex;
  return *line.streamForm;
}

// What one file gives the run beside the form's own part.
struct Outcome {
  std::string error;  // "PATH: reason" when the file failed
  std::int64_t symbols = 0;
  std::int64_t references = 0;
  std::int64_t unrecorded = 0;
  std::vector<DirectiveWarning> warnings;
};

// Standard input can be read only once, and the forms that quote lines read
// them after the scan: it is held whole, and the scan reads a copy in memory.
int heldStandardInput(SourceText& held, std::string& error) {
  if (!held.read(STDIN_FILENO, error)) return -1;
  const int fd = memfd_create("standard input", MFD_CLOEXEC);
  const int failed = fd < 0 ? errno : writeAll(fd, held.bytes().data(), held.bytes().size());
  if (failed == 0 && ::lseek(fd, 0, SEEK_SET) == 0) return fd;
  error = std::strerror(failed != 0 ? failed : errno);
  if (fd >= 0) ::close(fd);
  return -1;
}

// What a look at a file's bytes before its scan found.
enum class Look {
  Nothing,  // the form can take nothing of it: not scanned
  Held,     // the bytes are read whole, for the scan to read
  Unread,   // not a regular file, or not read whole: the scan reads the file
};

// Reads the open regular file whole into `bytes` and asks the form whether
// it can take anything of them. Anything unsure (a read that fails, a file
// that changes size) leaves it to the scan, which reads the file from its start.
Look lookAtBytes(int fd, const WholeRunForm& form, const std::string& path,
                 const IncludeFinder* includes, std::string& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Look::Unread;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read =
        ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return Look::Unread;
    got += static_cast<std::size_t>(read);
  }
  char more = 0;
  if (::pread(fd, &more, 1, static_cast<off_t>(got)) != 0) return Look::Unread;
  return form.mayHold(bytes, path, includes) ? Look::Held : Look::Nothing;
}

// Scans one source with the thread's table and hands the result to the form.
// With `skipping`, a file whose bytes the form says cannot hold its part is
// not scanned, and one that may is scanned from those bytes; `bytes` is the
// thread's room for them.
Outcome scanFile(const std::string& path, std::size_t index, SymbolTable& table,
                 const RunOptions& options, const IncludeFinder& includes,
                 units::InterfaceCache* units, WholeRunForm& form, bool skipping,
                 std::string& bytes) {
  Outcome outcome;
  std::string error;
  SourceText held;
  const bool standardInput = path == "-";
  const int fd = standardInput ? heldStandardInput(held, error) : openSourcePath(path, error);
  if (fd < 0) {
    outcome.error = path + (standardInput ? ": cannot read: " : ": cannot open: ") + error;
    return outcome;
  }
  // The FPC dialect reads the source with its include files, as fpc does.
  const bool following =
      options.followIncludes && dialectRow(options.dialect).lexer == Lexer::Modern;
  const Look look = skipping && !standardInput
                        ? lookAtBytes(fd, form, path, following ? &includes : nullptr, bytes)
                        : Look::Unread;
  if (look == Look::Nothing) {
    ::close(fd);
    return outcome;
  }
  if (look == Look::Held) ::close(fd);
  std::optional<LineReader> reading;
  if (look == Look::Held) {
    reading.emplace(std::string_view(bytes));
  } else {
    reading.emplace(fd);
  }
  LineReader& input = *reading;
  NoSourceListener listener;
  UnwatchedScan control;
  SourceReader reader(input, listener, control);
  SourceMap sourceMap(path);
  if (following) reader.followIncludes(includes, sourceMap, path);
  TokenHandler tokens(table, options.dialect);
  table.clear();
  SiteTap tap = form.newTap();
  // With names resolved the scan also keeps the tokens for the resolver.
  resolve::LexemeList lexemes;
  resolve::LexemeTap lexemeTap(lexemes);
  const bool resolving = options.resolveNames && options.dialect == Dialect::FPC;
  if (scanWithForm({reader, tokens, control, options}, tap, resolving ? &lexemeTap : nullptr) !=
      ScanOutcome::Finished) {
    outcome.error = path + ": cannot read: " + input.error();
    return outcome;
  }
  outcome.symbols = table.symbolCount();
  outcome.references = table.referenceCount();
  outcome.unrecorded = tokens.unrecordedOccurrences();
  outcome.warnings = namedWarnings(reader, sourceMap);
  std::optional<resolve::Resolution> resolution;
  if (resolving) {
    // A used unit among the run's files or on the unit path ties its names there.
    const std::unique_ptr<resolve::UsedUnits> used =
        units != nullptr ? units->forSource(path) : nullptr;
    resolution = resolve::resolveNames(lexemes, used.get());
  }
  const ResolvedNames resolved{resolution ? &*resolution : nullptr, &lexemes};
  const CrossReference entries(table);
  SourceBytes source = standardInput        ? SourceBytes(path, std::move(held))
                       : look == Look::Held ? SourceBytes(path, std::string_view(bytes))
                                            : SourceBytes(path);
  outcome.error = form.take(
      index, {path, entries, tap, reader.lineNumber(), outcome.unrecorded, outcome.warnings, source,
              resolved, sourceMap, reader.position(), reader.inactiveLines()});
  return outcome;
}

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
                const RunOptions& options, const WordLists& words, const WholeRunTelling& telling) {
  const auto& tell = telling.tell;
  const RunForm form = formOf(line);
  const bool query = runFormRow(form).query;
  const int failedStatus = query ? 2 : 1;
  const std::string output = wholeRunOutputName(line);
  std::vector<std::string> paths;
  for (const PlannedSource& source : sources) {
    if (source.fault.empty()) paths.push_back(source.path);
  }
  if (outputIsASource(output, paths)) {
    tell(output + ": is one of the sources; nothing was written");
    return 2;
  }

  std::error_code failure;
  const std::filesystem::path cwd = std::filesystem::current_path(failure);
  WholeRunSetting setting{form, options};
  setting.files = sources.size();
  setting.finds = line.finds;
  setting.roles = line.roles;
  setting.output = output;
  setting.lineEnds = options.printerMode || line.crlf ? LineEnds::CrLf : LineEnds::Lf;
  setting.generated = generatedStamp();
  setting.workingDirectory = cwd;
  setting.outputDirectory =
      output == "-" ? cwd : std::filesystem::absolute(output, failure).parent_path();
  std::size_t threads = line.jobs > 0 ? static_cast<std::size_t>(line.jobs)
                                      : std::max(1u, std::thread::hardware_concurrency());
  threads = std::min<std::size_t>(threads, MaxJobsAtOnce);
  setting.threads = threads;
  const std::size_t workers = std::max<std::size_t>(1, std::min(threads, sources.size()));
  SitePageRun sitePages(sources, line.outputDirectory.value_or(""), options, words,
                        setting.lineEnds, workers, tell);
  setting.sitePages = &sitePages;
  std::unique_ptr<WholeRunForm> made = makeWholeRunForm(setting);

  // Names resolved across the run's files and the unit path; each used
  // unit's interface is read once for all the files.
  std::unique_ptr<units::InterfaceCache> unitCache;
  if (options.resolveNames && options.dialect == Dialect::FPC) {
    unitCache = std::make_unique<units::InterfaceCache>(
        options, units::UnitFinder(paths, options.unitPaths));
  }
  // The run holds each file's part to its end while every worker makes and
  // drops its own scans: a fixed threshold keeps the allocator from holding
  // tens of MiB of freed room in each thread's arena.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
  // One finder for the run, so that an include file met again is not looked for again.
  const IncludeFinder includes(options.includePaths);
  std::vector<Outcome> outcomes(sources.size());
  const DialectRow& row = dialectRow(options.dialect);
  std::atomic<std::size_t> next{0};
  // A file whose warnings are not told need not be scanned when the form
  // can take nothing of it.
  const bool skipping = made->skipsFiles() && line.noWarnings;
  // On several threads the files are handed out largest first, so that no
  // large file is begun last and keeps one thread working after the others
  // have stopped; each file's part is still kept by its place in the run.
  // Names resolved, only the largest few go first and the rest keep the
  // run's order: files side by side use the same units, whose interfaces
  // the cache then still holds, where by size they are read again and again.
  std::vector<std::size_t> handedOut(sources.size());
  for (std::size_t i = 0; i < handedOut.size(); ++i) handedOut[i] = i;
  const auto larger = [&](std::size_t a, std::size_t b) {
    return sources[a].look.size > sources[b].look.size;
  };
  if (workers > 1 && !unitCache) {
    std::stable_sort(handedOut.begin(), handedOut.end(), larger);
  } else if (workers > 1) {
    const std::size_t first = std::min(handedOut.size(), workers * LargestFirstPerWorker);
    std::vector<std::size_t> bySize = handedOut;
    std::partial_sort(
        bySize.begin(), bySize.begin() + static_cast<std::ptrdiff_t>(first), bySize.end(),
        [&](std::size_t a, std::size_t b) { return larger(a, b) || (!larger(b, a) && a < b); });
    std::vector<char> early(sources.size(), 0);
    for (std::size_t n = 0; n < first; ++n) early[bySize[n]] = 1;
    std::size_t at = first;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (early[i] == 0) bySize[at++] = i;
    }
    handedOut = std::move(bySize);
  }
  auto work = [&] {
    SymbolTable table(TableSize{row.maxSymbols, row.maxReferences, row.nameLength},
                      words.classifier());
    std::string bytes;
    for (std::size_t n = next++; n < sources.size(); n = next++) {
      const std::size_t i = handedOut[n];
      if (!sources[i].fault.empty()) {
        outcomes[i].error = sources[i].fault;
        continue;
      }
      outcomes[i] = scanFile(sources[i].path, i, table, options, includes, unitCache.get(), *made,
                             skipping, bytes);
    }
  };
  if (workers == 1) {
    work();
  } else {
    std::vector<std::thread> running;
    for (std::size_t i = 0; i < workers; ++i) running.emplace_back(work);
    for (std::thread& thread : running) thread.join();
  }

  int status = 0;
  std::int64_t symbols = 0, references = 0;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const Outcome& outcome = outcomes[i];
    // Warnings come whatever -q says, and never change the status.
    if (!line.noWarnings && !outcome.warnings.empty()) telling.warn(outcome.warnings);
    if (!outcome.error.empty()) {
      tell(outcome.error);
      status = failedStatus;
    } else if (outcome.unrecorded > 0 && !query) {
      tell(sources[i].path + ": " + tablesFullText(outcome.unrecorded));
      status = failedStatus;
    }
    symbols += outcome.symbols;
    references += outcome.references;
  }
  // Each unit found nowhere is told once, after the files' own reports.
  if (unitCache && !line.noWarnings) {
    for (const std::string& unit : unitCache->notFound()) {
      tell("unit " + unit + " not found on the unit path");
    }
  }

  FileError opening;
  std::unique_ptr<ByteOutput> target =
      output == "-"
          ? openStandardOutputListing()
          : openListingPath(output, -1, line.output ? ListingLinks::Follow : ListingLinks::Replace,
                            opening);
  if (!target) {
    tell(opening.path + ": cannot " + std::string(operationVerb(opening.operation)) + ": " +
         opening.reason);
    return failedStatus;
  }
  ListingSink sink(*target, setting.lineEnds);
  made->write(sink);
  const bool found = made->found();
  // What the files gave and the units read are needed no more: the exit
  // gives back their millions of blocks at once.
  keepToExit(std::move(made));
  keepToExit(std::move(unitCache));
  if (sitePages.told()) status = failedStatus;
  if (!sink.finish()) {
    const FileError& error = sink.error();
    tell(error.path + ": cannot " + std::string(operationVerb(error.operation)) + ": " +
         error.reason);
    return failedStatus;
  }
  if (query) return status != 0 ? status : (found ? 0 : 1);
  if (!line.quiet) {
    std::size_t files = 0;
    for (const Outcome& outcome : outcomes) files += outcome.error.empty() ? 1 : 0;
    tell(std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(symbols) +
         " symbols, " + std::to_string(references) + " references -> " +
         (output == "-" ? std::string("standard output") : output));
  }
  return status;
}

}  // namespace kelda
