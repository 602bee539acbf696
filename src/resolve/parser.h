#pragma once
// The resolver's parser, shared by the files that hold its parts: the
// tokens and the result (resolver.cc), scopes and lookup (lookup.cc),
// declarations and routines (declarations.cc), types (types.cc), and
// statements and expressions (statements.cc).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "resolve/head_table.h"
#include "resolve/lexeme.h"
#include "resolve/name_table.h"
#include "resolve/resolution.h"
#include "resolve/used_units.h"
#include "resolve/words.h"
#include "symbols/source_map.h"
#include "system/ascii_text.h"

namespace kelda::resolve::detail {
// What a type is, as far as a designator's steps need to know.
enum class Shape : std::uint8_t { None, Alias, Struct, Pointer, Array, ClassRef, Enum };

struct Ent {
  std::uint32_t lexeme = 0;
  EntityKind kind = EntityKind::Variable;
  bool hidden = false;   // an anonymous type or a placeholder: never shown
  bool forward = false;  // a class declared ahead of its body
  bool generic = false;
  bool defined = false;  // a routine whose body heading was met
  bool writes = false;   // a var or out parameter
  Shape shape = Shape::None;
  int parent = -1;
  int type = -1;              // the value's type, a function's result, a type's target
  int members = -1;           // a structured type's scope of members
  int ancestor = -1;          // a class's ancestor or a helper's extended type
  bool ancestorOpen = false;  // its members reach past what the file declares
  int defaultProperty = -1;
  std::uint32_t firstParam = 0;
  std::uint32_t paramCount = 0;
  std::uint32_t required = 0;  // parameters without a default
  bool hasParams = false;
  std::uint32_t at = 0;       // the token whose place the declaration is given (0: its name)
  int occ = -1;               // the occurrence of its declaring name
  bool indexed = false;       // a property with parameters: "[...]" indexes it
  std::size_t signature = 0;  // a hash of its parameters' modes and types as written
  int foreign = -1;           // declared in a used unit: an index into the parser's foreign_
};

struct Occ {
  std::uint32_t lexeme;
  Role role;
  int entity;
};

struct Binding {
  int entity;
  int next;
};

// One step of the lookup chain, innermost last.
enum class FrameKind : std::uint8_t { Scope, Members, With };
struct Frame {
  FrameKind kind;
  int id;  // a scope, or a type entity (With: -1 when its type is unknown)
};

// The value of an expression or a designator, as far as it is known.
struct Value {
  int type = -1;
  int occ = -1;         // the occurrence of its last name
  int entity = -1;      // what that name denotes
  bool single = false;  // the expression is this one designator
};

constexpr int MaxDepth = 200;

// Symbols are a few bytes: compared in line, which the parser does for
// almost every token, rather than through a call to memcmp.
[[gnu::always_inline]] constexpr bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// A symbol's text in one word: its length in the low byte, its bytes above
// it. Two texts of up to seven bytes are the same when their words are; a
// longer text has no word.
inline constexpr std::uint64_t NoPackedText = ~std::uint64_t{0};
[[gnu::always_inline]] constexpr std::uint64_t packedText(std::string_view text) {
  if (text.size() > 7) return NoPackedText;
  std::uint64_t packed = text.size();
  for (std::size_t k = 0; k < text.size(); ++k) {
    packed |= std::uint64_t{static_cast<unsigned char>(text[k])} << (8 * (k + 1));
  }
  return packed;
}

}  // namespace kelda::resolve::detail

