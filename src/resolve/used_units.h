#pragma once
// The resolver's one door to other sources: the exported scope of a unit a
// source uses, read once from that unit's interface and shared by every
// source that uses it.
#include <memory>
#include <string>
#include <string_view>

#include "resolve/lexeme.h"

namespace kelda::resolve {

// What a unit's interface declares, as the resolver reads it. Opaque outside
// the resolver; never changed once made, so threads may share it.
struct ExportedScope;

class UsedUnits {
 public:
  virtual ~UsedUnits() = default;
  // The exported scope of the unit a source names (as written; inFile is the
  // file of its "in" clause, unquoted, empty without one), or null when no
  // source of it is read. May be asked from several threads at once.
  virtual std::shared_ptr<const ExportedScope> unit(std::string_view name,
                                                    std::string_view inFile) = 0;
};

// Reads the interface of a unit's tokens, asking units (may be null) for the
// units that interface uses. source names the file its declarations are in.
std::shared_ptr<const ExportedScope> exportInterface(const LexemeList& lexemes, std::string source,
                                                     UsedUnits* units);

}  // namespace kelda::resolve
