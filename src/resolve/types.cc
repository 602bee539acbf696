/*
 * Reads Pascal type declarations from the token stream and turns them into entities, scopes and
 * recorded name occurrences. typeSection walks the declarations and hands each definition to
 * typeExpr, whose typeBody chooses a reader by the leading word; structure and memberList read
 * class, record and interface bodies and come back to typeSection for nested types. The readers
 * share the cursor pos_, the frame chain, declScope_ and parent_, and pass types around as indexes
 * into ents_, with -1 for a type that has no known entity. Names not yet declared are queued in
 * pending_ and settled when the section ends.
 */
#include "resolve/parser.h"

namespace kelda::resolve::detail {

void Parser::typeSection() {
  // Type sections nest through memberList, so each one remembers where its own entries in pending_
  // begin and resolves and drops just those.
  const std::size_t pendingStart = pending_.size();
  ++typeSectionLevel_;
  while (!atEnd() && !sectionWord(pos_)) {
    // "generic" counts as a prefix only with another name behind it; in "generic = class" it is
    // left to be read as the name of the type.
    const bool generic = word() == Word::Generic && isName(pos_ + 1) && softKeywordHere(pos_);
    if (generic) takeAny();
    if (!isName() || !(isSym(pos_ + 1, "=") || isSym(pos_ + 1, "<"))) break;
    Saved saved(*this);
    int id = -1;
    // The body of a class declared ahead.
    const int h = head(declScope_, nameOf(pos_));
    // The entity declared ahead is taken over, so references made since "TFoo = class;" already
    // point at the one that now gets its members. Clearing the flag gives a later declaration of
    // the same name an entity of its own.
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
      // Copied out of e, because typeParameters declares entities and a growing ents_ may leave e
      // dangling.
      const int members = e.members;
      parent_ = id;
      // This frame makes T visible in "TBox<T> = record Value: T; end". Nothing here puts parent_
      // and chain_ back by hand; that is left to saved, which lives for one turn of the loop.
      chain_.push_back({FrameKind::Scope, members});
      equalsTaken = typeParameters(members);
    }
    if (!equalsTaken && !sym("=")) {
      skipPastSemicolon();
      continue;
    }
    take(Word::Type);
    // The compiler places a type where its definition begins: a class
    // declared ahead, where the first one does.
    if (!atEnd() && ents_[static_cast<std::size_t>(id)].at == 0) {
      ents_[static_cast<std::size_t>(id)].at = static_cast<std::uint32_t>(pos_);
    }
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

// Declares the parameters in scope and tells whether the "=" of the declaration is gone as well:
// in "TBox<T>= class" the ">=" is one symbol, so taking it takes both. On false the caller still
// has to take the "=" itself.
bool Parser::typeParameters(int scope) {
  while (!atEnd()) {
    if (isName()) {
      declare(EntityKind::TypeParameter, scope);
      // After ":" a comma goes on with the constraints and only ";" starts another parameter. "<K,
      // V>" declares K and V, while "<T: class, IFoo; U>" declares T and U and reads IFoo as a
      // type reference.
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
          // A turn that takes no token would repeat for ever, so the cursor is pushed on by one.
          // Other loops here end with the same guard.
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

// Gives each queued reference a second lookup once the section's names are bound. A hit rewrites
// both the occurrence and the placeholder's type, so whatever took the placeholder as its type
// needs no change. A miss, or a name that is no type, leaves both as they were, and the entry is
// dropped all the same.
void Parser::resolvePending(std::size_t from) {
  for (std::size_t i = from; i < pending_.size(); ++i) {
    const auto [placeholder, occ] = pending_[i];
    Occ& o = occs_[static_cast<std::size_t>(occ)];
    const int found = choose(lookup(nameOf(o.lexeme)), -1);
    if (found >= 0 && ents_[static_cast<std::size_t>(found)].kind == EntityKind::Type) {
      o.entity = found;
      ents_[static_cast<std::size_t>(placeholder)].type = found;
    }
  }
  pending_.resize(from);
}

// Returns the entity of one type name, or -1 where there is none to give, as for "string", "file"
// or a name that stands for something other than a type. A qualified name is followed one step per
// dot. Type arguments are read but do not change the result: "TList<Integer>" gives the entity of
// TList.
int Parser::typeRef() {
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
  const int h = lookup(nameOf(at));
  int entity = choose(h, -1);
  int occ = -1;
  if (entity == External && inTypeSection()) {
    // Perhaps declared further down the same section: looked up again
    // at its end.
    occ = occur(at, Role::Reference, External);
    // In "PNode = ^TNode; TNode = record ... end;" PNode gets this hidden alias as its type at
    // once, and resolvePending later points the alias at TNode.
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
    // The occurrence is already recorded by now; only the result is withheld, so that no caller
    // takes a variable or constant for a type.
    if (kind != EntityKind::Type && kind != EntityKind::TypeParameter) return -1;
  }
  return entity >= 0 ? entity : -1;
}

void Parser::typeArguments() {
  if (!sym("<")) return;
  while (!atEnd()) {
    if (sym(">")) return;
    // These end an unclosed list and are left in place for the caller to find its own way on.
    if (isSym(";") || word() == Word::End || isSym(")") || isSym(">=")) return;
    const std::size_t start = pos_;
    typeExpr(-1);
    sym(",");
    if (pos_ == start) skipOne();
  }
}

// A named declaration passes its own id, and the definition is written into that entity. A type
// spelled out in place, as in "X: array of Byte", passes -1 and gets a hidden one.
int Parser::makeType(int id) {
  if (id >= 0) return id;
  return hiddenType();
}

int Parser::typeExpr(int id) {
  Depth depth(depth_);
  // Types nest by recursion, so the depth is limited to spare the stack. Past the limit the rest
  // of the declaration is skipped and its type is unknown.
  if (depth.tooDeep()) {
    skipPastSemicolon();
    return -1;
  }
  return typeBody(id);
}

int Parser::typeBody(int id) {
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
        // A bare "class;" only announces the type; by this flag typeSection recognises the entity
        // when the body comes.
        ents_[static_cast<std::size_t>(t)].forward = true;
        ents_[static_cast<std::size_t>(t)].shape = Shape::Struct;
        return t;
      }
      if (take(Word::Of)) {
        ents_[static_cast<std::size_t>(t)].shape = Shape::ClassRef;
        // Since C++17 the right side of an assignment is evaluated first, so ents_ is indexed only
        // after typeRef, which may add a placeholder. A reference to the element taken beforehand
        // could dangle.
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
        // The index ranges leave nothing in the entity: "array[0..1, 0..2] of Byte" is one Array
        // with Byte as its element type, while "array of array of Byte" is an Array whose type is
        // a hidden Array.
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
        // "array of const" returns before a shape or an element type is set.
        if (take(Word::Const)) return t;
        ents_[static_cast<std::size_t>(t)].shape = Shape::Array;
        ents_[static_cast<std::size_t>(t)].type = typeExpr(-1);
      }
      return t;
    }
    case Word::Set:
      takeAny();
      // The element type is read for the names in it; the set's entity does not keep it. The same
      // holds for "file of".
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
      // Without "to" behind it, "reference" may be an ordinary name, and the break hands it to the
      // name test below.
      if (word(pos_ + 1) == Word::To) {
        takeAny();
        takeAny();
        return procedural(makeType(id));
      }
      break;
    case Word::Type:
      takeAny();
      // Passed as a Record because structure reads the "helper" part for a Class or Record only,
      // and a Record has no ancestor list in parentheses.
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
  // A leading name is either a type or the start of a subrange's low bound, and the next token
  // decides: "TFoo;" goes to typeRef, "Low..High" and "N * 2..9" to the expressions at the end.
  if ((isName() || word() == Word::Specialize) && !isSym(pos_ + 1, "..") &&
      !isOperatorAt(pos_ + 1)) {
    const int target = typeRef();
    // A qualified low bound, as in "UnitA.Low..High", has a dot after its first name, so it passes
    // the test above and shows itself as a subrange only here.
    if (isSym("..")) {
      ++pos_;
      expression();
      return makeType(id);
    }
    // An unnamed use needs no alias of its own; the entity referred to is passed back directly.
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

// Tells whether the token at i makes the name before it the start of an expression. The "(" counts
// too, since a call or cast such as "Ord(C)..9" can open a subrange.
bool Parser::isOperatorAt(std::size_t i) const {
  if (i >= n_ || toks_[i].kind != LexKind::Symbol) {
    const Word w = word(i);
    return w == Word::Div || w == Word::Mod || w == Word::Shl || w == Word::Shr || w == Word::And ||
           w == Word::Or;
  }
  const std::uint64_t t = packedAt(i);
  return t == packedText("+") || t == packedText("-") || t == packedText("*") ||
         t == packedText("/") || t == packedText("(");
}

int Parser::enumeration(int t) {
  Ent& e = ents_[static_cast<std::size_t>(t)];
  e.shape = Shape::Enum;
  if (e.members < 0) e.members = newScope();
  const int members = e.members;
  ++pos_;
  while (!atEnd() && !isSym(")")) {
    const std::size_t start = pos_;
    if (isName()) {
      // Each value is reachable by two ways with one entity: declared in the surrounding scope, so
      // that Red can stand alone, and bound below in the enumeration's own scope for TColor.Red.
      const int v = declare(EntityKind::EnumValue, declScope_);
      ents_[static_cast<std::size_t>(v)].type = t;
      ents_[static_cast<std::size_t>(v)].parent = parent_;
      bind(members, nameOf(ents_[static_cast<std::size_t>(v)].lexeme), v);
      if (sym("=") || sym(":=")) expression();
    }
    sym(",");
    // Either one means the ")" is missing; it is left for the caller, so the next declaration is
    // not read as values.
    if (isSym(";") || sectionWord(pos_)) return t;
    if (pos_ == start) skipOne();
  }
  sym(")");
  return t;
}

// Expects pos_ on "procedure" or "function". The parameters get a scope that is not put on the
// chain, with t as their parent. Their list and the required count are dropped here, so of t
// itself only the result type is set.
int Parser::procedural(int t) {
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

void Parser::parameters(int scope, std::vector<int>& params, std::uint32_t& required,
                        std::size_t* signature) {
  const std::string_view close = isSym("[") ? "]" : ")";
  ++pos_;
  std::vector<int> group;
  while (!atEnd() && !isSym(close)) {
    const std::size_t start = pos_;
    bool writes = false;
    // "out" is a mode only before another name; in "(out: Integer)" it is left to be read as the
    // parameter's own name.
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
    // The names before the ":" share one type, known only after they are declared, so it is
    // written to the whole group further down. Without a ":" it stays -1.
    if (sym(":")) type = typeExpr(-1);
    if (signature != nullptr) {
      // Overloads are told apart by their parameters' modes and types.
      std::size_t h = writes ? 7 : 3;
      for (std::size_t i = typeStart; i < pos_; ++i) {
        h = h * 31 + (toks_[i].kind == LexKind::Name ? static_cast<std::size_t>(nameOf(i)) + 17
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
      // This ends up as the position of the last parameter without a default: "(A, B: Integer; C:
      // Integer = 0)" gives three parameters and required 2.
      if (!defaulted) required = static_cast<std::uint32_t>(params.size());
    }
    if (!sym(";")) {
      if (!isSym(close)) {
        if (pos_ == start) skipOne();
        // The list was never closed; the word is left so that the surrounding block still finds
        // it.
        if (word() == Word::Begin || word() == Word::End) return;
      }
    }
  }
  sym(close);
}

int Parser::structure(int t, Word kind) {
  Depth depth(depth_);
  if (depth.tooDeep()) {
    skipPastSemicolon();
    return t;
  }
  Ent& e = ents_[static_cast<std::size_t>(t)];
  e.shape = Shape::Struct;
  e.forward = false;
  // A generic type already has this scope from typeSection, with its type parameters in it; a new
  // one would lose them.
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
        // ancestorOpen marks an ancestor that exists but has no known entity.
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
      // Only the first name becomes the ancestor; the ones after it are read as references.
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
    // Without a list the ancestor is merely unnamed, hence the open mark. The test spares a
    // helper, whose ancestor was set above to the type it extends.
    if (ents_[static_cast<std::size_t>(t)].ancestor < 0) {
      ents_[static_cast<std::size_t>(t)].ancestorOpen = true;
    }
  }
  if (kind == Word::Class && (word() == Word::Sealed || word() == Word::Abstract)) takeAny();
  // The short form "TFoo = class(TBar);".
  if (kind == Word::Class && isSym(";")) return t;
  if (kind == Word::Interface && isSym("[")) skipGroup("[", "]");
  Saved saved(*this);
  // While the body is read, nested types and enumeration values are declared in the type's own
  // scope through declScope_.
  chain_.push_back({FrameKind::Members, t});
  parent_ = t;
  declScope_ = ents_[static_cast<std::size_t>(t)].members;
  memberList(t, false);
  take(Word::End);
  return t;
}

void Parser::memberList(int t, bool inVariant) {
  const int members = ents_[static_cast<std::size_t>(t)].members;
  while (!atEnd()) {
    const std::size_t start = pos_;
    const Word w = word();
    // The closing word or sign is left for the caller: structure takes the "end", variantPart the
    // ")".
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
      // A section word here means the "end" is missing; returning keeps the next section from
      // being read as members.
      return;
    } else {
      skipPastSemicolon();
    }
    if (pos_ == start) skipOne();
  }
}

void Parser::variantPart(int t) {
  takeAny();  // case
  const int members = ents_[static_cast<std::size_t>(t)].members;
  // The ":" tells the two forms apart: "case Kind: TKind of" declares a field Kind, "case TKind
  // of" only names a type.
  if (isName() && isSym(pos_ + 1, ":")) {
    const int tag = declare(EntityKind::Field, members);
    ++pos_;
    ents_[static_cast<std::size_t>(tag)].type = typeRef();
  } else {
    typeRef();
  }
  take(Word::Of);
  // A variant part can sit inside a branch of another one, so a ")" ends it too and is left to the
  // outer call.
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
      // The same t is passed on, so the fields of all branches land in the record's one scope and
      // need no branch name to be reached.
      memberList(t, true);
      --variantLevel_;
      sym(")");
    }
    sym(";");
    if (pos_ == start) skipOne();
  }
}

void Parser::property(int t) {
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
    // The parameters get a scope of their own, and the count is dropped; the property keeps only
    // the indexed mark.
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
  // "default" has two meanings. Before the first ";" it gives a value, as in "default 5", and is
  // read in the loop above; after it, as "default;", it makes p the default property of the type
  // t.
  if (word() == Word::Default && isSym(pos_ + 1, ";")) {
    takeAny();
    ++pos_;
    ents_[static_cast<std::size_t>(t)].defaultProperty = p;
  }
  hints();
  if (isSym(";")) ++pos_;
}

}  // namespace kelda::resolve::detail
