/*
 * Walks the statements and expressions of a routine body and gives the names in them an entity and
 * a role. Statements recurse into one another and into expression(), which hands each name to
 * designator(); that looks it up, records an occurrence, and lets steps() follow calls, indexes,
 * dereferences and members by type. The Value handed back carries the index of the last
 * occurrence, so a caller that learns more, such as seeing ":=", can change its role afterwards.
 * The token position, scope chain and occurrence list are shared by all of them, and loops that
 * may read nothing step on or leave, so malformed code still ends.
 */
#include "resolve/parser.h"

namespace kelda::resolve::detail {

void Parser::skipAsm() {
  // Mnemonics and registers are no names; a word the Pascal code declares
  // is its entity, as the assembler may reach the code's variables.
  for (; !atEnd() && word() != Word::End; ++pos_) {
    if (toks_[pos_].kind != LexKind::Name || toks_[pos_].used != 0) continue;
    // Names the code does not declare give a negative result here, External included, so only the
    // source's known declarations get an occurrence.
    const int h = lookup(nameOf(pos_));
    if (h >= 0) {
      occur(pos_, Role::Reference, choose(h, -1));
    } else {
      // A nonzero mark keeps finish() from listing the word as an unresolved name, which it does
      // for name tokens left at 0.
      toks_[pos_].used = 2;
    }
  }
  take(Word::End);
}

// Section and routine keywords count as ends too, so a block whose "end" is missing stops before
// the next declaration instead of swallowing it. "else" and ";" are not among them: the callers
// that care test for those themselves.
bool Parser::endsStatements() const {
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

void Parser::statements() {
  while (!atEnd() && !endsStatements()) {
    const std::size_t start = pos_;
    statement();
    if (sym(";")) continue;
    if (pos_ == start) {
      // An "else" no "if" has taken is left for a caller, which may have a branch for it; skipping
      // it would lose that branch.
      if (word() == Word::Else || word() == Word::Otherwise) return;
      // statement() may consume nothing on code it does not know, so one token is passed over to
      // keep the loop moving.
      skipOne();
    }
  }
}

void Parser::statement() {
  // The depth counter is shared with expression(), so nesting of both kinds counts against one
  // limit and hostile or generated nesting cannot exhaust the stack. Past the limit the text is
  // skipped up to ";" or a closing keyword.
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
        // The innermost "if" gets here first: in "if A then if B then X else Y" the "else" goes
        // with B.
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
        // The loop variable is read like any designator and its role corrected after, since only
        // then is its last name known.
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
        // "at" is an ordinary name, not a reserved word. expression() stops in front of it because
        // an operand cannot follow an operand, so "raise E at P" is read as two expressions.
        if (isName() && nameOf(pos_) == atName_) {
          takeAny();
          expression();
        }
      }
      return;
    case Word::Goto:
      takeAny();
      if (isName()) {
        const int e = choose(lookup(nameOf(pos_)), -1);
        occur(pos_, Role::Reference, e);
        ++pos_;
      } else if (!atEnd() && toks_[pos_].kind == LexKind::Number) {
        // A numeric label is no name token and so gets no occurrence.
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
  if (!atEnd() && toks_[pos_].kind == LexKind::Number && isSym(pos_ + 1, ":")) {
    pos_ += 2;
    statement();
    return;
  }
  if (isName() && isSym(pos_ + 1, ":")) {
    const int e = choose(lookup(nameOf(pos_)), -1);
    occur(pos_, Role::Reference, e);
    pos_ += 2;
    statement();
    return;
  }
  if (isName() || word() == Word::Inherited || isSym("(") || isSym("@")) {
    const Value v = expression();
    if (isSym(":=") || isSym("+=") || isSym("-=") || isSym("*=") || isSym("/=")) {
      // Only the last name recorded is written: in "A.B := C" A stays a read and B becomes the
      // write. In "A[I] := C" it is A, as an index leaves the designator's occurrence alone.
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

void Parser::setRole(int occ, Role role) {
  // A negative index means the expression recorded no occurrence to change, as with a bare
  // "inherited".
  if (occ >= 0) occs_[static_cast<std::size_t>(occ)].role = role;
}

void Parser::caseStatement() {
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
      // Both separators of a label list are passed here: "1, 3..5:" takes three rounds, reading 1,
      // 3 and 5, and stops at the colon.
      if (!sym(",")) sym("..");
      if (pos_ == before) break;
    }
    if (sym(":")) statement();
    sym(";");
    if (pos_ == start) {
      // A section keyword means the "end" is missing: leave it to the caller rather than skip into
      // the next declaration.
      if (endsStatements() && word() != Word::End) return;
      skipOne();
    }
  }
  take(Word::End);
}

void Parser::withStatement() {
  takeAny();
  Saved saved(*this);
  while (!atEnd()) {
    const std::size_t start = pos_;
    const Value v = expression();
    const int t = structOf(v.type);
    // The frame goes on before the next expression is read, so in "with A, B do" B is read with
    // A's frame in place. It is pushed even when the type is unknown and t is negative.
    chain_.push_back({FrameKind::With, t});
    if (!sym(",")) break;
    if (pos_ == start) break;
  }
  if (take(Word::Do)) statement();
}

void Parser::tryStatement() {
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
          // Each handler gets a scope of its own, so two handlers may both declare an E, with
          // different types.
          const int scope = newScope();
          const int v = declare(EntityKind::Variable, scope);
          ++pos_;
          ents_[static_cast<std::size_t>(v)].type = typeRef();
          // Pushed only after the type is read, so that the type's name is not looked up in the
          // scope holding the new variable.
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

// Reads operands and operators in turn without building a tree or minding precedence, as only the
// names matter. It stops at the first token that cannot go on, such as "then", a comma or a second
// operand in a row. The type is kept only for a lone designator.
Value Parser::expression() {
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
    const Tok& l = toks_[pos_];
    if (isName() || word() == Word::Inherited) {
      if (operand) break;
      if (word() == Word::Specialize && isName(pos_ + 1)) takeAny();
      operand = true;
      ++items;
      // A record constant's field: it opens the record or follows a ";".
      if (inConstValue_ && parenDepth_ == constDepth_ + 1 && isSym(pos_ + 1, ":") &&
          (isSym(pos_ - 1, "(") || isSym(pos_ - 1, ";"))) {
        bool open = false;
        const int h = constType_ >= 0 ? findMember(constType_, nameOf(pos_), open) : -1;
        // An absent member is External when the type's members are not all known, as it may be
        // declared elsewhere, and Unresolved otherwise.
        const int field = h >= 0 ? choose(h, -1) : (open ? External : Unresolved);
        occur(pos_, Role::Reference, field);
        pos_ += 2;
        constFieldType_ = field >= 0 ? typeOf(field) : -1;
        // Remembers the token right after the colon, so that a "(" found there is known to open
        // this field's value. The loop then goes on to read that value as part of the same
        // expression.
        constFieldAt_ = pos_;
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
    const std::uint64_t t = packedAt(pos_);
    if (t == packedText("(") || t == packedText("[")) {
      if (operand) break;
      ++pos_;
      ++items;
      if (t == packedText("(")) {
        // A record or array inside the value's: the field's type, or the
        // element type of the array being read.
        const bool nested = inConstValue_ && parenDepth_ == constDepth_ + 1;
        const int savedType = constType_;
        const int savedDepth = constDepth_;
        if (nested) {
          // pos_ is already past the "(", hence the minus one. In "(P: (X: 1))", counting tokens
          // from 0, P's colon sets constFieldAt_ to 3 and the inner "(" is token 3, so X is sought
          // in P's type. In "((X: 1), (X: 2))" no colon comes before, so the element type is used.
          constType_ = constFieldAt_ == pos_ - 1 ? constFieldType_ : elementOf(constType_);
          constDepth_ = parenDepth_;
        }
        ++parenDepth_;
        arguments(")", -1, 0);
        --parenDepth_;
        // Back to the outer record, or the fields after this one would be looked up in the inner
        // type.
        constType_ = savedType;
        constDepth_ = savedDepth;
        operand = true;
        // A parenthesised value may go on as a designator: (X as T).Y.
        if (isSym(".") || isSym("^") || isSym("[")) {
          Value inner;
          // The type of the value in the parentheses is not followed, so a member named after it
          // is recorded as External.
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
    if (t == packedText("@") || t == packedText("@@")) {
      ++pos_;
      ++items;
      operand = false;
      lastDesignator = false;
      if (isName()) {
        const Value target = designator(Role::Reference);
        // memberStep() marks a routine member as a call whatever role it was given; taking the
        // address in "@A.M" calls nothing, so the role is put back.
        setRole(target.occ, Role::Reference);
        operand = true;
      }
      continue;
    }
    if (t == packedText("+") || t == packedText("-") || t == packedText("*") ||
        t == packedText("/") || t == packedText("=") || t == packedText("<") ||
        t == packedText(">") || t == packedText("<=") || t == packedText(">=") ||
        t == packedText("<>") || t == packedText("**") || t == packedText("><") ||
        t == packedText("<<") || t == packedText(">>")) {
      ++pos_;
      ++items;
      operand = false;
      lastDesignator = false;
      continue;
    }
    if (t == packedText("^") && !operand) {
      ++pos_;  // a character constant such as ^M
      ++items;
      operand = true;
      lastDesignator = false;
      continue;
    }
    break;
  }
  // "A.B" is one item and single; "-A" is two, and "(A)" is one but no designator. Callers rely on
  // this to tell a variable that can be written from a computed value.
  v.single = items == 1 && lastDesignator;
  if (!v.single) v.type = -1;
  return v;
}

// Reads a bracketed list whose opening bracket the caller has passed, up to and including the
// closing one. If that is missing, it returns at ";" or a keyword that belongs to the statement,
// without consuming it.
void Parser::arguments(std::string_view close, int callee, int builtin) {
  int index = 0;
  while (!atEnd() && !isSym(close)) {
    const std::size_t start = pos_;
    const Value v = expression();
    // Only a lone designator can be written: "Inc(X)" writes X, "Inc(X, N + 1)" leaves N a read.
    // Only commas advance the index, so the widths in "X:8:2" count with X.
    if (v.single && writesArgument(callee, builtin, index)) setRole(v.occ, Role::Write);
    while (sym(":") || sym("..")) expression();
    if (sym(",")) {
      ++index;
    } else if (inConstValue_ && parenDepth_ == constDepth_ + 1 && sym(";")) {
      continue;  // between the fields of a record constant
    } else if (!isSym(close)) {
      if (isSym(";") || endsStatements() || word() == Word::Then || word() == Word::Do ||
          word() == Word::Of || word() == Word::Else)
        return;
      if (pos_ == start) skipOne();
    }
  }
  sym(close);
}

bool Parser::writesArgument(int callee, int builtin, int index) const {
  if (callee >= 0) {
    const Ent& r = ents_[static_cast<std::size_t>(callee)];
    // Surplus arguments have no parameter to ask. With firstParam 10 and paramCount 2, index 1
    // reads paramStore_[11] and index 2 is turned away here.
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

int Parser::builtinWriter(std::size_t at) {
  // Filled on first use, with the same name ids nameOf() gives, so later lookups compare integers.
  if (builtinNames_.empty()) {
    for (const char* n : {"READ", "READLN"}) builtinNames_.emplace(nameId(n), 1);
    for (const char* n : {"INC", "DEC", "INCLUDE", "EXCLUDE", "FILLCHAR", "SETLENGTH"}) {
      builtinNames_.emplace(nameId(n), 2);
    }
  }
  const auto it = builtinNames_.find(nameOf(at));
  return it == builtinNames_.end() ? 0 : it->second;
}

// Looks a name up inside from, which is a unit, a program, a type or other entity with a type, or
// one of the negative markers, and records its occurrence. An unknown left side stays what it was:
// External gives External, Unresolved gives Unresolved. The occurrence's index is left in
// lastOcc_, as the return value is the entity.
int Parser::memberStep(int from, std::size_t at, Role role, int argc) {
  int result = External;
  if (from >= 0) {
    const Ent& e = ents_[static_cast<std::size_t>(from)];
    if (e.kind == EntityKind::Unit || e.kind == EntityKind::Program) {
      if (e.ancestorOpen) {
        result = External;
      } else {
        int h = head(e.members, nameOf(at));
        // The source's own unit can also name what its implementation part declares; the interface
        // is asked first.
        if (h < 0 && from == file_) h = head(implScope_, nameOf(at));
        result = h >= 0 ? choose(h, argc) : Unresolved;
      }
    } else {
      bool open = false;
      const int h = findMember(typeOf(from), nameOf(at), open);
      result = h >= 0 ? choose(h, argc) : (open ? External : Unresolved);
    }
  } else if (from == Unresolved) {
    result = Unresolved;
  }
  const bool call = result >= 0 && isRoutine(ents_[static_cast<std::size_t>(result)].kind);
  lastOcc_ = occur(at, call ? Role::Call : role, result);
  return result;
}

// Fits the role to what the name turned out to be: in "TFoo.Create" TFoo is a reference, not a
// read. A base of Reference is kept, so an address taken of a routine is no call.
Role Parser::roleOf(int entity, Role base) const {
  if (entity >= 0 && base != Role::Reference) {
    const EntityKind k = ents_[static_cast<std::size_t>(entity)].kind;
    if (isRoutine(k)) return Role::Call;
    if (k == EntityKind::Type || k == EntityKind::Unit || k == EntityKind::Program) {
      return Role::Reference;
    }
  }
  return base;
}

Value Parser::designator(Role base) {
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
    // Stays true when the enclosing type or its ancestor is not known, which makes the name
    // External instead of Unresolved.
    bool open = true;
    if (owner_ >= 0) {
      const Ent& o = ents_[static_cast<std::size_t>(owner_)];
      if (!o.ancestorOpen && o.ancestor >= 0) {
        open = false;
        h = findMember(o.ancestor, nameOf(at), open);
      }
    }
    entity = h >= 0 ? choose(h, countArguments(pos_)) : (open ? External : Unresolved);
    v.occ = occur(at, entity < 0 ? Role::Call : roleOf(entity, base), entity);
  } else {
    at = pos_++;
    const int name = nameOf(at);
    // Self and Result are special only while nothing in the source declares the name; such a
    // declaration wins. The entity stays External, but the owner's type is passed on so that
    // "Self.X" finds X there.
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
    // Arguments are counted only when the name has more than one binding, as a single one needs no
    // choosing.
    if (h >= 0 && binds_[static_cast<std::size_t>(h)].next >= 0) {
      entity = choose(h, countArguments(pos_));
    } else {
      entity = choose(h, -1);
    }
    // Asked only of names declared outside, so a source's own Inc is judged by its parameters.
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
  // A "<" after a generic may still be a comparison, so the tokens ahead decide before any are
  // consumed.
  if (entity >= 0 && ents_[static_cast<std::size_t>(entity)].generic && isSym("<") &&
      genericArgumentsAhead()) {
    typeArguments();
  }
  return steps(v, base, builtin, type);
}

bool Parser::genericArgumentsAhead() const {
  // Looks at no more than 63 tokens after the "<": "<Integer, string>" passes, while "< 5" fails
  // at the number.
  for (std::size_t j = pos_ + 1; j < n_ && j < pos_ + 64; ++j) {
    if (isSym(j, ">")) return true;
    if (!(isName(j) || isSym(j, ",") || isSym(j, ".") || word(j) == Word::String)) return false;
  }
  return false;
}

// Follows what comes after a name, keeping the entity last named and the type of the value so far.
// For "P^.Items[0].Name" the type goes from P's to the one pointed to, then to that of Items, its
// element, and Name.
Value Parser::steps(Value v, Role base, int builtin, int type) {
  int entity = v.entity;
  while (!atEnd()) {
    if (isSym("(")) {
      const int callee =
          entity >= 0 && isRoutine(ents_[static_cast<std::size_t>(entity)].kind) ? entity : -1;
      ++pos_;
      ++parenDepth_;
      const bool savedConst = inConstValue_;
      // Inside a call's parentheses a ";" or "Name:" is no longer a record constant's, so that
      // reading is off until the ")".
      inConstValue_ = false;
      arguments(")", callee, entity == External ? builtin : 0);
      inConstValue_ = savedConst;
      --parenDepth_;
      if (entity >= 0 && (ents_[static_cast<std::size_t>(entity)].kind == EntityKind::Type)) {
        type = entity;  // a cast
      } else if (callee < 0) {
        type = -1;
      }
      // Only the first parentheses belong to the built-in routine.
      builtin = 0;
      continue;
    }
    if (isSym("[")) {
      ++pos_;
      arguments("]", -1, 0);
      // An indexed property's own brackets; otherwise an array's element
      // or a class's default property.
      if (entity < 0 || !ents_[static_cast<std::size_t>(entity)].indexed) type = elementOf(type);
      // An element has no entity of its own. This -1 is also Unresolved, so if the element's type
      // is unknown too, a member named next is Unresolved.
      entity = -1;
      continue;
    }
    if (isSym("^")) {
      ++pos_;
      const int t = resolvedType(type);
      // Anything but a pointer gives no type, and the members after it are then not guessed at.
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
      // The designator's occurrence moves to the member, so a later write or call falls on the
      // last name.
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

// The type an index yields: an array's element type, or else the type of the default property of a
// class or record. -1 when neither is known.
int Parser::elementOf(int type) const {
  const int t = resolvedType(type);
  if (t < 0) return -1;
  const Ent& e = ents_[static_cast<std::size_t>(t)];
  if (e.shape == Shape::Array) return e.type;
  const int s = structOf(t);
  if (s >= 0 && ents_[static_cast<std::size_t>(s)].defaultProperty >= 0) {
    return ents_[static_cast<std::size_t>(ents_[static_cast<std::size_t>(s)].defaultProperty)].type;
  }
  return -1;
}

}  // namespace kelda::resolve::detail