namespace kelda::resolve {

// A unit's interface in numbers of its own: each reference to an entity or a
// scope names the unit it lies in (one of units, or this one) and its place
// there, so that a source importing it can lay it out after its own.
struct ExportedScope {
  struct Ref {
    int unit = -1;  // an index into units; -1: this unit
    int index = -1;
  };
  // An entity as compact as it can be kept: a tree's interfaces hold
  // hundreds of thousands. Its name and parameters lie in the scope's pools.
  struct Item {
    EntityKind kind = EntityKind::Variable;
    detail::Shape shape = detail::Shape::None;
    std::uint16_t flags = 0;  // the Ent's booleans, one bit each (see Flag)
    std::uint32_t required = 0;
    std::uint32_t paramCount = 0;
    std::uint32_t firstParam = 0;  // in paramRefs, paramCount of them when it has parameters
    std::uint32_t nameAt = 0;      // in namePool
    std::uint32_t nameSize = 0;
    std::uint32_t column = 0;
    int file = 0;  // an index into files
    LineNumber line = 0;
    std::size_t signature = 0;
    Ref parent, type, members, ancestor, defaultProperty;
  };
  enum Flag : std::uint16_t {
    Hidden = 1,
    Forward = 2,
    Generic = 4,
    Defined = 8,
    Writes = 16,
    AncestorOpen = 32,
    HasParams = 64,
    Indexed = 128,
  };
  std::string_view name(const Item& item) const {
    return std::string_view(namePool).substr(item.nameAt, item.nameSize);
  }
  // The entities one name is bound to in one of its scopes: a range of
  // boundRefs, in the order they were bound.
  struct Bound {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
  };
  // A scope and a name's number in names, as one key.
  static std::uint64_t boundKey(int scope, int name) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(scope)) << 32) |
           static_cast<std::uint32_t>(name);
  }
  std::vector<std::string> files;  // the unit's source, then its include files
  std::vector<std::shared_ptr<const ExportedScope>> units;  // every unit its refs reach
  std::vector<Item> ents;
  std::vector<Ref> paramRefs;
  std::string namePool;
  int scopeCount = 0;
  // A source that imports the unit asks these for each name it looks up in
  // the unit's scopes, instead of binding every name the unit declares.
  NameTable names;          // capitals: their number
  detail::HeadTable bound;  // by boundKey: an index into ranges
  std::vector<Bound> ranges;
  std::vector<Ref> boundRefs;
  int exported = -1;  // the scope of the names the interface declares
};

}  // namespace kelda::resolve

namespace kelda::resolve::detail {

class Parser {
 public:
  // units (may be null) gives the used units' scopes; interfaceOnly stops
  // a unit at its implementation, for exportInterface.
  Parser(const LexemeList& lexemes, UsedUnits* units, bool interfaceOnly)
      : lx_(lexemes), n_(lexemes.size()), units_(units), interfaceOnly_(interfaceOnly) {
    // Words and names are told once for each spelling, not for each token,
    // and only for the spellings of names: a source's numbers and strings
    // are most of its spellings and never looked up.
    const std::size_t spellings = lx_.spellingCount();
    spellingNames_.assign(spellings, Untold);
    spellingTexts_.resize(spellings, NoPackedText);
    for (std::size_t s = 0; s < spellings; ++s) {
      spellingTexts_[s] = packedText(lx_.spelling(static_cast<std::uint32_t>(s)));
    }
    std::vector<const WordRow*> rows(spellings, nullptr);
    std::string capitals;
    // What the parser asks of every token, in one flat array of its own: the
    // list's blocks cost two loads for each question.
    toks_.resize(n_);
    std::size_t names = 0;
    Tok* t = toks_.data();
    for (std::size_t r = 0; r < lx_.runCount(); ++r) {
      for (const Lexeme& l : lx_.run(r)) {
        t->spelling = l.spelling;
        t->kind = l.kind;
        if (l.kind == LexKind::Name) {
          ++names;
          int& name = spellingNames_[l.spelling];
          if (name == Untold) {
            capitals.assign(lx_.spelling(l.spelling));
            capitalise(capitals);
            rows[l.spelling] = findWord(capitals);
            name = nameId(capitals);
          }
          if (!l.escaped) {
            if (const WordRow* row = rows[l.spelling]) {
              t->word = row->word;
              t->flags = row->flags;
            }
          }
        }
        ++t;
      }
    }
    // A name has at most one occurrence: the list never grows past this.
    occs_.reserve(names);
    selfName_ = nameId("SELF");
    resultName_ = nameId("RESULT");
    atName_ = nameId("AT");
  }

