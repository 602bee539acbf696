#include "report/tags_form.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <functional>
#include <limits>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "system/ascii_text.h"
#include "system/shared_work.h"

namespace kelda {

namespace {

struct TagKind {
  char letter;
  std::string_view name;
  std::string_view description;
  RoutineWord routine;
};
// The kinds a tag can have; a routine's kind is the word that introduced it.
constexpr std::array<TagKind, 5> TagKinds = {{
    {'c', "constructor", "constructors", RoutineWord::Constructor},
    {'d', "destructor", "destructors", RoutineWord::Destructor},
    {'f', "function", "functions", RoutineWord::Function},
    {'n', "name", "names of the program: variables, constants, types, fields", RoutineWord::None},
    {'p', "procedure", "procedures", RoutineWord::Procedure},
}};
constexpr bool kindsSorted() {
  for (std::size_t i = 1; i < TagKinds.size(); ++i) {
    if (TagKinds[i - 1].letter >= TagKinds[i].letter) return false;
  }
  return true;
}
static_assert(kindsSorted(), "the header lists the kinds in letter order");

// The kinds of the tags of resolved names, one for each kind of declaration
// a tag stands for; a name's kind is told by the declaration itself.
struct ResolvedKind {
  char letter;
  std::string_view name;
  std::string_view description;
};
constexpr std::array<ResolvedKind, 16> ResolvedKinds = {{
    {'P', "program", "programs"},
    {'c', "constructor", "constructors"},
    {'d', "destructor", "destructors"},
    {'e', "enumerator", "values of enumerations"},
    {'f', "function", "functions"},
    {'k', "constant", "constants and typed constants"},
    {'l', "label", "labels"},
    {'m', "method", "methods"},
    {'o', "operator", "operators"},
    {'p', "procedure", "procedures"},
    {'r', "resourcestring", "resource strings"},
    {'t', "type", "types"},
    {'u', "unit", "units"},
    {'v', "variable", "variables"},
    {'w', "field", "fields of records, objects and classes"},
    {'y', "property", "properties"},
}};
constexpr bool resolvedKindsSorted() {
  for (std::size_t i = 1; i < ResolvedKinds.size(); ++i) {
    if (ResolvedKinds[i - 1].letter >= ResolvedKinds[i].letter) return false;
  }
  return true;
}
static_assert(resolvedKindsSorted(), "the header lists the kinds in letter order");

// The letter of each kind of entity, in the order of the kinds; none for
// what is no declaration an editor jumps to (parameters, a function's
// result), which has no tag.
constexpr std::array<char, resolve::kindRows.size()> LetterOfEntity = {
    'P',  'u', 't', 'k', 'k', 'e', 'r', 'v', 'w', 'y', 'p', 'f', 'm', 'c', 'd', 'o',
    '\0',  // parameter
    'l',
    '\0',  // type parameter
    '\0',  // result
};
constexpr bool everyLetterListed() {
  for (const char letter : LetterOfEntity) {
    if (letter == '\0') continue;
    bool listed = false;
    for (const ResolvedKind& kind : ResolvedKinds) listed = listed || kind.letter == letter;
    if (!listed) return false;
  }
  return LetterOfEntity[static_cast<std::size_t>(resolve::EntityKind::Method)] == 'm' &&
         LetterOfEntity[static_cast<std::size_t>(resolve::EntityKind::Result)] == '\0';
}
static_assert(everyLetterListed(), "a letter for each kind of entity, each in the header");

// Where an entity is declared, as the tags' scope field: its unit's or
// program's name, or its class's or routine's qualified name.
std::string scopeOf(const resolve::Resolution& resolution, const resolve::Entity& entity) {
  if (entity.parent < 0) return {};
  const resolve::Entity& parent = resolution.entities[static_cast<std::size_t>(entity.parent)];
  switch (parent.kind) {
    case resolve::EntityKind::Unit:
      return "unit:" + parent.name;
    case resolve::EntityKind::Program:
      return "program:" + parent.name;
    case resolve::EntityKind::Type:
      return "class:" + resolution.qualifiedName(entity.parent);
    default:
      if (resolve::isRoutine(parent.kind)) {
        return "routine:" + resolution.qualifiedName(entity.parent);
      }
      return {};
  }
}

char kindLetter(const DigestName& name) {
  if (name.list == RoutineClass) {
    for (const TagKind& kind : TagKinds) {
      if (kind.routine == name.routine && kind.routine != RoutineWord::None) return kind.letter;
    }
    return 'p';
  }
  return 'n';
}

// A routine's parameter list as written right after its name on the line.
std::string_view signatureAfter(std::string_view line, std::size_t end) {
  std::size_t at = end;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at >= line.size() || line[at] != '(') return {};
  int depth = 0;
  for (std::size_t i = at; i < line.size(); ++i) {
    if (line[i] == '(') ++depth;
    if (line[i] == ')' && --depth == 0) return line.substr(at, i - at + 1);
  }
  return {};
}

// A field value as Universal Ctags escapes it: backslash and tab.
void appendFieldValue(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
}

// The order of names in a tags file: folded to capitals and compared as
// unsigned bytes, a prefix first; then as written. Negative, 0 or positive.
int foldedOrder(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(asciiCapital(a[i]));
    const auto y = static_cast<unsigned char>(asciiCapital(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

bool foldedLess(const TagRow& a, const TagRow& b) {
  if (const int order = foldedOrder(a.name, b.name); order != 0) return order < 0;
  if (a.path != b.path) return a.path < b.path;
  return a.line < b.line;
}

// The first eight bytes of a name in capitals, the first highest, zeros
// after a shorter name's end: names whose prefixes differ sort as these do.
std::uint64_t foldedPrefix(std::string_view name) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < name.size() && i < 8; ++i) {
    prefix |= std::uint64_t{static_cast<unsigned char>(asciiCapital(name[i]))} << (56 - 8 * i);
  }
  return prefix;
}

// A row to be sorted, with its name's prefix at hand.
struct FoldedRow {
  std::uint64_t prefix;
  const TagRow* row;
};

// As foldedLess orders the rows, most of them told apart by their prefixes.
bool foldedRowLess(const FoldedRow& a, const FoldedRow& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return foldedLess(*a.row, *b.row);
}

// A tags file names the sources from its own directory; on standard output,
// as they were given.
std::string tagsPath(const WholeRunSetting& setting, const std::string& path) {
  return setting.output == "-" ? path : pathFromDirectory(path, setting.outputDirectory);
}

// The declarations the file's resolved names hold of its own, each with
// its declaring occurrence (null where it has none) and the file it is in.
struct Declaration {
  std::size_t entity;
  const resolve::Occurrence* declared;
  FileNumber file;
};

std::vector<Declaration> declarationsOf(const resolve::Resolution& resolution,
                                        const resolve::LexemeList& lexemes) {
  // A tag stands where the name is declared: its declaring occurrence, which
  // for a type is its name rather than what the type is.
  std::vector<const resolve::Occurrence*> declared(resolution.entities.size(), nullptr);
  for (const resolve::Occurrence& o : resolution.occurrences) {
    if (o.role != resolve::Role::Declaration || o.entity < 0) continue;
    const auto entity = static_cast<std::size_t>(o.entity);
    if (entity < declared.size() && declared[entity] == nullptr) declared[entity] = &o;
  }
  std::vector<Declaration> declarations;
  for (std::size_t i = 0; i < resolution.entities.size(); ++i) {
    const resolve::Entity& entity = resolution.entities[i];
    const char letter = LetterOfEntity[static_cast<std::size_t>(entity.kind)];
    // A unit inside another is one its uses clause names, declared elsewhere.
    const bool used = entity.parent >= 0 && (entity.kind == resolve::EntityKind::Unit ||
                                             entity.kind == resolve::EntityKind::Program);
    if (entity.source >= 0 || entity.line <= 0 || letter == '\0' || used) continue;
    const FileNumber file = declared[i] == nullptr ? entity.file
                            : lexemes.sourceOnly() ? 0
                                                   : lexemes.fileOf(declared[i]->lexeme);
    declarations.push_back({i, declared[i], file});
  }
  return declarations;
}

// What a tag is before its line is read. An include file's tags in a scan
// are known by these, so that a file that many sources read under the same
// conditions is read for its tags once.
struct TagKey {
  std::string name;
  LineNumber line = 0;
  std::uint32_t column = 0;
  char kind = 'n';
  bool routine = false;  // with a signature from its line
  std::string scope{};
  bool operator==(const TagKey&) const = default;
};

// The tags of a file's own names: its variables and routines.
std::vector<TagKey> keysOf(const FileDigest& digest) {
  std::vector<TagKey> keys;
  for (const DigestName& name : digest.names) {
    if (name.list != VariableClass && name.list != RoutineClass) continue;
    if (name.first.line == 0) continue;
    keys.push_back({name.name, name.first.line, name.first.column, kindLetter(name),
                    name.list == RoutineClass});
  }
  return keys;
}

// A tag for each of the declarations in `file` of the scan.
std::vector<TagKey> resolvedKeys(const resolve::Resolution& resolution,
                                 const std::vector<Declaration>& declarations, FileNumber file) {
  std::vector<TagKey> keys;
  for (const Declaration& declaration : declarations) {
    if (declaration.file != file) continue;
    const resolve::Entity& entity = resolution.entities[declaration.entity];
    keys.push_back({entity.name,
                    declaration.declared != nullptr ? declaration.declared->line : entity.line,
                    declaration.declared != nullptr ? declaration.declared->column : entity.column,
                    LetterOfEntity[static_cast<std::size_t>(entity.kind)],
                    resolve::isRoutine(entity.kind), scopeOf(resolution, entity)});
  }
  return keys;
}

// The rows of the tags, their lines read from the file's text.
std::vector<TagRow> rowsOf(std::vector<TagKey> keys, const SourceText& text,
                           const std::string& pathShown) {
  std::vector<TagRow> rows;
  rows.reserve(keys.size());
  for (TagKey& key : keys) {
    TagRow row;
    row.name = std::move(key.name);
    row.path = pathShown;
    row.text = std::string(text.line(key.line));
    row.line = key.line;
    row.column = key.column;
    row.kind = key.kind;
    if (key.routine) {
      row.signature = std::string(signatureAfter(row.text, row.column - 1 + row.name.size()));
    }
    row.scope = std::move(key.scope);
    rows.push_back(std::move(row));
  }
  return rows;
}

// One file's tags of a scan and the text they quote.
struct FileRows {
  std::string path;  // as the run names it
  std::vector<TagRow> rows;
  SourceText included;  // an include file's text; the source's is the scan's
  const SourceText* text = nullptr;
};

// Whether a form takes a scan's tags of its include file `number` at `path`,
// known by their keys (none empty); false leaves the file unread.
using TakesIncluded =
    std::function<bool(const std::string& path, FileNumber number, std::vector<TagKey> keys)>;

// The rows of each file the scan read (the source's first, then those of
// its include files that have tags and that `takes` takes); empty with the
// failure in `error`.
std::vector<FileRows> scanRows(const WholeRunSetting& setting, const ScannedFile& file,
                               const TakesIncluded& takes, std::string& error,
                               FileDigest* sourceDigest = nullptr) {
  std::vector<FileRows> files(file.map.fileCount());
  std::vector<FileDigest> digests;
  std::vector<Declaration> declarations;
  const resolve::Resolution* resolution = file.resolved.resolution;
  if (resolution != nullptr) {
    declarations = declarationsOf(*resolution, *file.resolved.lexemes);
  } else {
    digests = digestsByFile(
        file.tap.digest(file.entries.table(), file.path, file.lineCount, file.unrecorded), file.map,
        0, file.lastPosition);
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    const auto number = static_cast<FileNumber>(f);
    FileRows& rows = files[f];
    rows.path = f == 0 ? file.path : file.map.fileName(number);
    std::vector<TagKey> keys = resolution != nullptr
                                   ? resolvedKeys(*resolution, declarations, number)
                                   : keysOf(digests[f]);
    if (f > 0 && (keys.empty() || !takes(rows.path, number, keys))) continue;
    if (f == 0) {
      rows.text = file.source.text(error);
    } else {
      std::string reason;
      if (rows.included.load(rows.path, reason)) {
        rows.text = &rows.included;
      } else {
        error = rows.path + ": cannot read: " + reason;
      }
    }
    if (rows.text == nullptr) return {};
    if (f == 0 && sourceDigest != nullptr && resolution == nullptr) continue;
    rows.rows = rowsOf(std::move(keys), *rows.text, tagsPath(setting, rows.path));
  }
  if (sourceDigest != nullptr && resolution == nullptr) *sourceDigest = std::move(digests[0]);
  return files;
}

class CtagsForm final : public WholeRunForm {
 public:
  explicit CtagsForm(const WholeRunSetting& setting) : setting_(setting), files_(setting.files) {}

  SiteTap newTap() const override { return SiteTap(false, false, true); }

  std::string take(std::size_t index, const ScannedFile& file) override {
    std::string error;
    if (file.resolved.resolution == nullptr && file.map.sourceOnly()) {
      // One tag a name, in a file that read no other: its lines are made
      // from the digest without rows.
      const SourceText* text = file.source.text(error);
      if (text == nullptr) return error;
      files_[index] = CtagsLines(
          file.tap.digest(file.entries.table(), file.path, file.lineCount, file.unrecorded), *text,
          tagsPath(setting_, file.path));
      return {};
    }
    std::vector<std::pair<FileNumber, IncludedTags*>> claimed;
    const auto takes = [&](const std::string& path, FileNumber number, std::vector<TagKey> keys) {
      IncludedTags* part = included_.claim(path, index, number, std::move(keys));
      if (part != nullptr) claimed.emplace_back(number, part);
      return part != nullptr;
    };
    // The source's own tags are made from its digest, as a file's that reads
    // no other; only its include files' need rows.
    FileDigest digest;
    std::vector<FileRows> files = scanRows(setting_, file, takes, error, &digest);
    if (files.empty()) return error;
    files_[index] = file.resolved.resolution == nullptr
                        ? CtagsLines(digest, *files[0].text, tagsPath(setting_, file.path))
                        : CtagsLines(std::move(files[0].rows));
    for (const auto& [number, part] : claimed) {
      part->rows = std::move(files[number].rows);
      part->lines = CtagsLines(part->rows);
    }
    return {};
  }

  // The include files' tags once each. Where no two tags of the run share a
  // name, path and line, the order of the lines is the same however they are
  // merged: each include file's parts, sorted on the workers, are merged with
  // the sources' own. Otherwise they are merged as one more file's, in the
  // order that tags of one line have always had.
  void write(ListingSink& sink) override {
    std::vector<Included::Held*> parts;
    for (const std::vector<Included::Held*>& ofScan : included_.byScan(files_.size())) {
      parts.insert(parts.end(), ofScan.begin(), ofScan.end());
    }
    if (!parts.empty() && !mergedApart(parts)) files_.emplace_back(mergedTogether(parts));
    writeCtags(sink, files_, KELDA_VERSION, setting_.threads, setting_.options.resolveNames);
  }

 private:
  // An include file's tags of the scans that read it alike.
  struct IncludedTags {
    std::vector<TagRow> rows;
    CtagsLines lines;  // the rows sorted, made on the worker that read them
  };
  using Included = IncludedParts<std::vector<TagKey>, IncludedTags>;

  // Adds the include files' tags to files_, one file for each of their
  // paths, each tag once, unless two tags of the run would share a name,
  // path and line (the tags of one line in one file, or of an include file
  // that is also a source); then returns false and adds nothing.
  bool mergedApart(const std::vector<Included::Held*>& parts) {
    std::unordered_map<std::string_view, const CtagsLines*> sources;
    for (const CtagsLines& file : files_) {
      if (file.size() == 0) continue;
      if (!file.onePath() || file.ties() || !sources.emplace(file.pathOf(0), &file).second) {
        return false;
      }
    }
    // The parts of each path in the order of the scans.
    std::unordered_map<std::string_view, std::vector<Included::Held*>> byPath;
    std::vector<std::string_view> pathOrder;
    for (Included::Held* part : parts) {
      const CtagsLines& lines = part->part.lines;
      if (lines.size() == 0) continue;
      if (lines.ties()) return false;
      std::vector<Included::Held*>& ofPath = byPath[lines.pathOf(0)];
      if (ofPath.empty()) pathOrder.push_back(lines.pathOf(0));
      ofPath.push_back(part);
    }
    // A path of several parts, or also a source's, has its tags looked at
    // by name and line, each such path on the next free thread, the largest
    // first.
    std::vector<std::string_view> looked;
    std::vector<std::size_t> rowsOfPath;
    for (const std::string_view path : pathOrder) {
      const std::vector<Included::Held*>& ofPath = byPath.at(path);
      if (ofPath.size() == 1 && sources.count(path) == 0) continue;
      std::size_t rows = 0;
      for (const Included::Held* part : ofPath) rows += part->part.rows.size();
      looked.push_back(path);
      rowsOfPath.push_back(rows);
    }
    std::vector<std::size_t> bySize(looked.size());
    for (std::size_t i = 0; i < bySize.size(); ++i) bySize[i] = i;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](std::size_t a, std::size_t b) { return rowsOfPath[a] > rowsOfPath[b]; });
    std::vector<CtagsLines> kept(looked.size());
    std::atomic<bool> tied{false};
    shareOut(looked.size(), setting_.threads, [&](std::size_t n) {
      if (tied.load(std::memory_order_relaxed)) return;
      const std::size_t k = bySize[n];
      const auto source = sources.find(looked[k]);
      std::vector<const TagRow*> once;
      if (!keptOnce(byPath.at(looked[k]), source == sources.end() ? nullptr : source->second,
                    once)) {
        tied.store(true, std::memory_order_relaxed);
        return;
      }
      kept[k] = CtagsLines(once);
    });
    if (tied.load()) return false;
    for (const std::string_view path : pathOrder) {
      const std::vector<Included::Held*>& ofPath = byPath.at(path);
      if (ofPath.size() == 1 && sources.count(path) == 0) {
        files_.push_back(std::move(ofPath.front()->part.lines));
      }
    }
    for (CtagsLines& lines : kept) files_.push_back(std::move(lines));
    return true;
  }

