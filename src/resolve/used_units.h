#pragma once
// The resolver's one door to other sources: the exported scope of a unit a
// source uses, read once from that unit's interface and shared by every
// source that uses it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "resolve/lexeme.h"
#include "symbols/source_map.h"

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
  // The source text (quotes and all) of the string that starts at the line
  // and column of the source: the scan keeps no string's text, and an "in"
  // clause needs it. Empty where the source cannot be read again.
  virtual std::string stringAt(LineNumber line, std::uint32_t column) = 0;
  // What resolving the source will weigh, in bytes, told before it starts:
  // a cache of interfaces may make room for it. Ignored by default.
  virtual void reserve(std::size_t bytes) { (void)bytes; }
};

// About the memory the scope holds, in bytes: what a cache of them weighs.
std::size_t scopeBytes(const ExportedScope& scope);

// Reads the interface of a unit's tokens, asking units (may be null) for the
// units that interface uses. source names the file its declarations are in;
// where the scan followed include files, map (may be null) tells the file
// and line of each.
std::shared_ptr<const ExportedScope> exportInterface(const LexemeList& lexemes, std::string source,
                                                     const SourceMap* map, UsedUnits* units);

}  // namespace kelda::resolve
