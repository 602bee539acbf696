/*
 * Turns a name met in the source into the entity it denotes. A lookup walks the frames of chain_
 * from the innermost outward, asking a scope for its bindings and a type for its members, its
 * ancestors included. What comes back is the head of a binding list, from which choose picks one
 * entity by the count of arguments. Where the file can't tell for sure, the answer is a negative
 * value rather than a guess.
 */
#include "resolve/parser.h"

namespace kelda::resolve::detail {

int Parser::structOf(int type) const {
  // The bound ends a chain of types that leads back to itself.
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

int Parser::findMember(int type, int name, bool& open) const {
  int t = structOf(type);
  if (t < 0) {
    open = true;
    return -1;
  }
  for (int guard = 0; t >= 0 && guard < 64; ++guard) {
    const Ent& e = ents_[static_cast<std::size_t>(t)];
    const int h = head(e.members, name);
    // The nearest declaration wins, so a member hides its ancestors' members of the same name.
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

int Parser::lookup(int name) const {
  for (std::size_t i = chain_.size(); i-- > 0;) {
    bool withOpen = false;
    const int h = inFrame(chain_[i], name, withOpen);
    if (h >= 0) return h;
    // A with over a type the file does not fully know may hide any name
    // but the variables, parameters and constants the file declares:
    // members are rarely named like them.
    if (withOpen) {
      // Only the frames outside i are searched; a second open with among them also ends in
      // Unresolved.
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

int Parser::lookupFrom(std::size_t i, int name) const {
  for (std::size_t j = i; j-- > 0;) {
    bool withOpen = false;
    const int h = inFrame(chain_[j], name, withOpen);
    if (h >= 0) return h;
    if (withOpen) return -1;
  }
  return -1;
}

int Parser::inFrame(const Frame& frame, int name, bool& withOpen) const {
  if (frame.kind == FrameKind::Scope) return head(frame.id, name);
  bool open = frame.id < 0;
  const int h = frame.id < 0 ? -1 : findMember(frame.id, name, open);
  // A Members frame that is open is not reported, so the lookup goes on past it.
  withOpen = h < 0 && frame.kind == FrameKind::With && open;
  return h;
}

int Parser::choose(int h, int argc) const {
  if (h < 0) return h;
  const int first = binds_[static_cast<std::size_t>(h)].entity;
  // A name bound once is taken whatever argc is.
  if (binds_[static_cast<std::size_t>(h)].next < 0 ||
      !isRoutine(ents_[static_cast<std::size_t>(first)].kind)) {
    return first;
  }
  int pick = Unresolved;
  int count = 0;
  for (int at = h; at >= 0; at = binds_[static_cast<std::size_t>(at)].next) {
    const int e = binds_[static_cast<std::size_t>(at)].entity;
    if (!isRoutine(ents_[static_cast<std::size_t>(e)].kind)) return Unresolved;
    // Two fits are as bad as none: with one argument, F(a) and F(a; b = 0) both match, so the call
    // stays Unresolved.
    if (argc >= 0 && fits(e, argc)) {
      pick = e;
      ++count;
    }
  }
  return count == 1 ? pick : Unresolved;
}

// Commas count only at depth 1: "(a, f(b, c))" gives 2 and "()" gives 0. A group cut short by ";",
// begin or end gives -1, which fits no overload.
int Parser::countArguments(std::size_t i) const {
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

int Parser::typeOf(int entity) const {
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

}  // namespace kelda::resolve::detail