  // The tags of one path's parts (and of the source of that path, when
  // there is one), each once: of the same tag in several parts the first is
  // kept, and others of one name and line must be the same line of text;
  // false when they are not.
  static bool keptOnce(const std::vector<Included::Held*>& ofPath, const CtagsLines* source,
                       std::vector<const TagRow*>& once) {
    struct Seen {
      LineNumber line;
      std::uint32_t column;  // none for a source's
      std::string_view text;
    };
    constexpr std::uint32_t OfSource = std::numeric_limits<std::uint32_t>::max();
    std::unordered_map<std::string_view, std::vector<Seen>> seen;
    const auto tagsOf = [&seen](const CtagsLines& lines, std::uint32_t column) {
      for (std::size_t tag = 0; tag < lines.size(); ++tag) {
        seen[lines.nameOf(tag)].push_back({lines.lineOf(tag), column, lines.line(tag)});
      }
    };
    if (source != nullptr) tagsOf(*source, OfSource);
    for (const Included::Held* part : ofPath) {
      // The part's lines by name and line, which no two of its tags share.
      std::unordered_map<std::string_view, std::vector<Seen>> own;
      const CtagsLines& lines = part->part.lines;
      for (std::size_t tag = 0; tag < lines.size(); ++tag) {
        own[lines.nameOf(tag)].push_back({lines.lineOf(tag), 0, lines.line(tag)});
      }
      for (const TagRow& row : part->part.rows) {
        std::string_view text;
        for (const Seen& line : own[row.name]) {
          if (line.line == row.line) text = line.text;
        }
        std::vector<Seen>& named = seen[row.name];
        bool again = false;
        for (const Seen& other : named) {
          if (other.line != row.line) continue;
          if (other.column == row.column) {
            again = true;
          } else if (other.text != text) {
            return false;
          }
        }
        if (again) continue;
        named.push_back({row.line, row.column, text});
        once.push_back(&row);
      }
    }
    return true;
  }