  Resolution run() {
    parseFile();
    return finish();
  }
  std::shared_ptr<const ExportedScope> exportInterface(std::string source, const SourceMap* map) {
    parseFile();
    return exported(std::move(source), map);
  }

 private:
  // ---- tokens ----
  bool atEnd() const { return pos_ >= n_; }
  Word word(std::size_t i) const { return i < n_ ? toks_[i].word : Word::None; }
  Word word() const { return word(pos_); }
  bool reserved(std::size_t i) const { return i < n_ && (toks_[i].flags & Reserved) != 0; }
  bool isName(std::size_t i) const {
    return i < n_ && toks_[i].kind == LexKind::Name && !reserved(i);
  }
  bool isName() const { return isName(pos_); }
  // The parser asks this for almost every token: a symbol is told by its
  // packed text, one load and one compare.
  bool isSym(std::size_t i, std::string_view text) const {
    if (i >= n_ || toks_[i].kind != LexKind::Symbol) return false;
    const std::uint64_t packed = packedText(text);
    if (packed == NoPackedText) return same(lx_.text(i), text);
    return spellingTexts_[toks_[i].spelling] == packed;
  }
  // The token's text packed (NoPackedText: longer than a word holds).
  std::uint64_t packedAt(std::size_t i) const { return spellingTexts_[toks_[i].spelling]; }
  bool isSym(std::string_view text) const { return isSym(pos_, text); }
  bool sym(std::string_view text) {
    if (!isSym(text)) return false;
    ++pos_;
    return true;
  }
  // Takes a word as a keyword, so that it gets no occurrence.
  bool take(Word w) {
    if (word() != w) return false;
    toks_[pos_].used = 2;
    ++pos_;
    return true;
  }
  // Takes the token at pos_ as a keyword: a soft word so taken is no name.
  void takeAny() {
    if (atEnd()) return;
    if (toks_[pos_].kind == LexKind::Name && toks_[pos_].word != Word::None &&
        toks_[pos_].used == 0) {
      toks_[pos_].used = 2;
    }
    ++pos_;
  }
  // Passes the token over; a name so passed stays unresolved.
  void skipOne() {
    if (!atEnd()) ++pos_;
  }
  std::uint8_t flag(std::size_t i) const { return i < n_ ? toks_[i].flags : 0; }
  // The name of the token by its capitals; -1 for a token that is no name.
  int nameOf(std::size_t i) const {
    return i < n_ && toks_[i].kind == LexKind::Name ? spellingNames_[toks_[i].spelling] : -1;
  }
  int nameId(std::string_view capitals) {
    const std::uint64_t hash = NameTable::hashOf(capitals);
    if (const int number = nameIds_.find(capitals, hash); number >= 0) return number;
    nameText_.push_back({static_cast<std::uint32_t>(nameIds_.textSize()),
                         static_cast<std::uint32_t>(capitals.size())});
    nameHash_.push_back(hash);
    return nameIds_.add(capitals, hash);
  }
  // The capitals of a name by its number.
  std::string_view nameText(int name) const {
    const auto [at, size] = nameText_[static_cast<std::size_t>(name)];
    return nameIds_.text(at, size);
  }
  // A soft word that stands as a keyword here: not followed by what follows
  // a name being declared or used.
  bool softKeywordHere(std::size_t i) const {
    return !(isSym(i + 1, ":") || isSym(i + 1, ",") || isSym(i + 1, "=") || isSym(i + 1, ":=") ||
             isSym(i + 1, ".") || isSym(i + 1, ")") || isSym(i + 1, "["));
  }

  // A declaration's section ends at the words that start another.
  bool sectionWord(std::size_t i) const;

  // Recovery: past the next ";" (taken), or up to a section word or "end".
  void skipPastSemicolon() {
    while (!atEnd()) {
      if (sym(";")) return;
      if (sectionWord(pos_)) return;
      skipOne();
    }
  }
  // Past a bracketed group that begins at pos_, whatever it holds.
  void skipGroup(std::string_view open, std::string_view close);

