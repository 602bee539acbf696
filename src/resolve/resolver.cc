#include "resolve/resolver.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "resolve/words.h"
#include "system/ascii_text.h"

namespace kelda::resolve {

std::string Resolution::qualifiedName(int entity) const {
  std::vector<int> chain;
  for (int at = entity; at >= 0 && chain.size() < 64;
       at = entities[static_cast<std::size_t>(at)].parent) {
    const EntityKind kind = entities[static_cast<std::size_t>(at)].kind;
    if (at != entity && (kind == EntityKind::Program || kind == EntityKind::Unit)) break;
    chain.push_back(at);
  }
  std::string name;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!name.empty()) name += '.';
    name += entities[static_cast<std::size_t>(*it)].name;
  }
  return name;
}

namespace {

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

class Parser {
 public:
  explicit Parser(const LexemeList& lexemes) : lx_(lexemes), n_(lexemes.size()) {
    words_.resize(n_, Word::None);
    flags_.resize(n_, 0);
    names_.resize(n_, -1);
    used_.resize(n_, 0);
    std::string capitals;
    for (std::size_t i = 0; i < n_; ++i) {
      if (lx_[i].kind != LexKind::Name) continue;
      capitals.assign(lx_.text(i));
      capitalise(capitals);
      if (!lx_[i].escaped) {
        if (const WordRow* row = findWord(capitals)) {
          words_[i] = row->word;
          flags_[i] = row->flags;
        }
      }
      auto [it, added] = nameIds_.try_emplace(capitals, static_cast<int>(nameIds_.size()));
      names_[i] = it->second;
    }
    selfName_ = nameId("SELF");
    resultName_ = nameId("RESULT");
    atName_ = nameId("AT");
  }

  Resolution run() {
    parseFile();
    return finish();
  }

 private:
  // ---- tokens ----
  bool atEnd() const { return pos_ >= n_; }
  Word word(std::size_t i) const { return i < n_ ? words_[i] : Word::None; }
  Word word() const { return word(pos_); }
  bool reserved(std::size_t i) const { return i < n_ && (flags_[i] & Reserved) != 0; }
  bool isName(std::size_t i) const {
    return i < n_ && lx_[i].kind == LexKind::Name && !reserved(i);
  }
  bool isName() const { return isName(pos_); }
  bool isSym(std::size_t i, std::string_view text) const {
    return i < n_ && lx_[i].kind == LexKind::Symbol && same(lx_.text(i), text);
  }
  bool isSym(std::string_view text) const { return isSym(pos_, text); }
  bool sym(std::string_view text) {
    if (!isSym(text)) return false;
    ++pos_;
    return true;
  }
  // Takes a word as a keyword, so that it gets no occurrence.
  bool take(Word w) {
    if (word() != w) return false;
    used_[pos_] = 2;
    ++pos_;
    return true;
  }
  // Takes the token at pos_ as a keyword: a soft word so taken is no name.
  void takeAny() {
    if (atEnd()) return;
    if (lx_[pos_].kind == LexKind::Name && words_[pos_] != Word::None && used_[pos_] == 0) {
      used_[pos_] = 2;
    }
    ++pos_;
  }
  // Passes the token over; a name so passed stays unresolved.
  void skipOne() {
    if (!atEnd()) ++pos_;
  }
  std::uint8_t flag(std::size_t i) const { return i < n_ ? flags_[i] : 0; }
  int nameId(const char* capitals) {
    auto [it, added] = nameIds_.try_emplace(capitals, static_cast<int>(nameIds_.size()));
    return it->second;
  }
  // A soft word that stands as a keyword here: not followed by what follows
  // a name being declared or used.
  bool softKeywordHere(std::size_t i) const {
    return !(isSym(i + 1, ":") || isSym(i + 1, ",") || isSym(i + 1, "=") || isSym(i + 1, ":=") ||
             isSym(i + 1, ".") || isSym(i + 1, ")") || isSym(i + 1, "["));
  }

  // A declaration's section ends at the words that start another.
  bool sectionWord(std::size_t i) const {
    switch (word(i)) {
      case Word::Begin:
      case Word::End:
      case Word::Const:
      case Word::Type:
      case Word::Var:
      case Word::Threadvar:
      case Word::Resourcestring:
      case Word::Label:
      case Word::Procedure:
      case Word::Function:
      case Word::Constructor:
      case Word::Destructor:
      case Word::Operator:
      case Word::Implementation:
      case Word::Interface:
      case Word::Initialization:
      case Word::Finalization:
      case Word::Uses:
      case Word::Property:
        return true;
      default:
        return false;
    }
  }

  // Recovery: past the next ";" (taken), or up to a section word or "end".
  void skipPastSemicolon() {
    while (!atEnd()) {
      if (sym(";")) return;
      if (sectionWord(pos_)) return;
      skipOne();
    }
  }
  // Past a bracketed group that begins at pos_, whatever it holds.
  void skipGroup(std::string_view open, std::string_view close) {
    int depth = 0;
    while (!atEnd()) {
      if (isSym(open)) ++depth;
      if (isSym(close) && --depth <= 0) {
        ++pos_;
        return;
      }
      if (word() == Word::End || (isSym(";") && open != "(")) return;
      skipOne();
    }
  }