  // The include files' tags as one file's, each tag once: sorted stably by
  // name, path and line (by pointer, with their capitals' first bytes beside
  // them), the first of equal ones kept.
  static CtagsLines mergedTogether(const std::vector<Included::Held*>& parts) {
    std::vector<FoldedRow> included;
    for (Included::Held* part : parts) {
      for (const TagRow& row : part->part.rows) included.push_back({foldedPrefix(row.name), &row});
    }
    std::stable_sort(included.begin(), included.end(), foldedRowLess);
    std::vector<const TagRow*> once;
    std::size_t run = 0;  // where the rows of the last name, path and line begin
    for (const FoldedRow& folded : included) {
      const TagRow& row = *folded.row;
      if (once.empty() || once[run]->name != row.name || once[run]->path != row.path ||
          once[run]->line != row.line) {
        run = once.size();
      } else if (std::any_of(once.begin() + static_cast<std::ptrdiff_t>(run), once.end(),
                             [&](const TagRow* kept) { return kept->column == row.column; })) {
        continue;
      }
      once.push_back(&row);
    }
    return CtagsLines(once);
  }

  const WholeRunSetting setting_;
  std::vector<CtagsLines> files_;
  Included included_;  // the include files' rows, each distinct part once
};

class EtagsForm final : public WholeRunForm {
 public:
  explicit EtagsForm(const WholeRunSetting& setting) : setting_(setting), texts_(setting.files) {}

