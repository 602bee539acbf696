/*
 * Turns an include name into the path of an existing regular file, or an empty string. find looks
 * first in a map of earlier answers and calls search only on a miss, which stops at its first hit.
 * The directories do not change after construction, so the mutex guards the map alone.
 */
#include "scanner/include_finder.h"

#include <sys/stat.h>

#include <array>
#include <utility>

#include "system/ascii_text.h"

namespace kelda {

namespace {

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The directory part of a path with its slash, or empty.
std::string_view directoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

bool hasExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot before the last slash is no extension: "lib.d/defs" has none.
  return dot != std::string_view::npos && name.find('/', dot) == std::string_view::npos;
}

}  // namespace

IncludeFinder::IncludeFinder(std::vector<std::string> directories)
    : directories_(std::move(directories)) {
  for (std::string& directory : directories_) {
    // An empty entry stays empty, since a slash would make it the root.
    if (!directory.empty() && directory.back() != '/') directory += '/';
  }
}

std::string IncludeFinder::find(std::string_view name, std::string_view from) const {
  if (name.empty()) return {};
  // The search depends on the includer only through its directory.
  std::string key(directoryOf(from));
  // Without the NUL, "a/" with "b.inc" and "" with "a/b.inc" would share a key.
  key += '\0';
  key += name;
  {
    const std::lock_guard lock(answersGuard_);
    if (const auto kept = answers_.find(key); kept != answers_.end()) return kept->second;
  }
  // Searched unlocked, so slow disk calls hold up no other thread; two may search the same key,
  // and emplace keeps the first answer.
  std::string path = search(name, from);
  const std::lock_guard lock(answersGuard_);
  if (answers_.size() < KeptAnswers) answers_.emplace(std::move(key), path);
  return path;
}

std::string IncludeFinder::search(std::string_view name, std::string_view from) const {
  std::vector<std::string> names{std::string(name)};
  if (!hasExtension(name)) {
    for (const std::string_view extension : {".inc", ".pp", ".pas"}) {
      names.push_back(std::string(name) + std::string(extension));
    }
  } else if (name.back() == '.' && name.size() >= 2) {
    // A name that ends in a dot is also tried without it.
    names.emplace_back(name.substr(0, name.size() - 1));
  }
  std::vector<std::string> places;
  if (name.front() == '/') {
    places.emplace_back();
  } else {
    places.emplace_back(directoryOf(from));
    places.emplace_back();  // the working directory
    places.insert(places.end(), directories_.begin(), directories_.end());
  }
  for (const std::string& candidate : names) {
    // Only the file's own part changes its letters, never the directory's.
    const std::size_t base = candidate.rfind('/') + 1;
    std::string small = candidate;
    std::string capitals = candidate;
    for (std::size_t i = base; i < candidate.size(); ++i) {
      small[i] = asciiSmall(candidate[i]);
      capitals[i] = asciiCapital(candidate[i]);
    }
    // Places turn inside names: "defs" is tried in every place before "defs.inc" in the first.
    for (const std::string& place : places) {
      for (const std::string* spelling :
           std::array<const std::string*, 3>{&candidate, &small, &capitals}) {
        std::string path = place + *spelling;
        if (isRegularFile(path)) return path;
      }
    }
  }
  return {};
}

}  // namespace kelda
