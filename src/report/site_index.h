#pragma once
// The index of a site of pages, one page per file of a run: index.html with
// the files as a tree and a search box over every name, the names in a
// script beside it (index-names.js) and each name's lines per file in
// scripts loaded when the name is opened (index-data/N.js), so that the site
// works from the file system without a server and the index opens at once
// however large the run.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "options/run_options.h"
#include "report/file_digest.h"
#include "report/report_facts.h"
#include "report/site_links.h"
#include "report/whole_run_form.h"
#include "system/listing_sink.h"

namespace kelda {

inline constexpr std::string_view SiteIndexName = "index.html";
inline constexpr std::string_view SiteNamesName = "index-names.js";
inline constexpr std::string_view SiteDataDirectory = "index-data";

// A file's page in the site: its path below the site's directory with "/"
// between components ("src/contnrs.html"), and the address that reaches it
// from the index, percent-encoded.
std::string siteAddress(std::string_view pagePath);

class SiteIndex {
 public:
  // files[i] is shown as shown[i] and has its page at pages[i] (below the
  // site's directory); under --resolve each name is an entity (its digest
  // name's kind not empty), as resolvedDigests gives it. An include file (a digest's number not 0)
  // has the page of the source that read it, and its lines that page's ids. The names are those the
  // options' lists show, as in the text index.
  SiteIndex(std::vector<FileDigest> files, std::vector<std::string> shown,
            std::vector<std::string> pages, const RunOptions& options);

  std::size_t fileCount() const { return files_.size(); }
  // The files with pages of their own: the run's sources, not include files.
  std::size_t sourceCount() const;
  // The links of the page of files[file] to the index and to the
  // declarations in the other pages: a routine's name leads to where the
  // first file that declares it does so, unless its own file declares it;
  // a line of another file of the run to that line of its page.
  SiteLinks linksOf(std::size_t file) const;

  void writeIndexPage(ListingSink& sink, const ReportFacts& facts) const;
  void writeNames(ListingSink& sink) const;
  // The data scripts: index-data/0.js up to shardCount() - 1.
  std::size_t shardCount() const;
  void writeShard(ListingSink& sink, std::size_t shard) const;

 private:
  struct Name {
    std::string anchor;  // its entry's id without "n-": the key, escaped
    const DigestName* first = nullptr;
    SymbolClass list = VariableClass;                                // runList's over its holders
    std::size_t kind = 0;                                            // in kinds_
    std::vector<std::pair<std::size_t, const DigestName*>> holders;  // file, its name there
  };
  struct Declared {
    std::size_t file;
    LineNumber line;
  };

  std::vector<FileDigest> files_;
  std::vector<std::string> shown_;
  std::vector<std::string> pages_;
  // Whether an entry shows a file's first hundred lines and leads to the
  // rest on the file's page, whose entries have the names' keys as ids.
  bool capped_ = true;
  std::vector<Name> names_;  // by anchor
  // The kinds the names script names: the four lists', then the resolved
  // entities' as they come.
  std::vector<std::string_view> kinds_;
  // By the canonical form of its path: each file's index.
  std::unordered_map<std::string, std::size_t> byPath_;
  // By key: each file that declares a routine of that name, in file order.
  std::unordered_map<std::string, std::vector<Declared>> declared_;
};

// The site as a form of the whole run: the index and its scripts in the
// output's directory, and through the setting's SitePages, which must be
// set, each file's page. Its paths are relative to the working directory.
std::unique_ptr<WholeRunForm> makeSiteIndexForm(const WholeRunSetting& setting);

}  // namespace kelda
