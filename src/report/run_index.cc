#include "report/run_index.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "report/cross_reference.h"
#include "report/display_text.h"
#include "report/json_report.h"
#include "report/resolved_lists.h"
#include "system/ascii_text.h"
#include "system/shared_work.h"

namespace kelda {

namespace {

constexpr int ContinuationColumn = 15;
constexpr int NumberFieldWidth = 5;

// One name of one file.
struct Holding {
  const DigestName* name;
  std::size_t file;
};

// The end of the group of equal keys that starts at `begin`.
std::size_t groupEnd(const std::vector<Holding>& holdings, std::size_t begin) {
  std::size_t end = begin + 1;
  while (end < holdings.size() && holdings[end].name->key == holdings[begin].name->key) ++end;
  return end;
}

// The cuts between `ranges` ranges of keys, taken from a sorted sample of
// them, no two equal. The first ranges are smaller, an eighth, a quarter
// and a half of the others: the writing waits only for the first before it
// begins, and each next is ready before the one before it is written.
std::vector<std::string_view> rangeCuts(const std::vector<std::string_view>& sample,
                                        std::size_t ranges) {
  std::vector<std::size_t> eighths;  // of a range, where the cuts fall
  if (ranges > 1) {
    eighths = {1, 2, 4};
  }
  for (std::size_t r = 1; r < ranges; ++r) eighths.push_back(8 * r);
  std::vector<std::string_view> cuts;
  for (const std::size_t at : eighths) {
    if (sample.empty()) break;
    const std::string_view cut = sample[at * sample.size() / (8 * ranges)];
    if (cuts.empty() || cuts.back() != cut) cuts.push_back(cut);
  }
  return cuts;
}

// Makes the texts of ranges 0 to count - 1 on `helping` threads (at least
// one), each range on the next free thread but none more than a window ahead
// of the writing, so that the texts held wait for the output only so far;
// puts them out in order as soon as each and those before it are done. The
// first text put out loses its first `separator` bytes. A text put out gives
// its memory to a text made later (as `room`): fresh memory for each would
// cost its pages' faults and, given back, a flush of every thread's view of it.
void writeRangesInOrder(
    ListingSink& sink, std::size_t count, std::size_t helping, std::size_t separator,
    const std::function<std::string(std::size_t range, std::string room)>& makeText) {
  std::vector<std::string> texts(count);
  std::vector<std::atomic<bool>> done(count);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> written{0};
  std::mutex sparing;
  std::vector<std::string> spare;
  const std::size_t window = helping + 1;
  const auto makeRanges = [&] {
    for (std::size_t range = next++; range < count; range = next++) {
      for (std::size_t at = written.load(); range >= at + window; at = written.load()) {
        written.wait(at);
      }
      std::string room;
      {
        const std::lock_guard<std::mutex> lock(sparing);
        if (!spare.empty()) {
          room = std::move(spare.back());
          spare.pop_back();
        }
      }
      texts[range] = makeText(range, std::move(room));
      done[range].store(true, std::memory_order_release);
      done[range].notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < std::min(helping, count); ++i) threads.emplace_back(makeRanges);
  bool put = false;
  for (std::size_t range = 0; range < count; ++range) {
    done[range].wait(false, std::memory_order_acquire);
    const std::string_view text = texts[range];
    if (!text.empty()) {
      sink.writeText(put ? text : text.substr(std::min(separator, text.size())));
      put = true;
    }
    {
      const std::lock_guard<std::mutex> lock(sparing);
      spare.push_back(std::move(texts[range]));
    }
    written.store(range + 1);
    written.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
}

// Writes the names of all the files by ranges of keys, more ranges than
// threads: each range's holdings (its names of every file, grouped by key,
// each group in file order) are gathered and given to `make` on the next
// free thread, which writes their text; a range's text is put out as soon
// as it and those before it are done. With one range, `make` writes to the
// sink itself and is told it has the first group; otherwise it never has,
// and the first text put out loses its first `separator` bytes.
void writeByKeyRanges(
    ListingSink& sink, const std::vector<FileDigest>& files, std::size_t threads, LineEnds lineEnds,
    std::size_t separator,
    const std::function<void(ListingSink&, const std::vector<Holding>&, bool first)>& make) {
  std::size_t total = 0;
  for (const FileDigest& file : files) total += file.names.size();
  const std::size_t helping = threads > 1 ? threads - 1 : 0;
  const std::size_t ranges = std::max<std::size_t>(1, std::min(helping * 8, total / 4096));
  // As a scan's names are; any other order is one range. Each file is
  // looked at on the next free thread.
  std::atomic<bool> sorted{true};
  shareOut(files.size(), threads, [&](std::size_t f) {
    const std::vector<DigestName>& names = files[f].names;
    if (!std::is_sorted(names.begin(), names.end(),
                        [](const DigestName& a, const DigestName& b) { return a.key < b.key; })) {
      sorted.store(false, std::memory_order_relaxed);
    }
  });
  if (ranges == 1 || !sorted.load()) {
    std::vector<Holding> held;
    for (std::size_t f = 0; f < files.size(); ++f) {
      for (const DigestName& name : files[f].names) held.push_back({&name, f});
    }
    std::stable_sort(held.begin(), held.end(),
                     [](const Holding& a, const Holding& b) { return a.name->key < b.name->key; });
    make(sink, held, true);
    return;
  }
  // The cuts are keys sampled from the files; no cut is empty, so that an
  // empty bound means the first or the last range.
  std::vector<std::string_view> sample;
  const std::size_t step = std::max<std::size_t>(1, total / (ranges * 64));
  for (const FileDigest& file : files) {
    for (std::size_t n = step / 2; n < file.names.size(); n += step) {
      if (!file.names[n].key.empty()) sample.push_back(file.names[n].key);
    }
  }
  std::sort(sample.begin(), sample.end());
  const std::vector<std::string_view> cuts = rangeCuts(sample, ranges);
  // Where each file's names reach each cut, found in one walk of the names,
  // each file's on the next free thread; files without names (an include
  // file held by another scan) take none.
  std::vector<std::size_t> named;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (!files[f].names.empty()) named.push_back(f);
  }
  std::vector<std::vector<std::size_t>> bounds(named.size());  // by named file: cut c at [c]
  shareOut(named.size(), threads, [&](std::size_t i) {
    const std::vector<DigestName>& names = files[named[i]].names;
    std::vector<std::size_t>& at = bounds[i];
    at.resize(cuts.size());
    std::size_t n = 0;
    for (std::size_t c = 0; c < cuts.size(); ++c) {
      while (n < names.size() && std::string_view(names[n].key) < cuts[c]) ++n;
      at[c] = n;
    }
  });
  const auto rangeHoldings = [&](std::size_t range) {
    std::vector<Holding> held;
    for (std::size_t i = 0; i < named.size(); ++i) {
      const std::vector<DigestName>& names = files[named[i]].names;
      const std::size_t begin = range == 0 ? 0 : bounds[i][range - 1];
      const std::size_t end = range == cuts.size() ? names.size() : bounds[i][range];
      for (std::size_t n = begin; n < end; ++n) held.push_back({&names[n], named[i]});
    }
    std::stable_sort(held.begin(), held.end(),
                     [](const Holding& a, const Holding& b) { return a.name->key < b.name->key; });
    return held;
  };
  writeRangesInOrder(
      sink, cuts.size() + 1, helping, separator, [&](std::size_t range, std::string room) {
        return collectedText(
            lineEnds, [&](ListingSink& into) { make(into, rangeHoldings(range), false); },
            std::move(room));
      });
}

// A declared thing (or, when the source ties it to none, a spelling) of one
// file of a scan under --resolve, with its lines marked for the text and its
// occurrences with their roles for the JSON index.
struct IndexEntity {
  std::string order;  // its name's capitals, then its kind: how the index sorts and groups
  std::string name;   // qualified
  std::string_view kind;
  FileNumber file = 0;  // of the scan: 0 its source, otherwise an include file
  std::vector<MarkedLine> lines;
  struct Site {
    NameSite site;
    resolve::Role role;
    bool operator==(const Site& other) const { return site == other.site; }
  };
  std::vector<Site> sites;
};

std::string capitalsOf(std::string_view text) {
  std::string key(text);
  capitalise(key);
  return key;
}

// Hands each entry of a scan's resolved lists to `part` once for each file
// the entry has lines in: its qualified name, its kind, the file and its
// lines there.
template <typename Part>
void forEachListedPart(const ResolvedNames& resolved, const SymbolTable& table,
                       const RunOptions& options, Part&& part) {
  for (ResolvedList& list :
       resolvedLists(*resolved.resolution, *resolved.lexemes, table, options)) {
    for (ResolvedEntry& entry : list.entries) {
      const std::string_view kind =
          entry.entity >= 0
              ? resolve::kindName(
                    resolved.resolution->entities[static_cast<std::size_t>(entry.entity)].kind)
          : list.number == BuiltinClass  ? std::string_view("builtin")
          : list.number == ReservedClass ? std::string_view("reserved word")
                                         : std::string_view("unresolved or external");
      // The lists may add the kind to a name; the index says it before.
      const std::string name = entry.entity >= 0 ? resolved.resolution->qualifiedName(entry.entity)
                                                 : std::move(entry.name);
      // The lines come grouped by file, the source's first.
      const std::vector<MarkedLine>& lines = entry.lines;
      for (std::size_t begin = 0; begin < lines.size();) {
        std::size_t end = begin + 1;
        while (end < lines.size() && lines[end].file == lines[begin].file) ++end;
        part(name, kind, lines[begin].file,
             std::span<const MarkedLine>(lines.data() + begin, end - begin));
        begin = end;
      }
    }
  }
}

// The text index's entities of a scan: the entries of its resolved lists,
// one for each file the entry has lines in.
std::vector<IndexEntity> listedEntities(const ResolvedNames& resolved, const SymbolTable& table,
                                        const RunOptions& options) {
  std::vector<IndexEntity> entities;
  forEachListedPart(resolved, table, options,
                    [&](const std::string& name, std::string_view kind, FileNumber file,
                        std::span<const MarkedLine> lines) {
                      IndexEntity& part = entities.emplace_back();
                      part.name = name;
                      part.kind = kind;
                      part.file = file;
                      part.lines.assign(lines.begin(), lines.end());
                    });
  return entities;
}

// The JSON index's entities of a scan: every occurrence, by what it denotes
// and the file it is in.
std::vector<IndexEntity> occurringEntities(const ResolvedNames& resolved) {
  const resolve::Resolution& resolution = *resolved.resolution;
  const resolve::LexemeList& lexemes = *resolved.lexemes;
  std::map<std::pair<std::string, FileNumber>, IndexEntity> byOrder;
  std::vector<std::string> qualified(resolution.entities.size());
  for (const resolve::Occurrence& o : resolution.occurrences) {
    IndexEntity named;
    if (o.entity >= 0 && static_cast<std::size_t>(o.entity) < qualified.size()) {
      std::string& name = qualified[static_cast<std::size_t>(o.entity)];
      if (name.empty()) name = resolution.qualifiedName(o.entity);
      named.name = name;
      named.kind = resolve::kindName(resolution.entities[static_cast<std::size_t>(o.entity)].kind);
    } else {
      named.name = std::string(lexemes.text(o.lexeme));
      named.kind = o.entity == resolve::External ? "external" : "unresolved";
    }
    const FileNumber file = lexemes.sourceOnly() ? 0 : lexemes.fileOf(o.lexeme);
    std::string order = capitalsOf(named.name) + '\0' + std::string(named.kind);
    auto [at, added] = byOrder.try_emplace({order, file});
    if (added) {
      at->second = std::move(named);
      at->second.order = std::move(order);
      at->second.file = file;
    }
    at->second.sites.push_back({{o.line, o.column}, o.role});
  }
  std::vector<IndexEntity> entities;
  for (auto& [order, entity] : byOrder) {
    // A file read twice gives its occurrences twice, and not in order.
    std::stable_sort(
        entity.sites.begin(), entity.sites.end(),
        [](const IndexEntity::Site& a, const IndexEntity::Site& b) { return a.site < b.site; });
    entity.sites.erase(std::unique(entity.sites.begin(), entity.sites.end()), entity.sites.end());
    entities.push_back(std::move(entity));
  }
  return entities;
}

// The text index's entities of one file of a scan, packed: held for every
// file until the run's end, a struct of strings and vectors for each would
// take most of the run's memory.
class PackedEntities {
 public:
  void add(std::string_view name, std::string_view kind, std::span<const MarkedLine> lines) {
    entries_.push_back({text_.size(), static_cast<std::uint32_t>(name.size()), kind, lines_.size(),
                        static_cast<std::uint32_t>(lines.size())});
    text_ += name;
    const std::size_t capitals = text_.size();
    text_ += name;
    for (std::size_t i = capitals; i < text_.size(); ++i) text_[i] = asciiCapital(text_[i]);
    for (const MarkedLine& line : lines) {
      lines_.push_back(line.line);
      marks_.push_back(line.mark);
    }
  }
  // Gives back the room the adding left over, as the entities are held long.
  void shrink() {
    text_.shrink_to_fit();
    entries_.shrink_to_fit();
    lines_.shrink_to_fit();
    marks_.shrink_to_fit();
  }
  std::size_t size() const { return entries_.size(); }
  std::string_view name(std::size_t i) const {
    return std::string_view(text_).substr(entries_[i].at, entries_[i].size);
  }
  // The name's capitals: with the kind, how the index sorts and groups.
  std::string_view capitals(std::size_t i) const {
    return std::string_view(text_).substr(entries_[i].at + entries_[i].size, entries_[i].size);
  }
  std::string_view kind(std::size_t i) const { return entries_[i].kind; }
  std::size_t lineCount(std::size_t i) const { return entries_[i].lineCount; }
  MarkedLine line(std::size_t i, std::size_t n) const {
    return {lines_[entries_[i].lines + n], marks_[entries_[i].lines + n]};
  }
  bool operator==(const PackedEntities&) const = default;

 private:
  struct Entry {
    std::size_t at = 0;  // of its name in text_, its capitals right after
    std::uint32_t size = 0;
    std::string_view kind;
    std::size_t lines = 0;  // of its first line in lines_
    std::uint32_t lineCount = 0;
    bool operator==(const Entry&) const = default;
  };
  std::string text_;
  std::vector<Entry> entries_;
  std::vector<LineNumber> lines_;
  std::string marks_;  // of each line
};

// One packed entity's part in one file of the run's index: small, as there
// is one for every entity of every file.
struct HeldPacked {
  std::uint32_t pack;   // of the run's packs, numbered in run order
  std::uint32_t entry;  // in its pack
  std::uint32_t file;   // of the index's paths
  // The first eight bytes of its capitals, as two big-endian words (zeros
  // past a shorter name's end), set by the sort: most comparisons end there.
  std::uint32_t lead[2] = {0, 0};
};

// The held entities by the capitals of their names first, then the kind (a
// shorter name first, as the capitals with a NUL and the kind would sort),
// then the file, and in run order within a file.
class PackedOrder {
 public:
  explicit PackedOrder(std::vector<const PackedEntities*> packs) : packs_(std::move(packs)) {}
  const PackedEntities& of(const HeldPacked& held) const { return *packs_[held.pack]; }
  std::string_view capitals(const HeldPacked& held) const { return of(held).capitals(held.entry); }
  std::string_view kind(const HeldPacked& held) const { return of(held).kind(held.entry); }
  bool sameOrder(const HeldPacked& a, const HeldPacked& b) const {
    return capitals(a) == capitals(b) && kind(a) == kind(b);
  }
  void sort(std::vector<HeldPacked>::iterator begin, std::vector<HeldPacked>::iterator end) const {
    for (auto held = begin; held != end; ++held) {
      const std::string_view text = capitals(*held);
      std::uint32_t lead[2] = {0, 0};
      for (std::size_t i = 0; i < 8 && i < text.size(); ++i) {
        lead[i / 4] |= std::uint32_t{static_cast<unsigned char>(text[i])} << (8 * (3 - i % 4));
      }
      held->lead[0] = lead[0];
      held->lead[1] = lead[1];
    }
    std::sort(begin, end, [this](const HeldPacked& a, const HeldPacked& b) {
      if (a.lead[0] != b.lead[0]) return a.lead[0] < b.lead[0];
      if (a.lead[1] != b.lead[1]) return a.lead[1] < b.lead[1];
      if (const int order = capitals(a).compare(capitals(b)); order != 0) return order < 0;
      if (const int order = kind(a).compare(kind(b)); order != 0) return order < 0;
      if (a.file != b.file) return a.file < b.file;
      return a.pack != b.pack ? a.pack < b.pack : a.entry < b.entry;
    });
  }

 private:
  std::vector<const PackedEntities*> packs_;
};

// One entity's part in one file of the run's index, in path order.
struct HeldEntity {
  const IndexEntity* entity;
  std::size_t file;  // of the index's paths
};

std::vector<HeldEntity> entitiesInOrder(std::vector<HeldEntity> held) {
  std::stable_sort(held.begin(), held.end(), [](const HeldEntity& a, const HeldEntity& b) {
    return a.entity->order != b.entity->order ? a.entity->order < b.entity->order : a.file < b.file;
  });
  return held;
}

// The end of the parts of one file in a group of held entities.
std::size_t fileEnd(const std::vector<HeldEntity>& held, std::size_t begin, std::size_t end) {
  std::size_t at = begin + 1;
  while (at < end && held[at].file == held[begin].file) ++at;
  return at;
}

// The width of a line number's field: the lists' own, or wider when the
// last line of the run needs more digits.
int indexNumberWidth(LineNumber last) {
  int digits = 1;
  for (; last >= 10; last /= 10) ++digits;
  return digits < NumberFieldWidth ? NumberFieldWidth : digits + 1;
}

void writeIndexHeading(ListingSink& sink, std::size_t files) {
  sink.writeText("KELDA Cross Reference Index: " + std::to_string(files) +
                 (files == 1 ? " file" : " files"));
  sink.endLine();
}

// A file's row under a name: its path, dashes up to the numbers' column, as
// the lists lead a name to its numbers; answers the column reached.
int writeFileLead(ListingSink& sink, const std::string& path) {
  constexpr std::string_view Dashes = "--------------------------------";
  const int length = static_cast<int>(path.size()) + 2;
  const int numberColumn = std::max(ContinuationColumn, (length + 6) / 5 * 5);
  sink.writeText("  ");
  sink.writeText(path);
  const int fill = numberColumn - length - 2;
  if (fill > 0) {
    sink.writeText(" ");
    sink.writeText(Dashes.substr(0, static_cast<std::size_t>(std::min<int>(fill, 32))));
  }
  sink.advanceToColumn(numberColumn);
  return numberColumn;
}

// The end of the parts of one file in a group of held entities.
std::size_t fileEnd(const std::vector<HeldPacked>& held, std::size_t begin, std::size_t end) {
  std::size_t at = begin + 1;
  while (at < end && held[at].file == held[begin].file) ++at;
  return at;
}

// The lines of one file's parts, each line once with the first mark it has.
std::vector<MarkedLine> unitedLines(const std::vector<HeldPacked>& held, std::size_t begin,
                                    std::size_t end, const PackedOrder& order) {
  std::vector<MarkedLine> lines;
  for (std::size_t i = begin; i < end; ++i) {
    const PackedEntities& pack = order.of(held[i]);
    for (std::size_t n = 0; n < pack.lineCount(held[i].entry); ++n) {
      lines.push_back(pack.line(held[i].entry, n));
    }
  }
  if (end == begin + 1) return lines;
  std::stable_sort(lines.begin(), lines.end(),
                   [](const MarkedLine& a, const MarkedLine& b) { return a.line < b.line; });
  lines.erase(
      std::unique(lines.begin(), lines.end(),
                  [](const MarkedLine& a, const MarkedLine& b) { return a.line == b.line; }),
      lines.end());
  return lines;
}

// The groups of held[begin, end), which holds whole groups in order: each
// entity once with its kind and qualified name, then each file's lines of
// it, marked as the lists mark them.
void writeResolvedGroups(ListingSink& sink, const std::vector<HeldPacked>& held, std::size_t begin,
                         std::size_t end, const PackedOrder& order,
                         const std::vector<std::string>& paths, int numberWidth,
                         const RunOptions& options) {
  const int fieldWidth = numberWidth + 1;  // and its mark
  std::vector<std::vector<MarkedLine>> files;
  for (std::size_t group = end; begin < end; begin = group) {
    group = begin + 1;
    while (group < end && order.sameOrder(held[group], held[begin])) ++group;
    files.clear();
    std::size_t lineCount = 0;
    for (std::size_t from = begin; from < group;) {
      const std::size_t to = fileEnd(held, from, group);
      files.push_back(unitedLines(held, from, to, order));
      lineCount += files.back().size();
      from = to;
    }
    if (options.unreferencedOnly && lineCount > 1) continue;
    sink.writeText(order.kind(held[begin]));
    sink.writeText(" ");
    sink.writeText(order.of(held[begin]).name(held[begin].entry));
    sink.endLine();
    std::size_t from = begin;
    for (const std::vector<MarkedLine>& lines : files) {
      int position = writeFileLead(sink, paths[held[from].file]);
      from = fileEnd(held, from, group);
      for (const MarkedLine& line : lines) {
        if (position >= options.lineWidth - fieldWidth) {
          sink.endLine();
          position = ContinuationColumn;
        }
        sink.advanceToColumn(position);
        sink.writeNumberField(line.line, numberWidth);
        if (line.mark != ' ') sink.writeText(std::string_view(&line.mark, 1));
        position += fieldWidth;
      }
      sink.endLine();
    }
  }
}

// The text index under --resolve, of the held entities in any order. They
// are cut into ranges of capitals sampled from them, more ranges than
// threads, so that a group never straddles two; each range is sorted and
// its text made on the next free thread, and put out once it and those
// before it are done.
void writeResolvedTextIndex(ListingSink& sink, std::vector<HeldPacked> held,
                            const PackedOrder& order, std::size_t sources,
                            const std::vector<std::string>& paths, LineNumber last,
                            const RunOptions& options, std::size_t threads, LineEnds lineEnds) {
  const int numberWidth = indexNumberWidth(last);
  writeIndexHeading(sink, sources);
  const std::size_t helping = threads > 1 ? threads - 1 : 0;
  const std::size_t ranges = std::max<std::size_t>(1, std::min(helping * 8, held.size() / 4096));
  if (ranges == 1) {
    order.sort(held.begin(), held.end());
    writeResolvedGroups(sink, held, 0, held.size(), order, paths, numberWidth, options);
    return;
  }
  std::vector<std::string_view> sample;
  const std::size_t step = std::max<std::size_t>(1, held.size() / (ranges * 64));
  for (std::size_t n = step / 2; n < held.size(); n += step)
    sample.push_back(order.capitals(held[n]));
  std::sort(sample.begin(), sample.end());
  // Range r holds the capitals from cuts[r - 1] up to cuts[r].
  const std::vector<std::string_view> cuts = rangeCuts(sample, ranges);
  // Each entity's range, found on the threads by slices of the entities.
  std::vector<std::uint32_t> rangeOf(held.size());
  {
    const std::size_t slice = (held.size() + threads - 1) / threads;
    std::vector<std::thread> finding;
    for (std::size_t from = 0; from < held.size(); from += slice) {
      finding.emplace_back([&, from] {
        for (std::size_t i = from; i < std::min(held.size(), from + slice); ++i) {
          rangeOf[i] = static_cast<std::uint32_t>(
              std::upper_bound(cuts.begin(), cuts.end(), order.capitals(held[i])) - cuts.begin());
        }
      });
    }
    for (std::thread& thread : finding) thread.join();
  }
  // Range r begins at starts[r] and ends at starts[r + 1].
  std::vector<std::size_t> starts(cuts.size() + 2, 0);
  for (const std::uint32_t range : rangeOf) ++starts[range + 1];
  for (std::size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
  std::vector<HeldPacked> byRange(held.size());
  std::vector<std::size_t> filled(starts.begin(), starts.end() - 1);
  for (std::size_t i = 0; i < held.size(); ++i) byRange[filled[rangeOf[i]]++] = held[i];
  std::vector<HeldPacked>().swap(held);
  std::vector<std::uint32_t>().swap(rangeOf);

  writeRangesInOrder(sink, cuts.size() + 1, helping, 0, [&](std::size_t range, std::string room) {
    const auto begin = byRange.begin() + static_cast<std::ptrdiff_t>(starts[range]);
    const auto end = byRange.begin() + static_cast<std::ptrdiff_t>(starts[range + 1]);
    order.sort(begin, end);
    return collectedText(
        lineEnds,
        [&](ListingSink& into) {
          writeResolvedGroups(into, byRange, starts[range], starts[range + 1], order, paths,
                              numberWidth, options);
        },
        std::move(room));
  });
}

// The JSON index's "entities" member under --resolve.
std::string entitiesMember(const std::vector<HeldEntity>& held,
                           const std::vector<std::string>& paths) {
  std::string text = ",\n  \"entities\": [";
  const char* separator = "\n    ";
  for (std::size_t begin = 0; begin < held.size();) {
    std::size_t end = begin + 1;
    while (end < held.size() && held[end].entity->order == held[begin].entity->order) ++end;
    text += separator;
    separator = ",\n    ";
    text += "{\"name\": \"";
    appendJsonText(text, held[begin].entity->name);
    text += "\", \"kind\": \"";
    text += held[begin].entity->kind;
    text += "\", \"occurrences\": [";
    const char* comma = "";
    std::vector<IndexEntity::Site> sites;
    for (std::size_t from = begin; from < end;) {
      const std::size_t to = fileEnd(held, from, end);
      sites.clear();
      for (std::size_t i = from; i < to; ++i) {
        sites.insert(sites.end(), held[i].entity->sites.begin(), held[i].entity->sites.end());
      }
      if (to > from + 1) {
        std::stable_sort(
            sites.begin(), sites.end(),
            [](const IndexEntity::Site& a, const IndexEntity::Site& b) { return a.site < b.site; });
        sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
      }
      for (const IndexEntity::Site& site : sites) {
        text += comma;
        comma = ", ";
        text += "{";
        appendJsonFileName(text, "file", paths[held[from].file]);
        text += ", \"line\": " + std::to_string(site.site.line) +
                ", \"column\": " + std::to_string(site.site.column) + ", \"role\": \"";
        text += resolve::roleName(site.role);
        text += "\"}";
      }
      from = to;
    }
    text += "]}";
    begin = end;
  }
  text += held.empty() ? "]" : "\n  ]";
  return text;
}

// One include file's part of a scan: its names, and its entities under
// --resolve (their file left 0, as the scans number the file apart).
struct IncludedPart {
  std::vector<DigestName> names;
  std::vector<IndexEntity> entities;  // the JSON index's
  PackedEntities packed;              // the text index's
  bool operator==(const IncludedPart& other) const {
    if (names != other.names || !(packed == other.packed) ||
        entities.size() != other.entities.size())
      return false;
    for (std::size_t i = 0; i < entities.size(); ++i) {
      const IndexEntity& a = entities[i];
      const IndexEntity& b = other.entities[i];
      if (a.order != b.order || a.name != b.name || a.kind != b.kind ||
          a.lines.size() != b.lines.size() || a.sites.size() != b.sites.size()) {
        return false;
      }
      for (std::size_t l = 0; l < a.lines.size(); ++l) {
        if (a.lines[l].line != b.lines[l].line || a.lines[l].mark != b.lines[l].mark) return false;
      }
      for (std::size_t t = 0; t < a.sites.size(); ++t) {
        if (a.sites[t].site != b.sites[t].site || a.sites[t].role != b.sites[t].role) return false;
      }
    }
    return true;
  }
};
struct NoPart {};
using Included = IncludedParts<IncludedPart, NoPart>;

// Keeps each scan's digests, one a file it read; writes the index of those
// taken, a file included by several sources once.
class IndexForm final : public WholeRunForm {
 public:
  IndexForm(const WholeRunSetting& setting, bool json)
      : setting_(setting),
        json_(json),
        digests_(setting.files),
        entities_(setting.files),
        packed_(setting.files),
        taken_(setting.files, 0) {}

  SiteTap newTap() const override { return SiteTap(json_); }

  std::string take(std::size_t index, const ScannedFile& file) override {
    FileDigest scan =
        file.tap.digest(file.entries.table(), file.path, file.lineCount, file.unrecorded);
    scan.warnings = file.warnings;
    const bool resolved = file.resolved.resolution != nullptr;
    // The resolved text index lists entities only: of the names it needs
    // the files alone.
    if (resolved && !json_) scan.names.clear();
    std::vector<FileDigest> digests =
        digestsByFile(std::move(scan), file.map, index, file.lastPosition);
    // An include file's names and entities are held once for all the scans
    // that give the same; the scan keeps the file's place without them.
    std::vector<IncludedPart> parts(digests.size());
    for (std::size_t f = 1; f < digests.size(); ++f) parts[f].names = std::move(digests[f].names);
    std::vector<IndexEntity> own;
    PackedEntities packed;
    if (resolved && !json_) {
      forEachListedPart(file.resolved, file.entries.table(), setting_.options,
                        [&](const std::string& name, std::string_view kind, FileNumber number,
                            std::span<const MarkedLine> lines) {
                          if (number >= parts.size()) return;
                          (number == 0 ? packed : parts[number].packed).add(name, kind, lines);
                        });
    } else if (resolved) {
      for (IndexEntity& entity : occurringEntities(file.resolved)) {
        if (entity.file >= parts.size()) continue;
        if (entity.file == 0) {
          own.push_back(std::move(entity));
        } else {
          const FileNumber number = entity.file;
          entity.file = 0;
          parts[number].entities.push_back(std::move(entity));
        }
      }
    }
    packed.shrink();
    for (std::size_t f = 1; f < digests.size(); ++f) {
      parts[f].packed.shrink();
      included_.claim(digests[f].path, index, static_cast<FileNumber>(f), std::move(parts[f]));
    }
    digests_[index] = std::move(digests);
    entities_[index] = std::move(own);
    packed_[index] = std::move(packed);
    taken_[index] = 1;
    return {};
  }

  void write(ListingSink& sink) override {
    std::vector<FileDigest> files;
    std::vector<std::string> shown;
    std::vector<HeldEntity> held;
    std::vector<HeldPacked> heldPacked;
    std::vector<const PackedEntities*> packs;
    const auto holdPacked = [&](const PackedEntities& pack, std::size_t file) {
      const auto number = static_cast<std::uint32_t>(packs.size());
      packs.push_back(&pack);
      for (std::size_t e = 0; e < pack.size(); ++e) {
        heldPacked.push_back(
            {number, static_cast<std::uint32_t>(e), static_cast<std::uint32_t>(file)});
      }
    };
    std::unordered_map<std::string, std::size_t> byPath;
    std::unordered_map<std::string, std::string> shownOf;  // by path as the run names it
    std::size_t sources = 0;
    std::vector<std::string> scanSources(digests_.size());
    LineNumber last = 0;
    std::vector<std::vector<Included::Held*>> parts = included_.byScan(digests_.size());
    // An include file read by many scans has its path made once, each path
    // on the next free thread.
    std::vector<std::pair<const std::string*, std::string*>> toShow;
    for (std::size_t i = 0; i < digests_.size(); ++i) {
      if (taken_[i] == 0) continue;
      for (const FileDigest& digest : digests_[i]) {
        auto [shownPath, first] = shownOf.try_emplace(digest.path);
        if (first) toShow.emplace_back(&digest.path, &shownPath->second);
      }
    }
    shareOut(toShow.size(), setting_.threads, [&](std::size_t n) {
      *toShow[n].second = pathFromDirectory(*toShow[n].first, setting_.workingDirectory);
    });
    for (std::size_t i = 0; i < digests_.size(); ++i) {
      if (taken_[i] == 0) continue;
      ++sources;
      for (Included::Held* part : parts[i]) {
        digests_[i][part->number].names = std::move(part->key.names);
      }
      // Where each file of this scan stands among the index's paths.
      std::vector<std::size_t> place;
      for (FileDigest& digest : digests_[i]) {
        std::string path = shownOf.at(digest.path);
        if (place.empty()) scanSources[i] = path;
        place.push_back(byPath.try_emplace(path, byPath.size()).first->second);
        last = std::max(last, digest.lineCount);
        shown.push_back(std::move(path));
        files.push_back(std::move(digest));
      }
      for (const IndexEntity& entity : entities_[i]) held.push_back({&entity, place[0]});
      if (packed_[i].size() > 0) holdPacked(packed_[i], place[0]);
      for (const Included::Held* part : parts[i]) {
        for (const IndexEntity& entity : part->key.entities) {
          held.push_back({&entity, place[part->number]});
        }
        if (part->key.packed.size() > 0) holdPacked(part->key.packed, place[part->number]);
      }
    }
    mergeSamePaths(files, shown, setting_.threads);
    const bool resolved = setting_.options.resolveNames;
    if (!json_) {
      if (resolved) {
        const PackedOrder order(std::move(packs));
        writeResolvedTextIndex(sink, std::move(heldPacked), order, sources, shown, last,
                               setting_.options, setting_.threads, setting_.lineEnds);
      } else {
        writeTextIndex(sink, files, shown, setting_.options, sources, setting_.threads,
                       setting_.lineEnds);
      }
      return;
    }
    ReportFacts facts;
    facts.dialect = setting_.options.dialect;
    facts.generated = setting_.generated;
    writeJsonIndex(sink, files, shown, scanSources, facts,
                   resolved ? entitiesMember(entitiesInOrder(std::move(held)), shown) : "",
                   setting_.threads, setting_.lineEnds);
  }

 private:
  const WholeRunSetting setting_;
  bool json_;
  std::vector<std::vector<FileDigest>> digests_;  // by scan: its files'
  // Under --resolve, each scan's source's entities: for the JSON index, and
  // packed for the text.
  std::vector<std::vector<IndexEntity>> entities_;
  std::vector<PackedEntities> packed_;
  Included included_;
  std::vector<char> taken_;  // by file; not vector<bool>, which threads cannot share
};

// A kind's number: its row among the entities' kinds, or after them.
std::size_t kindNumber(std::string_view kind) {
  for (std::size_t i = 0; i < resolve::kindRows.size(); ++i) {
    if (resolve::kindRows[i].name == kind) return i;
  }
  return kind == "builtin"         ? resolve::kindRows.size()
         : kind == "reserved word" ? resolve::kindRows.size() + 1
                                   : resolve::kindRows.size() + 2;
}

// The text index's groups of names, each with its files and their lines.
void writeTextGroups(ListingSink& into, const std::vector<Holding>& holdings,
                     const std::vector<std::string>& paths, const RunOptions& options,
                     int numberWidth) {
  for (std::size_t begin = 0; begin < holdings.size();) {
    const std::size_t end = groupEnd(holdings, begin);
    const DigestName& first = *holdings[begin].name;
    std::size_t lineCount = 0;
    SymbolClass list = first.list;
    for (std::size_t i = begin; i < end; ++i) {
      lineCount += holdings[i].name->lines.size();
      list = runList(list, holdings[i].name->list);
    }
    const bool shown = listShown(options, list) && (!options.unreferencedOnly || lineCount <= 1);
    if (shown) {
      into.writeText(first.name);
      into.endLine();
      for (std::size_t i = begin; i < end; ++i) {
        int position = writeFileLead(into, paths[holdings[i].file]);
        for (const LineNumber line : holdings[i].name->lines) {
          if (position >= options.lineWidth - numberWidth) {
            into.endLine();
            into.advanceToColumn(ContinuationColumn);
            position = ContinuationColumn;
          }
          into.writeNumberField(line, numberWidth);
          position += numberWidth;
        }
        into.endLine();
      }
    }
    begin = end;
  }
}

// The JSON index's names, each with its occurrences; the first written
// without the separator before it when `opening`.
void writeJsonGroups(ListingSink& into, const std::vector<Holding>& holdings,
                     const std::vector<std::string>& paths, bool opening) {
  std::string text;
  for (std::size_t begin = 0; begin < holdings.size();) {
    const std::size_t end = groupEnd(holdings, begin);
    const DigestName& first = *holdings[begin].name;
    text.assign(opening ? "\n    {\"name\": \"" : ",\n    {\"name\": \"");
    opening = false;
    appendJsonText(text, first.name);
    text += "\", \"key\": \"";
    appendJsonText(text, first.key);
    SymbolClass list = first.list;
    for (std::size_t i = begin; i < end; ++i) list = runList(list, holdings[i].name->list);
    text += "\", \"list\": \"";
    text += listName(list);
    text += "\", \"occurrences\": [";
    const char* separator = "";
    for (std::size_t i = begin; i < end; ++i) {
      for (const NameSite& site : holdings[i].name->sites) {
        text += separator;
        separator = ", ";
        text += "{";
        appendJsonFileName(text, "file", paths[holdings[i].file]);
        text += ", \"line\": ";
        text += std::to_string(site.line);
        text += ", \"column\": ";
        text += std::to_string(site.column);
        text += '}';
      }
    }
    text += "]}";
    into.writeText(text);
    begin = end;
  }
}

}  // namespace

void resolvedDigests(std::vector<FileDigest>& files, const ResolvedNames& resolved,
                     const SymbolTable& table, const RunOptions& options) {
  for (FileDigest& file : files) file.names.clear();
  for (IndexEntity& entity : listedEntities(resolved, table, options)) {
    FileDigest* file = nullptr;
    for (FileDigest& candidate : files) {
      if (candidate.number == entity.file) file = &candidate;
    }
    if (file == nullptr || entity.lines.empty()) continue;
    DigestName name;
    // The key is the name's capitals and a short mark of its kind, below
    // every character of a name, so the key sorts as the name.
    name.key = capitalsOf(entity.name);
    name.key += '\x01';
    name.key += static_cast<char>('A' + kindNumber(entity.kind));
    name.name = std::move(entity.name);
    name.kind = entity.kind;
    name.list = entity.kind == "builtin"         ? BuiltinClass
                : entity.kind == "reserved word" ? ReservedClass
                                                 : VariableClass;
    for (const MarkedLine& line : entity.lines) {
      if (name.lines.empty() || name.lines.back() != line.line) name.lines.push_back(line.line);
    }
    name.first = {name.lines.front(), 0};
    file->names.push_back(std::move(name));
  }
  for (FileDigest& file : files) {
    std::sort(file.names.begin(), file.names.end(),
              [](const DigestName& a, const DigestName& b) { return a.key < b.key; });
  }
}

void writeTextIndex(ListingSink& sink, const std::vector<FileDigest>& files,
                    const std::vector<std::string>& paths, const RunOptions& options,
                    std::size_t sources, std::size_t threads, LineEnds lineEnds) {
  LineNumber last = 0;
  for (const FileDigest& file : files) last = std::max(last, file.lineCount);
  const int numberWidth = indexNumberWidth(last);
  writeIndexHeading(sink, sources == 0 ? files.size() : sources);
  writeByKeyRanges(sink, files, threads, lineEnds, 0,
                   [&](ListingSink& into, const std::vector<Holding>& holdings, bool) {
                     writeTextGroups(into, holdings, paths, options, numberWidth);
                   });
}

void writeJsonIndex(ListingSink& sink, const std::vector<FileDigest>& files,
                    const std::vector<std::string>& paths,
                    const std::vector<std::string>& scanSources, const ReportFacts& facts,
                    std::string_view members, std::size_t threads, LineEnds lineEnds) {
  std::string text = "{\n  \"version\": ";
  text += std::to_string(JsonDocumentVersion);
  text += ",\n  \"dialect\": \"";
  text += dialectName(facts.dialect);
  text += "\",\n  \"generated\": \"";
  appendJsonText(text, facts.generated);
  text += "\",\n  \"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i) {
    text += i == 0 ? "\n    {" : ",\n    {";
    appendJsonFileName(text, "path", paths[i]);
    text += ", \"lines\": ";
    text += std::to_string(files[i].lineCount);
    text += ", \"unrecorded\": ";
    text += std::to_string(files[i].unrecorded);
    // An include file, not a source of the run: the source that first read it.
    if (files[i].number != 0) {
      text += ", ";
      appendJsonFileName(text, "included_by", scanSources[files[i].scan]);
    }
    text += '}';
  }
  text += files.empty() ? "],\n  \"names\": [" : "\n  ],\n  \"names\": [";
  sink.writeText(text);
  std::size_t total = 0;
  for (const FileDigest& file : files) total += file.names.size();
  const bool any = total > 0;
  writeByKeyRanges(sink, files, threads, lineEnds, 1,
                   [&](ListingSink& into, const std::vector<Holding>& holdings, bool first) {
                     writeJsonGroups(into, holdings, paths, first);
                   });
  // Only a run that warned has the array, as in a file's document.
  text.assign(any ? "\n  ]" : "]");
  text += members;
  bool warned = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (const DirectiveWarning& warning : files[i].warnings) {
      text += warned ? ",\n    " : ",\n  \"warnings\": [\n    ";
      warned = true;
      text += "{";
      appendJsonFileName(text, "file", warning.file == files[i].path ? paths[i] : warning.file);
      text += ", \"line\": " + std::to_string(warning.line) + ", \"text\": \"";
      appendJsonText(text, warning.text);
      text += "\"}";
    }
  }
  if (warned) text += "\n  ]";
  text += "\n}\n";
  sink.writeText(text);
}

std::unique_ptr<WholeRunForm> makeTextIndexForm(const WholeRunSetting& setting) {
  return std::make_unique<IndexForm>(setting, false);
}

std::unique_ptr<WholeRunForm> makeJsonIndexForm(const WholeRunSetting& setting) {
  return std::make_unique<IndexForm>(setting, true);
}

}  // namespace kelda
