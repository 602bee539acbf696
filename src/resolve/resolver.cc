#include "resolve/resolver.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "resolve/parser.h"

namespace kelda::resolve {

std::string Resolution::qualifiedName(int entity) const {
  // Asked for every entity a list shows: the chain is walked twice, once
  // for the length, and the name written from its end, with no copies.
  std::array<int, 64> chain;
  std::size_t count = 0;
  std::size_t length = 0;
  for (int at = entity; at >= 0 && count < chain.size();
       at = entities[static_cast<std::size_t>(at)].parent) {
    const Entity& e = entities[static_cast<std::size_t>(at)];
    if (at != entity && (e.kind == EntityKind::Program || e.kind == EntityKind::Unit)) break;
    chain[count++] = at;
    length += e.name.size();
  }
  std::string name;
  name.reserve(length + (count > 0 ? count - 1 : 0));
  for (std::size_t k = count; k-- > 0;) {
    if (!name.empty()) name += '.';
    name += entities[static_cast<std::size_t>(chain[k])].name;
  }
  return name;
}

std::string Resolution::declaredElsewhere(int entity) const {
  if (entity < 0 || static_cast<std::size_t>(entity) >= entities.size()) return {};
  const Entity& e = entities[static_cast<std::size_t>(entity)];
  if (e.source < 0) return {};
  return sources[static_cast<std::size_t>(e.source)] + ":" + std::to_string(e.line);
}

namespace detail {

bool Parser::sectionWord(std::size_t i) const {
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

void Parser::skipGroup(std::string_view open, std::string_view close) {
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

Resolution Parser::finish() {
  // The parser's occurrences come mostly in token order, the unresolved
  // names after them in order: the first are sorted only when they must be,
  // then the two merged.
  // A token has one occurrence at most, so any sort gives one order: those
  // met out of order, few, are taken out, sorted and merged back.
  const auto inTokenOrder = [](const Occ& a, const Occ& b) { return a.lexeme < b.lexeme; };
  if (!std::is_sorted(occs_.begin(), occs_.end(), inTokenOrder)) {
    std::vector<Occ> late;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < occs_.size(); ++i) {
      if (kept > 0 && occs_[i].lexeme < occs_[kept - 1].lexeme) {
        late.push_back(occs_[i]);
      } else {
        occs_[kept++] = occs_[i];
      }
    }
    occs_.resize(kept);
    std::sort(late.begin(), late.end(), inTokenOrder);
    occs_.insert(occs_.end(), late.begin(), late.end());
    std::inplace_merge(occs_.begin(), occs_.begin() + static_cast<std::ptrdiff_t>(kept),
                       occs_.end(), inTokenOrder);
  }
  const std::size_t parsed = occs_.size();
  for (std::size_t i = 0; i < n_; ++i) {
    if (toks_[i].kind != LexKind::Name || toks_[i].used != 0) continue;
    // An asm block's word the parser did not reach is no name.
    if (reserved(i) || lx_[i].assembler) continue;
    occs_.push_back({static_cast<std::uint32_t>(i), Role::Reference, Unresolved});
  }
  // The tokens' table is read no more: let go before the result is made, as
  // a large source's peak is here.
  std::vector<Tok>().swap(toks_);
  n_ = 0;
  std::inplace_merge(occs_.begin(), occs_.begin() + static_cast<std::ptrdiff_t>(parsed),
                     occs_.end(), inTokenOrder);
  Resolution r;
  r.entities.reserve(static_cast<std::size_t>(
      std::count_if(ents_.begin(), ents_.end(), [](const Ent& e) { return !e.hidden; })));
  std::vector<int> shown(ents_.size(), -1);
  // Of a used unit's entities only those the source names are shown, with
  // the ones that enclose them; its unit is the source's own entry.
  std::vector<bool> named;
  if (!imports_.empty()) {
    named.assign(ents_.size(), false);
    for (const Occ& o : occs_) {
      for (int at = o.entity, guard = 0; at >= 0 && guard < 64;
           at = ents_[static_cast<std::size_t>(at)].parent, ++guard) {
        if (named[static_cast<std::size_t>(at)]) break;
        named[static_cast<std::size_t>(at)] = true;
      }
    }
  }
  std::unordered_map<std::string_view, int> sourceOf;
  for (const Import& m : imports_) {
    for (const std::string& file : m.unit->files) {
      if (std::find(r.unitFiles.begin(), r.unitFiles.end(), file) == r.unitFiles.end()) {
        r.unitFiles.push_back(file);
      }
    }
  }
  // The used units' entities were copied in as reached: listed as though
  // each unit had been laid out whole where it is used.
  std::vector<int> inOrder;
  inOrder.reserve(ents_.size());
  {
    std::vector<int> foreign;
    for (std::size_t i = 0; i < ents_.size(); ++i) {
      (ents_[i].foreign >= 0 ? foreign : inOrder).push_back(static_cast<int>(i));
    }
    if (!foreign.empty()) {
      const auto earlier = [this](int a, int b) {
        return order_[static_cast<std::size_t>(a)] < order_[static_cast<std::size_t>(b)];
      };
      std::sort(foreign.begin(), foreign.end(), earlier);
      std::vector<int> own = std::move(inOrder);
      inOrder.clear();
      inOrder.reserve(own.size() + foreign.size());
      std::merge(own.begin(), own.end(), foreign.begin(), foreign.end(),
                 std::back_inserter(inOrder), earlier);
    }
  }
  for (const int slot : inOrder) {
    const std::size_t i = static_cast<std::size_t>(slot);
    if (ents_[i].hidden) continue;
    Entity e;
    if (ents_[i].foreign >= 0) {
      if (!named[i] || ents_[i].kind == EntityKind::Unit) continue;
      const auto [at, index] = foreign_[static_cast<std::size_t>(ents_[i].foreign)];
      const ExportedScope& u = *imports_[static_cast<std::size_t>(at)].unit;
      const ExportedScope::Item& item = u.ents[static_cast<std::size_t>(index)];
      const std::string& file = u.files[static_cast<std::size_t>(item.file)];
      const auto [place, added] = sourceOf.try_emplace(file, static_cast<int>(r.sources.size()));
      if (added) r.sources.push_back(file);
      const int source = place->second;
      e.name = std::string(u.name(item));
      e.line = item.line;
      e.column = item.column;
      e.source = source;
    } else {
      const Lexeme& l = lx_[ents_[i].lexeme];
      e.name =
          ents_[i].kind == EntityKind::Result ? std::string("Result") : std::string(lx_.text(l));
      const std::size_t at = ents_[i].at != 0 ? ents_[i].at : ents_[i].lexeme;
      e.line = lx_.line(at);
      e.column = lx_[at].column;
      e.file = lx_.fileOf(at);
    }
    e.kind = ents_[i].kind;
    shown[i] = static_cast<int>(r.entities.size());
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
  LexemeList::LineCursor lines(lx_);  // the occurrences are in token order
  for (const Occ& o : occs_) {
    Occurrence out;
    out.line = lines.line(o.lexeme);
    out.column = lx_[o.lexeme].column;
    out.role = o.role;
    out.lexeme = o.lexeme;
    out.entity = o.entity >= 0 ? shown[static_cast<std::size_t>(o.entity)] : o.entity;
    if (o.entity >= 0 && out.entity < 0) out.entity = Unresolved;
    r.occurrences.push_back(out);
  }
  return r;
}

}  // namespace detail

Resolution resolveNames(const LexemeList& lexemes, UsedUnits* units) {
  // What the parser, the resolution and the lists made of it hold, about,
  // for each token: a large source's own structures outweigh the interfaces.
  constexpr std::size_t BytesPerToken = 64;
  if (units != nullptr) units->reserve(lexemes.size() * BytesPerToken);
  detail::Parser parser(lexemes, units, false);
  return parser.run();
}

std::shared_ptr<const ExportedScope> exportInterface(const LexemeList& lexemes, std::string source,
                                                     const SourceMap* map, UsedUnits* units) {
  detail::Parser parser(lexemes, units, true);
  return parser.exportInterface(std::move(source), map);
}

}  // namespace kelda::resolve
