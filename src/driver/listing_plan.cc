/*
 * Turns the file arguments of the Unix face into a list of sources, names a listing for each,
 * either flat in one directory or mirroring the source tree, and finds listings that would
 * overwrite a source or one another. The steps share no state but are tied by position: entry i of
 * the sources, of their looks and of the listings belong together, so a caller must keep those
 * vectors in step. Nothing is written here; the file system is only looked at. Files are compared
 * by device and inode, and by spelling only where a directory cannot be looked at.
 */
#include "driver/listing_plan.h"

#include "options/output_formats.h"
#include "system/message_quoting.h"
#include "system/source_tree.h"

#include <filesystem>
#include <map>
#include <set>
#include <utility>

namespace kelda {

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// Whether the path is its own lexical normal form with a last component that
// is a name: no empty, "." or ".." component, no slash at its end.
bool plainPath(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  // The bound is inclusive so that a trailing slash yields one last empty part: "a/" is seen as
  // "a" and "", and is refused.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // An empty part ending at 0 is only the slash that starts an absolute path. Any other comes
    // from a doubled or trailing slash.
    if ((part.empty() && end != 0) || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// What a listing path names, whether or not it exists yet: its directory's
// identity and its last component, so that "x.lst", "./x.lst" and a path
// through a linked directory all come to the same. A directory that cannot
// be looked at leaves the path in its lexical normal form. The directories'
// identities are kept in `known`: a batch's listings mostly share one.
std::pair<std::string, std::string> placeOf(const std::string& path,
                                            std::map<std::string, std::string>& known) {
  std::string name;
  std::string directory;
  if (plainPath(path)) {
    // The usual listing path needs no normalizing: it is split where it is.
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A slash at 0 needs its own case: the text before it is empty, while the directory of
    // "/x.lst" is "/".
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  } else {
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    name = normal.filename().string();
    directory = normal.parent_path().string();
    if (directory.empty()) directory = ".";
    // A path such as "out/" has no last component. Its key has an empty first half, which no
    // looked-up directory has, since those read "device:inode".
    if (name.empty()) return {"", normal.string()};
  }
  // The entry starts out empty and stays so when the look finds nothing, so a directory that is
  // not there is also looked at just once.
  auto [place, fresh] = known.try_emplace(directory);
  if (fresh) {
    const PathLook look = PathLook::of(directory);
    if (look.present)
      place->second = std::to_string(look.device) + ":" + std::to_string(look.inode);
  }
  if (place->second.empty()) {
    return {"", plainPath(path) ? path : std::filesystem::path(path).lexically_normal().string()};
  }
  return {place->second, name};
}

}  // namespace

std::string listingExtension(OutputFormat format) {
  return std::string(formatRow(format).unixExtension);
}

std::string listingPathFor(const std::string& source, const std::string& directory,
                           OutputFormat format) {
  std::string_view name = source;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot at the front is part of the name: ".pas" gives ".pas.lst", while "a.inc.pas" loses only
  // its last extension and gives "a.inc.lst".
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  std::string path = directory;
  // An empty directory gets no slash, which would turn the relative path into one from the root.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  path += listingExtension(format);
  return path;
}

std::vector<PathLook> lookAtPaths(const std::vector<std::string>& paths) {
  std::vector<PathLook> looks;
  looks.reserve(paths.size());
  for (const std::string& path : paths) looks.push_back(PathLook::of(path));
  return looks;
}

std::vector<ListingFault> listingFaults(const std::vector<std::string>& sources,
                                        const std::vector<std::string>& listings) {
  return listingFaults(sources, lookAtPaths(sources), listings, lookAtPaths(listings));
}

std::vector<ListingFault> listingFaults(const std::vector<std::string>& sources,
                                        const std::vector<PathLook>& sourceLooks,
                                        const std::vector<std::string>& listings,
                                        const std::vector<PathLook>& listingLooks) {
  std::vector<ListingFault> faults;
  std::map<FileIdentity, std::size_t> sourceAt;
  for (std::size_t i = 0; i < sources.size() && i < sourceLooks.size(); ++i) {
    const PathLook& look = sourceLooks[i];
    // When two sources are the same file, emplace keeps the first index, and faults name that one.
    if (look.present) sourceAt.emplace(FileIdentity{look.device, look.inode}, i);
  }
  std::map<std::pair<std::string, std::string>, std::size_t> writer;
  std::map<std::string, std::string> directories;
  for (std::size_t i = 0; i < listings.size() && i < sources.size(); ++i) {
    const std::string& listing = listings[i];
    if (listing == "-") continue;
    const PathLook& look = i < listingLooks.size() ? listingLooks[i] : PathLook{};
    // Only a listing that exists can be a source. Its identity also finds a hard link under
    // another name.
    if (look.present) {
      const auto source = sourceAt.find(FileIdentity{look.device, look.inode});
      if (source != sourceAt.end()) {
        faults.push_back({i, source->second == i
                                 ? quotedName(sources[i]) + ": its listing " + quotedName(listing) +
                                       " would be written over it"
                                 : quotedName(sources[source->second]) + ": the listing of " +
                                       quotedName(sources[i]) + " would be written over it"});
        // A listing already at fault does not enter the writers, so it gets no second message.
        continue;
      }
    }
    // The first writer of a place stays in the map: if sources 0, 1 and 2 share one listing,
    // faults arise for 1 and 2, both naming 0.
    const auto [first, fresh] = writer.emplace(placeOf(listing, directories), i);
    if (!fresh) {
      faults.push_back({i, quotedName(sources[first->second]) + " and " + quotedName(sources[i]) +
                               " would both write " + quotedName(listing)});
    }
  }
  return faults;
}

std::vector<std::string> listingCollisions(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& listings) {
  std::vector<std::string> messages;
  for (ListingFault& fault : listingFaults(sources, listings)) {
    messages.push_back(std::move(fault.message));
  }
  return messages;
}

std::vector<PlannedSource> planSources(const std::vector<std::string>& files,
                                       const std::vector<std::string>& excludes) {
  std::vector<PlannedSource> planned;
  for (const std::string& file : files) {
    const PathLook look = PathLook::of(file);
    if (!look.isDirectory()) {
      planned.push_back({file, keptPathOfFile(file), "", look});
      continue;
    }
    const SourceWalk walk = walkSourceTree(file, excludes);
    // A fault entry has empty paths, so callers must test the fault before using the path.
    for (const std::string& problem : walk.problems) planned.push_back({"", "", problem, {}});
    // Said only when the walk met no problem, as a problem may itself be why nothing was found.
    if (walk.sources.empty() && walk.problems.empty()) {
      planned.push_back({"", "", quotedName(file) + ": no Pascal source in this directory", {}});
    }
    const std::string root = keptRootOfDirectory(file);
    for (const FoundSource& source : walk.sources) {
      planned.push_back({source.path, root.empty() ? source.relative : root + "/" + source.relative,
                         "", source.look});
    }
  }
  return planned;
}

std::string keptPathOfFile(const std::string& file) {
  std::filesystem::path kept;
  bool leading = true;
  for (const std::filesystem::path& part : std::filesystem::path(file).lexically_normal()) {
    const std::string name = part.string();
    // Appending "/" would replace what is kept so far, and the empty part after a trailing slash
    // would leave a slash at the end.
    if (name.empty() || name == "/" || name == ".") continue;
    if (leading && name == "..") continue;
    leading = false;
    kept /= part;
  }
  return kept.string();
}

std::string keptRootOfDirectory(const std::string& directory) {
  const std::string kept = keptPathOfFile(directory);
  const std::size_t slash = kept.rfind('/');
  return slash == std::string::npos ? kept : kept.substr(slash + 1);
}

std::vector<std::string> mirroredListingPaths(const std::vector<std::string>& kept,
                                              const std::string& directory, OutputFormat format) {
  // A source's place and stem: its kept path without the extension.
  auto stemOf = [](const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // The dot must lie past the first character of the last component: "v1.2/readme" and
    // "src/.pas" keep their whole path as stem.
    return dot != std::string::npos && dot > start ? path.substr(0, dot) : path;
  };
  // Every path is grouped before any listing is named, since the first of two clashing sources
  // must keep its extension too. A set counts a path given twice as one, so a repeat alone does
  // not bring the extension in.
  std::map<std::string, std::set<std::string>> keptByStem;
  for (const std::string& path : kept) keptByStem[stemOf(path)].insert(path);
  std::string prefix = directory;
  if (!prefix.empty() && !prefix.ends_with('/')) prefix += '/';
  std::vector<std::string> listings;
  listings.reserve(kept.size());
  for (const std::string& path : kept) {
    const std::string stem = stemOf(path);
    const bool keepExtension = keptByStem[stem].size() > 1;
    listings.push_back(prefix + (keepExtension ? path : stem) + listingExtension(format));
  }
  return listings;
}

}  // namespace kelda
