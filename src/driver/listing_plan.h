#pragma once
// Where the Unix face writes the listing of each source, and the refusal of
// listings that would overwrite a source or each other.
#include <string>
#include <vector>

#include "options/run_options.h"
#include "system/path_look.h"

namespace kelda {

// The extension of a listing of the given form: ".lst", ".html" or ".json".
std::string listingExtension(OutputFormat format);

// The listing of a source: its last component with the extension (from its
// last "." that does not begin it) replaced, in `directory` (empty: the
// working directory). "src/base64.pp" gives "base64.lst".
std::string listingPathFor(const std::string& source, const std::string& directory,
                           OutputFormat format);

// One source of a run, or in its place a fault met while looking for sources.
struct PlannedSource {
  std::string path;   // as given or as the walk joined it
  std::string kept;   // the path it keeps below an output directory
  std::string fault;  // when not empty, "PATH: reason", and there is no source
  PathLook look;      // what planning's one stat of the path saw
};

// The sources the FILE arguments stand for, in their order: a file (or what
// is not there) as it is, a directory as the sources its walk finds, after
// what it could not look into; one without any is a fault.
std::vector<PlannedSource> planSources(const std::vector<std::string>& files,
                                       const std::vector<std::string>& excludes);

// The path a file argument keeps below an output directory: its lexical
// normal form without "." components, without the ".." ones it starts with
// (which would leave the directory) and, for an absolute path, from its root,
// as `cp --parents` keeps it. "./src/../a.pas" gives "a.pas".
std::string keptPathOfFile(const std::string& file);

// The component a directory argument's sources keep before their path below
// it: its last one ("../fpc/packages/" gives "packages"); empty for ".", ".."
// and "/", whose sources go straight below the output directory.
std::string keptRootOfDirectory(const std::string& directory);

// The listings below `directory` of sources kept as `kept[i]`: each kept path
// with its extension replaced, or kept before the listing's own where two
// sources of one directory differ only by extension ("x.pas.lst", "x.pp.lst").
std::vector<std::string> mirroredListingPaths(const std::vector<std::string>& kept,
                                              const std::string& directory, OutputFormat format);

// A listing that cannot be written: that of sources[source], and why.
struct ListingFault {
  std::size_t source;
  std::string message;  // "PATH: reason" or a sentence
};

// Checks the listings (listings[i] is that of sources[i]; "-" is standard
// output) before anything is written: a listing that is one of the sources,
// however spelled, or one that an earlier source would write too. One fault a
// listing, in the order of the sources.
std::vector<ListingFault> listingFaults(const std::vector<std::string>& sources,
                                        const std::vector<std::string>& listings);
// The same from looks taken already (sourceLooks[i] of sources[i],
// listingLooks[i] of listings[i]), so that no path is looked at twice.
std::vector<ListingFault> listingFaults(const std::vector<std::string>& sources,
                                        const std::vector<PathLook>& sourceLooks,
                                        const std::vector<std::string>& listings,
                                        const std::vector<PathLook>& listingLooks);

// One look at each path, in its order.
std::vector<PathLook> lookAtPaths(const std::vector<std::string>& paths);

// Checks the listings (listings[i] is that of sources[i]; "-" is standard
// output) before anything is written: a listing that is one of the sources,
// however spelled, or one that two sources would both write. Returns one
// message per fault, each "PATH: reason" or a sentence; empty when all is well.
std::vector<std::string> listingCollisions(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& listings);

}  // namespace kelda
