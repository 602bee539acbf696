#pragma once
// What a page needs to be one of a site's pages: the way back to the site's
// index and to the declarations of its names in the other pages.
#include <functional>
#include <string>
#include <string_view>

namespace kelda {

// Every address is already written as a URL: its path's bytes outside the
// unreserved set percent-encoded, so a page writes it as it is.
struct SiteLinks {
  std::string index;  // the index's address from this page, e.g. "../index.html"
  // The address of the declaration of the name with this key (capitalised,
  // without padding) in another page of the site; empty when it has none.
  std::function<std::string(std::string_view key)> declaration;
};

}  // namespace kelda