  SiteTap newTap() const override { return SiteTap(false, false, true); }

  std::string take(std::size_t index, const ScannedFile& file) override {
    std::string error;
    std::vector<std::pair<FileNumber, std::string*>> claimed;
    const auto takes = [&](const std::string& path, FileNumber number, std::vector<TagKey> keys) {
      std::string* part = included_.claim(path, index, number, std::move(keys));
      if (part != nullptr) claimed.emplace_back(number, part);
      return part != nullptr;
    };
    std::vector<FileRows> files = scanRows(setting_, file, takes, error);
    if (files.empty()) return error;
    const auto section = [&](const FileRows& rows) {
      return collectedText(setting_.lineEnds, [&](ListingSink& sink) {
        writeEtagsSection(sink, rows.rows, *rows.text);
      });
    };
    texts_[index] = section(files[0]);
    for (const auto& [number, part] : claimed) *part = section(files[number]);
    return {};
  }

  // An include file read by several sources has the section of the first
  // source in run order that reads it.
  void write(ListingSink& sink) override {
    std::unordered_set<std::string> written;
    const auto parts = included_.byScan(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      sink.writeText(texts_[i]);
      for (Included::Held* part : parts[i]) {
        if (written.insert(part->path).second) sink.writeText(part->part);
      }
    }
  }

