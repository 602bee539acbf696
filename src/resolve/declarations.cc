/*
 * Reads the declaration part of a Pascal source for the name resolver: it walks the tokens by
 * pos_, opens scopes, and records entities and the places that name them. parseFile opens the
 * file's scopes and alternates declarations with statement blocks; declarations hands the section
 * keywords to their readers and returns, without consuming it, at a word such as begin or end that
 * its caller must take. The readers share pos_, chain_ (the frames in reach), declScope_ (where
 * new names go) and parent_. A routine's body is tied to its earlier heading by lookupRoutineAhead
 * and definitionOf, so headings must be read before bodies.
 */
#include "resolve/parser.h"

namespace kelda::resolve::detail {

// Scopes nest in the order they are pushed: top takes the file's own name and the units it uses,
// outer its declarations, and a unit's implementation gets one more inside outer.
void Parser::parseFile() {
  const int top = newScope();
  chain_.push_back({FrameKind::Scope, top});
  declScope_ = top;
  const Word w = word();
  const bool isUnit = w == Word::Unit;
  // Package counts as a heading only when a name follows. Without a heading nothing is consumed
  // here, and w still holds the first word for the interface test below.
  if (w == Word::Program || w == Word::Library || w == Word::Unit ||
      (w == Word::Package && isName(pos_ + 1))) {
    takeAny();
    if (isName()) {
      const int file = declare(isUnit ? EntityKind::Unit : EntityKind::Program, top);
      file_ = file;
      parent_ = file;
      // Only the first part of a dotted name is declared: for "unit A.B.C" the entity is A, while
      // B and C are just passed over.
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
  // Anything but a headed unit stops here in interface-only mode, leaving the file's entity, if it
  // had a heading, and an empty outer scope.
  if (interfaceOnly_ && !isUnit) return;
  // A unit's part without its heading still declares an interface.
  if ((isUnit || w == Word::Interface) && take(Word::Interface)) {
    interfaceSection();
    if (interfaceOnly_) return;
    if (take(Word::Implementation)) {
      // The implementation's names stay apart from the interface's, whose frame remains on the
      // chain. lookupRoutineAhead compares against implScope_ to decide when to fall back to
      // interfaceScope_.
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
      // "end." closes the file and whatever follows is not read; an "end" without the point is
      // dropped and reading goes on.
      if (sym(".")) break;
    } else if (take(Word::Asm)) {
      skipAsm();
    }
    // declarations can return at a word none of the branches takes, such as a stray
    // implementation; skipping a token keeps the loop moving.
    if (pos_ == start) skipOne();
  }
}

// Context is passed on to routine, where Interface means that headings have no bodies. New names
// go to declScope_, which the caller must have set beforehand.
void Parser::declarations(Context context) {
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
        // "class procedure" drops the first word and reads an ordinary routine. When no routine
        // word follows, nothing is consumed and the check at the loop's end skips the word.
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
          // In "exports Foo name 'bar'" Foo is a reference, but the words name and index belong to
          // the clause and must not be looked up.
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

// Goes on past stray blocks until declarations stops at something else: implementation,
// initialization, finalization, the "end." that parseFile takes, or the end of the tokens.
void Parser::interfaceSection() {
  while (!atEnd()) {
    declarations(Context::Interface);
    // No body belongs in an interface; were the block taken for the start of
    // the implementation, every heading after it would take the next one
    // for a nested routine.
    if (take(Word::Begin)) {
      statements();
      take(Word::End);
      sym(";");
    } else if (take(Word::Asm)) {
      skipAsm();
      sym(";");
    } else if (word() == Word::End && !isSym(pos_ + 1, ".")) {
      takeAny();
      sym(";");
    } else {
      return;
    }
  }
}

bool Parser::routineWord(std::size_t i) const {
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

void Parser::usesClause() {
  while (!atEnd()) {
    if (isName()) {
      // Dotted unit names are one unit; only their first part is a name
      // the source can qualify with.
      std::string written(lx_.text(pos_));
      // Units go into the outermost scope, which parseFile pushes first, and not into declScope_,
      // so the chain must not be empty here.
      const int unit = declare(EntityKind::Unit, chain_.front().id);
      ents_[static_cast<std::size_t>(unit)].ancestorOpen = true;
      // The full dotted name is gathered for useUnit: "uses A.B" declares A but passes on "A.B".
      while (isSym(".") && isName(pos_ + 1)) {
        ++pos_;
        written += '.';
        written += lx_.text(pos_);
        takeAny();
      }
      std::string inFile;
      if (take(Word::In)) {
        if (!atEnd() && toks_[pos_].kind == LexKind::String) {
          inFile = lx_.text(pos_);
          // The scan keeps no string's text: the door reads it again.
          if (inFile == "'" && units_ != nullptr) {
            inFile = units_->stringAt(lx_.line(pos_), lx_[pos_].column);
          }
        }
        // The token after "in" is passed over even when it is not a string; inFile then stays
        // empty.
        if (!atEnd()) ++pos_;
      }
      useUnit(unit, written, inFile);
    }
    if (sym(",")) continue;
    if (sym(";")) return;
    // A missing semicolon must not swallow the next section, so its keyword ends the clause
    // unread.
    if (sectionWord(pos_)) return;
    takeAny();
  }
}

// A hint may carry a message string, which is passed over with it; a hint, its string and a second
// hint take two rounds.
void Parser::hints() {
  while ((flag(pos_) & Hint) != 0 && (word() == Word::Library || softKeywordHere(pos_))) {
    takeAny();
    if (!atEnd() && toks_[pos_].kind == LexKind::String) ++pos_;
  }
}

void Parser::labelSection() {
  while (!atEnd() && !isSym(";") && !sectionWord(pos_)) {
    // Named labels are declared; other tokens, numeric labels among them, are passed over without
    // an entity.
    if (isName()) {
      declare(EntityKind::Label, declScope_);
    } else {
      takeAny();
    }
    sym(",");
  }
  sym(";");
}

void Parser::constSection(EntityKind kind) {
  // Sections have no closing word, so two tokens of lookahead decide: after "A = 1; B: Integer =
  // 2;" the word procedure is no entry and ends the loop.
  while (isName() && !sectionWord(pos_) && (isSym(pos_ + 1, "=") || isSym(pos_ + 1, ":"))) {
    const int id = declare(kind, declScope_);
    if (sym(":")) {
      ents_[static_cast<std::size_t>(id)].kind = EntityKind::TypedConstant;
      // The right side of an assignment is evaluated first since C++17, so ents_ is indexed after
      // typeExpr has had its chance to add entities.
      ents_[static_cast<std::size_t>(id)].type = typeExpr(-1);
    }
    if (sym("=")) constValue(ents_[static_cast<std::size_t>(id)].type);
    hints();
    endOfEntry();
  }
}

// Marks the expression as a constant's value, with its type and the parenthesis depth it starts
// at. The previous state is put back afterwards, so a value read inside another leaves the outer
// one's state intact.
void Parser::constValue(int type) {
  const int savedType = constType_;
  const int savedDepth = constDepth_;
  const bool savedIn = inConstValue_;
  constType_ = type;
  constDepth_ = parenDepth_;
  inConstValue_ = true;
  expression();
  constType_ = savedType;
  constDepth_ = savedDepth;
  inConstValue_ = savedIn;
}

// Whatever is left of a malformed entry is dropped up to its semicolon, so the next entry starts
// cleanly.
void Parser::endOfEntry() {
  if (sym(";")) return;
  skipPastSemicolon();
}

void Parser::varSection(EntityKind kind, int scope) {
  std::vector<int> ids;
  while (isName() && !sectionWord(pos_) && (isSym(pos_ + 1, ":") || isSym(pos_ + 1, ","))) {
    // Names come before their type: "A, B: Integer" collects two ids, and both get the one type
    // once it is read.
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
    // Modifiers may come in any order and number. Each branch that stays in the loop consumes at
    // least the word it tested.
    for (;;) {
      if (take(Word::Absolute)) {
        expression();
      } else if (sym("=")) {
        constValue(type);
      } else if ((word() == Word::Cvar || word() == Word::Externally || word() == Word::Export ||
                  word() == Word::Public || word() == Word::Name) &&
                 softKeywordHere(pos_)) {
        takeAny();
        if (!atEnd() && toks_[pos_].kind == LexKind::String) ++pos_;
      } else if ((flag(pos_) & Hint) != 0 && softKeywordHere(pos_)) {
        hints();
      } else {
        break;
      }
    }
    // The last field of a variant ends at its ")", which the variant part
    // takes: skipping past it would read the next variant as fields.
    if (variantLevel_ == 0 || !isSym(")")) endOfEntry();
    // Directives can also follow the entry's semicolon, each with a semicolon of its own.
    // softKeywordHere must agree, since the same word could be the name of the next variable.
    while ((word() == Word::Cvar || word() == Word::Externally || word() == Word::Export ||
            word() == Word::Public || (flag(pos_) & RoutineDirective) != 0) &&
           softKeywordHere(pos_)) {
      takeAny();
      while (!atEnd() && !isSym(";") && !sectionWord(pos_)) skipOne();
      sym(";");
    }
  }
}

// owner is the type whose body holds the heading, or -1 elsewhere. The heading is read under a
// placeholder entity, because whether it declares a new routine or completes an earlier one is
// known only after its parameters and directives.
void Parser::routine(Context context, int owner) {
  // Nested routines recurse through declarations; past the depth limit the heading is skipped up
  // to its semicolon.
  Depth depth(depth_);
  if (depth.tooDeep()) {
    skipPastSemicolon();
    return;
  }
  const Word kind = word();
  takeAny();
  const bool function = kind == Word::Function || kind == Word::Operator;
  // Keeps the scope and parent found on entry; they are needed below, after parent_ has moved to
  // the type.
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
    int t = choose(lookup(nameOf(path[0])), -1);
    if (t >= 0 && ents_[static_cast<std::size_t>(t)].kind != EntityKind::Type) t = -1;
    occur(path[0], Role::Reference, t >= 0 ? t : External);
    // Walks the middle parts only: for TOuter.TInner.Run it resolves TInner among TOuter's members
    // and leaves Run for the matching below. A part missing from a known type is Unresolved; one
    // under an unknown type is External.
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
      const int s = t >= 0 ? structOf(t) : -1;
      const int h = s >= 0 ? head(ents_[static_cast<std::size_t>(s)].members, nameOf(path[i])) : -1;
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
  // A qualified name whose type was not found has type < 0, so it is recorded as a plain function
  // or procedure.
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
    // An operator may name its result, as in "operator + (a, b: T) c: T"; c becomes a variable of
    // the routine's scope.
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
    // Inside a type, public opens a visibility section and so ends the heading's directives.
    if ((f & (RoutineDirective | Hint)) == 0 || !softKeywordHere(pos_) ||
        (owner >= 0 && w == Word::Public)) {
      if (isSym("[")) {
        // The older form of the directives: "[external name 'x']" has no body.
        const std::size_t from = pos_;
        skipGroup("[", "]");
        for (std::size_t i = from; i < pos_; ++i) {
          if (word(i) == Word::Externally) bodiless = true;
        }
        sym(";");
        continue;
      }
      break;
    }
    // A system call is a library's entry, as an external routine is.
    if (w == Word::Forward || w == Word::Externally || w == Word::Weakexternal ||
        w == Word::Syscall) {
      bodiless = true;
    }
    takeAny();
    if (w == Word::Alias) sym(":");
    while (!atEnd() && !isSym(";") && !sectionWord(pos_) && (flag(pos_) & RoutineDirective) == 0) {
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
  // An unqualified heading in an interface is new by definition, so overloads there are never
  // matched with one another. Headings inside a type are not matched either.
  if (nameAt < n_ && (owner < 0 && (path.size() > 1 || context != Context::Interface))) {
    int h = -1;
    if (path.size() > 1) {
      if (type >= 0) h = head(ents_[static_cast<std::size_t>(type)].members, nameOf(nameAt));
    } else {
      h = lookupRoutineAhead(nameOf(nameAt), saved.scope);
    }
    entity = definitionOf(h, argc, params.empty(), signature);
    if (entity >= 0) {
      occur(nameAt, Role::Definition, entity);
      // definitionOf passes over defined routines, so a later body of the same name goes to an
      // overload still open.
      ents_[static_cast<std::size_t>(entity)].defined = true;
    } else if (path.size() > 1) {
      occur(nameAt, Role::Definition, type >= 0 ? Unresolved : External);
    }
  }
  if (entity < 0) {
    Ent& e = ents_[static_cast<std::size_t>(placeholder)];
    e.hidden = nameAt >= n_ || (path.size() > 1 && toks_[nameAt].used != 0);
    if (!e.hidden) {
      e.hidden = false;
      occur(nameAt, Role::Declaration, placeholder);
      const int into = owner >= 0 ? ents_[static_cast<std::size_t>(owner)].members : saved.scope;
      bind(into, nameOf(nameAt), placeholder);
    }
    e.parent = owner >= 0 ? owner : saved.parent;
    e.defined = !bodiless;
    entity = placeholder;
  } else {
    // The earlier declaration stands for the routine; the placeholder is hidden and at most lends
    // its type.
    ents_[static_cast<std::size_t>(placeholder)].hidden = true;
    if (ents_[static_cast<std::size_t>(entity)].type < 0) {
      ents_[static_cast<std::size_t>(entity)].type =
          ents_[static_cast<std::size_t>(placeholder)].type;
    }
  }
  Ent& e = ents_[static_cast<std::size_t>(entity)];
  // The first heading fixes the parameter list, stored as one run: with 5 entries already in
  // paramStore_, two parameters get firstParam 5 and fill places 5 and 6.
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
      // Parameters are paired by position; one that the body renames keeps its own entity.
      if (nameOf(own.lexeme) != nameOf(ents_[static_cast<std::size_t>(declared)].lexeme)) continue;
      own.hidden = true;
      if (own.occ >= 0) {
        occs_[static_cast<std::size_t>(own.occ)].entity = declared;
        occs_[static_cast<std::size_t>(own.occ)].role = Role::Definition;
      }
      // A fresh binding replaces the name's head in the scope, so the body finds the declared
      // parameter. With 10 bindings before, the new one is at index 10, and its next of -1 cuts
      // off the body's own copy.
      binds_.push_back({declared, -1});
      heads_.set(key(scope, nameOf(own.lexeme)), static_cast<int>(binds_.size()) - 1);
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
  // Cleared so that a procedure nested in a function does not take over the function's result.
  result_ = -1;
  if (function && kind != Word::Operator && nameAt < n_) {
    // Result, as the compiler places it: at the name of the body's heading.
    result_ = newEntity(nameAt, EntityKind::Result);
    ents_[static_cast<std::size_t>(result_)].parent = entity;
    ents_[static_cast<std::size_t>(result_)].type = ents_[static_cast<std::size_t>(entity)].type;
  }
  routine_ = entity;
  // A routine nested in a method has no type of its own and keeps the method's owner.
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

// Gives the head of a binding list, negative if there is none. Only the implementation scope falls
// back to the interface; a nested scope must hold the forward heading itself.
int Parser::lookupRoutineAhead(int name, int scope) const {
  const int h = head(scope, name);
  if (h >= 0 || scope != implScope_) return h;
  return head(interfaceScope_, name);
}

// Picks the open routine that a body completes, or -1, upon which the caller records a new one. A
// sole candidate wins even if its signature differs. With F(a: Integer) and F(a: String) both
// open, a one-parameter body counts two and needs exactly one equal signature; a body without
// parameters stays unmatched.
int Parser::definitionOf(int h, int argc, bool noParams, std::size_t signature) const {
  int pick = -1;
  int count = 0;
  int same = -1;
  int sameCount = 0;
  for (int at = h; at >= 0; at = binds_[static_cast<std::size_t>(at)].next) {
    const int e = binds_[static_cast<std::size_t>(at)].entity;
    const Ent& r = ents_[static_cast<std::size_t>(e)];
    if (!isRoutine(r.kind) || r.defined) continue;
    // A body may leave out its parameters, so the count is compared only when it lists some: two
    // listed rule out a routine recorded with one.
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

}  // namespace kelda::resolve::detail
