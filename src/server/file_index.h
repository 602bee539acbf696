#pragma once
// What the server knows of one source: the things it declares and every
// occurrence of a name, each tied to its declaration where the source
// decides it. Filled from the scanner's token stream.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  std::uint16_t file = 0;   // into FileIndex::files: 0 the source, otherwise an include file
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
  std::uint16_t file = 0;  // into FileIndex::files
  LineNumber line = 0;
  std::uint32_t column = 0;
  std::uint32_t length = 0;
  std::string message;
};

// The index of a source holds the include files it reads as well: their
// entities and occurrences carry their file, and lines are each file's own.
struct FileIndex {
  std::vector<std::string> keys;  // names in capitals, each once
  std::string spellings;          // the entities' names as declared, one after another
  std::vector<Entity> entities;
  // By file, then line and column; a file's run starts at fileStarts[file].
  std::vector<Occurrence> occurrences;
  std::vector<std::uint32_t> fileStarts{0};
  // The include files read, by number from 1 (0 stands for the source),
  // absolute and plain.
  std::vector<std::string> files{std::string()};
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
  // The indexes in occurrences of the file's occurrences: [first, last).
  std::pair<std::size_t, std::size_t> occurrencesOf(std::size_t file) const {
    if (file + 1 >= fileStarts.size()) return {occurrences.size(), occurrences.size()};
    return {fileStarts[file], fileStarts[file + 1]};
  }
  // The number of the file at the path among files (the source's own path
  // is not held: 0 only for an empty one), or -1.
  int fileNumber(std::string_view path) const;
};

// A word KELDA treats as reserved in every dialect: never an occurrence.
bool isReservedWord(std::string_view capitals);

// The text of an include file at a path (absolute and plain) where it is not
// the disk's (an open document), or nothing to read the file itself.
using IncludeOpener = std::function<std::optional<std::string>(const std::string& path)>;

// Indexes the text of one source with the dialect's lexer, under FPC from
// the run's mode and symbols; in FPC the names are the resolver's, and the
// declaration reader adds the uses clauses, the unit's interface and the
// diagnostics. Under FPC, with a path and the run following includes, the
// include files are read as the compiler reads them, found from the path's
// directory and the run's include paths; one not found is a diagnostic on
// its directive's line. Never fails: text it does not understand gives
// occurrences without declarations.
FileIndex indexSource(std::string_view text, const RunOptions& options,
                      const std::string& path = {}, const IncludeOpener& opener = {});
// The same with the dialect's defaults.
FileIndex indexSource(std::string_view text, Dialect dialect);

}  // namespace kelda::server
