#pragma once
// The forms of a run that makes one output of all its files (--find's lines,
// the stream of JSON documents, the tags files, the index), behind the one
// interface the whole run drives: the form says what the scan of each file
// must keep, takes its part of each finished file on the worker's thread,
// and writes the run's one output once every file is done.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "options/output_formats.h"
#include "options/run_options.h"
#include "report/cross_reference.h"
#include "report/file_digest.h"
#include "report/report_form.h"
#include "report/site_links.h"
#include "resolve/resolution.h"
#include "scanner/directive_state.h"
#include "scanner/include_finder.h"
#include "scanner/source_listener.h"
#include "symbols/source_map.h"
#include "system/listing_sink.h"
#include "system/source_text.h"

namespace kelda {

// What every whole-run form is made from; the options must outlive it.
struct WholeRunSetting {
  RunForm form;
  const RunOptions& options;
  std::size_t files = 0;             // how many files the run hands it
  std::size_t threads = 1;           // that the run may use for its output
  std::vector<std::string> roles{};  // --role's roles, by name
  std::vector<std::string> finds{};  // --find's names as given
  std::string output{};              // the output's name; "-" is standard output
  LineEnds lineEnds = LineEnds::Lf;
  std::string generated{};                   // the moment the documents name
  std::filesystem::path workingDirectory{};  // of the run
  std::filesystem::path outputDirectory{};   // the one the output lands in
  SitePages* sitePages = nullptr;            // the per-file run, for a site's pages
};

// A file's bytes for the forms that quote its lines, read when first asked
// for; standard input's are held from the start, as it cannot be read twice.
class SourceBytes {
 public:
  explicit SourceBytes(const std::string& path) : path_(path) {}
  SourceBytes(const std::string& path, SourceText held)
      : path_(path), text_(std::move(held)), loaded_(true) {}
  // The file's bytes read already, which must outlive this: its text is
  // made from them when first asked for, not read again.
  SourceBytes(const std::string& path, std::string_view read) : path_(path), read_(read) {}

  // The text, or null with "PATH: cannot read: reason" in `error`.
  const SourceText* text(std::string& error);

 private:
  const std::string& path_;
  std::optional<std::string_view> read_;
  SourceText text_;
  bool loaded_ = false;
};

// One file's finished scan as the worker hands it over; valid during take().
struct ScannedFile {
  const std::string& path;                        // as the run was given it
  const CrossReference& entries;                  // the arranged table
  const SiteTap& tap;                             // what the form's tap heard
  LineNumber lineCount = 0;                       // of the source
  std::int64_t unrecorded = 0;                    // occurrences that found the tables full
  const std::vector<DirectiveWarning>& warnings;  // in the order of the scan
  SourceBytes& source;                            // its text, when a form quotes it
  const ResolvedNames& resolved;                  // under --resolve; no resolution otherwise
  // The files the scan read, the source and its include files: a
  // position of the scan (a line of the entries or the tap) as a file's line.
  const SourceMap& map;
  LineNumber lastPosition = 0;                 // of the scan, across its files
  const std::vector<InactiveLines>& inactive;  // the lines the conditionals left out
};

class WholeRunForm {
 public:
  virtual ~WholeRunForm() = default;

  // A tap for one file's scan, keeping what this form needs of it.
  virtual SiteTap newTap() const { return SiteTap(false); }
  // Whether mayHold can say false, so that a run may read a file's bytes first.
  virtual bool skipsFiles() const { return false; }
  // False only when the scan of a file of these bytes at `path`, with
  // whatever it may include (found by `includes`; null when the scan follows
  // no include), can give this form nothing, so that the file need not be
  // scanned. Called on the workers' threads.
  virtual bool mayHold(std::string_view /*bytes*/, const std::string& /*path*/,
                       const IncludeFinder* /*includes*/) const {
    return true;
  }
  // Keeps this form's part of file `index` (below the setting's count).
  // Called on the workers' threads, at the same time for different files.
  // Returns the failure "PATH: reason", or empty.
  virtual std::string take(std::size_t index, const ScannedFile& file) = 0;
  // Once every file is done: the run's output, from the files taken, in the
  // order of their indexes.
  virtual void write(ListingSink& sink) = 0;
  // For a query: whether any file held what was asked for.
  virtual bool found() const { return false; }
};

// The parts of include files that a run's scans make, each distinct one
// held once: an include file read by many sources under the same
// conditions gives them all the same part, which is then kept and folded
// once. A part is compared by its key, what the scan reported of the file
// (never its path alone), and remembers the first scan in run order that
// gave it, as the forms order the copies of one file by their scans. Safe
// to use on the workers' threads at once.
template <typename Key, typename Part>
class IncludedParts {
 public:
  struct Held {
    std::size_t scan;   // the first scan in run order that gave it
    FileNumber number;  // the file's number in that scan
    std::string path;
    Key key;
    Part part{};
    // Every scan that gave it, with the file's number there, in the order taken.
    std::vector<std::pair<std::size_t, FileNumber>> givers{};
  };

  // The room for scan `scan`'s part of its file `number` at `path`, to be
  // filled by the caller; null when an equal key is held already, which then
  // counts the scan among those that gave it.
  Part* claim(const std::string& path, std::size_t scan, FileNumber number, Key key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Held*>& ofPath = byPath_[path];
    for (Held* held : ofPath) {
      if (held->key == key) {
        held->givers.emplace_back(scan, number);
        if (scan < held->scan) {
          held->scan = scan;
          held->number = number;
        }
        return nullptr;
      }
    }
    Held& added = held_.emplace_back(Held{scan, number, path, std::move(key)});
    added.givers.emplace_back(scan, number);
    ofPath.push_back(&added);
    return &added.part;
  }

  // Every part held under each scan that gave it, with the file's number
  // there (once the scans are done).
  std::vector<std::vector<std::pair<FileNumber, Held*>>> byGiver(std::size_t scans) {
    std::vector<std::vector<std::pair<FileNumber, Held*>>> parts(scans);
    for (Held& held : held_) {
      for (const auto& [scan, number] : held.givers) {
        if (scan < scans) parts[scan].emplace_back(number, &held);
      }
    }
    return parts;
  }

  // Every part held, by the scan that first gave it (once the scans are done).
  std::vector<std::vector<Held*>> byScan(std::size_t scans) {
    std::vector<std::vector<Held*>> parts(scans);
    for (Held& held : held_) {
      if (held.scan < scans) parts[held.scan].push_back(&held);
    }
    for (std::vector<Held*>& ofScan : parts) {
      std::sort(ofScan.begin(), ofScan.end(),
                [](const Held* a, const Held* b) { return a->number < b->number; });
    }
    return parts;
  }

 private:
  std::mutex mutex_;
  std::deque<Held> held_;  // a deque, so that the pointers stay
  std::unordered_map<std::string, std::vector<Held*>> byPath_;
};

// The form the setting names: the only place that chooses by the run form.
std::unique_ptr<WholeRunForm> makeWholeRunForm(const WholeRunSetting& setting);

// Whether --role's roles (by name) take the occurrence's role: every role
// when none was named; "declaration" takes a body's heading too.
bool roleAsked(const std::vector<std::string>& roles, resolve::Role role);

// What `write` wrote, collected: a file's part of an output written later.
// It is written into `room` (emptied first) when one is given.
std::string collectedText(LineEnds lineEnds, const std::function<void(ListingSink&)>& write,
                          std::string room = {});

// The path as a file in `directory` names it: relative to it (the path
// itself when it cannot be made so).
std::string pathFromDirectory(const std::string& path, const std::filesystem::path& directory);

}  // namespace kelda
