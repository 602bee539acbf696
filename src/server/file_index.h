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

// Records of a file are kept for every file of a workspace at once, so they
// are compact: lines and columns in 32 bits (a source of more lines is not
// indexed past them), spellings in one pool of the file, no strings of their
// own.
struct Entity {
  std::uint32_t name = 0;      // into FileIndex::keys
  std::uint32_t spelling = 0;  // into FileIndex::spellings, as long as the key
  std::uint32_t line = 0;
  std::uint32_t column = 0;  // 1-based, in bytes
  std::int32_t parent = -1;  // the enclosing entity, -1 for the outermost
  std::uint16_t length = 0;
  EntityKind kind = EntityKind::Variable;
  bool exported = false;    // in a unit's interface: seen by the units that use it
  std::uint8_t detail = 0;  // the resolver's finer kind, 1 + its number; 0 for none
};
static_assert(sizeof(Entity) <= 28);

struct Occurrence {
  std::uint32_t name = 0;  // into FileIndex::keys
  std::uint32_t line = 0;
  std::uint32_t column = 0;          // 1-based, in bytes
  std::int32_t entity = Unresolved;  // an index into entities, Unresolved or External
  std::uint16_t length = 0;
  Role role = Role::Read;
  bool member = false;  // written after a "." : a member of something
};
static_assert(sizeof(Occurrence) <= 20);

// The last line a record can hold.
inline constexpr LineNumber LastIndexedLine = 0xFFFFFFFF;

struct Diagnostic {
  LineNumber line = 0;
  std::uint32_t column = 0;
  std::uint32_t length = 0;
  std::string message;
};

struct FileIndex {
  std::vector<std::string> keys;  // names in capitals, each once
  std::string spellings;          // the entities' names as declared, one after another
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
  // The entity's name as declared.
  std::string_view spelling(const Entity& entity) const {
    return std::string_view(spellings).substr(entity.spelling, keys[entity.name].size());
  }
  // The resolver's finer kind of the entity ("method", "typed constant"), or
  // empty.
  std::string_view detail(const Entity& entity) const;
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
