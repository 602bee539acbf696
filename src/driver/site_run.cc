/*
 * Writes a site's pages in two steps. First, planning gives each chosen source a page path
 * relative to the output directory, tells the refusals and creates the directories the pages need.
 * Writing then takes pages carrying such paths and their links, and runs each through one shared
 * FileRun on one or more threads. Failures from both steps go through the same teller, which also
 * sets the flag that something was told.
 */
#include "driver/site_run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "driver/file_run.h"
#include "driver/silent_console.h"
#include "report/page_layout.h"
#include "report/site_index.h"
#include "system/message_quoting.h"
#include "units/unit_finder.h"

namespace kelda {

SitePageRun::SitePageRun(const std::vector<PlannedSource>& sources, std::string directory,
                         const RunOptions& options, const WordLists& words, LineEnds lineEnds,
                         std::size_t workers, std::function<void(const std::string&)> tell)
    : sources_(sources),
      directory_(std::move(directory)),
      options_(options),
      words_(words),
      lineEnds_(lineEnds),
      workers_(workers),
      tell_(std::move(tell)) {}

// The result runs parallel to the given indexes: entry i belongs to files[i], and an empty string
// means that file has no page.
std::vector<std::string> SitePageRun::plan(const std::vector<std::size_t>& files) {
  namespace fs = std::filesystem;
  std::vector<std::string> kept, paths, listings;
  for (const std::size_t file : files) {
    kept.push_back(sources_[file].kept);
    paths.push_back(sources_[file].path);
  }
  // The empty directory keeps these paths relative to the site's root, so they can be compared
  // with the index's name; the joined listings serve the checks and the disk.
  std::vector<std::string> pages = mirroredListingPaths(kept, "", OutputFormat::Html);
  for (const std::string& page : pages) listings.push_back((fs::path(directory_) / page).string());
  std::vector<std::string> refusal(files.size());
  // A fault's source is a position in these local lists, not an index into the run's sources.
  for (const ListingFault& fault : listingFaults(paths, listings)) {
    refusal[fault.source] = fault.message;
  }
  std::set<std::string> made;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (refusal[i].empty() && pages[i] == SiteIndexName) {
      refusal[i] = paths[i] + ": its page would be the site's index " + quotedName(listings[i]);
    }
    // Standard input is read once, for the index: its page would be empty.
    if (refusal[i].empty() && paths[i] == "-") {
      refusal[i] = "standard input: a site has no page for it, as it is read only once";
    }
    const std::string parent = fs::path(listings[i]).parent_path();
    // The order of the tests matters: a refused page never records its parent, so no directory is
    // made for its sake. With two accepted pages under out/a, only the first creates it.
    if (!refusal[i].empty() || parent.empty() || !made.insert(parent).second) continue;
    std::error_code failure;
    fs::create_directories(parent, failure);
    if (failure) refusal[i] = quotedName(parent) + ": cannot create: " + failure.message();
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (refusal[i].empty()) continue;
    tell(refusal[i]);
    // Cleared rather than erased, so later pages keep their positions.
    pages[i].clear();
  }
  return pages;
}

void SitePageRun::write(const std::vector<SitePage>& pages) {
  // One slot a page: each worker writes only the slots of pages it claimed, so no lock is needed,
  // and failures are told in page order.
  std::vector<std::string> failures(pages.size());
  // A page's heading names no start time: the stamp serves the text only.
  const StartStamp stamp;
  FileRun run(options_, words_, stamp);
  // Names resolved, the pages' used units are read once for all of them
  // from the run's files and the unit path, as in the per-file run.
  std::vector<std::string> paths;
  for (const PlannedSource& source : sources_) {
    if (source.fault.empty()) paths.push_back(source.path);
  }
  std::optional<units::InterfaceCache> unitCache;
  if (options_.resolveNames && options_.dialect == Dialect::FPC) {
    unitCache.emplace(options_, units::UnitFinder(paths, options_.unitPaths));
    run.useUnits(&*unitCache);
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // Each thread has its own table, reused for all the pages it claims.
    const std::unique_ptr<SymbolTable> table = run.newTable();
    SilentConsole console;
    RunObserver observer;
    for (std::size_t i = next++; i < pages.size(); i = next++) {
      RunFiles files;
      files.inputName = sources_[pages[i].file].path;
      files.listingName = (std::filesystem::path(directory_) / pages[i].path).string();
      files.form = NameForm::Path;
      files.lineEnds = lineEnds_;
      files.listingLinks = ListingLinks::Replace;
      files.site = &pages[i].links;
      const RunResult result = run.run(files, console, observer, *table);
      if (result.outcome == RunOutcome::OpenFailed || result.outcome == RunOutcome::Failed) {
        failures[i] = result.error.path + ": cannot " +
                      std::string(operationVerb(result.error.operation)) + ": " +
                      result.error.reason;
      }
    }
  };
  // With 8 workers and 3 pages this gives 3; with no pages it gives 1, and the loop ends at once.
  const std::size_t workers = std::max<std::size_t>(1, std::min(workers_, pages.size()));
  if (workers == 1) {
    work();
  } else {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
  }
  for (const std::string& failure : failures) {
    if (!failure.empty()) tell(failure);
  }
}

// Workers never call this; write does so after joining them, so a plain bool is enough there.
void SitePageRun::tell(const std::string& failure) {
  tell_(failure);
  told_ = true;
}

}  // namespace kelda
