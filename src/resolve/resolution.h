#pragma once
// What the name resolver finds: the entities a source declares and every
// occurrence of a name, tied to the entity it denotes where the source
// decides it, and otherwise left unresolved or external.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/line_number.h"
#include "symbols/source_map.h"

namespace kelda::resolve {

enum class EntityKind : std::uint8_t {
  Program,
  Unit,
  Type,
  Constant,
  TypedConstant,
  EnumValue,
  ResourceString,
  Variable,
  Field,
  Property,
  Procedure,
  Function,
  Method,  // a procedure or function of a record, object, class or interface
  Constructor,
  Destructor,
  Operator,
  Parameter,
  Label,
  TypeParameter,
  Result,  // a function's result, declared where its body's heading names it
};

enum class Role : std::uint8_t { Declaration, Definition, Write, Call, Read, Reference };

struct KindRow {
  EntityKind kind;
  std::string_view name;
};
inline constexpr std::array<KindRow, 20> kindRows{{
    {EntityKind::Program, "program"},
    {EntityKind::Unit, "unit"},
    {EntityKind::Type, "type"},
    {EntityKind::Constant, "constant"},
    {EntityKind::TypedConstant, "typed constant"},
    {EntityKind::EnumValue, "enumeration value"},
    {EntityKind::ResourceString, "resource string"},
    {EntityKind::Variable, "variable"},
    {EntityKind::Field, "field"},
    {EntityKind::Property, "property"},
    {EntityKind::Procedure, "procedure"},
    {EntityKind::Function, "function"},
    {EntityKind::Method, "method"},
    {EntityKind::Constructor, "constructor"},
    {EntityKind::Destructor, "destructor"},
    {EntityKind::Operator, "operator"},
    {EntityKind::Parameter, "parameter"},
    {EntityKind::Label, "label"},
    {EntityKind::TypeParameter, "type parameter"},
    {EntityKind::Result, "result"},
}};
constexpr bool kindRowsInOrder() {
  for (std::size_t i = 0; i < kindRows.size(); ++i) {
    if (static_cast<std::size_t>(kindRows[i].kind) != i) return false;
  }
  return true;
}
static_assert(kindRowsInOrder());

struct RoleRow {
  Role role;
  std::string_view name;
};
inline constexpr std::array<RoleRow, 6> roleRows{{
    {Role::Declaration, "declaration"},
    {Role::Definition, "definition"},
    {Role::Write, "write"},
    {Role::Call, "call"},
    {Role::Read, "read"},
    {Role::Reference, "reference"},
}};
static_assert(static_cast<int>(roleRows[5].role) == 5);

constexpr bool isRoutine(EntityKind kind) {
  return kind >= EntityKind::Procedure && kind <= EntityKind::Operator;
}

constexpr std::string_view kindName(EntityKind kind) {
  return kindRows[static_cast<std::size_t>(kind)].name;
}
constexpr std::string_view roleName(Role role) {
  return roleRows[static_cast<std::size_t>(role)].name;
}

// The entity of an occurrence that the source does not decide, and of one
// declared outside the source (a used unit, the System unit).
inline constexpr int Unresolved = -1;
inline constexpr int External = -2;

struct Entity {
  std::string name;  // as declared
  EntityKind kind = EntityKind::Variable;
  int parent = -1;           // the enclosing entity; -1 at the outermost level
  LineNumber line = 0;       // of its file
  std::uint32_t column = 0;  // 1-based, in bytes
  FileNumber file = 0;       // of the source resolved: 0 itself, otherwise an include file
  int source = -1;           // an index into sources; -1: the source resolved
};

// An occurrence's file is its token's (LexemeList::fileOf).
struct Occurrence {
  LineNumber line = 0;  // of its file
  std::uint32_t column = 0;
  Role role = Role::Reference;
  int entity = Unresolved;   // an index into entities, Unresolved or External
  std::uint32_t lexeme = 0;  // the name's token in the list resolved
};

struct Resolution {
  std::vector<Entity> entities;
  std::vector<Occurrence> occurrences;  // in source order
  // The other files that declare entities the source uses, by path.
  std::vector<std::string> sources;
  // Every file read for the used units' interfaces (their include files
  // too), in the order read.
  std::vector<std::string> unitFiles;

  // The entity's name after its enclosing ones (a program or unit left
  // out): "TMemIniFile.ReadString", "TMemIniFile.ReadString.Section".
  std::string qualifiedName(int entity) const;
  // Where an entity declared in another file is, "PATH:LINE"; empty for
  // one of the source resolved.
  std::string declaredElsewhere(int entity) const;
};

}  // namespace kelda::resolve