 private:
  using Included = IncludedParts<std::vector<TagKey>, std::string>;
  const WholeRunSetting setting_;
  std::vector<std::string> texts_;  // by scan: its source's section
  Included included_;               // the include files' sections, each distinct part once
};

}  // namespace

std::vector<TagRow> tagRowsOf(const FileDigest& digest, const SourceText& text,
                              const std::string& pathShown) {
  return rowsOf(keysOf(digest), text, pathShown);
}

CtagsLines::CtagsLines(const std::vector<TagRow>& rows) {
  std::vector<const TagRow*> order;
  order.reserve(rows.size());
  for (const TagRow& row : rows) order.push_back(&row);
  *this = CtagsLines(order);
}

CtagsLines::CtagsLines(const std::vector<const TagRow*>& rows) {
  std::vector<FoldedRow> sorted;
  sorted.reserve(rows.size());
  std::size_t bytes = 0;
  for (const TagRow* row : rows) {
    onePath_ = onePath_ && row->path == rows.front()->path;
    sorted.push_back({foldedPrefix(row->name), row});
    bytes += row->name.size() * 2 + row->path.size() + row->text.size() + row->scope.size() +
             row->signature.size();
  }
  std::sort(sorted.begin(), sorted.end(), foldedRowLess);
  reserve(sorted.size(), bytes);
  for (const FoldedRow& folded : sorted) {
    const TagRow* row = folded.row;
    add(row->name, row->path, row->text, row->line, row->kind, row->scope, row->signature);
  }
  findTies();
}

