#pragma once
// The cross-reference of one file, shared by every face of the program: open
// the input and the listing, scan, write the lists, count. It writes nothing
// to the screen itself; the face hears of its progress through a RunObserver
// and shows the result as it likes. All the state of one file lives in the
// call, so several files can be run at once on separate threads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "options/run_options.h"
#include "report/page_layout.h"
#include "report/site_links.h"
#include "scanner/directive_state.h"
#include "scanner/include_finder.h"
#include "scanner/source_reader.h"
#include "symbols/source_map.h"
#include "symbols/symbol_table.h"
#include "symbols/word_lists.h"
#include "system/file_error.h"
#include "system/listing_output.h"
#include "system/listing_sink.h"
#include "units/interface_cache.h"

namespace kelda {

enum class RunOutcome {
  Finished,    // every identifier recorded and the listing written
  TablesFull,  // the listing written, but the tables could not hold everything
  Escaped,     // Escape during the scan; what was written stays in the listing
  OpenFailed,  // the input or the listing could not be opened; nothing written
  Failed,      // a read or write failed after both were opened
};

struct RunResult {
  RunOutcome outcome = RunOutcome::Finished;
  std::int64_t symbols = 0;     // distinct identifiers recorded
  std::int64_t references = 0;  // distinct pairs of identifier and line recorded
  std::int64_t unrecorded = 0;  // identifier occurrences that found the tables full
  FileError error;              // for OpenFailed and Failed: what failed and why
  // What the scan warned of (include files, directives), each at its file and
  // line, in the order of the scan; never a failure.
  std::vector<DirectiveWarning> warnings;
  // OpenFailed because the source's first 64 KiB hold a NUL byte (refuseBinary).
  bool notText = false;
};

// The scan's warnings in its order, each with the name of its file: the
// lexer knows a file by its number in the map only.
std::vector<DirectiveWarning> namedWarnings(const SourceReader& reader, const SourceMap& map);

// How the names of a run reach the file system.
enum class NameForm {
  Pc,    // PC names: "\\" separators, letter case matched, the four devices
  Path,  // paths used as given; the listing "-" is standard output
};

// The names of one file's run: the input as the headings show it and the
// listing file or device.
struct RunFiles {
  std::string inputName;
  std::string listingName;
  NameForm form = NameForm::Pc;
  LineEnds lineEnds = LineEnds::CrLf;
  // For NameForm::Path: whether a link at the listing's name is followed.
  ListingLinks listingLinks = ListingLinks::Follow;
  // For NameForm::Path: a source file whose first 64 KiB hold a NUL byte, as
  // no Pascal source does, is refused before its listing is opened.
  bool refuseBinary = false;
  // For a page: when it is one of a site's, its links to the rest of the site.
  const SiteLinks* site = nullptr;
};

// What a run tells its face while it goes on.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Both files are open; the scan begins.
  virtual void scanStarting(const RunFiles& files) { (void)files; }
  // The scan has ended; the lists follow.
  virtual void reportStarting() {}
};

class FileRun {
 public:
  // The settings, the word lists and the stamp are only read, and must outlive
  // the object; one FileRun may serve several threads at once.
  FileRun(const RunOptions& options, const WordLists& words, const StartStamp& stamp);

  // Cross-references one file. The console is polled for Escape and shows the
  // per-line progress during the scan (a face without a keyboard gives one
  // that answers no key and shows nothing); each thread needs its own.
  RunResult run(const RunFiles& files, Console& console, RunObserver& observer) const;
  // The same with a table of newTable()'s size, emptied first: a thread that
  // runs many files keeps one table for them all.
  RunResult run(const RunFiles& files, Console& console, RunObserver& observer,
                SymbolTable& table) const;
  // An empty table of the size the dialect needs.
  std::unique_ptr<SymbolTable> newTable() const;
  // Names resolved, the used units' interfaces come from the cache, which
  // must outlive the runs; without one their names stay external.
  void useUnits(units::InterfaceCache* cache) { units_ = cache; }

 private:
  const RunOptions& options_;
  const WordLists& words_;
  const StartStamp& stamp_;
  // The moment the page and the document name, taken once like the headings'.
  const std::string generated_;
  units::InterfaceCache* units_ = nullptr;
  // Shared by every file of the run: each include file is searched for once.
  const IncludeFinder includes_;
};

}  // namespace kelda
