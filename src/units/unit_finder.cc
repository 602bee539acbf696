/*
 * Finds the source file of a unit by its name or by its "in" file. The constructor indexes the
 * run's files by file name and lists the unit path's directories, and find then answers names from
 * these tables, the run's files first. An "in" file is instead checked on disk at each call. The
 * tables do not change after construction, so files that appear later are not found by name.
 */
#include "units/unit_finder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <set>

#include "system/ascii_text.h"

namespace kelda::units {

namespace {

constexpr std::array<std::string_view, 3> SourceExtensions{".pp", ".pas", ".p"};

// A link loop or a very deep tree ends the walk down.
constexpr int MaxDepth = 32;

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view baseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isRegularFile(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The file names a unit's source may have, in the order they are tried.
std::vector<std::string> candidateNames(std::string_view name) {
  // SysUtils gives sysutils.pp, sysutils.pas and sysutils.p, then the same three as SysUtils, then
  // SYSUTILS.PP and so on: nine names. For crt the second round repeats the first, so six remain.
  std::vector<std::string> names;
  const auto add = [&](std::string file) {
    if (std::find(names.begin(), names.end(), file) == names.end()) names.push_back(file);
  };
  // In capitals the extension too: the file name of an old system.
  for (int spelling = 0; spelling < 3; ++spelling) {
    for (std::string_view ext : SourceExtensions) {
      std::string file = (spelling == 0 ? lowered(name) : std::string(name)) + std::string(ext);
      if (spelling == 2) capitalise(file);
      add(std::move(file));
    }
  }
  return names;
}

}  // namespace

UnitFinder::UnitFinder(std::span<const std::string> runFiles,
                       std::span<const std::string> unitPath) {
  for (const std::string& file : runFiles) {
    // The first of the run's files of a name is the one used.
    runUnits_.try_emplace(std::string(baseName(file)), file);
  }
  for (const std::string& entry : unitPath) {
    const bool below = entry.size() >= 2 && entry.ends_with("/*");
    std::string path = below ? entry.substr(0, entry.size() - 2) : entry;
    if (path.empty()) path = below ? "/" : ".";
    addDirectory(path, below, 0);
  }
}

// Lists a directory before those below it, so a file higher up is found first. One that cannot be
// opened is passed over.
void UnitFinder::addDirectory(const std::string& path, bool below, int depth) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return;
  Directory listed{path, {}};
  // A sorted set, because readdir promises no order and the order of the directories decides which
  // file wins.
  std::set<std::string> subdirectories;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = path + "/" + name;
    struct stat s {};
    // stat follows links, so a linked file or directory counts as what it points to, and a
    // dangling link is skipped.
    if (stat(full.c_str(), &s) != 0) continue;
    if (S_ISREG(s.st_mode)) {
      listed.files.emplace(name, full);
    } else if (below && S_ISDIR(s.st_mode) && name.front() != '.') {
      subdirectories.insert(full);
    }
  }
  // Closed before going down, so a deep tree does not hold one open directory for each level.
  closedir(dir);
  directories_.push_back(std::move(listed));
  // Tested after the listing: depths 0 to 32 are listed, and nothing below them.
  if (depth >= MaxDepth) return;
  for (const std::string& sub : subdirectories) addDirectory(sub, true, depth + 1);
}

std::string UnitFinder::inDirectories(const std::vector<std::string>& names) const {
  // The directory outranks the extension: foo.p in the first directory wins over foo.pp in the
  // second.
  for (const Directory& dir : directories_) {
    for (const std::string& name : names) {
      if (const auto it = dir.files.find(name); it != dir.files.end()) return it->second;
    }
  }
  return {};
}

std::string UnitFinder::find(std::string_view name, std::string_view inFile,
                             std::string_view usingSource) const {
  // From src/main.pas, lib/a.pas is tried as src/lib/a.pas and then as lib/a.pas from the current
  // directory. If neither is a regular file the answer is empty; the unit's name is not tried
  // instead.
  if (!inFile.empty()) {
    std::string path(inFile);
    if (path.front() != '/') {
      const std::size_t slash = usingSource.rfind('/');
      if (slash != std::string_view::npos) {
        std::string beside = std::string(usingSource.substr(0, slash + 1)) + path;
        if (isRegularFile(beside)) return beside;
      }
    }
    return isRegularFile(path) ? path : std::string();
  }
  const std::vector<std::string> names = candidateNames(name);
  // Here the order of the candidate names decides, not the order of the run's files.
  for (const std::string& file : names) {
    if (const auto it = runUnits_.find(file); it != runUnits_.end()) return it->second;
  }
  return inDirectories(names);
}

}  // namespace kelda::units
