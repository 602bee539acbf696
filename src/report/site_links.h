#pragma once
// What a page needs to be one of a site's pages: the way back to the site's
// index and to the declarations of its names in the other pages; and the
// door through which the site's form has the per-file run write its pages.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/line_number.h"

namespace kelda {

// Every address is already written as a URL: its path's bytes outside the
// unreserved set percent-encoded, so a page writes it as it is.
struct SiteLinks {
  std::string index;  // the index's address from this page, e.g. "../index.html"
  // The address of the declaration of the name with this key (capitalised,
  // without padding) in another page of the site; empty when it has none.
  std::function<std::string(std::string_view key)> declaration;
  // The address of a line of another source of the run in its page, by the
  // source's path as the resolver names it; empty when it has no page.
  std::function<std::string(std::string_view path, LineNumber line)> line;
};

// One file's page to be written, with its links.
struct SitePage {
  std::size_t file = 0;  // the file's index in the run
  std::string path;      // below the site's directory, "/" between components
  SiteLinks links;
};

// The per-file run as a site's form asks it, which sits above the forms.
class SitePages {
 public:
  virtual ~SitePages() = default;
  // Where the pages of the files (by their index in the run) go below the
  // site's directory, as the per-file run mirrors them: "/" between
  // components, or empty for a file whose page cannot go there (told).
  virtual std::vector<std::string> plan(const std::vector<std::size_t>& files) = 0;
  // Writes each page as the per-file run writes a page, with its links;
  // what fails is told.
  virtual void write(const std::vector<SitePage>& pages) = 0;
  // Tells a failure of the site as "PATH: reason"; the run then fails.
  virtual void tell(const std::string& failure) = 0;
};

}  // namespace kelda
