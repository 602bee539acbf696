#include "report/file_digest.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "report/file_lines.h"

#include "system/ascii_text.h"
#include "system/shared_work.h"

namespace kelda {

namespace {

struct RoutineWordRow {
  std::string_view word;
  RoutineWord routine;
};
constexpr std::array<RoutineWordRow, 4> RoutineWords = {{
    {"PROCEDURE", RoutineWord::Procedure},
    {"FUNCTION", RoutineWord::Function},
    {"CONSTRUCTOR", RoutineWord::Constructor},
    {"DESTRUCTOR", RoutineWord::Destructor},
}};

RoutineWord routineWordOf(std::string_view text) {
  for (const RoutineWordRow& row : RoutineWords) {
    if (text.size() != row.word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i) {
      same = asciiCapital(text[i]) == row.word[i];
    }
    if (same) return row.routine;
  }
  return RoutineWord::None;
}

// How strongly a list says what a name is, the strongest first.
int listRank(SymbolClass list) {
  switch (list) {
    case RoutineClass:
      return 0;
    case VariableClass:
      return 1;
    case BuiltinClass:
      return 2;
    default:
      return 3;
  }
}

// The sorted union of two ascending lists, each value once.
template <typename T>
void uniteSorted(std::vector<T>& into, std::vector<T>&& more) {
  if (more.empty()) return;
  if (into.empty()) {
    into = std::move(more);
    return;
  }
  std::vector<T> united;
  united.reserve(into.size() + more.size());
  std::set_union(into.begin(), into.end(), more.begin(), more.end(), std::back_inserter(united));
  united.erase(std::unique(united.begin(), united.end()), united.end());
  into = std::move(united);
}

// One file's name taken into another digest's of the same key.
void uniteName(DigestName& into, DigestName&& more) {
  into.list = runList(into.list, more.list);
  if (more.first.line != 0 && (into.first.line == 0 || more.first < into.first)) {
    into.first = more.first;
    into.routine = more.routine;
  }
  uniteSorted(into.lines, std::move(more.lines));
  uniteSorted(into.sites, std::move(more.sites));
}

}  // namespace

SymbolClass runList(SymbolClass a, SymbolClass b) {
  return listRank(b) < listRank(a) ? b : a;
}

std::vector<FileDigest> digestsByFile(FileDigest scan, const SourceMap& map, std::size_t scanIndex,
                                      LineNumber lastPosition) {
  std::vector<FileDigest> files;
  scan.scan = scanIndex;
  if (map.sourceOnly()) {
    files.push_back(std::move(scan));
    return files;
  }
  files.resize(map.fileCount());
  for (std::size_t f = 0; f < files.size(); ++f) {
    const auto file = static_cast<FileNumber>(f);
    files[f].path = f == 0 ? scan.path : map.fileName(file);
    files[f].lineCount = f == 0 ? scan.lineCount : map.fileLength(file, lastPosition);
    files[f].scan = scanIndex;
    files[f].number = file;
  }
  files[0].unrecorded = scan.unrecorded;
  files[0].warnings = std::move(scan.warnings);
  // Each name once in every file it occurs in; the name's word and first
  // site stay with the file of its first occurrence.
  std::vector<std::int32_t> at(files.size(), -1);
  std::vector<FileNumber> touched;
  for (DigestName& name : scan.names) {
    touched.clear();
    const auto entry = [&](FileNumber file) -> DigestName& {
      if (at[file] < 0) {
        at[file] = static_cast<std::int32_t>(files[file].names.size());
        DigestName copy;
        copy.key = name.key;
        copy.name = name.name;
        copy.list = name.list;
        files[file].names.push_back(std::move(copy));
        touched.push_back(file);
      }
      return files[file].names[static_cast<std::size_t>(at[file])];
    };
    if (name.first.line != 0) {
      const SourcePlace place = map.place(name.first.line);
      DigestName& held = entry(place.file);
      held.first = {place.line, name.first.column};
      held.routine = name.routine;
    }
    for (FileLines& file : linesByFile(name.lines, &map)) {
      if (!file.lines.empty()) entry(file.file).lines = std::move(file.lines);
    }
    for (const NameSite& site : name.sites) {
      const SourcePlace place = map.place(site.line);
      entry(place.file).sites.push_back({place.line, site.column});
    }
    for (const FileNumber file : touched) {
      DigestName& held = files[file].names[static_cast<std::size_t>(at[file])];
      // A file read twice gives its sites twice, and not in order.
      std::sort(held.sites.begin(), held.sites.end());
      held.sites.erase(std::unique(held.sites.begin(), held.sites.end()), held.sites.end());
      if (held.first.line == 0 && !held.sites.empty()) held.first = held.sites.front();
      at[file] = -1;
    }
  }
  return files;
}

void mergeSamePaths(std::vector<FileDigest>& files, std::vector<std::string>& paths,
                    std::size_t threads) {
  // Each path's first file, and the later ones of the same path by it.
  std::unordered_map<std::string_view, std::size_t> firstOfPath;
  firstOfPath.reserve(files.size());
  std::vector<std::size_t> firstOf(files.size());
  std::vector<std::vector<std::size_t>> later(files.size());
  bool again = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto [found, added] = firstOfPath.try_emplace(paths[i], i);
    firstOf[i] = found->second;
    if (!added) later[found->second].push_back(i);
    again = again || !added;
  }
  if (!again) return;
  // Each path's files are united apart from every other path's, on the
  // next free thread.
  std::vector<std::size_t> united;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (!later[f].empty()) united.push_back(f);
  }
  shareOut(united.size(), threads, [&](std::size_t piece) {
    const std::size_t f = united[piece];
    FileDigest& into = files[f];
    std::vector<DigestName*> held;
    for (DigestName& name : into.names) held.push_back(&name);
    std::size_t lists = into.names.empty() ? 0 : 1;
    FileDigest* only = nullptr;  // the one later file with names, while there is one
    for (const std::size_t i : later[f]) {
      FileDigest& more = files[i];
      // A source of the run that another includes is still read as a source.
      if (more.number == 0 && into.number != 0) {
        into.scan = more.scan;
        into.number = 0;
      }
      into.lineCount = std::max(into.lineCount, more.lineCount);
      into.unrecorded = std::max(into.unrecorded, more.unrecorded);
      into.warnings.insert(into.warnings.end(), more.warnings.begin(), more.warnings.end());
      // An include file's names are held by one of its scans only: the
      // others give it none.
      if (more.names.empty()) continue;
      ++lists;
      only = &more;
      for (DigestName& name : more.names) held.push_back(&name);
    }
    if (lists == 0 || (lists == 1 && !into.names.empty())) return;
    // One list, the first's empty: already in key order, each key once.
    if (lists == 1) {
      into.names = std::move(only->names);
      return;
    }
    // Every list is in key order, each key once: the names of one key, in
    // the order of their files, are united into the first.
    std::stable_sort(held.begin(), held.end(),
                     [](const DigestName* a, const DigestName* b) { return a->key < b->key; });
    std::vector<DigestName> names;
    for (std::size_t at = 0; at < held.size();) {
      DigestName& name = names.emplace_back(std::move(*held[at]));
      std::size_t end = at + 1;
      while (end < held.size() && held[end]->key == name.key) ++end;
      if (end - at == 2) {
        uniteName(name, std::move(*held[at + 1]));
      } else if (end - at > 2) {
        // Of many files, the lines and sites are gathered and sorted once
        // rather than united two lists at a time.
        for (std::size_t i = at + 1; i < end; ++i) {
          DigestName& more = *held[i];
          name.list = runList(name.list, more.list);
          if (more.first.line != 0 && (name.first.line == 0 || more.first < name.first)) {
            name.first = more.first;
            name.routine = more.routine;
          }
          name.lines.insert(name.lines.end(), more.lines.begin(), more.lines.end());
          name.sites.insert(name.sites.end(), more.sites.begin(), more.sites.end());
        }
        std::sort(name.lines.begin(), name.lines.end());
        name.lines.erase(std::unique(name.lines.begin(), name.lines.end()), name.lines.end());
        std::sort(name.sites.begin(), name.sites.end());
        name.sites.erase(std::unique(name.sites.begin(), name.sites.end()), name.sites.end());
      }
      at = end;
    }
    into.names = std::move(names);
  });
  std::size_t count = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (firstOf[i] != i) continue;
    if (count != i) {
      files[count] = std::move(files[i]);
      paths[count] = std::move(paths[i]);
    }
    ++count;
  }
  files.resize(count);
  paths.resize(count);
}

