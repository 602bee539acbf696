#pragma once
// What the server knows of one source: the things it declares and every
// occurrence of a name, each tied to its declaration where the source
// decides it. Filled from the scanner's token stream.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "options/run_options.h"
#include "symbols/line_number.h"

namespace kelda::server {

enum class EntityKind : std::uint8_t {
  Program,
  Unit,
  Type,
  Constant,
  EnumValue,
  Variable,
  Field,
  Property,
  Routine,
  Parameter,
  Label,
};

enum class Role : std::uint8_t { Declaration, Definition, Write, Read };

// The entity of an occurrence the file does not decide, and of one the
// resolver places outside the file (a used unit, the System unit).
inline constexpr int Unresolved = -1;
inline constexpr int External = -2;

struct Entity {
  std::uint32_t name = 0;  // into FileIndex::keys
  std::string spelling;    // as declared
  EntityKind kind = EntityKind::Variable;
  int parent = -1;  // the enclosing entity, -1 for the outermost
  LineNumber line = 0;
  std::uint32_t column = 0;  // 1-based, in bytes
  std::uint32_t length = 0;
  bool exported = false;    // in a unit's interface: seen by the units that use it
  std::string_view detail;  // the resolver's finer kind ("method", "typed constant"), if any
};

struct Occurrence {
  std::uint32_t name = 0;  // into FileIndex::keys
  LineNumber line = 0;
  std::uint32_t column = 0;  // 1-based, in bytes
  std::uint32_t length = 0;
  Role role = Role::Read;
  int entity = Unresolved;  // an index into entities, Unresolved or External
  bool member = false;      // written after a "." : a member of something
};

struct Diagnostic {
  LineNumber line = 0;
  std::uint32_t column = 0;
  std::uint32_t length = 0;
  std::string message;
};

struct FileIndex {
  std::vector<std::string> keys;  // names in capitals, each once
  std::vector<Entity> entities;
  std::vector<Occurrence> occurrences;  // in source order
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> uses;  // the units named by uses clauses, in capitals
  std::string unitName;           // the unit's name in capitals, if it is one
  // Entities and occurrences are the name resolver's (FPC): an Unresolved
  // occurrence is undecided, an External one is looked for in used units.
  // Otherwise they are the declaration reader's, which decides less.
  bool resolved = false;

  std::string_view key(std::uint32_t name) const { return keys[name]; }
  // The name's index in keys, or -1.
  int findKey(std::string_view key) const;
};

// A word KELDA treats as reserved in every dialect: never an occurrence.
bool isReservedWord(std::string_view capitals);

// Indexes the text of one source with the dialect's lexer, under FPC from
// the run's mode and symbols; in FPC the names are the resolver's, and the
// declaration reader adds the uses clauses, the unit's interface and the
// diagnostics. Never fails: text it does not understand gives occurrences
// without declarations.
FileIndex indexSource(std::string_view text, const RunOptions& options);
// The same with the dialect's defaults.
FileIndex indexSource(std::string_view text, Dialect dialect);

}  // namespace kelda::server
