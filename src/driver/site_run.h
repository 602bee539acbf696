#pragma once
// The per-file run as the site's form asks it: each source's page under
// its mirrored path below the output directory, written as a page of the
// per-file run with the site's links, on the run's threads.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "driver/listing_plan.h"
#include "options/run_options.h"
#include "report/site_links.h"
#include "symbols/word_lists.h"
#include "system/listing_sink.h"

namespace kelda {

class SitePageRun final : public SitePages {
 public:
  // The sources are the run's, by index; all must outlive the object.
  SitePageRun(const std::vector<PlannedSource>& sources, std::string directory,
              const RunOptions& options, const WordLists& words, LineEnds lineEnds,
              std::size_t workers, std::function<void(const std::string&)> tell);

  // A page that would land on a source, on another's page or on the index
  // is told, and its file has none; so is standard input, read only once.
  std::vector<std::string> plan(const std::vector<std::size_t>& files) override;
  void write(const std::vector<SitePage>& pages) override;
  void tell(const std::string& failure) override;

  // Whether anything was told.
  bool told() const { return told_; }

 private:
  const std::vector<PlannedSource>& sources_;
  std::string directory_;
  const RunOptions& options_;
  const WordLists& words_;
  LineEnds lineEnds_;
  std::size_t workers_;
  std::function<void(const std::string&)> tell_;
  bool told_ = false;
};

}  // namespace kelda
