/*
 * Walks a directory tree depth first and gathers its Pascal sources, together with a message for
 * each directory that could not be looked at, opened or read to its end. walkSourceTree trims the
 * root and starts a Walker, which fills the caller's SourceWalk as it recurses. Trouble in one
 * directory does not stop the walk.
 */
#include "system/source_tree.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "system/ascii_text.h"

namespace kelda {

namespace {

constexpr std::array<std::string_view, 5> SourceExtensions = {".pas", ".pp", ".p", ".lpr", ".dpr"};

bool endsWithNoCase(std::string_view name, std::string_view suffix) {
  if (name.size() <= suffix.size()) return false;  // a bare ".pas" is hidden, not a source
  const std::string_view tail = name.substr(name.size() - suffix.size());
  // Only the name's letters are folded, so the extensions in the table must be in small letters.
  return std::equal(tail.begin(), tail.end(), suffix.begin(),
                    [](char a, char b) { return asciiSmall(a) == b; });
}

class Walker {
 public:
  Walker(const std::vector<std::string>& excludes, SourceWalk& walk)
      : excludes_(excludes), walk_(walk) {}

  // Visits the directory `path` (shown as such), whose entries are below the
  // root as `relative` (empty at the root), and which its parent's look saw
  // as `look` (not present: it is looked at here).
  void visit(const std::string& path, const std::string& relative, PathLook look = {}) {
    if (!look.present) look = PathLook::of(path);
    if (!look.present) {
      problem(path, errno);
      return;
    }
    // Links are followed, so a link to a parent directory would recurse without end; device and
    // inode let each directory be entered once, under the first path that reaches it.
    if (!visited_.emplace(look.device, look.inode).second) return;
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) {
      problem(path, errno);
      return;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno, cleared first and saved
    // before closedir can change it, tells them apart. Names read before a failure are still
    // walked.
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    const int failure = errno;
    ::closedir(directory);
    if (failure != 0) problem(path, failure);
    std::sort(names.begin(), names.end());
    const std::string prefix = path.ends_with('/') ? path : path + "/";
    for (const std::string& name : names) {
      const std::string childPath = prefix + name;
      const std::string childRelative = relative.empty() ? name : relative + "/" + name;
      // Tested before the stat, so an excluded directory is dropped with everything below it.
      if (isExcluded(childPath, excludes_)) continue;
      const PathLook child = PathLook::of(childPath);
      if (!child.present) continue;  // a dangling link
      if (child.isDirectory()) {
        // Only directories are skipped for a leading dot; a file such as ".a.pas" is still taken.
        if (!name.starts_with('.')) visit(childPath, childRelative, child);
      } else if (child.isRegular() && isWalkedSourceName(name)) {
        walk_.sources.push_back({childPath, childRelative, child});
      }
    }
  }

 private:
  void problem(const std::string& path, int error) {
    walk_.problems.push_back(path + ": " + std::strerror(error));
  }

  const std::vector<std::string>& excludes_;
  SourceWalk& walk_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

bool isWalkedSourceName(std::string_view name) {
  return std::any_of(SourceExtensions.begin(), SourceExtensions.end(),
                     [name](std::string_view suffix) { return endsWithNoCase(name, suffix); });
}

bool isExcluded(std::string_view path, const std::vector<std::string>& globs) {
  const std::string whole(path);
  const std::size_t slash = whole.rfind('/');
  const std::string last = slash == std::string::npos ? whole : whole.substr(slash + 1);
  return std::any_of(globs.begin(), globs.end(), [&](const std::string& glob) {
    return ::fnmatch(glob.c_str(), last.c_str(), 0) == 0 ||
           ::fnmatch(glob.c_str(), whole.c_str(), 0) == 0;
  });
}

SourceWalk walkSourceTree(const std::string& root, const std::vector<std::string>& excludes) {
  SourceWalk walk;
  // "t//" walks as "t": its sources are "t/a.pas", not "t//a.pas".
  std::string start = root;
  while (start.size() > 1 && start.ends_with('/')) start.pop_back();
  Walker(excludes, walk).visit(start, "");
  // The walk's order is not path order: directory "a" is visited before "a.pas", yet "t/a.pas"
  // sorts before "t/a/x.pas" because '.' is below '/'.
  std::sort(walk.sources.begin(), walk.sources.end(),
            [](const FoundSource& a, const FoundSource& b) { return a.path < b.path; });
  return walk;
}

}  // namespace kelda
