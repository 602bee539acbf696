#pragma once
// The Pascal sources under a directory, found by a recursive walk.
#include <string>
#include <string_view>
#include <vector>

#include "system/path_look.h"

namespace kelda {

// One source the walk found.
struct FoundSource {
  std::string path;      // the root joined with `relative`, to open and to show
  std::string relative;  // its path below the root
  PathLook look;         // what the walk's stat of it saw
};

// What a walk found, and what it could not look into.
struct SourceWalk {
  std::vector<FoundSource> sources;   // in byte order of their paths
  std::vector<std::string> problems;  // "PATH: reason", in the order met
};

// True for a name ending in .pas, .pp, .p, .lpr or .dpr, in any letter case.
bool isWalkedSourceName(std::string_view name);

// True when one of the globs (fnmatch, no flags) matches the entry's last
// component or its whole path as the walk spells it.
bool isExcluded(std::string_view path, const std::vector<std::string>& globs);

// The sources under `root`, at any depth. Directories whose names begin with
// "." are skipped, as are excluded entries; a link to a directory is followed
// unless that directory was already visited, so a link loop ends.
SourceWalk walkSourceTree(const std::string& root, const std::vector<std::string>& excludes);

}  // namespace kelda
