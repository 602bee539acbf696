/*
 * Brings the names of used units into a parse and writes the parse's own names out for others to
 * use. useUnit gets a unit's ExportedScope, importUnit gives it and the units it refers to blocks
 * of entity and scope numbers, and its scope joins the chain. Entities are copied on demand:
 * importBinds finds a name, placeOf reserves entities and fillForeign copies their content with
 * whatever they refer to. exported goes the other way: it renumbers what the parse declared itself
 * and keeps imported things as references to their units.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "resolve/parser.h"

namespace kelda::resolve::detail {

namespace {

// A string's text without its quotes; a doubled quote is one.
std::string unquoted(std::string_view text) {
  // Text that does not start with a quote comes back whole. Otherwise only what lies between
  // quotes is kept: 'it''s' gives it's, and 'a'#13'b' gives ab.
  if (text.empty() || text.front() != '\'') return std::string(text);
  std::string out;
  bool inside = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\'') {
      if (inside) out += text[i];
    } else if (inside && i + 1 < text.size() && text[i + 1] == '\'') {
      out += '\'';
      ++i;
    } else {
      inside = !inside;
    }
  }
  return out;
}

}  // namespace

// Only a uses clause of the file's own level reaches the chain: inside a
// routine the frames are the routine's.
void Parser::useUnit(int unit, std::string_view written, std::string_view inFile) {
  if (units_ == nullptr) return;
  if (declScope_ != interfaceScope_ && (implScope_ < 0 || declScope_ != implScope_)) return;
  // At file level the chain is one bottom frame, one frame per used unit, then the interface scope
  // and, in the implementation, its scope as well. Any other length means further frames are open.
  if (chain_.size() != 2 + usedUnits_ + (declScope_ == implScope_ ? 1 : 0)) return;
  std::shared_ptr<const ExportedScope> scope = units_->unit(written, unquoted(inFile));
  // Without a scope the unit's entity stays as it was, and nothing joins the chain.
  if (!scope || scope->exported < 0) return;
  const int at = importUnit(scope);
  const int exported = imports_[static_cast<std::size_t>(at)].scopeBase + scope->exported;
  Ent& e = ents_[static_cast<std::size_t>(unit)];
  // The unit's entity gets the imported scope as its members, which is what a qualified name such
  // as UnitA.Name needs.
  e.members = exported;
  e.ancestorOpen = false;
  // Units stay in the order of use, below the file's own scopes: with A and B used, the chain is
  // bottom, A, B, interface, and the next unit goes in at index 3.
  chain_.insert(chain_.begin() + static_cast<std::ptrdiff_t>(1 + usedUnits_),
                Frame{FrameKind::Scope, exported});
  ++usedUnits_;
}

int Parser::importUnit(const std::shared_ptr<const ExportedScope>& unit) {
  // Keyed by pointer, so a unit reached by several ways is laid out once.
  if (const auto it = importIndex_.find(unit.get()); it != importIndex_.end()) return it->second;
  std::vector<int> reached(unit->units.size(), -1);
  for (std::size_t k = 0; k < unit->units.size(); ++k) {
    if (unit->units[k]) reached[k] = importUnit(unit->units[k]);
  }
  // Read only after the recursion, which may have added to imports_.
  const int at = static_cast<int>(imports_.size());
  // The unit gets the next free block of scope numbers: with scopes_ at 3, a unit of 5 scopes
  // takes 3 to 7 and scopes_ becomes 8. So scopeBase never falls along imports_, and the search in
  // importOfScope relies on that.
  imports_.push_back({unit, laidOut_, scopes_, std::move(reached)});
  importIndex_.emplace(unit.get(), at);
  laidOut_ += static_cast<int>(unit->ents.size());
  scopes_ += unit->scopeCount;
  return at;
}

// Turns a reference stored in m's unit into an index of this parse, or -1 if there is none. A
// negative r.unit means m itself. A scope needs only its base added, but an entity gets a slot on
// first request that holds nothing but its foreign link, so fillForeign has to run before the slot
// is read.
int Parser::placeOf(const Import& m, const ExportedScope::Ref& r, bool scope) const {
  if (r.index < 0) return -1;
  const Import* from = &m;
  if (r.unit >= 0) {
    const int k = m.reached[static_cast<std::size_t>(r.unit)];
    if (k < 0) return -1;
    from = &imports_[static_cast<std::size_t>(k)];
  }
  if (scope) return from->scopeBase + r.index;
  const int at = static_cast<int>(from - imports_.data());
  const auto [it, added] = foreignPlace_.try_emplace(ExportedScope::boundKey(at, r.index),
                                                     static_cast<int>(ents_.size()));
  if (added) {
    Ent e;
    e.foreign = static_cast<int>(foreign_.size());
    foreign_.push_back({at, r.index});
    ents_.push_back(e);
    // The order follows the unit's layout and not the moment of first use: entity 4 of a unit with
    // entBase 10 gets 14.
    order_.push_back(from->entBase + r.index);
  }
  return it->second;
}

void Parser::fillForeign() const {
  // A list, not recursion: a chain of types may be as long as the unit.
  for (; filled_ < foreign_.size(); ++filled_) {
    // Taken by value, because placeOf below may append to foreign_ and move it. For the same
    // reason e is built apart and stored in ents_ at the end.
    const auto [at, j] = foreign_[filled_];
    const Import& m = imports_[static_cast<std::size_t>(at)];
    const ExportedScope::Item& item = m.unit->ents[static_cast<std::size_t>(j)];
    const int place = foreignPlace_.find(ExportedScope::boundKey(at, j))->second;
    Ent e;
    e.kind = item.kind;
    e.shape = item.shape;
    e.hidden = (item.flags & ExportedScope::Hidden) != 0;
    e.forward = (item.flags & ExportedScope::Forward) != 0;
    e.generic = (item.flags & ExportedScope::Generic) != 0;
    e.defined = (item.flags & ExportedScope::Defined) != 0;
    e.writes = (item.flags & ExportedScope::Writes) != 0;
    e.ancestorOpen = (item.flags & ExportedScope::AncestorOpen) != 0;
    e.hasParams = (item.flags & ExportedScope::HasParams) != 0;
    e.indexed = (item.flags & ExportedScope::Indexed) != 0;
    e.required = item.required;
    e.paramCount = item.paramCount;
    e.signature = item.signature;
    e.foreign = static_cast<int>(filled_);
    e.parent = placeOf(m, item.parent, false);
    e.type = placeOf(m, item.type, false);
    e.members = placeOf(m, item.members, true);
    e.ancestor = placeOf(m, item.ancestor, false);
    e.defaultProperty = placeOf(m, item.defaultProperty, false);
    // The parameters must lie in one unbroken run from here. placeOf only reserves slots and adds
    // nothing to paramStore_, so the run holds.
    e.firstParam = static_cast<std::uint32_t>(paramStore_.size());
    if (e.hasParams) {
      for (std::uint32_t p = 0; p < item.paramCount; ++p) {
        const int param = placeOf(m, m.unit->paramRefs[item.firstParam + p], false);
        if (param < 0) {
          // One parameter that cannot be placed undoes the run, and the entity is kept as one
          // without a parameter list.
          paramStore_.resize(e.firstParam);
          e.hasParams = false;
          e.paramCount = 0;
          e.required = 0;
          break;
        }
        paramStore_.push_back(param);
      }
    }
    ents_[static_cast<std::size_t>(place)] = e;
  }
}

// Returns the newest binding of a name in an imported scope, or -1. Name numbers differ between
// this parse and the unit, so the name is first found by text and hash, then its range by the
// unit's own scope and name numbers.
int Parser::importBinds(int scope, int name) const {
  const int at = importOfScope(scope);
  if (at < 0) return -1;
  const Import& m = imports_[static_cast<std::size_t>(at)];
  const ExportedScope& u = *m.unit;
  int first = -1;
  // A name's hash is made once, however many units are asked for it.
  const auto n = static_cast<std::size_t>(name);
  if (const int number = u.names.find(nameText(name), nameHash_[n]); number >= 0) {
    if (const int* range = u.bound.find(ExportedScope::boundKey(scope - m.scopeBase, number))) {
      const ExportedScope::Bound& bound = u.ranges[static_cast<std::size_t>(*range)];
      for (std::uint32_t b = bound.first; b < bound.end; ++b) {
        const int entity = placeOf(m, u.boundRefs[b], false);
        if (entity < 0) continue;
        // Each binding goes in front of the one before. The range is stored oldest first, so for A
        // then B the chain starts at B and leads to A.
        binds_.push_back({entity, first});
        first = static_cast<int>(binds_.size()) - 1;
      }
      fillForeign();
    }
  }
  // A miss is stored too, as -1, which records that this name has been looked for in this scope.
  heads_.set(key(scope, name), first);
  return first;
}

int Parser::importOfScope(int scope) const {
  // Most scopes asked about are the source's own, made after its uses clauses.
  if (imports_.empty() || scope < imports_.front().scopeBase ||
      scope >= imports_.back().scopeBase + imports_.back().unit->scopeCount) {
    return -1;
  }
  auto it = std::upper_bound(imports_.begin(), imports_.end(), scope,
                             [](int k, const Import& m) { return k < m.scopeBase; });
  if (it == imports_.begin()) return -1;
  --it;
  // The parse's own scopes may lie between two imports. If A covers 1 to 4 and B starts at 10,
  // scope 7 leads the search to A but is past its end, so it belongs to no import.
  if (scope >= it->scopeBase + it->unit->scopeCount) return -1;
  return static_cast<int>(it - imports_.begin());
}

std::shared_ptr<const ExportedScope> Parser::exported(std::string source, const SourceMap* map) {
  auto out = std::make_shared<ExportedScope>();
  if (map != nullptr && !map->sourceOnly()) {
    for (FileNumber f = 0; f < map->fileCount(); ++f) out->files.push_back(map->fileName(f));
  } else {
    map = nullptr;
  }
  if (out->files.empty()) out->files.push_back(std::move(source));
  // Kept in the order of imports_, so an import's position there serves directly as the unit
  // number in a reference.
  for (const Import& m : imports_) out->units.push_back(m.unit);
  std::vector<int> own(ents_.size(), -1);
  int count = 0;
  for (std::size_t i = 0; i < ents_.size(); ++i) {
    // Own entities are numbered without gaps, skipping the copies of foreign ones; -1 marks a
    // copy, which ref turns into a reference to its unit. Scopes are treated the same way below.
    if (ents_[i].foreign < 0) own[i] = count++;
  }
  std::vector<int> ownScope(static_cast<std::size_t>(scopes_), -1);
  for (int k = 0; k < scopes_; ++k) {
    if (importOfScope(k) < 0) ownScope[static_cast<std::size_t>(k)] = out->scopeCount++;
  }
  const auto ref = [&](int i) {
    ExportedScope::Ref r;
    if (i < 0 || static_cast<std::size_t>(i) >= ents_.size()) return r;
    if (own[static_cast<std::size_t>(i)] >= 0) {
      r.index = own[static_cast<std::size_t>(i)];
      return r;
    }
    const auto [at, j] =
        foreign_[static_cast<std::size_t>(ents_[static_cast<std::size_t>(i)].foreign)];
    r.unit = at;
    r.index = j;
    return r;
  };
  const auto scopeRef = [&](int k) {
    ExportedScope::Ref r;
    if (k < 0 || k >= scopes_) return r;
    if (ownScope[static_cast<std::size_t>(k)] >= 0) {
      r.index = ownScope[static_cast<std::size_t>(k)];
      return r;
    }
    // Found for certain: ownScope is negative only where importOfScope gave an import.
    r.unit = importOfScope(k);
    r.index = k - imports_[static_cast<std::size_t>(r.unit)].scopeBase;
    return r;
  };
  out->ents.reserve(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < ents_.size(); ++i) {
    if (own[i] < 0) continue;
    const Ent& e = ents_[i];
    ExportedScope::Item item;
    item.kind = e.kind;
    item.shape = e.shape;
    item.flags = static_cast<std::uint16_t>(
        (e.hidden ? ExportedScope::Hidden : 0) | (e.forward ? ExportedScope::Forward : 0) |
        (e.generic ? ExportedScope::Generic : 0) | (e.defined ? ExportedScope::Defined : 0) |
        (e.writes ? ExportedScope::Writes : 0) |
        (e.ancestorOpen ? ExportedScope::AncestorOpen : 0) |
        (e.hasParams ? ExportedScope::HasParams : 0) | (e.indexed ? ExportedScope::Indexed : 0));
    item.required = e.required;
    item.paramCount = e.paramCount;
    item.signature = e.signature;
    item.parent = ref(e.parent);
    item.type = ref(e.type);
    item.members = scopeRef(e.members);
    item.ancestor = ref(e.ancestor);
    item.defaultProperty = ref(e.defaultProperty);
    item.firstParam = static_cast<std::uint32_t>(out->paramRefs.size());
    if (e.hasParams) {
      for (std::uint32_t p = 0; p < e.paramCount; ++p) {
        out->paramRefs.push_back(ref(paramStore_[e.firstParam + p]));
      }
    }
    // The implicit result variable is exported under a fixed name and not by the text of its
    // lexeme.
    const std::string_view name =
        e.kind == EntityKind::Result ? std::string_view("Result") : lx_.text(lx_[e.lexeme]);
    item.nameAt = static_cast<std::uint32_t>(out->namePool.size());
    item.nameSize = static_cast<std::uint32_t>(name.size());
    out->namePool += name;
    // An at of 0 means that no separate place was noted, and the entity's name serves instead.
    const std::size_t at = e.at != 0 ? e.at : e.lexeme;
    item.line = lx_.line(at);
    item.column = lx_[at].column;
    if (map != nullptr) {
      const SourcePlace place = map->place(item.line);
      // The map turns a line of the joined text into a file and a line within it. A file number
      // out of range leaves the line as it is.
      if (place.file < out->files.size()) {
        item.file = static_cast<int>(place.file);
        item.line = place.line;
      }
    }
    out->ents.push_back(std::move(item));
  }
  // Each name's bindings in a scope of its own, oldest first, as one range.
  std::vector<int> number(nameText_.size(), -1);
  std::vector<int> chainOf;
  heads_.forEach([&](std::uint64_t k, int first) {
    const int scope = static_cast<int>(k >> 32);
    const int name = static_cast<int>(k & 0xffffffffU);
    // Imported scopes also have entries here, put in by importBinds; they are left out, since
    // their own units export them.
    if (scope < 0 || scope >= scopes_ || ownScope[static_cast<std::size_t>(scope)] < 0) return;
    chainOf.clear();
    for (int b = first; b >= 0; b = binds_[static_cast<std::size_t>(b)].next) {
      chainOf.push_back(binds_[static_cast<std::size_t>(b)].entity);
    }
    if (chainOf.empty()) return;
    int& n = number[static_cast<std::size_t>(name)];
    if (n < 0) {
      n = out->names.add(nameText(name), nameHash_[static_cast<std::size_t>(name)]);
    }
    ExportedScope::Bound range;
    range.first = static_cast<std::uint32_t>(out->boundRefs.size());
    // The chain runs from newest to oldest, so it is written backwards to give the order
    // importBinds builds on.
    for (auto it = chainOf.rbegin(); it != chainOf.rend(); ++it) out->boundRefs.push_back(ref(*it));
    range.end = static_cast<std::uint32_t>(out->boundRefs.size());
    out->bound.set(ExportedScope::boundKey(ownScope[static_cast<std::size_t>(scope)], n),
                   static_cast<int>(out->ranges.size()));
    out->ranges.push_back(range);
  });
  // Stays -1 without an interface scope, and useUnit then turns the unit away.
  out->exported = interfaceScope_ >= 0 ? ownScope[static_cast<std::size_t>(interfaceScope_)] : -1;
  return out;
}

}  // namespace kelda::resolve::detail

namespace kelda::resolve {

// Estimates the memory held, by capacity and not by size, so reserved but unused room counts. The
// scopes listed in units are not added in.
std::size_t scopeBytes(const ExportedScope& scope) {
  std::size_t bytes = sizeof(ExportedScope) + scope.ents.capacity() * sizeof(ExportedScope::Item) +
                      scope.boundRefs.capacity() * sizeof(ExportedScope::Ref) +
                      scope.bound.bytes() + scope.ranges.capacity() * sizeof(ExportedScope::Bound);
  bytes += scope.paramRefs.capacity() * sizeof(ExportedScope::Ref) + scope.namePool.capacity();
  bytes += scope.names.bytes();
  for (const std::string& file : scope.files) bytes += sizeof(std::string) + file.capacity();
  return bytes;
}

}  // namespace kelda::resolve