  // ---- scopes ----
  int newScope() { return scopes_++; }
  static std::uint64_t key(int scope, int name) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(scope)) << 32) |
           static_cast<std::uint32_t>(name);
  }
  int head(int scope, int name) const {
    if (scope < 0 || name < 0) return -1;
    const auto it = heads_.find(key(scope, name));
    return it == heads_.end() ? -1 : it->second;
  }
  void bind(int scope, int name, int entity) {
    if (scope < 0 || name < 0) return;
    const auto k = key(scope, name);
    const auto it = heads_.find(k);
    binds_.push_back({entity, it == heads_.end() ? -1 : it->second});
    heads_[k] = static_cast<int>(binds_.size()) - 1;
  }

  int newEntity(std::size_t lexeme, EntityKind kind, bool hidden = false) {
    Ent e;
    e.lexeme = static_cast<std::uint32_t>(lexeme);
    e.kind = kind;
    e.hidden = hidden;
    e.parent = parent_;
    ents_.push_back(e);
    return static_cast<int>(ents_.size()) - 1;
  }
  int hiddenType() { return newEntity(0, EntityKind::Type, true); }

  int occur(std::size_t lexeme, Role role, int entity) {
    if (lexeme >= n_ || used_[lexeme] != 0) return -1;
    used_[lexeme] = 1;
    occs_.push_back({static_cast<std::uint32_t>(lexeme), role, entity});
    return static_cast<int>(occs_.size()) - 1;
  }

  // Declares the name at pos_ (taken) in the scope.
  int declare(EntityKind kind, int scope) {
    const std::size_t at = pos_++;
    const int id = newEntity(at, kind);
    ents_.back().occ = occur(at, Role::Declaration, id);
    bind(scope, names_[at], id);
    return id;
  }

  // The structured type a value of the type has members of: aliases,
  // class references and pointers followed.
  int structOf(int type) const {
    for (int guard = 0; type >= 0 && guard < 32; ++guard) {
      const Ent& e = ents_[static_cast<std::size_t>(type)];
      if (e.kind != EntityKind::Type && e.kind != EntityKind::TypeParameter) return -1;
      switch (e.shape) {
        case Shape::Struct:
        case Shape::Enum:
          return type;
        case Shape::Alias:
        case Shape::ClassRef:
        case Shape::Pointer:
          type = e.type;
          break;
        default:
          return -1;
      }
    }
    return -1;
  }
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
  int findMember(int type, int name, bool& open) const {
    int t = structOf(type);
    if (t < 0) {
      open = true;
      return -1;
    }
    for (int guard = 0; t >= 0 && guard < 64; ++guard) {
      const Ent& e = ents_[static_cast<std::size_t>(t)];
      const int h = head(e.members, name);
      if (h >= 0) return h;
      if (e.ancestorOpen) {
        open = true;
        return -1;
      }
      if (e.ancestor < 0) return -1;
      t = structOf(e.ancestor);
      if (t < 0) {
        open = true;
        return -1;
      }
    }
    return -1;
  }

  // The binding list of a plain name along the chain; Unresolved or
  // External when the file has none for sure.
  int lookup(int name) const {
    for (std::size_t i = chain_.size(); i-- > 0;) {
      const Frame& f = chain_[i];
      if (f.kind == FrameKind::Scope) {
        const int h = head(f.id, name);
        if (h >= 0) return h;
        continue;
      }
      bool open = f.id < 0;
      const int h = f.id < 0 ? -1 : findMember(f.id, name, open);
      if (h >= 0) return h;
      // A with over a type the file does not fully know may hide any name
      // but the variables, parameters and constants the file declares:
      // members are rarely named like them.
      if (f.kind == FrameKind::With && open) {
        const int beyond = lookupFrom(i, name);
        if (beyond < 0) return Unresolved;
        const EntityKind kind =
            ents_[static_cast<std::size_t>(binds_[static_cast<std::size_t>(beyond)].entity)].kind;
        const bool value = kind == EntityKind::Variable || kind == EntityKind::Parameter ||
                           kind == EntityKind::Constant || kind == EntityKind::TypedConstant;
        return value ? beyond : Unresolved;
      }
    }
    return External;
  }
  // The lookup beyond frame i, where a with of unknown type stands.
  int lookupFrom(std::size_t i, int name) const {
    for (std::size_t j = i; j-- > 0;) {
      const Frame& f = chain_[j];
      if (f.kind == FrameKind::Scope) {
        const int h = head(f.id, name);
        if (h >= 0) return h;
        continue;
      }
      bool open = f.id < 0;
      const int h = f.id < 0 ? -1 : findMember(f.id, name, open);
      if (h >= 0) return h;
      if (f.kind == FrameKind::With && open) return -1;
    }
    return -1;
  }

  bool fits(int routine, int argc) const {
    const Ent& e = ents_[static_cast<std::size_t>(routine)];
    if (!e.hasParams) return false;
    return static_cast<std::uint32_t>(argc) >= e.required &&
           static_cast<std::uint32_t>(argc) <= e.paramCount;
  }

  // The entity a binding list denotes: one entity, or of overloaded
  // routines the one whose parameters fit the count of arguments.
  int choose(int h, int argc) const {
    if (h < 0) return h;
    const int first = binds_[static_cast<std::size_t>(h)].entity;
    if (binds_[static_cast<std::size_t>(h)].next < 0 ||
        !isRoutine(ents_[static_cast<std::size_t>(first)].kind)) {
      return first;
    }
    int pick = Unresolved;
    int count = 0;
    for (int at = h; at >= 0; at = binds_[static_cast<std::size_t>(at)].next) {
      const int e = binds_[static_cast<std::size_t>(at)].entity;
      if (!isRoutine(ents_[static_cast<std::size_t>(e)].kind)) return Unresolved;
      if (argc >= 0 && fits(e, argc)) {
        pick = e;
        ++count;
      }
    }
    return count == 1 ? pick : Unresolved;
  }

  // The number of arguments in the parentheses at i.
  int countArguments(std::size_t i) const {
    if (!isSym(i, "(")) return 0;
    int depth = 0;
    int commas = 0;
    bool any = false;
    for (std::size_t j = i; j < n_ && j < i + 100000; ++j) {
      if (isSym(j, "(") || isSym(j, "[")) {
        ++depth;
      } else if (isSym(j, ")") || isSym(j, "]")) {
        if (--depth == 0) return any ? commas + 1 : 0;
      } else if (depth == 1 && isSym(j, ",")) {
        ++commas;
      } else if (isSym(j, ";") || word(j) == Word::End || word(j) == Word::Begin) {
        return -1;
      } else if (depth >= 1) {
        any = true;
      }
    }
    return -1;
  }

  int typeOf(int entity) const {
    if (entity < 0) return -1;
    const Ent& e = ents_[static_cast<std::size_t>(entity)];
    switch (e.kind) {
      case EntityKind::Type:
      case EntityKind::TypeParameter:
        return entity;
      default:
        return e.type;
    }
  }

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
  void parseFile() {
    const int top = newScope();
    chain_.push_back({FrameKind::Scope, top});
    declScope_ = top;
    const Word w = word();
    const bool isUnit = w == Word::Unit;
    if (w == Word::Program || w == Word::Library || w == Word::Unit ||
        (w == Word::Package && isName(pos_ + 1))) {
      takeAny();
      if (isName()) {
        const int file = declare(isUnit ? EntityKind::Unit : EntityKind::Program, top);
        file_ = file;
        parent_ = file;
        while (isSym(".") && isName(pos_ + 1)) {
          ++pos_;
          takeAny();
        }
      }
      if (isSym("(")) skipGroup("(", ")");
      hints();
      sym(";");
    }
    const int outer = newScope();
    chain_.push_back({FrameKind::Scope, outer});
    declScope_ = outer;
    if (file_ >= 0) ents_[static_cast<std::size_t>(file_)].members = outer;
    interfaceScope_ = outer;
    if (isUnit && take(Word::Interface)) {
      declarations(Context::Interface);
      if (take(Word::Implementation)) {
        const int impl = newScope();
        implScope_ = impl;
        chain_.push_back({FrameKind::Scope, impl});
        declScope_ = impl;
        declarations(Context::Body);
      }
    }
    while (!atEnd()) {
      const std::size_t start = pos_;
      declarations(Context::Body);
      if (take(Word::Begin) || take(Word::Initialization)) {
        statements();
      } else if (take(Word::Finalization)) {
        statements();
      } else if (take(Word::End)) {
        if (sym(".")) break;
      } else if (take(Word::Asm)) {
        skipAsm();
      }
      if (pos_ == start) skipOne();
    }
  }

  enum class Context : std::uint8_t { Interface, Body, Local };

  void declarations(Context context) {
    while (!atEnd()) {
      const std::size_t start = pos_;
      switch (word()) {
        case Word::Uses:
          takeAny();
          usesClause();
          break;
        case Word::Const:
          takeAny();
          constSection(EntityKind::Constant);
          break;
        case Word::Resourcestring:
          takeAny();
          constSection(EntityKind::ResourceString);
          break;
        case Word::Type:
          takeAny();
          typeSection();
          break;
        case Word::Var:
        case Word::Threadvar:
          takeAny();
          varSection(EntityKind::Variable, declScope_);
          break;
        case Word::Label:
          takeAny();
          labelSection();
          break;
        case Word::Procedure:
        case Word::Function:
        case Word::Constructor:
        case Word::Destructor:
        case Word::Operator:
          routine(context, -1);
          break;
        case Word::Class:
          if (routineWord(pos_ + 1)) {
            takeAny();
            routine(context, -1);
          }
          break;
        case Word::Generic:
          if (routineWord(pos_ + 1)) {
            takeAny();
            routine(context, -1);
          }
          break;
        case Word::Exports:
          takeAny();
          while (!atEnd() && !isSym(";") && !sectionWord(pos_)) {
            if (isName() && word() != Word::Name && word() != Word::Index) {
              designator(Role::Reference);
            } else {
              takeAny();
            }
          }
          sym(";");
          break;
        case Word::Begin:
        case Word::Asm:
        case Word::End:
        case Word::Implementation:
        case Word::Initialization:
        case Word::Finalization:
          return;
        default:
          skipPastSemicolon();
          break;
      }
      if (pos_ == start) skipOne();
    }
  }

  bool routineWord(std::size_t i) const {
    switch (word(i)) {
      case Word::Procedure:
      case Word::Function:
      case Word::Constructor:
      case Word::Destructor:
      case Word::Operator:
        return true;
      default:
        return false;
    }
  }

  void usesClause() {
    while (!atEnd()) {
      if (isName()) {
        // Dotted unit names are one unit; only their first part is a name
        // the source can qualify with.
        const int unit = declare(EntityKind::Unit, chain_.front().id);
        ents_[static_cast<std::size_t>(unit)].ancestorOpen = true;
        while (isSym(".") && isName(pos_ + 1)) {
          ++pos_;
          takeAny();
        }
        if (take(Word::In)) {
          if (!atEnd()) ++pos_;
        }
      }
      if (sym(",")) continue;
      if (sym(";")) return;
      if (sectionWord(pos_)) return;
      takeAny();
    }
  }

  void hints() {
    while ((flag(pos_) & Hint) != 0 && (word() == Word::Library || softKeywordHere(pos_))) {
      takeAny();
      if (!atEnd() && lx_[pos_].kind == LexKind::String) ++pos_;
    }
  }

  void labelSection() {
    while (!atEnd() && !isSym(";") && !sectionWord(pos_)) {
      if (isName()) {
        declare(EntityKind::Label, declScope_);
      } else {
        takeAny();
      }
      sym(",");
    }
    sym(";");
  }

  void constSection(EntityKind kind) {
    while (isName() && !sectionWord(pos_) && (isSym(pos_ + 1, "=") || isSym(pos_ + 1, ":"))) {
      const int id = declare(kind, declScope_);
      if (sym(":")) {
        ents_[static_cast<std::size_t>(id)].kind = EntityKind::TypedConstant;
        ents_[static_cast<std::size_t>(id)].type = typeExpr(-1);
      }
      if (sym("=")) {
        const int savedType = constType_;
        const int savedDepth = constDepth_;
        constType_ = ents_[static_cast<std::size_t>(id)].type;
        constDepth_ = parenDepth_;
        expression();
        constType_ = savedType;
        constDepth_ = savedDepth;
      }
      hints();
      endOfEntry();
    }
  }

  // The ";" after an entry, or recovery up to it.
  void endOfEntry() {
    if (sym(";")) return;
    skipPastSemicolon();
  }

  void varSection(EntityKind kind, int scope) {
    std::vector<int> ids;
    while (isName() && !sectionWord(pos_) && (isSym(pos_ + 1, ":") || isSym(pos_ + 1, ","))) {
      ids.clear();
      for (;;) {
        if (!isName()) break;
        ids.push_back(declare(kind, scope));
        if (!sym(",")) break;
      }
      if (!sym(":")) {
        skipPastSemicolon();
        continue;
      }
      const int type = typeExpr(-1);
      for (int id : ids) ents_[static_cast<std::size_t>(id)].type = type;
      for (;;) {
        if (take(Word::Absolute)) {
          expression();
        } else if (sym("=")) {
          expression();
        } else if ((word() == Word::Cvar || word() == Word::Externally || word() == Word::Export ||
                    word() == Word::Public || word() == Word::Name) &&
                   softKeywordHere(pos_)) {
          takeAny();
          if (!atEnd() && lx_[pos_].kind == LexKind::String) ++pos_;
        } else if ((flag(pos_) & Hint) != 0 && softKeywordHere(pos_)) {
          hints();
        } else {
          break;
        }
      }
      // The last field of a variant ends at its ")", which the variant part
      // takes: skipping past it would read the next variant as fields.
      if (variantLevel_ == 0 || !isSym(")")) endOfEntry();
      while ((word() == Word::Cvar || word() == Word::Externally || word() == Word::Export ||
              word() == Word::Public || (flag(pos_) & RoutineDirective) != 0) &&
             softKeywordHere(pos_)) {
        takeAny();
        while (!atEnd() && !isSym(";") && !sectionWord(pos_)) skipOne();
        sym(";");
      }
    }
  }

  // ---- types ----
  void typeSection() {
    const std::size_t pendingStart = pending_.size();
    ++typeSectionLevel_;
    while (!atEnd() && !sectionWord(pos_)) {
      const bool generic = word() == Word::Generic && isName(pos_ + 1) && softKeywordHere(pos_);
      if (generic) takeAny();
      if (!isName() || !(isSym(pos_ + 1, "=") || isSym(pos_ + 1, "<"))) break;
      Saved saved(*this);
      int id = -1;
      // The body of a class declared ahead.
      const int h = head(declScope_, names_[pos_]);
      if (h >= 0) {
        const int e = binds_[static_cast<std::size_t>(h)].entity;
        if (ents_[static_cast<std::size_t>(e)].kind == EntityKind::Type &&
            ents_[static_cast<std::size_t>(e)].forward) {
          id = e;
          occur(pos_, Role::Definition, e);
          ++pos_;
          ents_[static_cast<std::size_t>(e)].forward = false;
        }
      }
      if (id < 0) id = declare(EntityKind::Type, declScope_);
      bool equalsTaken = false;
      if (isSym("<")) {
        ++pos_;
        Ent& e = ents_[static_cast<std::size_t>(id)];
        e.generic = true;
        if (e.members < 0) e.members = newScope();
        const int members = e.members;
        parent_ = id;
        chain_.push_back({FrameKind::Scope, members});
        equalsTaken = typeParameters(members);
      }
      if (!equalsTaken && !sym("=")) {
        skipPastSemicolon();
        continue;
      }
      take(Word::Type);
      // The compiler places a type where its definition begins.
      if (!atEnd()) ents_[static_cast<std::size_t>(id)].at = static_cast<std::uint32_t>(pos_);
      typeExpr(id);
      hints();
      if (!sym(";")) {
        skipPastSemicolon();
      }
      // The calling conventions of a procedural type follow its ";".
      while ((flag(pos_) & RoutineDirective) != 0 && softKeywordHere(pos_)) {
        takeAny();
        sym(";");
      }
    }
    --typeSectionLevel_;
    resolvePending(pendingStart);
  }

  // Type parameters up to ">" into the scope; true when a ">=" took the "="
  // of the declaration too.
  bool typeParameters(int scope) {
    while (!atEnd()) {
      if (isName()) {
        declare(EntityKind::TypeParameter, scope);
        if (sym(":")) {
          // Constraints (class, record, constructor, types) up to ";" or ">".
          while (!atEnd() && !isSym(">") && !isSym(">=") && !isSym(";") && !isSym("=") &&
                 word() != Word::End) {
            const std::size_t before = pos_;
            if (isName()) {
              typeRef();
            } else {
              takeAny();
            }
            if (pos_ == before) skipOne();
          }
        }
      }
      if (sym(",") || sym(";")) continue;
      if (sym(">")) return false;
      if (sym(">=")) return true;
      if (isSym("=") || word() == Word::End || atEnd()) return false;
      takeAny();
    }
    return false;
  }

  void resolvePending(std::size_t from) {
    for (std::size_t i = from; i < pending_.size(); ++i) {
      const auto [placeholder, occ] = pending_[i];
      Occ& o = occs_[static_cast<std::size_t>(occ)];
      const int found = choose(lookup(names_[o.lexeme]), -1);
      if (found >= 0 && ents_[static_cast<std::size_t>(found)].kind == EntityKind::Type) {
        o.entity = found;
        ents_[static_cast<std::size_t>(placeholder)].type = found;
      }
    }
    pending_.resize(from);
  }

  // A type named by a possibly qualified, possibly specialized name.
  int typeRef() {
    take(Word::Specialize);
    if (word() == Word::String) {
      takeAny();
      if (isSym("[")) skipGroup("[", "]");
      return -1;
    }
    if (word() == Word::File) {
      takeAny();
      return -1;
    }
    if (!isName()) return -1;
    const std::size_t at = pos_++;
    const int h = lookup(names_[at]);
    int entity = choose(h, -1);
    int occ = -1;
    if (entity == External && inTypeSection()) {
      // Perhaps declared further down the same section: looked up again
      // at its end.
      occ = occur(at, Role::Reference, External);
      const int placeholder = hiddenType();
      ents_[static_cast<std::size_t>(placeholder)].shape = Shape::Alias;
      if (occ >= 0) pending_.push_back({placeholder, occ});
      entity = placeholder;
    } else {
      occ = occur(at, Role::Reference, entity);
    }
    while (isSym(".") && isName(pos_ + 1)) {
      ++pos_;
      entity = memberStep(entity, pos_, Role::Reference, -1);
      ++pos_;
    }
    if (isSym("<")) typeArguments();
    if (entity >= 0) {
      const EntityKind kind = ents_[static_cast<std::size_t>(entity)].kind;
      if (kind != EntityKind::Type && kind != EntityKind::TypeParameter) return -1;
    }
    return entity >= 0 ? entity : -1;
  }
  bool inTypeSection() const { return typeSectionLevel_ > 0; }

  void typeArguments() {
    if (!sym("<")) return;
    while (!atEnd()) {
      if (sym(">")) return;
      if (isSym(";") || word() == Word::End || isSym(")") || isSym(">=")) return;
      const std::size_t start = pos_;
      typeExpr(-1);
      sym(",");
      if (pos_ == start) skipOne();
    }
  }

  int makeType(int id) {
    if (id >= 0) return id;
    return hiddenType();
  }

  // A type's definition, filling id (a new hidden type when -1); answers the
  // type a value declared with it has.
  int typeExpr(int id) {
    Depth depth(depth_);
    if (depth.tooDeep()) {
      skipPastSemicolon();
      return -1;
    }
    return typeBody(id);
  }

  int typeBody(int id) {
    while (take(Word::Packed) || take(Word::Bitpacked)) {
    }
    switch (word()) {
      case Word::Record:
        takeAny();
        return structure(makeType(id), Word::Record);
      case Word::Object:
        takeAny();
        return structure(makeType(id), Word::Object);
      case Word::Class: {
        takeAny();
        const int t = makeType(id);
        if (isSym(";")) {
          ents_[static_cast<std::size_t>(t)].forward = true;
          ents_[static_cast<std::size_t>(t)].shape = Shape::Struct;
          return t;
        }
        if (take(Word::Of)) {
          ents_[static_cast<std::size_t>(t)].shape = Shape::ClassRef;
          ents_[static_cast<std::size_t>(t)].type = typeRef();
          return t;
        }
        return structure(t, Word::Class);
      }
      case Word::Interface:
      case Word::Dispinterface: {
        takeAny();
        const int t = makeType(id);
        if (isSym(";")) {
          ents_[static_cast<std::size_t>(t)].forward = true;
          ents_[static_cast<std::size_t>(t)].shape = Shape::Struct;
          return t;
        }
        return structure(t, Word::Interface);
      }
      case Word::Array: {
        takeAny();
        const int t = makeType(id);
        if (isSym("[")) {
          ++pos_;
          while (!atEnd() && !isSym("]") && !isSym(";")) {
            const std::size_t start = pos_;
            if (isSym("(")) {
              typeExpr(-1);
            } else {
              expression();
            }
            if (!sym("..")) sym(",");
            if (pos_ == start) skipOne();
          }
          sym("]");
        }
        if (take(Word::Of)) {
          if (take(Word::Const)) return t;
          ents_[static_cast<std::size_t>(t)].shape = Shape::Array;
          ents_[static_cast<std::size_t>(t)].type = typeExpr(-1);
        }
        return t;
      }
      case Word::Set:
        takeAny();
        if (take(Word::Of)) typeExpr(-1);
        return makeType(id);
      case Word::File:
        takeAny();
        if (take(Word::Of)) typeExpr(-1);
        return makeType(id);
      case Word::String:
        takeAny();
        if (isSym("[")) skipGroup("[", "]");
        return makeType(id);
      case Word::Procedure:
      case Word::Function:
        return procedural(makeType(id));
      case Word::Reference:
        if (word(pos_ + 1) == Word::To) {
          takeAny();
          takeAny();
          return procedural(makeType(id));
        }
        break;
      case Word::Type:
        takeAny();
        if (word() == Word::Helper) return structure(makeType(id), Word::Record);
        return typeBody(id);
      default:
        break;
    }
    if (isSym("^")) {
      ++pos_;
      const int t = makeType(id);
      ents_[static_cast<std::size_t>(t)].shape = Shape::Pointer;
      ents_[static_cast<std::size_t>(t)].type = typeRef();
      return t;
    }
    if (isSym("(")) return enumeration(makeType(id));
    if ((isName() || word() == Word::Specialize) && !isSym(pos_ + 1, "..") &&
        !isOperatorAt(pos_ + 1)) {
      const int target = typeRef();
      if (isSym("..")) {
        ++pos_;
        expression();
        return makeType(id);
      }
      if (id < 0) return target;
      ents_[static_cast<std::size_t>(id)].shape = Shape::Alias;
      ents_[static_cast<std::size_t>(id)].type = target;
      return id;
    }
    // A subrange.
    expression();
    if (sym("..")) expression();
    return makeType(id);
  }

  bool isOperatorAt(std::size_t i) const {
    if (i >= n_ || lx_[i].kind != LexKind::Symbol) {
      const Word w = word(i);
      return w == Word::Div || w == Word::Mod || w == Word::Shl || w == Word::Shr ||
             w == Word::And || w == Word::Or;
    }
    const std::string_view t = lx_.text(i);
    return same(t, "+") || same(t, "-") || same(t, "*") || same(t, "/") || same(t, "(");
  }

  int enumeration(int t) {
    Ent& e = ents_[static_cast<std::size_t>(t)];
    e.shape = Shape::Enum;
    if (e.members < 0) e.members = newScope();
    const int members = e.members;
    ++pos_;
    while (!atEnd() && !isSym(")")) {
      const std::size_t start = pos_;
      if (isName()) {
        const int v = declare(EntityKind::EnumValue, declScope_);
        ents_[static_cast<std::size_t>(v)].type = t;
        ents_[static_cast<std::size_t>(v)].parent = parent_;
        bind(members, names_[ents_[static_cast<std::size_t>(v)].lexeme], v);
        if (sym("=") || sym(":=")) expression();
      }
      sym(",");
      if (isSym(";") || sectionWord(pos_)) return t;
      if (pos_ == start) skipOne();
    }
    sym(")");
    return t;
  }

  int procedural(int t) {
    const bool function = word() == Word::Function;
    takeAny();
    Saved saved(*this);
    parent_ = t;
    const int scope = newScope();
    std::vector<int> params;
    std::uint32_t required = 0;
    if (isSym("(")) parameters(scope, params, required);
    if (function && sym(":")) ents_[static_cast<std::size_t>(t)].type = typeRef();
    if (take(Word::Of)) take(Word::Object);
    if (take(Word::Is)) {
      if (isName()) takeAny();
    }
    return t;
  }

  // Parameters in "(...)" or "[...]" declared in the scope.
  void parameters(int scope, std::vector<int>& params, std::uint32_t& required,
                  std::size_t* signature = nullptr) {
    const std::string_view close = isSym("[") ? "]" : ")";
    ++pos_;
    std::vector<int> group;
    while (!atEnd() && !isSym(close)) {
      const std::size_t start = pos_;
      bool writes = false;
      if (word() == Word::Var || (word() == Word::Out && isName(pos_ + 1))) {
        writes = true;
        takeAny();
      } else if (word() == Word::Const || (word() == Word::Constref && isName(pos_ + 1))) {
        takeAny();
      }
      group.clear();
      while (isName()) {
        const int p = declare(EntityKind::Parameter, scope);
        ents_[static_cast<std::size_t>(p)].writes = writes;
        group.push_back(p);
        if (!sym(",")) break;
      }
      int type = -1;
      const std::size_t typeStart = pos_;
      if (sym(":")) type = typeExpr(-1);
      if (signature != nullptr) {
        // Overloads are told apart by their parameters' modes and types.
        std::size_t h = writes ? 7 : 3;
        for (std::size_t i = typeStart; i < pos_; ++i) {
          h = h * 31 + (lx_[i].kind == LexKind::Name ? static_cast<std::size_t>(names_[i]) + 17
                                                     : std::hash<std::string_view>{}(lx_.text(i)));
        }
        for (std::size_t k = 0; k < group.size(); ++k) *signature = *signature * 131 + h;
      }
      bool defaulted = false;
      if (sym("=")) {
        expression();
        defaulted = true;
      }
      for (int p : group) {
        ents_[static_cast<std::size_t>(p)].type = type;
        params.push_back(p);
        if (!defaulted) required = static_cast<std::uint32_t>(params.size());
      }
      if (!sym(";")) {
        if (!isSym(close)) {
          if (pos_ == start) skipOne();
          if (word() == Word::Begin || word() == Word::End) return;
        }
      }
    }
    sym(close);
  }

  // A record, object, class or interface from after its word.
  int structure(int t, Word kind) {
    Depth depth(depth_);
    if (depth.tooDeep()) {
      skipPastSemicolon();
      return t;
    }
    Ent& e = ents_[static_cast<std::size_t>(t)];
    e.shape = Shape::Struct;
    e.forward = false;
    if (e.members < 0) e.members = newScope();
    if (kind == Word::Class || kind == Word::Record) {
      if (word() == Word::Helper) {
        takeAny();
        if (isSym("(")) {
          ++pos_;
          typeRef();
          skipGroup("(", ")");
        }
        if (take(Word::For)) {
          const int extended = typeRef();
          ents_[static_cast<std::size_t>(t)].ancestor = extended;
          ents_[static_cast<std::size_t>(t)].ancestorOpen = extended < 0;
        } else {
          ents_[static_cast<std::size_t>(t)].ancestorOpen = true;
        }
      }
    }
    if (kind == Word::Class && (word() == Word::Sealed || word() == Word::Abstract)) takeAny();
    if (kind != Word::Record && isSym("(")) {
      ++pos_;
      bool first = true;
      while (!atEnd() && !isSym(")") && !isSym(";")) {
        const std::size_t start = pos_;
        const int ancestor = typeRef();
        if (first) {
          ents_[static_cast<std::size_t>(t)].ancestor = ancestor;
          ents_[static_cast<std::size_t>(t)].ancestorOpen = ancestor < 0;
          first = false;
        }
        sym(",");
        if (pos_ == start) skipOne();
      }
      sym(")");
    } else if (kind == Word::Class || kind == Word::Interface) {
      if (ents_[static_cast<std::size_t>(t)].ancestor < 0) {
        ents_[static_cast<std::size_t>(t)].ancestorOpen = true;
      }
    }
    if (kind == Word::Class && (word() == Word::Sealed || word() == Word::Abstract)) takeAny();
    // The short form "TFoo = class(TBar);".
    if (kind == Word::Class && isSym(";")) return t;
    if (kind == Word::Interface && isSym("[")) skipGroup("[", "]");
    Saved saved(*this);
    chain_.push_back({FrameKind::Members, t});
    parent_ = t;
    declScope_ = ents_[static_cast<std::size_t>(t)].members;
    memberList(t, false);
    take(Word::End);
    return t;
  }

  // Members up to "end" (or ")" in a variant part), not taking it.
  void memberList(int t, bool inVariant) {
    const int members = ents_[static_cast<std::size_t>(t)].members;
    while (!atEnd()) {
      const std::size_t start = pos_;
      const Word w = word();
      if (w == Word::End || (inVariant && isSym(")"))) return;
      if (isSym("[")) {
        skipGroup("[", "]");
      } else if ((w == Word::Private || w == Word::Protected || w == Word::Public ||
                  w == Word::Published || w == Word::Automated || w == Word::Strict) &&
                 softKeywordHere(pos_)) {
        takeAny();
      } else if (w == Word::Var || w == Word::Threadvar) {
        takeAny();
        varSection(EntityKind::Field, members);
      } else if (w == Word::Class &&
                 (word(pos_ + 1) == Word::Var || word(pos_ + 1) == Word::Threadvar)) {
        takeAny();
        takeAny();
        varSection(EntityKind::Field, members);
      } else if (w == Word::Const) {
        takeAny();
        constSection(EntityKind::Constant);
      } else if (w == Word::Type) {
        takeAny();
        Saved saved(*this);
        typeSection();
      } else if (routineWord(pos_)) {
        routine(Context::Interface, t);
      } else if ((w == Word::Class || w == Word::Generic) && routineWord(pos_ + 1)) {
        takeAny();
        routine(Context::Interface, t);
      } else if (w == Word::Class && word(pos_ + 1) == Word::Generic && routineWord(pos_ + 2)) {
        takeAny();
        takeAny();
        routine(Context::Interface, t);
      } else if (w == Word::Property || (w == Word::Class && word(pos_ + 1) == Word::Property)) {
        if (w == Word::Class) takeAny();
        property(t);
      } else if (w == Word::Case) {
        variantPart(t);
      } else if (isName() && (isSym(pos_ + 1, ":") || isSym(pos_ + 1, ","))) {
        varSection(EntityKind::Field, members);
      } else if (sectionWord(pos_) && w != Word::Property) {
        return;
      } else {
        skipPastSemicolon();
      }
      if (pos_ == start) skipOne();
    }
  }

  void variantPart(int t) {
    takeAny();  // case
    const int members = ents_[static_cast<std::size_t>(t)].members;
    if (isName() && isSym(pos_ + 1, ":")) {
      const int tag = declare(EntityKind::Field, members);
      ++pos_;
      ents_[static_cast<std::size_t>(tag)].type = typeRef();
    } else {
      typeRef();
    }
    take(Word::Of);
    while (!atEnd() && word() != Word::End && !isSym(")")) {
      const std::size_t start = pos_;
      while (!atEnd() && !isSym(":") && !isSym(";") && word() != Word::End) {
        const std::size_t before = pos_;
        expression();
        if (!sym(",")) sym("..");
        if (pos_ == before) break;
      }
      if (!sym(":")) {
        if (pos_ == start) skipOne();
        continue;
      }
      if (sym("(")) {
        ++variantLevel_;
        memberList(t, true);
        --variantLevel_;
        sym(")");
      }
      sym(";");
      if (pos_ == start) skipOne();
    }
  }

  void property(int t) {
    takeAny();  // property
    if (!isName()) {
      skipPastSemicolon();
      return;
    }
    const int members = ents_[static_cast<std::size_t>(t)].members;
    const int p = declare(EntityKind::Property, members);
    if (isSym("[")) {
      ents_[static_cast<std::size_t>(p)].indexed = true;
      Saved saved(*this);
      parent_ = p;
      std::vector<int> params;
      std::uint32_t required = 0;
      parameters(newScope(), params, required);
    }
    if (sym(":")) ents_[static_cast<std::size_t>(p)].type = typeRef();
    while (!atEnd() && !isSym(";") && word() != Word::End) {
      const std::size_t start = pos_;
      switch (word()) {
        case Word::Read:
        case Word::Write:
        case Word::Stored:
          takeAny();
          if (isName()) {
            designator(Role::Reference);
          } else {
            expression();
          }
          break;
        case Word::Index:
        case Word::Default:
        case Word::Dispid:
          takeAny();
          if (!isSym(";")) expression();
          break;
        case Word::Implements:
          takeAny();
          typeRef();
          while (sym(",")) typeRef();
          break;
        case Word::Nodefault:
        case Word::Readonly:
        case Word::Writeonly:
          takeAny();
          break;
        case Word::Enumerator:
          takeAny();
          if (isName()) designator(Role::Reference);
          break;
        default:
          if ((flag(pos_) & Hint) != 0) {
            hints();
          } else {
            takeAny();
          }
          break;
      }
      if (pos_ == start) skipOne();
    }
    sym(";");
    if (word() == Word::Default && isSym(pos_ + 1, ";")) {
      takeAny();
      ++pos_;
      ents_[static_cast<std::size_t>(t)].defaultProperty = p;
    }
    hints();
    if (isSym(";")) ++pos_;
  }

  // ---- routines ----
  // A heading, and its body where one follows; owner is the type whose
  // body declares it, -1 outside one.
  void routine(Context context, int owner) {
    Depth depth(depth_);
    if (depth.tooDeep()) {
      skipPastSemicolon();
      return;
    }
    const Word kind = word();
    takeAny();
    const bool function = kind == Word::Function || kind == Word::Operator;
    Saved saved(*this);
    // The name, perhaps qualified by the types of a method's body.
    std::size_t nameAt = n_;
    int type = owner;  // the type the routine is a member of
    std::vector<std::size_t> path;
    if (kind == Word::Operator && !isName()) {
      if (!atEnd() && !isSym("(")) skipOne();
    } else if (isName()) {
      path.push_back(pos_++);
      if (isSym("<")) skipGroup("<", ">");
      while (isSym(".") && isName(pos_ + 1)) {
        ++pos_;
        path.push_back(pos_++);
        if (isSym("<")) skipGroup("<", ">");
      }
    }
    // A method's body: its types looked up, their members in reach.
    if (owner < 0 && path.size() > 1) {
      int t = choose(lookup(names_[path[0]]), -1);
      if (t >= 0 && ents_[static_cast<std::size_t>(t)].kind != EntityKind::Type) t = -1;
      occur(path[0], Role::Reference, t >= 0 ? t : External);
      for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        const int s = t >= 0 ? structOf(t) : -1;
        const int h =
            s >= 0 ? head(ents_[static_cast<std::size_t>(s)].members, names_[path[i]]) : -1;
        const int next = choose(h, -1);
        occur(path[i], Role::Reference, next >= 0 ? next : (t >= 0 ? Unresolved : External));
        t = next >= 0 && ents_[static_cast<std::size_t>(next)].kind == EntityKind::Type ? next : -1;
      }
      type = structOf(t);
      if (type >= 0) {
        chain_.push_back({FrameKind::Members, type});
        parent_ = type;
      }
    } else if (owner >= 0) {
      parent_ = owner;
    }
    if (!path.empty()) nameAt = path.back();
    const int scope = newScope();
    std::vector<int> params;
    std::uint32_t required = 0;
    std::size_t signature = 0;
    EntityKind routineKind = kind == Word::Constructor  ? EntityKind::Constructor
                             : kind == Word::Destructor ? EntityKind::Destructor
                             : kind == Word::Operator   ? EntityKind::Operator
                             : type >= 0                ? EntityKind::Method
                             : function                 ? EntityKind::Function
                                                        : EntityKind::Procedure;
    const int placeholder = newEntity(nameAt < n_ ? nameAt : 0, routineKind, true);
    {
      Saved inner(*this);
      parent_ = placeholder;
      chain_.push_back({FrameKind::Scope, scope});
      if (isSym("<")) {
        ++pos_;
        typeParameters(scope);
      }
      if (isSym("(")) parameters(scope, params, required, &signature);
      if (kind == Word::Operator && isName() && isSym(pos_ + 1, ":")) {
        declare(EntityKind::Variable, scope);
      }
      if (function && sym(":")) ents_[static_cast<std::size_t>(placeholder)].type = typeRef();
    }
    sym(";");
    bool bodiless = context == Context::Interface;
    while (!atEnd()) {
      const Word w = word();
      const std::uint8_t f = flag(pos_);
      if ((f & (RoutineDirective | Hint)) == 0 || !softKeywordHere(pos_) ||
          (owner >= 0 && w == Word::Public)) {
        if (isSym("[")) {
          skipGroup("[", "]");
          sym(";");
          continue;
        }
        break;
      }
      if (w == Word::Forward || w == Word::Externally || w == Word::Weakexternal) bodiless = true;
      takeAny();
      if (w == Word::Alias) sym(":");
      while (!atEnd() && !isSym(";") && !sectionWord(pos_) &&
             (flag(pos_) & RoutineDirective) == 0) {
        if (isName() && word() != Word::Name && word() != Word::Index) {
          designator(Role::Reference);
        } else {
          takeAny();
        }
      }
      sym(";");
    }
    // Which routine this heading is: one declared ahead, or a new one.
    int entity = -1;
    const int argc = static_cast<int>(params.size());
    if (nameAt < n_ && (owner < 0 && (path.size() > 1 || context != Context::Interface))) {
      int h = -1;
      if (path.size() > 1) {
        if (type >= 0) h = head(ents_[static_cast<std::size_t>(type)].members, names_[nameAt]);
      } else {
        h = lookupRoutineAhead(names_[nameAt], saved.scope);
      }
      entity = definitionOf(h, argc, params.empty(), signature);
      if (entity >= 0) {
        occur(nameAt, Role::Definition, entity);
        ents_[static_cast<std::size_t>(entity)].defined = true;
      } else if (path.size() > 1) {
        occur(nameAt, Role::Definition, type >= 0 ? Unresolved : External);
      }
    }
    if (entity < 0) {
      Ent& e = ents_[static_cast<std::size_t>(placeholder)];
      e.hidden = nameAt >= n_ || (path.size() > 1 && used_[nameAt] != 0);
      if (!e.hidden) {
        e.hidden = false;
        occur(nameAt, Role::Declaration, placeholder);
        const int into = owner >= 0 ? ents_[static_cast<std::size_t>(owner)].members : saved.scope;
        bind(into, names_[nameAt], placeholder);
      }
      e.parent = owner >= 0 ? owner : saved.parent;
      e.defined = !bodiless;
      entity = placeholder;
    } else {
      ents_[static_cast<std::size_t>(placeholder)].hidden = true;
      if (ents_[static_cast<std::size_t>(entity)].type < 0) {
        ents_[static_cast<std::size_t>(entity)].type =
            ents_[static_cast<std::size_t>(placeholder)].type;
      }
    }
    Ent& e = ents_[static_cast<std::size_t>(entity)];
    if (!e.hasParams) {
      e.hasParams = true;
      e.firstParam = static_cast<std::uint32_t>(paramStore_.size());
      e.paramCount = static_cast<std::uint32_t>(params.size());
      e.required = required;
      e.signature = signature;
      paramStore_.insert(paramStore_.end(), params.begin(), params.end());
    }
    if (e.type < 0) e.type = ents_[static_cast<std::size_t>(placeholder)].type;
    for (int p : params) ents_[static_cast<std::size_t>(p)].parent = entity;
    // A body's heading names the parameters its declaration declared: the
    // body refers to those.
    if (e.paramCount == params.size() && !params.empty() &&
        paramStore_[e.firstParam] != params.front()) {
      for (std::size_t i = 0; i < params.size(); ++i) {
        const int declared = paramStore_[e.firstParam + i];
        Ent& own = ents_[static_cast<std::size_t>(params[i])];
        if (names_[own.lexeme] != names_[ents_[static_cast<std::size_t>(declared)].lexeme])
          continue;
        own.hidden = true;
        if (own.occ >= 0) {
          occs_[static_cast<std::size_t>(own.occ)].entity = declared;
          occs_[static_cast<std::size_t>(own.occ)].role = Role::Definition;
        }
        binds_.push_back({declared, -1});
        heads_[key(scope, names_[own.lexeme])] = static_cast<int>(binds_.size()) - 1;
      }
    }
    if (bodiless) return;
    // The body.
    parent_ = entity;
    chain_.push_back({FrameKind::Scope, scope});
    declScope_ = scope;
    const int savedRoutine = routine_;
    const int savedOwner = owner_;
    const int savedResult = result_;
    result_ = -1;
    if (function && kind != Word::Operator && nameAt < n_) {
      // Result, as the compiler places it: at the name of the body's heading.
      result_ = newEntity(nameAt, EntityKind::Result);
      ents_[static_cast<std::size_t>(result_)].parent = entity;
      ents_[static_cast<std::size_t>(result_)].type = ents_[static_cast<std::size_t>(entity)].type;
    }
    routine_ = entity;
    owner_ = type >= 0 ? type : owner_;
    declarations(Context::Local);
    if (take(Word::Begin)) {
      statements();
      take(Word::End);
    } else if (take(Word::Asm)) {
      skipAsm();
    }
    sym(";");
    routine_ = savedRoutine;
    owner_ = savedOwner;
    result_ = savedResult;
  }

  // The routines of that name declared ahead in the enclosing scopes
  // (forward, or in the interface).
  int lookupRoutineAhead(int name, int scope) const {
    const int h = head(scope, name);
    if (h >= 0 || scope != implScope_) return h;
    return head(interfaceScope_, name);
  }

  // The routine declared ahead that a body heading defines: the one not yet
  // defined, or of overloads the one whose parameters read the same.
  int definitionOf(int h, int argc, bool noParams, std::size_t signature) const {
    int pick = -1;
    int count = 0;
    int same = -1;
    int sameCount = 0;
    for (int at = h; at >= 0; at = binds_[static_cast<std::size_t>(at)].next) {
      const int e = binds_[static_cast<std::size_t>(at)].entity;
      const Ent& r = ents_[static_cast<std::size_t>(e)];
      if (!isRoutine(r.kind) || r.defined) continue;
      if (!noParams && r.hasParams && r.paramCount != static_cast<std::uint32_t>(argc)) continue;
      pick = e;
      ++count;
      if (r.signature == signature) {
        same = e;
        ++sameCount;
      }
    }
    if (count == 1) return pick;
    return !noParams && sameCount == 1 ? same : -1;
  }

  void skipAsm() {
    while (!atEnd() && word() != Word::End) ++pos_;
    take(Word::End);
  }

  // ---- statements ----
  bool endsStatements() const {
    switch (word()) {
      case Word::End:
      case Word::Until:
      case Word::Except:
      case Word::Finally:
      case Word::Implementation:
      case Word::Initialization:
      case Word::Finalization:
      case Word::Procedure:
      case Word::Function:
      case Word::Constructor:
      case Word::Destructor:
      case Word::Const:
      case Word::Type:
      case Word::Var:
      case Word::Interface:
        return true;
      default:
        return false;
    }
  }

  void statements() {
    while (!atEnd() && !endsStatements()) {
      const std::size_t start = pos_;
      statement();
      if (sym(";")) continue;
      if (pos_ == start) {
        if (word() == Word::Else || word() == Word::Otherwise) return;
        skipOne();
      }
    }
  }

  void statement() {
    Depth depth(depth_);
    if (depth.tooDeep()) {
      while (!atEnd() && !isSym(";") && !endsStatements()) skipOne();
      return;
    }
    switch (word()) {
      case Word::Begin:
        takeAny();
        statements();
        take(Word::End);
        return;
      case Word::If:
        takeAny();
        expression();
        if (take(Word::Then)) {
          statement();
          if (take(Word::Else)) statement();
        }
        return;
      case Word::While:
        takeAny();
        expression();
        if (take(Word::Do)) statement();
        return;
      case Word::Repeat:
        takeAny();
        statements();
        if (take(Word::Until)) expression();
        return;
      case Word::For: {
        takeAny();
        if (isName()) {
          const Value v = designator(Role::Read);
          setRole(v.occ, Role::Write);
        }
        if (sym(":=")) {
          expression();
          if (take(Word::To) || take(Word::Downto)) expression();
        } else if (take(Word::In)) {
          expression();
        }
        if (take(Word::Do)) statement();
        return;
      }
      case Word::Case:
        caseStatement();
        return;
      case Word::With:
        withStatement();
        return;
      case Word::Try:
        tryStatement();
        return;
      case Word::Raise:
        takeAny();
        if (!isSym(";") && !endsStatements() && word() != Word::Else) {
          expression();
          if (isName() && names_[pos_] == atName_) {
            takeAny();
            expression();
          }
        }
        return;
      case Word::Goto:
        takeAny();
        if (isName()) {
          const int e = choose(lookup(names_[pos_]), -1);
          occur(pos_, Role::Reference, e);
          ++pos_;
        } else if (!atEnd() && lx_[pos_].kind == LexKind::Number) {
          ++pos_;
        }
        return;
      case Word::Asm:
        takeAny();
        skipAsm();
        return;
      default:
        break;
    }
    if (!atEnd() && lx_[pos_].kind == LexKind::Number && isSym(pos_ + 1, ":")) {
      pos_ += 2;
      statement();
      return;
    }
    if (isName() && isSym(pos_ + 1, ":")) {
      const int e = choose(lookup(names_[pos_]), -1);
      occur(pos_, Role::Reference, e);
      pos_ += 2;
      statement();
      return;
    }
    if (isName() || word() == Word::Inherited || isSym("(") || isSym("@")) {
      const Value v = expression();
      if (isSym(":=") || isSym("+=") || isSym("-=") || isSym("*=") || isSym("/=")) {
        setRole(v.occ, Role::Write);
        ++pos_;
        expression();
      } else if (v.single && v.occ >= 0 &&
                 occs_[static_cast<std::size_t>(v.occ)].role == Role::Read) {
        // A designator standing as a statement calls what it names.
        setRole(v.occ, Role::Call);
      }
    }
  }

  void setRole(int occ, Role role) {
    if (occ >= 0) occs_[static_cast<std::size_t>(occ)].role = role;
  }

  void caseStatement() {
    takeAny();
    expression();
    take(Word::Of);
    while (!atEnd() && word() != Word::End) {
      const std::size_t start = pos_;
      if (take(Word::Else) || take(Word::Otherwise)) {
        statements();
        break;
      }
      while (!atEnd() && !isSym(":") && !isSym(";") && word() != Word::End) {
        const std::size_t before = pos_;
        expression();
        if (!sym(",")) sym("..");
        if (pos_ == before) break;
      }
      if (sym(":")) statement();
      sym(";");
      if (pos_ == start) {
        if (endsStatements() && word() != Word::End) return;
        skipOne();
      }
    }
    take(Word::End);
  }

  void withStatement() {
    takeAny();
    Saved saved(*this);
    while (!atEnd()) {
      const std::size_t start = pos_;
      const Value v = expression();
      const int t = structOf(v.type);
      chain_.push_back({FrameKind::With, t});
      if (!sym(",")) break;
      if (pos_ == start) break;
    }
    if (take(Word::Do)) statement();
  }

  void tryStatement() {
    takeAny();
    statements();
    if (take(Word::Finally)) {
      statements();
    } else if (take(Word::Except)) {
      if (word() == Word::On) {
        while (word() == Word::On) {
          takeAny();
          Saved saved(*this);
          if (isName() && isSym(pos_ + 1, ":")) {
            const int scope = newScope();
            const int v = declare(EntityKind::Variable, scope);
            ++pos_;
            ents_[static_cast<std::size_t>(v)].type = typeRef();
            chain_.push_back({FrameKind::Scope, scope});
          } else {
            typeRef();
          }
          if (take(Word::Do)) statement();
          sym(";");
        }
        if (take(Word::Else)) statements();
      } else {
        statements();
      }
    }
    take(Word::End);
  }

  // ---- expressions ----
  Value expression() {
    Depth depth(depth_);
    Value v;
    if (depth.tooDeep()) {
      while (!atEnd() && !isSym(";") && !endsStatements()) skipOne();
      return v;
    }
    int items = 0;
    bool lastDesignator = false;
    bool operand = false;  // an operand was read: only an operator goes on
    while (!atEnd()) {
      const Lexeme& l = lx_[pos_];
      if (isName() || word() == Word::Inherited) {
        if (operand) break;
        if (word() == Word::Specialize && isName(pos_ + 1)) takeAny();
        operand = true;
        ++items;
        // A record constant's field.
        if (constType_ >= 0 && parenDepth_ == constDepth_ + 1 && isSym(pos_ + 1, ":")) {
          bool open = false;
          const int h = findMember(constType_, names_[pos_], open);
          occur(pos_, Role::Reference, h >= 0 ? choose(h, -1) : (open ? External : Unresolved));
          pos_ += 2;
          operand = false;
          lastDesignator = false;
          continue;
        }
        v = designator(Role::Read);
        lastDesignator = true;
        continue;
      }
      if (l.kind == LexKind::Number || l.kind == LexKind::String) {
        if (operand) break;
        ++pos_;
        ++items;
        operand = true;
        lastDesignator = false;
        continue;
      }
      if (l.kind == LexKind::Name) {
        const Word w = word();
        if (w == Word::Nil || w == Word::String || w == Word::File) {
          if (operand) break;
          takeAny();
          ++items;
          operand = true;
          lastDesignator = false;
          // A cast such as string(P).
          if (isSym("(")) {
            ++pos_;
            ++parenDepth_;
            arguments(")", -1, 0);
            --parenDepth_;
          }
          continue;
        }
        if (w == Word::Not || w == Word::And || w == Word::Or || w == Word::Xor || w == Word::Div ||
            w == Word::Mod || w == Word::Shl || w == Word::Shr || w == Word::In || w == Word::Is ||
            w == Word::As) {
          takeAny();
          ++items;
          operand = false;
          lastDesignator = false;
          continue;
        }
        break;
      }
      const std::string_view t = lx_.text(pos_);
      if (same(t, "(") || same(t, "[")) {
        if (operand) break;
        ++pos_;
        ++items;
        if (same(t, "(")) {
          ++parenDepth_;
          arguments(")", -1, 0);
          --parenDepth_;
          operand = true;
          // A parenthesised value may go on as a designator: (X as T).Y.
          if (isSym(".") || isSym("^") || isSym("[")) {
            Value inner;
            inner.entity = External;
            steps(inner, Role::Read, 0, -1);
          }
        } else {
          arguments("]", -1, 0);
          operand = true;
        }
        lastDesignator = false;
        continue;
      }
      if (same(t, "@") || same(t, "@@")) {
        ++pos_;
        ++items;
        operand = false;
        lastDesignator = false;
        if (isName()) {
          const Value target = designator(Role::Reference);
          setRole(target.occ, Role::Reference);
          operand = true;
        }
        continue;
      }
      if (same(t, "+") || same(t, "-") || same(t, "*") || same(t, "/") || same(t, "=") ||
          same(t, "<") || same(t, ">") || same(t, "<=") || same(t, ">=") || same(t, "<>") ||
          same(t, "**") || same(t, "><") || same(t, "<<") || same(t, ">>")) {
        ++pos_;
        ++items;
        operand = false;
        lastDesignator = false;
        continue;
      }
      if (same(t, "^") && !operand) {
        ++pos_;  // a character constant such as ^M
        ++items;
        operand = true;
        lastDesignator = false;
        continue;
      }
      break;
    }
    v.single = items == 1 && lastDesignator;
    if (!v.single) v.type = -1;
    return v;
  }

  // Arguments up to close (taken); a write role for those of the callee's
  // var and out parameters.
  void arguments(std::string_view close, int callee, int builtin) {
    int index = 0;
    while (!atEnd() && !isSym(close)) {
      const std::size_t start = pos_;
      const Value v = expression();
      if (v.single && writesArgument(callee, builtin, index)) setRole(v.occ, Role::Write);
      while (sym(":") || sym("..")) expression();
      if (sym(",")) {
        ++index;
      } else if (!isSym(close)) {
        if (isSym(";") || endsStatements() || word() == Word::Then || word() == Word::Do ||
            word() == Word::Of || word() == Word::Else)
          return;
        if (pos_ == start) skipOne();
      }
    }
    sym(close);
  }

  bool writesArgument(int callee, int builtin, int index) const {
    if (callee >= 0) {
      const Ent& r = ents_[static_cast<std::size_t>(callee)];
      if (!isRoutine(r.kind) || static_cast<std::uint32_t>(index) >= r.paramCount) return false;
      return ents_[static_cast<std::size_t>(
                       paramStore_[r.firstParam + static_cast<std::uint32_t>(index)])]
          .writes;
    }
    switch (builtin) {
      case 1:  // Read, ReadLn: every argument
        return true;
      case 2:  // Inc, Dec, Include, Exclude, FillChar, SetLength: the first
        return index == 0;
      default:
        return false;
    }
  }

  int builtinWriter(std::size_t at) {
    if (builtinNames_.empty()) {
      for (const char* n : {"READ", "READLN"}) builtinNames_.emplace(nameId(n), 1);
      for (const char* n : {"INC", "DEC", "INCLUDE", "EXCLUDE", "FILLCHAR", "SETLENGTH"}) {
        builtinNames_.emplace(nameId(n), 2);
      }
    }
    const auto it = builtinNames_.find(names_[at]);
    return it == builtinNames_.end() ? 0 : it->second;
  }

  // One step ".Name" from the entity; answers the entity it reaches (or
  // Unresolved, External).
  int memberStep(int from, std::size_t at, Role role, int argc) {
    int result = External;
    if (from >= 0) {
      const Ent& e = ents_[static_cast<std::size_t>(from)];
      if (e.kind == EntityKind::Unit || e.kind == EntityKind::Program) {
        if (e.ancestorOpen) {
          result = External;
        } else {
          int h = head(e.members, names_[at]);
          if (h < 0 && from == file_) h = head(implScope_, names_[at]);
          result = h >= 0 ? choose(h, argc) : Unresolved;
        }
      } else {
        bool open = false;
        const int h = findMember(typeOf(from), names_[at], open);
        result = h >= 0 ? choose(h, argc) : (open ? External : Unresolved);
      }
    } else if (from == Unresolved) {
      result = Unresolved;
    }
    const bool call = result >= 0 && isRoutine(ents_[static_cast<std::size_t>(result)].kind);
    lastOcc_ = occur(at, call ? Role::Call : role, result);
    return result;
  }

  Role roleOf(int entity, Role base) const {
    if (entity >= 0 && base != Role::Reference) {
      const EntityKind k = ents_[static_cast<std::size_t>(entity)].kind;
      if (isRoutine(k)) return Role::Call;
      if (k == EntityKind::Type || k == EntityKind::Unit || k == EntityKind::Program) {
        return Role::Reference;
      }
    }
    return base;
  }

  // A designator from the name (or "inherited") at pos_.
  Value designator(Role base) {
    Value v;
    int entity = External;
    int type = -1;
    std::size_t at = pos_;
    int builtin = 0;
    if (word() == Word::Inherited) {
      takeAny();
      if (!isName()) return v;
      at = pos_++;
      int h = -1;
      bool open = true;
      if (owner_ >= 0) {
        const Ent& o = ents_[static_cast<std::size_t>(owner_)];
        if (!o.ancestorOpen && o.ancestor >= 0) {
          open = false;
          h = findMember(o.ancestor, names_[at], open);
        }
      }
      entity = h >= 0 ? choose(h, countArguments(pos_)) : (open ? External : Unresolved);
      v.occ = occur(at, entity < 0 ? Role::Call : roleOf(entity, base), entity);
    } else {
      at = pos_++;
      const int name = names_[at];
      if (name == selfName_ && owner_ >= 0 && lookup(name) == External) {
        entity = External;
        type = owner_;
        v.occ = occur(at, base, External);
        v.entity = External;
        v.type = type;
        return steps(v, base, 0, type);
      }
      if (name == resultName_ && routine_ >= 0 && lookup(name) == External) {
        v.occ = occur(at, base, result_ >= 0 ? result_ : External);
        v.entity = External;
        return steps(v, base, 0, ents_[static_cast<std::size_t>(routine_)].type);
      }
      const int h = lookup(name);
      if (h >= 0 && binds_[static_cast<std::size_t>(h)].next >= 0) {
        entity = choose(h, countArguments(pos_));
      } else {
        entity = choose(h, -1);
      }
      if (entity == External) builtin = builtinWriter(at);
      Role role = roleOf(entity, base);
      // Overloads the arguments do not tell apart: still a call.
      if (entity == Unresolved && h >= 0 &&
          isRoutine(
              ents_[static_cast<std::size_t>(binds_[static_cast<std::size_t>(h)].entity)].kind) &&
          base != Role::Reference) {
        role = Role::Call;
      }
      v.occ = occur(at, role, entity);
    }
    v.entity = entity;
    type = typeOf(entity);
    if (entity >= 0 && ents_[static_cast<std::size_t>(entity)].generic && isSym("<") &&
        genericArgumentsAhead()) {
      typeArguments();
    }
    return steps(v, base, builtin, type);
  }

  // Whether "<" at pos_ opens type arguments: names, dots and commas up to ">".
  bool genericArgumentsAhead() const {
    for (std::size_t j = pos_ + 1; j < n_ && j < pos_ + 64; ++j) {
      if (isSym(j, ">")) return true;
      if (!(isName(j) || isSym(j, ",") || isSym(j, ".") || word(j) == Word::String)) return false;
    }
    return false;
  }

  Value steps(Value v, Role base, int builtin, int type) {
    int entity = v.entity;
    while (!atEnd()) {
      if (isSym("(")) {
        const int callee =
            entity >= 0 && isRoutine(ents_[static_cast<std::size_t>(entity)].kind) ? entity : -1;
        ++pos_;
        ++parenDepth_;
        const int savedConst = constType_;
        constType_ = -1;
        arguments(")", callee, entity == External ? builtin : 0);
        constType_ = savedConst;
        --parenDepth_;
        if (entity >= 0 && (ents_[static_cast<std::size_t>(entity)].kind == EntityKind::Type)) {
          type = entity;  // a cast
        } else if (callee < 0) {
          type = -1;
        }
        builtin = 0;
        continue;
      }
      if (isSym("[")) {
        ++pos_;
        arguments("]", -1, 0);
        // An indexed property's own brackets; otherwise an array's element
        // or a class's default property.
        if (entity < 0 || !ents_[static_cast<std::size_t>(entity)].indexed) type = elementOf(type);
        entity = -1;
        continue;
      }
      if (isSym("^")) {
        ++pos_;
        const int t = resolvedType(type);
        type = t >= 0 && ents_[static_cast<std::size_t>(t)].shape == Shape::Pointer
                   ? ents_[static_cast<std::size_t>(t)].type
                   : -1;
        entity = -1;
        continue;
      }
      if (isSym(".") && isName(pos_ + 1)) {
        ++pos_;
        const std::size_t at = pos_++;
        int from = External;
        if (entity >= 0 && (ents_[static_cast<std::size_t>(entity)].kind == EntityKind::Unit ||
                            ents_[static_cast<std::size_t>(entity)].kind == EntityKind::Program)) {
          from = entity;
        } else if (type >= 0) {
          from = type;  // through the value's type
        } else if (entity == Unresolved) {
          from = Unresolved;
        }
        entity = memberStep(from, at, base, countArguments(pos_));
        v.occ = lastOcc_;
        type = typeOf(entity);
        continue;
      }
      break;
    }
    v.entity = entity;
    v.type = type;
    return v;
  }

  int elementOf(int type) const {
    const int t = resolvedType(type);
    if (t < 0) return -1;
    const Ent& e = ents_[static_cast<std::size_t>(t)];
    if (e.shape == Shape::Array) return e.type;
    const int s = structOf(t);
    if (s >= 0 && ents_[static_cast<std::size_t>(s)].defaultProperty >= 0) {
      return ents_[static_cast<std::size_t>(ents_[static_cast<std::size_t>(s)].defaultProperty)]
          .type;
    }
    return -1;
  }

  // ---- the result ----
  Resolution finish() {
    for (std::size_t i = 0; i < n_; ++i) {
      if (lx_[i].kind != LexKind::Name || used_[i] != 0) continue;
      if (reserved(i)) continue;
      occs_.push_back({static_cast<std::uint32_t>(i), Role::Reference, Unresolved});
    }
    std::sort(occs_.begin(), occs_.end(),
              [](const Occ& a, const Occ& b) { return a.lexeme < b.lexeme; });
    Resolution r;
    std::vector<int> shown(ents_.size(), -1);
    for (std::size_t i = 0; i < ents_.size(); ++i) {
      if (ents_[i].hidden) continue;
      shown[i] = static_cast<int>(r.entities.size());
      Entity e;
      const Lexeme& l = lx_[ents_[i].lexeme];
      e.name =
          ents_[i].kind == EntityKind::Result ? std::string("Result") : std::string(lx_.text(l));
      e.kind = ents_[i].kind;
      const Lexeme& place = lx_[ents_[i].at != 0 ? ents_[i].at : ents_[i].lexeme];
      e.line = place.line;
      e.column = place.column;
      r.entities.push_back(std::move(e));
    }
    for (std::size_t i = 0; i < ents_.size(); ++i) {
      if (shown[i] < 0) continue;
      int p = ents_[i].parent;
      for (int guard = 0; p >= 0 && shown[static_cast<std::size_t>(p)] < 0 && guard < 64; ++guard) {
        p = ents_[static_cast<std::size_t>(p)].parent;
      }
      r.entities[static_cast<std::size_t>(shown[i])].parent =
          p >= 0 ? shown[static_cast<std::size_t>(p)] : -1;
    }
    r.occurrences.reserve(occs_.size());
    for (const Occ& o : occs_) {
      Occurrence out;
      const Lexeme& l = lx_[o.lexeme];
      out.line = l.line;
      out.column = l.column;
      out.role = o.role;
      out.lexeme = o.lexeme;
      out.entity = o.entity >= 0 ? shown[static_cast<std::size_t>(o.entity)] : o.entity;
      if (o.entity >= 0 && out.entity < 0) out.entity = Unresolved;
      r.occurrences.push_back(out);
    }
    return r;
  }

  const LexemeList& lx_;
  std::size_t n_;
  std::size_t pos_ = 0;
  std::vector<Word> words_;
  std::vector<std::uint8_t> flags_;
  std::vector<int> names_;
  std::vector<std::uint8_t> used_;  // 1: has its occurrence, 2: taken as a keyword
  std::unordered_map<std::string, int> nameIds_;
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

  std::vector<Ent> ents_;
  std::vector<Occ> occs_;
  std::vector<Binding> binds_;
  std::unordered_map<std::uint64_t, int> heads_;
  std::vector<int> paramStore_;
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
  int parenDepth_ = 0;
};

}  // namespace

Resolution resolveNames(const LexemeList& lexemes) {
  Parser parser(lexemes);
  return parser.run();
}

}  // namespace kelda::resolve