CtagsLines::CtagsLines(const FileDigest& digest, const SourceText& text, std::string_view path) {
  std::vector<const DigestName*> sorted;
  std::size_t bytes = 0;
  for (const DigestName& name : digest.names) {
    if (name.list != VariableClass && name.list != RoutineClass) continue;
    if (name.first.line == 0) continue;
    sorted.push_back(&name);
    bytes += name.name.size() * 2 + path.size() + text.line(name.first.line).size();
  }
  std::sort(sorted.begin(), sorted.end(), [](const DigestName* a, const DigestName* b) {
    if (const int order = foldedOrder(a->name, b->name); order != 0) return order < 0;
    return a->first.line < b->first.line;
  });
  reserve(sorted.size(), bytes);
  for (const DigestName* name : sorted) {
    const std::string_view line = text.line(name->first.line);
    const std::string_view signature =
        name->list == RoutineClass
            ? signatureAfter(line, name->first.column - 1 + name->name.size())
            : std::string_view();
    add(name->name, path, line, name->first.line, kindLetter(*name), {}, signature);
  }
  findTies();
}

void CtagsLines::findTies() {
  // Tags of one name, path and line sort next to each other.
  for (std::size_t tag = 1; tag < entries_.size() && !ties_; ++tag) {
    const Entry& a = entries_[tag - 1];
    const Entry& b = entries_[tag];
    ties_ =
        a.line == b.line && name(a) == name(b) && path(a) == path(b) && line(tag - 1) != line(tag);
  }
}

void CtagsLines::reserve(std::size_t tags, std::size_t bytes) {
  // Beside the quoted bytes, a line holds its fixed parts and escapes.
  entries_.reserve(tags);
  text_.reserve(bytes + tags * 48);
  keys_.reserve(bytes / 2);
}

void CtagsLines::add(std::string_view name, std::string_view path, std::string_view line,
                     LineNumber number, char kind, std::string_view scope,
                     std::string_view signature) {
  Entry entry;
  entry.at = static_cast<std::uint32_t>(text_.size());
  entry.key = static_cast<std::uint32_t>(keys_.size());
  entry.nameSize = static_cast<std::uint32_t>(name.size());
  entry.pathSize = static_cast<std::uint32_t>(path.size());
  entry.line = number;
  keys_.append(name);
  char* const key = keys_.data() + entry.key;
  for (std::size_t i = 0; i < name.size(); ++i) {
    key[i] = asciiCapital(key[i]);
    if (i < 8) entry.prefix |= std::uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * i);
  }
  text_ += name;
  text_ += '\t';
  text_ += path;
  text_ += "\t/^";
  // The line in runs between the bytes a pattern escapes, looked for by a
  // plain loop: find_first_of asks memchr of its set at every byte.
  std::size_t from = 0;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] != '\\' && line[at] != '/') continue;
    text_.append(line.substr(from, at - from));
    text_ += '\\';
    text_ += line[at];
    from = at + 1;
  }
  text_.append(line.substr(from));
  text_ += "$/;\"\tkind:";
  text_ += kind;
  text_ += "\tline:";
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  text_.append(digits, written.ptr);
  if (!scope.empty()) {
    text_ += '\t';
    appendFieldValue(text_, scope);
  }
  if (!signature.empty()) {
    text_ += "\tsignature:";
    appendFieldValue(text_, signature);
  }
  text_ += '\n';
  entry.size = static_cast<std::uint32_t>(text_.size() - entry.at);
  entries_.push_back(entry);
}