  // ---- scopes ----
  int newScope() { return scopes_++; }
  static std::uint64_t key(int scope, int name) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(scope)) << 32) |
           static_cast<std::uint32_t>(name);
  }
  int head(int scope, int name) const {
    if (scope < 0 || name < 0) return -1;
    if (const int* at = heads_.find(key(scope, name))) return *at;
    return imports_.empty() ? -1 : importBinds(scope, name);
  }
  void bind(int scope, int name, int entity) {
    if (scope < 0 || name < 0) return;
    const auto k = key(scope, name);
    const int* at = heads_.find(k);
    if (at == nullptr && !imports_.empty()) {
      importBinds(scope, name);
      at = heads_.find(k);
    }
    binds_.push_back({entity, at == nullptr ? -1 : *at});
    heads_.set(k, static_cast<int>(binds_.size()) - 1);
  }

  int newEntity(std::size_t lexeme, EntityKind kind, bool hidden = false) {
    Ent e;
    e.lexeme = static_cast<std::uint32_t>(lexeme);
    e.kind = kind;
    e.hidden = hidden;
    e.parent = parent_;
    ents_.push_back(e);
    order_.push_back(laidOut_++);
    return static_cast<int>(ents_.size()) - 1;
  }
  int hiddenType() { return newEntity(0, EntityKind::Type, true); }

  int occur(std::size_t lexeme, Role role, int entity) {
    if (lexeme >= n_ || toks_[lexeme].used != 0) return -1;
    toks_[lexeme].used = 1;
    occs_.push_back({static_cast<std::uint32_t>(lexeme), role, entity});
    return static_cast<int>(occs_.size()) - 1;
  }

  // Declares the name at pos_ (taken) in the scope.
  int declare(EntityKind kind, int scope) {
    const std::size_t at = pos_++;
    const int id = newEntity(at, kind);
    ents_.back().occ = occur(at, Role::Declaration, id);
    bind(scope, nameOf(at), id);
    return id;
  }

  // The structured type a value of the type has members of: aliases,
  // class references and pointers followed.
  int structOf(int type) const;
  int resolvedType(int type) const {
    for (int guard = 0; type >= 0 && guard < 32; ++guard) {
      const Ent& e = ents_[static_cast<std::size_t>(type)];
      if (e.shape != Shape::Alias) return type;
      type = e.type;
    }
    return -1;
  }

  // A member of the type or its ancestors; -1 with open set when the
  // search left what the file declares.
  int findMember(int type, int name, bool& open) const;

  // The binding list of a plain name along the chain; Unresolved or
  // External when the file has none for sure.
  int lookup(int name) const;
  // The lookup beyond frame i, where a with of unknown type stands.
  int lookupFrom(std::size_t i, int name) const;
  // The name in one frame of the chain: its binding, or -1; withOpen says
  // the frame is a with over a type the file does not wholly know.
  int inFrame(const Frame& frame, int name, bool& withOpen) const;

  bool fits(int routine, int argc) const {
    const Ent& e = ents_[static_cast<std::size_t>(routine)];
    if (!e.hasParams) return false;
    return static_cast<std::uint32_t>(argc) >= e.required &&
           static_cast<std::uint32_t>(argc) <= e.paramCount;
  }

  // The entity a binding list denotes: one entity, or of overloaded
  // routines the one whose parameters fit the count of arguments.
  int choose(int h, int argc) const;

  // The number of arguments in the parentheses at i.
  int countArguments(std::size_t i) const;

  int typeOf(int entity) const;

  // ---- guards ----
  struct Depth {
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    bool tooDeep() const { return depth > MaxDepth; }
    int& depth;
  };
  struct Saved {
    explicit Saved(Parser& p)
        : parser(p), chainSize(p.chain_.size()), parent(p.parent_), scope(p.declScope_) {}
    ~Saved() {
      parser.chain_.resize(chainSize);
      parser.parent_ = parent;
      parser.declScope_ = scope;
    }
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;
    Parser& parser;
    std::size_t chainSize;
    int parent;
    int scope;
  };

  // ---- the file ----
  void parseFile();
  enum class Context : std::uint8_t { Interface, Body, Local };
  void declarations(Context context);
  // A unit's interface, to its implementation or its end: a block met in it
  // is read over, and the headings after it stay bodiless.
  void interfaceSection();
  bool routineWord(std::size_t i) const;
  void usesClause();

  // ---- used units ----
  struct Import {
    std::shared_ptr<const ExportedScope> unit;
    int entBase;  // in order_
    int scopeBase;
    std::vector<int> reached;  // the import of each of the unit's units (-1: not laid out)
  };
  // The used unit's exported scope joins the lookup chain below the file's
  // own scopes, the unit listed last searched first.
  void useUnit(int unit, std::string_view written, std::string_view inFile);
  // Lays the unit (and first the units it reaches) out after what the
  // parser holds; answers its place in imports_. Each is laid out once.
  int importUnit(const std::shared_ptr<const ExportedScope>& unit);
  // The place in ents_ (scope: among the scopes) of an entity the import's
  // unit refers to; -1 where it lies in no unit laid out. An entity gets
  // its place when first reached, to be filled in by fillForeign.
  int placeOf(const Import& m, const ExportedScope::Ref& r, bool scope) const;
  // Fills in the entities of used units given a place since the last call,
  // and those they refer to in turn.
  void fillForeign() const;
  // The bindings of the name in a used unit's scope, laid out when first
  // asked for (-1 in heads_ when there are none, so that they are asked for
  // once); answers the list's head. Own scopes answer -1.
  int importBinds(int scope, int name) const;
  // The import whose scopes hold the index, or -1 for the own.
  int importOfScope(int scope) const;
  std::shared_ptr<const ExportedScope> exported(std::string source, const SourceMap* map);
  void hints();
  void labelSection();
  void constSection(EntityKind kind);
  // The value of a constant or an initialised variable of the type (-1:
  // unknown), whose record constants name the type's fields.
  void constValue(int type);
  // The ";" after an entry, or recovery up to it.
  void endOfEntry();
  void varSection(EntityKind kind, int scope);

  // ---- types ----
  void typeSection();
  // Type parameters up to ">" into the scope; true when a ">=" took the "="
  // of the declaration too.
  bool typeParameters(int scope);
  void resolvePending(std::size_t from);
  // A type named by a possibly qualified, possibly specialized name.
  int typeRef();
  bool inTypeSection() const { return typeSectionLevel_ > 0; }
  void typeArguments();
  int makeType(int id);
  // A type's definition, filling id (a new hidden type when -1); answers the
  // type a value declared with it has.
  int typeExpr(int id);
  int typeBody(int id);
  bool isOperatorAt(std::size_t i) const;
  int enumeration(int t);
  int procedural(int t);
  // Parameters in "(...)" or "[...]" declared in the scope.
  void parameters(int scope, std::vector<int>& params, std::uint32_t& required,
                  std::size_t* signature = nullptr);
  // A record, object, class or interface from after its word.
  int structure(int t, Word kind);
  // Members up to "end" (or ")" in a variant part), not taking it.
  void memberList(int t, bool inVariant);
  void variantPart(int t);
  void property(int t);

  // ---- routines ----
  // A heading, and its body where one follows; owner is the type whose
  // body declares it, -1 outside one.
  void routine(Context context, int owner);
  // The routines of that name declared ahead in the enclosing scopes
  // (forward, or in the interface).
  int lookupRoutineAhead(int name, int scope) const;
  // The routine declared ahead that a body heading defines: the one not yet
  // defined, or of overloads the one whose parameters read the same.
  int definitionOf(int h, int argc, bool noParams, std::size_t signature) const;
  void skipAsm();

  // ---- statements ----
  bool endsStatements() const;
  void statements();
  void statement();
  void setRole(int occ, Role role);
  void caseStatement();
  void withStatement();
  void tryStatement();

  // ---- expressions ----
  Value expression();
  // Arguments up to close (taken); a write role for those of the callee's
  // var and out parameters.
  void arguments(std::string_view close, int callee, int builtin);
  bool writesArgument(int callee, int builtin, int index) const;
  int builtinWriter(std::size_t at);
  // One step ".Name" from the entity; answers the entity it reaches (or
  // Unresolved, External).
  int memberStep(int from, std::size_t at, Role role, int argc);
  Role roleOf(int entity, Role base) const;
  // A designator from the name (or "inherited") at pos_.
  Value designator(Role base);
  // Whether "<" at pos_ opens type arguments: names, dots and commas up to ">".
  bool genericArgumentsAhead() const;
  Value steps(Value v, Role base, int builtin, int type);
  int elementOf(int type) const;

  // ---- the result ----
  Resolution finish();

  const LexemeList& lx_;
  std::size_t n_;
  std::size_t pos_ = 0;
  struct Tok {
    std::uint32_t spelling = 0;  // as the list's
    LexKind kind = LexKind::Symbol;
    Word word = Word::None;
    std::uint8_t flags = 0;
    std::uint8_t used = 0;  // 1: has its occurrence, 2: taken as a keyword
  };
  static_assert(sizeof(Tok) == 8);
  std::vector<Tok> toks_;
  std::vector<int> spellingNames_;            // of each spelling of a name, by its capitals
  std::vector<std::uint64_t> spellingTexts_;  // of each spelling: packedText
  static constexpr int Untold = -2;           // a spelling whose name is not yet told
  NameTable nameIds_;                         // capitals: their name number
  // Of each name number, where its capitals lie in nameIds_, and their hash.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> nameText_;
  std::vector<std::uint64_t> nameHash_;
  std::unordered_map<int, int> builtinNames_;
  int selfName_ = -1;
  int resultName_ = -1;
  int atName_ = -1;
  int lastOcc_ = -1;
  int result_ = -1;  // the Result of the function whose body is being read
  int interfaceScope_ = -1;
  int implScope_ = -1;
  int typeSectionLevel_ = 0;
  int variantLevel_ = 0;  // variant parts being read, one inside another

  // A used unit's entities are copied in only as lookups reach them, which
  // even a const lookup may do.
  mutable std::vector<Ent> ents_;
  // Of each entity, its place had every used unit been laid out whole where
  // it is used: the order the result lists them in.
  mutable std::vector<int> order_;
  int laidOut_ = 0;
  std::vector<Occ> occs_;
  // A used unit's bindings are laid out as lookups first reach them, which
  // even a const lookup may do.
  mutable std::vector<Binding> binds_;
  mutable HeadTable heads_;
  mutable std::vector<int> paramStore_;
  std::vector<Frame> chain_;
  std::vector<std::pair<int, int>> pending_;  // a placeholder type and its occurrence
  int scopes_ = 0;
  int parent_ = -1;
  int declScope_ = -1;
  int file_ = -1;
  int routine_ = -1;  // the routine whose body is being read
  int owner_ = -1;    // the type whose method's body is being read
  int depth_ = 0;
  int constType_ = -1;
  int constDepth_ = 0;
  bool inConstValue_ = false;
  int constFieldType_ = -1;       // the type of the record constant's last field
  std::size_t constFieldAt_ = 0;  // where that field's value begins  // constType_ and constDepth_
                                  // describe the value being read
  int parenDepth_ = 0;

  UsedUnits* units_ = nullptr;
  bool interfaceOnly_ = false;
  std::size_t usedUnits_ = 0;    // the used units' frames, just after the outermost
  std::vector<Import> imports_;  // in the order laid out: entBase and scopeBase ascending
  std::unordered_map<const ExportedScope*, int> importIndex_;
  mutable std::vector<std::pair<int, int>> foreign_;  // an import and its entity's index there
  mutable std::unordered_map<std::uint64_t, int> foreignPlace_;  // the same, as a key: the entity
  mutable std::size_t filled_ = 0;                               // foreign_ up to here is filled in
};

}  // namespace kelda::resolve::detail