void SiteTap::token(const Token& token) {
  if (token.kind != TokenKind::Identifier || !token.compiled) return;
  // Sites are kept by the scan's position, as the table keeps lines, so the
  // source map gives each its file.
  if (token.part == TokenPart::Opens) {
    opened_ = {token.scanPosition(), static_cast<std::uint32_t>(token.column)};
    return;
  }
  const NameSite site =
      token.part == TokenPart::Whole
          ? NameSite{token.scanPosition(), static_cast<std::uint32_t>(token.column)}
          : opened_;
  const RoutineWord before = lastWord_;
  lastWord_ = routineWordOf(token.text);
  if (token.slot <= 0) return;
  const auto slot = static_cast<std::size_t>(token.slot);
  if (slot >= first_.size()) {
    first_.resize(std::max<std::size_t>(slot + 1, first_.size() * 2));
    routine_.resize(first_.size());
    keep_.resize(first_.size());
  }
  const bool isFirst = first_[slot].line == 0;
  if (isFirst) {
    first_[slot] = site;
    routine_[slot] = before;
    keep_[slot] = everySite_ && (keys_.empty() || isKept(token.text));
  }
  if (keep_[slot]) recorded_.push_back({token.slot, site});
}

bool SiteTap::isKept(std::string_view text) const {
  std::string key(text.substr(0, nameLength_));
  capitalise(key);
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void SiteTap::clear() {
  recorded_.clear();
  std::fill(first_.begin(), first_.end(), NameSite{});
  lastWord_ = RoutineWord::None;
}

FileDigest SiteTap::digest(const SymbolTable& table, std::string path, LineNumber lineCount,
                           std::int64_t unrecorded) const {
  FileDigest digest;
  digest.path = std::move(path);
  digest.lineCount = lineCount;
  digest.unrecorded = unrecorded;
  const std::span<const Slot> order = table.keyOrder();
  // Where each slot's name lands in the digest, to hand out the sites.
  std::vector<std::int32_t> place(first_.size(), -1);
  digest.names.reserve(keys_.empty() ? order.size() : keys_.size());
  for (const Slot slot : order) {
    const SymbolEntry& entry = table.symbol(slot);
    if (ownOnly_ && entry.symbolClass != VariableClass && entry.symbolClass != RoutineClass) {
      continue;
    }
    if (!keys_.empty() &&
        std::find(keys_.begin(), keys_.end(), table.keyText(entry)) == keys_.end()) {
      continue;
    }
    DigestName name;
    name.key = table.keyText(entry);
    name.name = table.nameText(entry);
    name.list = entry.symbolClass;
    const auto index = static_cast<std::size_t>(slot);
    if (index < first_.size()) {
      name.first = first_[index];
      if (entry.routineFlag != 0) name.routine = routine_[index];
      place[index] = static_cast<std::int32_t>(digest.names.size());
    }
    if (lines_) {
      const std::span<const LineNumber> lines = table.lines(entry);
      name.lines.assign(lines.begin(), lines.end());
    }
    digest.names.push_back(std::move(name));
  }
  if (everySite_) {
    for (const Recorded& recorded : recorded_) {
      const std::int32_t at = place[static_cast<std::size_t>(recorded.slot)];
      if (at >= 0) digest.names[static_cast<std::size_t>(at)].sites.push_back(recorded.site);
    }
  }
  return digest;
}

}  // namespace kelda