// As foldedLess orders the rows: capitals compared as unsigned bytes, a
// prefix first.
bool CtagsLines::before(std::size_t tag, const CtagsLines& other, std::size_t otherTag,
                        int pathOrder) const {
  const Entry& a = entries_[tag];
  const Entry& b = other.entries_[otherTag];
  // Keys that differ in their first eight bytes are told apart by those; a
  // shorter one has zeros there, as it sorts before.
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  // Equal prefixes of a key shorter than eight bytes are equal keys.
  if (a.nameSize >= 8) {
    if (const int order = key(a).substr(8).compare(other.key(b).substr(8)); order != 0) {
      return order < 0;
    }
  }
  if (const int order = name(a).compare(other.name(b)); order != 0) return order < 0;
  const int paths = pathOrder != PathsCompared ? pathOrder : path(a).compare(other.path(b));
  if (paths != 0) return paths < 0;
  return a.line < b.line;
}

namespace {

// A tag of a file, and for a range being merged, where its part ends.
struct Tag {
  const CtagsLines* file;
  std::size_t tag;
  std::size_t end = 0;
};
bool tagBefore(const Tag& a, const Tag& b) {
  return a.file->before(a.tag, *b.file, b.tag);
}

// The next tag of a file in a merge, with its prefix and its file's place
// in the order of the paths at hand, so that most comparisons need not
// reach into the files.
struct Head {
  std::uint64_t prefix;
  std::uint32_t rank;
  Tag at;
};

// The place of each file's path in the order of the files' paths, equal
// paths in the same place; empty when a file names more than one path.
std::vector<std::uint32_t> pathRanks(const std::vector<CtagsLines>& files) {
  std::vector<std::uint32_t> byPath;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].onePath()) return {};
    if (files[i].size() > 0) byPath.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(byPath.begin(), byPath.end(), [&files](std::uint32_t a, std::uint32_t b) {
    return files[a].pathOf(0) < files[b].pathOf(0);
  });
  std::vector<std::uint32_t> ranks(files.size(), 0);
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < byPath.size(); ++i) {
    if (i > 0 && files[byPath[i]].pathOf(0) != files[byPath[i - 1]].pathOf(0)) ++rank;
    ranks[byPath[i]] = rank;
  }
  return ranks;
}

}  // namespace

