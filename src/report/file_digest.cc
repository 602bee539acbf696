#include "report/file_digest.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "system/ascii_text.h"

namespace kelda {

namespace {

struct RoutineWordRow {
  std::string_view word;
  RoutineWord routine;
};
constexpr std::array<RoutineWordRow, 4> RoutineWords = {{
    {"PROCEDURE", RoutineWord::Procedure},
    {"FUNCTION", RoutineWord::Function},
    {"CONSTRUCTOR", RoutineWord::Constructor},
    {"DESTRUCTOR", RoutineWord::Destructor},
}};

RoutineWord routineWordOf(std::string_view text) {
  for (const RoutineWordRow& row : RoutineWords) {
    if (text.size() != row.word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i) {
      same = asciiCapital(text[i]) == row.word[i];
    }
    if (same) return row.routine;
  }
  return RoutineWord::None;
}

}  // namespace

void SiteTap::token(const Token& token) {
  if (token.kind != TokenKind::Identifier || !token.compiled) return;
  if (token.part == TokenPart::Opens) {
    opened_ = {token.line, static_cast<std::uint32_t>(token.column)};
    return;
  }
  const NameSite site = token.part == TokenPart::Whole
                            ? NameSite{token.line, static_cast<std::uint32_t>(token.column)}
                            : opened_;
  const RoutineWord before = lastWord_;
  lastWord_ = routineWordOf(token.text);
  if (token.slot <= 0) return;
  const auto slot = static_cast<std::size_t>(token.slot);
  if (slot >= first_.size()) {
    first_.resize(std::max<std::size_t>(slot + 1, first_.size() * 2));
    routine_.resize(first_.size());
    keep_.resize(first_.size());
  }
  const bool isFirst = first_[slot].line == 0;
  if (isFirst) {
    first_[slot] = site;
    routine_[slot] = before;
    keep_[slot] = everySite_ && (keys_.empty() || isKept(token.text));
  }
  if (keep_[slot]) recorded_.push_back({token.slot, site});
}

bool SiteTap::isKept(std::string_view text) const {
  std::string key(text.substr(0, nameLength_));
  capitalise(key);
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void SiteTap::clear() {
  recorded_.clear();
  std::fill(first_.begin(), first_.end(), NameSite{});
  lastWord_ = RoutineWord::None;
}

FileDigest SiteTap::digest(const SymbolTable& table, std::string path, LineNumber lineCount,
                           std::int64_t unrecorded) const {
  FileDigest digest;
  digest.path = std::move(path);
  digest.lineCount = lineCount;
  digest.unrecorded = unrecorded;
  const std::span<const Slot> order = table.keyOrder();
  // Where each slot's name lands in the digest, to hand out the sites.
  std::vector<std::int32_t> place(first_.size(), -1);
  digest.names.reserve(order.size());
  for (const Slot slot : order) {
    const SymbolEntry& entry = table.symbol(slot);
    DigestName name;
    name.key = table.keyText(entry);
    name.name = table.nameText(entry);
    name.list = entry.symbolClass;
    const auto index = static_cast<std::size_t>(slot);
    if (index < first_.size()) {
      name.first = first_[index];
      if (entry.routineFlag != 0) name.routine = routine_[index];
      place[index] = static_cast<std::int32_t>(digest.names.size());
    }
    if (lines_) {
      const std::span<const LineNumber> lines = table.lines(entry);
      name.lines.assign(lines.begin(), lines.end());
    }
    digest.names.push_back(std::move(name));
  }
  if (everySite_) {
    for (const Recorded& recorded : recorded_) {
      const std::int32_t at = place[static_cast<std::size_t>(recorded.slot)];
      if (at >= 0) digest.names[static_cast<std::size_t>(at)].sites.push_back(recorded.site);
    }
  }
  return digest;
}

}  // namespace kelda
