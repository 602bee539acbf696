#pragma once
// Where the Unix face writes the listing of each source, and the refusal of
// listings that would overwrite a source or each other.
#include <string>
#include <vector>

#include "options/run_options.h"

namespace kelda {

// The extension of a listing of the given form: ".lst", ".html" or ".json".
std::string listingExtension(OutputFormat format);

// The listing of a source: its last component with the extension (from its
// last "." that does not begin it) replaced, in `directory` (empty: the
// working directory). "src/base64.pp" gives "base64.lst".
std::string listingPathFor(const std::string& source, const std::string& directory,
                           OutputFormat format);

// Checks the listings (listings[i] is that of sources[i]; "-" is standard
// output) before anything is written: a listing that is one of the sources,
// however spelled, or one that two sources would both write. Returns one
// message per fault, each "PATH: reason" or a sentence; empty when all is well.
std::vector<std::string> listingCollisions(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& listings);

}  // namespace kelda