std::size_t CtagsLines::lowerBound(const CtagsLines& other, std::size_t otherTag) const {
  std::size_t low = 0, high = entries_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (before(middle, other, otherTag)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void writeCtags(ListingSink& sink, const std::vector<CtagsLines>& files, std::string_view version,
                std::size_t threads, bool resolved) {
  std::string text =
      "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
      "!_TAG_FILE_SORTED\t2\t/0=unsorted, 1=sorted, 2=foldcase/\n";
  const auto describe = [&text](char letter, std::string_view name, std::string_view description) {
    text += "!_TAG_KIND_DESCRIPTION!Pascal\t";
    text += letter;
    text += ',';
    text += name;
    text += "\t/";
    text += description;
    text += "/\n";
  };
  if (resolved) {
    for (const ResolvedKind& kind : ResolvedKinds)
      describe(kind.letter, kind.name, kind.description);
  } else {
    for (const TagKind& kind : TagKinds) describe(kind.letter, kind.name, kind.description);
  }
  text +=
      "!_TAG_OUTPUT_EXCMD\tpattern\t/number, pattern, mixed, or combineV2/\n"
      "!_TAG_OUTPUT_FILESEP\tslash\t/slash or backslash/\n"
      "!_TAG_OUTPUT_MODE\tu-ctags\t/u-ctags or e-ctags/\n"
      "!_TAG_PATTERN_LENGTH_LIMIT\t0\t/0 for no limit/\n"
      "!_TAG_PROGRAM_NAME\tkelda\t//\n"
      "!_TAG_PROGRAM_VERSION\t";
  text += version;
  text += "\t//\n";
  sink.writeText(text);

  // The tags are cut into ranges at tags sampled from the files, more ranges
  // than threads. Each range is merged from every file on the next free
  // thread, and written as soon as it is done and those before it are, so
  // that the writing goes on beside the merging. A range keeps only where
  // its lines are, until they are written.
  std::vector<Tag> sample;
  std::size_t total = 0;
  for (const CtagsLines& file : files) total += file.size();
  const std::size_t helping = threads > 1 ? threads - 1 : 0;
  const std::size_t ranges = std::max<std::size_t>(1, std::min(helping * 2, total / 4096));
  const std::size_t step = std::max<std::size_t>(1, total / (ranges * 64));
  for (const CtagsLines& file : files) {
    for (std::size_t tag = step / 2; tag < file.size(); tag += step) sample.push_back({&file, tag});
  }
  std::sort(sample.begin(), sample.end(), tagBefore);
  std::vector<Tag> cuts;
  for (std::size_t r = 1; r < ranges && !sample.empty(); ++r) {
    cuts.push_back(sample[r * sample.size() / ranges]);
  }
  std::vector<std::vector<std::string_view>> merged(cuts.size() + 1);
  const std::vector<std::uint32_t> ranks = pathRanks(files);
  // The heap's order: the tag that comes first on top.
  const auto headAfter = [ranked = !ranks.empty()](const Head& a, const Head& b) {
    if (a.prefix != b.prefix) return a.prefix > b.prefix;
    const int paths = !ranked            ? CtagsLines::PathsCompared
                      : b.rank == a.rank ? 0
                      : b.rank < a.rank  ? -1
                                         : 1;
    return b.at.file->before(b.at.tag, *a.at.file, a.at.tag, paths);
  };
  auto mergeRange = [&](std::size_t range) {
    std::vector<Head> heap;
    for (std::size_t f = 0; f < files.size(); ++f) {
      const CtagsLines& file = files[f];
      const std::size_t begin =
          range == 0 ? 0 : file.lowerBound(*cuts[range - 1].file, cuts[range - 1].tag);
      const std::size_t end =
          range == cuts.size() ? file.size() : file.lowerBound(*cuts[range].file, cuts[range].tag);
      const std::uint32_t rank = ranks.empty() ? 0 : ranks[f];
      if (begin < end) heap.push_back({file.prefix(begin), rank, {&file, begin, end}});
    }
    std::make_heap(heap.begin(), heap.end(), headAfter);
    std::vector<std::string_view>& out = merged[range];
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), headAfter);
      Head& next = heap.back();
      out.push_back(next.at.file->line(next.at.tag));
      if (++next.at.tag < next.at.end) {
        next.prefix = next.at.file->prefix(next.at.tag);
        std::push_heap(heap.begin(), heap.end(), headAfter);
      } else {
        heap.pop_back();
      }
    }
  };
  const auto writeRange = [&](std::size_t range) {
    for (const std::string_view tagLine : merged[range]) sink.writeText(tagLine);
    std::vector<std::string_view>().swap(merged[range]);
  };
  if (merged.size() == 1) {
    mergeRange(0);
    writeRange(0);
    return;
  }
  std::vector<std::atomic<bool>> done(merged.size());
  std::atomic<std::size_t> next{0};
  const auto mergeRanges = [&] {
    for (std::size_t range = next++; range < merged.size(); range = next++) {
      mergeRange(range);
      done[range].store(true, std::memory_order_release);
      done[range].notify_one();
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t i = 0; i < std::min(helping, merged.size()); ++i)
    helpers.emplace_back(mergeRanges);
  for (std::size_t range = 0; range < merged.size(); ++range) {
    done[range].wait(false, std::memory_order_acquire);
    writeRange(range);
  }
  for (std::thread& helper : helpers) helper.join();
}

void writeCtags(ListingSink& sink, std::vector<TagRow> rows, std::string_view version) {
  std::vector<CtagsLines> files;
  files.emplace_back(std::move(rows));
  writeCtags(sink, files, version);
}

void writeEtagsSection(ListingSink& sink, const std::vector<TagRow>& rows, const SourceText& text) {
  if (rows.empty()) return;
  std::vector<const TagRow*> byLine;
  for (const TagRow& row : rows) byLine.push_back(&row);
  std::stable_sort(byLine.begin(), byLine.end(), [](const TagRow* a, const TagRow* b) {
    return a->line != b->line ? a->line < b->line : a->column < b->column;
  });
  std::string body;
  for (const TagRow* row : byLine) {
    const std::size_t end = std::min(row->text.size(), row->column - 1 + row->name.size());
    body.append(row->text, 0, end);
    body += '\x7f';
    body += row->name;
    body += '\x01';
    body += std::to_string(row->line);
    body += ',';
    body += std::to_string(text.offset(row->line));
    body += '\n';
  }
  std::string head = "\x0c\n";
  head += rows.front().path;
  head += ',';
  head += std::to_string(body.size());
  head += '\n';
  sink.writeText(head);
  sink.writeText(body);
}

std::unique_ptr<WholeRunForm> makeCtagsForm(const WholeRunSetting& setting) {
  return std::make_unique<CtagsForm>(setting);
}

std::unique_ptr<WholeRunForm> makeEtagsForm(const WholeRunSetting& setting) {
  return std::make_unique<EtagsForm>(setting);
}

}  // namespace kelda
