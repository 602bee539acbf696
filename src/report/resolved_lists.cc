#include "report/resolved_lists.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/display_text.h"
#include "symbols/symbol_key.h"
#include "system/ascii_text.h"

namespace kelda {

namespace {

using resolve::EntityKind;

constexpr int ContinuationColumn = 15;
constexpr int NumberFieldWidth = 5;  // while the last line number has at most four digits

// The list of each kind of entity, in the order of the kinds.
constexpr std::array<int, resolve::kindRows.size()> listOfKind = {
    UnitsList,       // program
    UnitsList,       // unit
    TypesList,       // type
    ConstantsList,   // constant
    ConstantsList,   // typed constant
    ConstantsList,   // enumeration value
    ConstantsList,   // resource string
    VariableClass,   // variable
    FieldsList,      // field
    FieldsList,      // property
    RoutineClass,    // procedure
    RoutineClass,    // function
    RoutineClass,    // method
    RoutineClass,    // constructor
    RoutineClass,    // destructor
    RoutineClass,    // operator
    ParametersList,  // parameter
    LabelsList,      // label
    TypesList,       // type parameter
    VariableClass,   // result
};
static_assert(static_cast<std::size_t>(EntityKind::Result) + 1 == listOfKind.size());

// The lists in the order they are written; the builtins and reserved words
// only on request.
constexpr std::array<int, 11> listOrder = {
    UnitsList,      TypesList,  ConstantsList,  VariableClass, FieldsList,    RoutineClass,
    ParametersList, LabelsList, UnresolvedList, BuiltinClass,  ReservedClass,
};

// A declaration outranks a write on the same line, which outranks a plain use.
char markOf(resolve::Role role) {
  switch (role) {
    case resolve::Role::Declaration:
    case resolve::Role::Definition:
      return '*';
    case resolve::Role::Write:
      return '=';
    default:
      return ' ';
  }
}
int rank(char mark) {
  return mark == '*' ? 2 : mark == '=' ? 1 : 0;
}

void addLine(std::vector<MarkedLine>& lines, LineNumber line, char mark, FileNumber file) {
  if (!lines.empty() && lines.back().line == line && lines.back().file == file) {
    if (rank(mark) > rank(lines.back().mark)) lines.back().mark = mark;
    return;
  }
  lines.push_back({line, mark, file});
}

// Lines in scan order as the lists give them: by file, the source's first,
// each file's ascending and each line once with its strongest mark. Only a
// name an include file holds needs it.
void groupByFile(std::vector<MarkedLine>& lines) {
  if (std::all_of(lines.begin(), lines.end(), [](const MarkedLine& l) { return l.file == 0; })) {
    return;
  }
  std::stable_sort(lines.begin(), lines.end(), [](const MarkedLine& a, const MarkedLine& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (kept > 0 && lines[kept - 1].file == lines[i].file &&
        lines[kept - 1].line == lines[i].line) {
      if (rank(lines[i].mark) > rank(lines[kept - 1].mark)) lines[kept - 1].mark = lines[i].mark;
      continue;
    }
    lines[kept++] = lines[i];
  }
  lines.resize(kept);
}

std::string capitals(std::string_view text) {
  std::string key(text);
  capitalise(key);
  return key;
}

// The lexical list of a spelling, as the table filed it; a name the full
// tables did not take counts as a variable.
SymbolClass lexicalClass(const SymbolTable& table, std::string_view text) {
  const int slot = table.find(makeField(capitals(text)), text);
  return slot == 0 ? VariableClass : table.symbol(slot).symbolClass;
}

// Names grouped by their capitals, shown as first written. A spelling seen
// before finds its entry by its number, without being hashed or
// capitalised again. The lines wait in one array in the order they come and
// are dealt to their entries at the end, each entry's room made once.
struct NameGroup {
  explicit NameGroup(const resolve::LexemeList& lexemes)
      : lexemes_(&lexemes), bySpelling(lexemes.spellingCount(), None) {}
  std::map<std::string, std::uint32_t> byKey;  // an entry's place in entries
  std::vector<ResolvedEntry> entries;
  void add(std::uint32_t spelling, LineNumber line, FileNumber file) {
    std::uint32_t& at = bySpelling[spelling];
    if (at == None) {
      const std::string_view text = lexemes_->spelling(spelling);
      const auto [it, added] =
          byKey.try_emplace(capitals(text), static_cast<std::uint32_t>(entries.size()));
      if (added) entries.push_back({std::string(text), {}, -1});
      at = it->second;
    }
    waiting_.push_back({at, line, file});
  }
  // Every line to its entry, in the order they came.
  void deal() {
    std::vector<std::uint32_t> counts(entries.size(), 0);
    for (const Waiting& w : waiting_) ++counts[w.entry];
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].lines.reserve(counts[i]);
    for (const Waiting& w : waiting_) addLine(entries[w.entry].lines, w.line, ' ', w.file);
    std::vector<Waiting>().swap(waiting_);
  }

 private:
  static constexpr std::uint32_t None = ~std::uint32_t{0};
  struct Waiting {
    std::uint32_t entry;
    LineNumber line;
    FileNumber file;
  };
  const resolve::LexemeList* lexemes_;
  std::vector<std::uint32_t> bySpelling;
  std::vector<Waiting> waiting_;
};

// The lexical list of each spelling, looked up in the table once.
class LexicalClasses {
 public:
  LexicalClasses(const SymbolTable& table, const resolve::LexemeList& lexemes)
      : table_(table), lexemes_(lexemes), known_(lexemes.spellingCount(), Unknown) {}
  SymbolClass of(std::uint32_t spelling) {
    int& known = known_[spelling];
    if (known == Unknown) known = lexicalClass(table_, lexemes_.spelling(spelling));
    return static_cast<SymbolClass>(known);
  }

