#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "resolve/parser.h"

namespace kelda::resolve::detail {

namespace {

// A string's text without its quotes; a doubled quote is one.
std::string unquoted(std::string_view text) {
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
  if (chain_.size() != 2 + usedUnits_ + (declScope_ == implScope_ ? 1 : 0)) return;
  std::shared_ptr<const ExportedScope> scope = units_->unit(written, unquoted(inFile));
  if (!scope || scope->exported < 0) return;
  const int at = importUnit(scope);
  const int exported = imports_[static_cast<std::size_t>(at)].scopeBase + scope->exported;
  Ent& e = ents_[static_cast<std::size_t>(unit)];
  e.members = exported;
  e.ancestorOpen = false;
  chain_.insert(chain_.begin() + static_cast<std::ptrdiff_t>(1 + usedUnits_),
                Frame{FrameKind::Scope, exported});
  ++usedUnits_;
}

int Parser::importUnit(const std::shared_ptr<const ExportedScope>& unit) {
  if (const auto it = importIndex_.find(unit.get()); it != importIndex_.end()) return it->second;
  for (const auto& reached : unit->units) {
    if (reached) importUnit(reached);
  }
  const int at = static_cast<int>(imports_.size());
  imports_.push_back({unit, static_cast<int>(ents_.size()), scopes_});
  importIndex_.emplace(unit.get(), at);
  scopes_ += unit->scopeCount;
  const ExportedScope& u = *unit;
  const auto place = [&](const ExportedScope::Ref& r, bool scope) {
    if (r.index < 0) return -1;
    const ExportedScope* from = r.unit < 0 ? &u : u.units[static_cast<std::size_t>(r.unit)].get();
    const auto it = importIndex_.find(from);
    if (it == importIndex_.end()) return -1;
    const Import& m = imports_[static_cast<std::size_t>(it->second)];
    return (scope ? m.scopeBase : m.entBase) + r.index;
  };
  ents_.reserve(ents_.size() + u.ents.size());
  for (std::size_t j = 0; j < u.ents.size(); ++j) {
    const ExportedScope::Item& item = u.ents[j];
    Ent e = item.ent;
    e.lexeme = 0;
    e.at = 0;
    e.occ = -1;
    e.parent = place(item.parent, false);
    e.type = place(item.type, false);
    e.members = place(item.members, true);
    e.ancestor = place(item.ancestor, false);
    e.defaultProperty = place(item.defaultProperty, false);
    e.foreign = static_cast<int>(foreign_.size());
    foreign_.push_back({at, static_cast<int>(j)});
    e.firstParam = static_cast<std::uint32_t>(paramStore_.size());
    for (const ExportedScope::Ref& p : item.params) {
      const int param = place(p, false);
      if (param < 0) {
        paramStore_.resize(e.firstParam);
        e.hasParams = false;
        e.paramCount = 0;
        e.required = 0;
        break;
      }
      paramStore_.push_back(param);
    }
    ents_.push_back(e);
  }
  for (const ExportedScope::Bind& b : u.binds) {
    const int entity = place(b.entity, false);
    if (entity >= 0) bind(place({-1, b.scope}, true), nameId(b.capitals.c_str()), entity);
  }
  return at;
}

int Parser::importOf(int entity) const {
  auto it = std::upper_bound(imports_.begin(), imports_.end(), entity,
                             [](int e, const Import& m) { return e < m.entBase; });
  if (it == imports_.begin()) return -1;
  --it;
  if (entity >= it->entBase + static_cast<int>(it->unit->ents.size())) return -1;
  return static_cast<int>(it - imports_.begin());
}
int Parser::importOfScope(int scope) const {
  for (std::size_t k = 0; k < imports_.size(); ++k) {
    if (scope >= imports_[k].scopeBase &&
        scope < imports_[k].scopeBase + imports_[k].unit->scopeCount) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

std::shared_ptr<const ExportedScope> Parser::exported(std::string source, const SourceMap* map) {
  auto out = std::make_shared<ExportedScope>();
  if (map != nullptr && !map->sourceOnly()) {
    for (FileNumber f = 0; f < map->fileCount(); ++f) out->files.push_back(map->fileName(f));
  } else {
    map = nullptr;
  }
  if (out->files.empty()) out->files.push_back(std::move(source));
  for (const Import& m : imports_) out->units.push_back(m.unit);
  std::vector<int> own(ents_.size(), -1);
  int count = 0;
  for (std::size_t i = 0; i < ents_.size(); ++i) {
    if (importOf(static_cast<int>(i)) < 0) own[i] = count++;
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
    r.unit = importOf(i);
    r.index = i - imports_[static_cast<std::size_t>(r.unit)].entBase;
    return r;
  };
  const auto scopeRef = [&](int k) {
    ExportedScope::Ref r;
    if (k < 0 || k >= scopes_) return r;
    if (ownScope[static_cast<std::size_t>(k)] >= 0) {
      r.index = ownScope[static_cast<std::size_t>(k)];
      return r;
    }
    r.unit = importOfScope(k);
    r.index = k - imports_[static_cast<std::size_t>(r.unit)].scopeBase;
    return r;
  };
  out->ents.reserve(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < ents_.size(); ++i) {
    if (own[i] < 0) continue;
    const Ent& e = ents_[i];
    ExportedScope::Item item;
    item.ent = e;
    item.parent = ref(e.parent);
    item.type = ref(e.type);
    item.members = scopeRef(e.members);
    item.ancestor = ref(e.ancestor);
    item.defaultProperty = ref(e.defaultProperty);
    if (e.hasParams) {
      for (std::uint32_t p = 0; p < e.paramCount; ++p) {
        item.params.push_back(ref(paramStore_[e.firstParam + p]));
      }
    }
    item.name =
        e.kind == EntityKind::Result ? std::string("Result") : std::string(lx_.text(lx_[e.lexeme]));
    const std::size_t at = e.at != 0 ? e.at : e.lexeme;
    item.line = lx_.line(at);
    item.column = lx_[at].column;
    if (map != nullptr) {
      const SourcePlace place = map->place(item.line);
      if (place.file < out->files.size()) {
        item.file = static_cast<int>(place.file);
        item.line = place.line;
      }
    }
    out->ents.push_back(std::move(item));
  }
  std::vector<const std::string*> spelling(nameIds_.size(), nullptr);
  for (const auto& [capitals, id] : nameIds_) spelling[static_cast<std::size_t>(id)] = &capitals;
  std::vector<int> chainOf;
  for (const auto& [k, first] : heads_) {
    const int scope = static_cast<int>(k >> 32);
    const int name = static_cast<int>(k & 0xffffffffU);
    if (scope < 0 || scope >= scopes_ || ownScope[static_cast<std::size_t>(scope)] < 0) continue;
    chainOf.clear();
    for (int b = first; b >= 0; b = binds_[static_cast<std::size_t>(b)].next) {
      chainOf.push_back(binds_[static_cast<std::size_t>(b)].entity);
    }
    for (auto it = chainOf.rbegin(); it != chainOf.rend(); ++it) {
      out->binds.push_back({ownScope[static_cast<std::size_t>(scope)],
                            *spelling[static_cast<std::size_t>(name)], ref(*it)});
    }
  }
  out->exported = interfaceScope_ >= 0 ? ownScope[static_cast<std::size_t>(interfaceScope_)] : -1;
  return out;
}

}  // namespace kelda::resolve::detail