 private:
  static constexpr int Unknown = -1;
  const SymbolTable& table_;
  const resolve::LexemeList& lexemes_;
  std::vector<int> known_;
};

}  // namespace

std::vector<ResolvedList> resolvedLists(const resolve::Resolution& resolution,
                                        const resolve::LexemeList& lexemes,
                                        const SymbolTable& table, const RunOptions& options) {
  const std::size_t entityCount = resolution.entities.size();
  const bool sourceOnly = lexemes.sourceOnly();
  const auto fileOf = [&](std::size_t lexeme) {
    return sourceOnly ? FileNumber{0} : lexemes.fileOf(lexeme);
  };
  // Each entity's lines get their room once: a large unit's lists hold
  // hundreds of thousands, and growing them by doubling held twice as much.
  std::vector<std::vector<MarkedLine>> entityLines(entityCount);
  {
    std::vector<std::uint32_t> counts(entityCount, 0);
    for (const resolve::Occurrence& o : resolution.occurrences) {
      if (o.entity >= 0 && static_cast<std::size_t>(o.entity) < entityCount) {
        ++counts[static_cast<std::size_t>(o.entity)];
      }
    }
    for (std::size_t i = 0; i < entityCount; ++i) entityLines[i].reserve(counts[i]);
  }
  NameGroup loose(lexemes);
  NameGroup builtins(lexemes);
  NameGroup reserved(lexemes);
  LexicalClasses classes(table, lexemes);
  for (const resolve::Occurrence& o : resolution.occurrences) {
    const FileNumber file = fileOf(o.lexeme);
    if (o.entity >= 0 && static_cast<std::size_t>(o.entity) < entityCount) {
      addLine(entityLines[static_cast<std::size_t>(o.entity)], o.line, markOf(o.role), file);
      continue;
    }
    const std::uint32_t spelling = lexemes[o.lexeme].spelling;
    // A builtin the file does not declare is the builtin itself.
    if (o.entity == resolve::External && classes.of(spelling) == BuiltinClass) {
      builtins.add(spelling, o.line, file);
    } else {
      loose.add(spelling, o.line, file);
    }
  }
  // A reserved word that is no name in its place is used as one; the list
  // is made only where it is shown. The occurrences come in token order, so
  // one walk over the tokens block by block passes them in step.
  if (options.includeReserved) {
    const auto& occurrences = resolution.occurrences;
    const bool inOrder =
        std::is_sorted(occurrences.begin(), occurrences.end(),
                       [](const resolve::Occurrence& a, const resolve::Occurrence& b) {
                         return a.lexeme < b.lexeme;
                       });
    std::vector<bool> named;
    if (!inOrder) {
      named.assign(lexemes.size(), false);
      for (const resolve::Occurrence& o : occurrences) {
        if (o.lexeme < named.size()) named[o.lexeme] = true;
      }
    }
    resolve::LexemeList::LineCursor lines(lexemes);
    std::size_t next = 0;  // the first occurrence not passed
    std::size_t i = 0;
    for (std::size_t run = 0; run < lexemes.runCount(); ++run) {
      for (const resolve::Lexeme& l : lexemes.run(run)) {
        const std::size_t at = i++;
        if (l.kind != resolve::LexKind::Name || l.assembler) continue;
        if (inOrder) {
          while (next < occurrences.size() && occurrences[next].lexeme < at) ++next;
          if (next < occurrences.size() && occurrences[next].lexeme == at) continue;
        } else if (named[at]) {
          continue;
        }
        if (classes.of(l.spelling) == ReservedClass)
          reserved.add(l.spelling, lines.line(at), fileOf(at));
      }
    }
  }
  loose.deal();
  builtins.deal();
  reserved.deal();

  // Each list's entries wait in a pool while small keys are sorted: moving
  // whole entries about in the sort cost more than the comparisons.
  struct Keyed {
    std::uint32_t slot;  // in the list's pool
    LineNumber first;
    EntityKind kind;
    std::uint32_t at = 0;  // its name's capitals in the list's capitals
    std::uint32_t size = 0;
  };
  struct Pending {
    std::vector<ResolvedEntry> pool;
    std::vector<Keyed> keys;
    void add(ResolvedEntry entry, EntityKind kind) {
      const LineNumber first = entry.lines.front().line;
      keys.push_back({static_cast<std::uint32_t>(pool.size()), first, kind});
      pool.push_back(std::move(entry));
    }
  };
  const auto shownEntity = [&](std::size_t i) {
    return !entityLines[i].empty() && !resolution.entities[i].name.empty();
  };
  std::map<int, Pending> byList;
  {
    std::map<int, std::size_t> sizes;
    for (std::size_t i = 0; i < entityCount; ++i) {
      if (shownEntity(i)) {
        ++sizes[listOfKind[static_cast<std::size_t>(resolution.entities[i].kind)]];
      }
    }
    sizes[UnresolvedList] += loose.entries.size();
    sizes[BuiltinClass] += builtins.entries.size();
    sizes[ReservedClass] += reserved.entries.size();
    for (const auto& [list, size] : sizes) {
      Pending& pending = byList[list];
      pending.pool.reserve(size);
      pending.keys.reserve(size);
    }
  }
  for (std::size_t i = 0; i < entityCount; ++i) {
    if (!shownEntity(i)) continue;
    const resolve::Entity& e = resolution.entities[i];
    if (!sourceOnly) groupByFile(entityLines[i]);
    byList[listOfKind[static_cast<std::size_t>(e.kind)]].add(
        {resolution.qualifiedName(static_cast<int>(i)), std::move(entityLines[i]),
         static_cast<int>(i)},
        e.kind);
  }
  std::vector<std::vector<MarkedLine>>().swap(entityLines);
  const auto fromGroup = [&](int list, NameGroup& group) {
    for (const auto& [key, at] : group.byKey) {
      ResolvedEntry& entry = group.entries[at];
      if (!sourceOnly) groupByFile(entry.lines);
      byList[list].add(std::move(entry), EntityKind::Variable);
    }
    group.byKey.clear();
    std::vector<ResolvedEntry>().swap(group.entries);
  };
  fromGroup(UnresolvedList, loose);
  fromGroup(BuiltinClass, builtins);
  fromGroup(ReservedClass, reserved);

  std::vector<ResolvedList> lists;
  for (const int number : listOrder) {
    if (number == BuiltinClass && !options.includeBuiltins) continue;
    if (number == ReservedClass && !options.includeReserved) continue;
    Pending& pending = byList[number];
    std::vector<Keyed>& keyed = pending.keys;
    std::vector<ResolvedEntry>& pool = pending.pool;
    // By capitals, then by first line, then as added: the order a stable
    // sort of the entries gave. The capitals are made once, in one string,
    // so that comparing two long names that share a prefix is one memcmp.
    std::size_t length = 0;
    for (const Keyed& k : keyed) length += pool[k.slot].name.size();
    std::string capitals(length, ' ');
    std::size_t filled = 0;
    for (Keyed& k : keyed) {
      const std::string& name = pool[k.slot].name;
      k.at = static_cast<std::uint32_t>(filled);
      k.size = static_cast<std::uint32_t>(name.size());
      for (const char c : name) capitals[filled++] = asciiCapital(c);
    }
    const std::string_view all(capitals);
    std::sort(keyed.begin(), keyed.end(), [all](const Keyed& a, const Keyed& b) {
      const int order = all.substr(a.at, a.size).compare(all.substr(b.at, b.size));
      if (order != 0) return order < 0;
      return a.first != b.first ? a.first < b.first : a.slot < b.slot;
    });
    std::string().swap(capitals);
    const bool declared =
        number != UnresolvedList && number != BuiltinClass && number != ReservedClass;
    const bool severalKinds =
        declared && std::any_of(keyed.begin(), keyed.end(),
                                [&](const Keyed& k) { return k.kind != keyed.front().kind; });
    ResolvedList list;
    list.number = number;
    list.entries.reserve(keyed.size());
    for (const Keyed& k : keyed) {
      ResolvedEntry& entry = pool[k.slot];
      if (options.unreferencedOnly && entry.lines.size() > 1) continue;
      // A declaration in another file says where, after the kind.
      const std::string elsewhere =
          entry.entity >= 0 ? resolution.declaredElsewhere(entry.entity) : std::string();
      if (severalKinds || !elsewhere.empty()) {
        entry.name += " (";
        if (severalKinds) entry.name += resolve::kindName(k.kind);
        if (severalKinds && !elsewhere.empty()) entry.name += ", ";
        entry.name += elsewhere;
        entry.name += ')';
      }
      list.entries.push_back(std::move(entry));
    }
    pending = Pending();  // what is moved out is not held twice
    // The two lists every listing has stay even when empty, as without
    // resolved names; the others only when they hold something.
    const bool always = number == VariableClass || number == RoutineClass || !declared;
    if (always || !list.entries.empty()) lists.push_back(std::move(list));
  }
  return lists;
}

ResolvedListWriter::ResolvedListWriter(ListingSink& sink, PageState& pages,
                                       const RunOptions& options)
    : sink_(sink), pages_(pages), options_(options) {}

void ResolvedListWriter::setLastLineNumber(LineNumber last) {
  int digits = 1;
  for (; last >= 10; last /= 10) ++digits;
  numberWidth_ = digits < NumberFieldWidth ? NumberFieldWidth : digits + 1;
}

void ResolvedListWriter::writeList(const ResolvedList& list) {
  pages_.setListNumber(list.number);
  pages_.writeListHeader();
  for (const ResolvedEntry& entry : list.entries) writeEntry(entry);
}

void ResolvedListWriter::writeEntry(const ResolvedEntry& entry) {
  const int nameLength = nameColumns(entry.name);  // as it is shown
  int numberColumn = (nameLength + 6) / 5 * 5;
  if (numberColumn < ContinuationColumn) numberColumn = ContinuationColumn;
  constexpr std::string_view Dashes = "--------------------------------";
  const int fill = numberColumn - nameLength - 2;

  pages_.countLine();
  sink_.writeText(entry.name, nameLength);
  // A name that leaves no room for half the line's numbers stands alone.
  if (numberColumn + numberWidth_ > options_.lineWidth / 2 + ContinuationColumn ||
      fill > static_cast<int>(Dashes.size())) {
    sink_.endLine();
    pages_.countLine();
    numberColumn = ContinuationColumn;
  } else if (fill > 0) {
    sink_.writeText(" ");
    sink_.writeText(Dashes.substr(0, static_cast<std::size_t>(fill)));
  }
  sink_.advanceToColumn(numberColumn);
  // Each number is followed by its mark, so a field is one column wider than
  // in the lexical lists.
  const int fieldWidth = numberWidth_ + 1;
  int position = numberColumn;
  FileNumber file = 0;
  for (const MarkedLine& line : entry.lines) {
    if (line.file != file && map_ != nullptr) {
      // Each include file starts a line of its own, unless the source gave
      // the name no line, as in the lexical lists.
      file = line.file;
      if (position != numberColumn) {
        pages_.countLine();
        sink_.advanceToColumn(ContinuationColumn);
        position = ContinuationColumn;
      }
      sink_.advanceToColumn(position);
      // A blank keeps the name off the dashes.
      heading_.assign(position == numberColumn ? " " : "");
      heading_ += map_->fileName(file);
      heading_ += ':';
      sink_.writeText(heading_);
      position += static_cast<int>(heading_.size());
    }
    if (position >= options_.lineWidth - fieldWidth) {
      pages_.countLine();
      sink_.advanceToColumn(ContinuationColumn);
      position = ContinuationColumn;
    }
    sink_.advanceToColumn(position);
    sink_.writeNumberField(line.line, numberWidth_);
    if (line.mark != ' ') sink_.writeText(std::string_view(&line.mark, 1));
    position += fieldWidth;
  }
  sink_.endLine();
}

}  // namespace kelda
