/*
 * Indexes short Pascal sources held in strings and checks what the index says of the names in
 * them: which declaration a name leads to, whether it is read or written, which entities are
 * exported, and where an unclosed comment is reported. Occurrences point into the entity list by
 * number, and entities point to their parents in the same way, so the tests follow those numbers
 * back to a line and column or a spelling. Lines and columns count from 1.
 */
#include "server/file_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda::server {
namespace {

// Where the occurrence at (line, column) of the source leads: "line:column"
// of its declaration, "unresolved", or "none" when no name is there.
std::string declarationOf(const FileIndex& index, LineNumber line, std::uint32_t column) {
  // Only the column where a name starts matches; a position inside a longer name gives "none".
  for (const Occurrence& occurrence : index.occurrences) {
    if (occurrence.line != line || occurrence.column != column) continue;
    // The two special values are sorted out first, because whatever remains is used as an index
    // into entities.
    if (occurrence.entity == Unresolved) return "unresolved";
    if (occurrence.entity == External) return "external";
    const Entity& entity = index.entities[static_cast<std::size_t>(occurrence.entity)];
    return std::to_string(entity.line) + ":" + std::to_string(entity.column);
  }
  return "none";
}

TEST(FileIndex, TiesEachNameToTheDeclarationItsScopeDecides) {
  struct Case {
    const char* what;
    const char* source;
    LineNumber line;
    std::uint32_t column;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a local shadows a global",
       "var X: Integer;\nprocedure P;\nvar X: Integer;\nbegin\n"
       "  X := 1;\nend;\nbegin X := 2; end.",
       5, 3, "3:5"},
      {"the global outside the routine",
       "var X: Integer;\nprocedure P;\nvar X: Integer;\nbegin\n  X := 1;\nend;\nbegin X := 2; end.",
       7, 7, "1:5"},
      {"a parameter", "procedure P(A, B: Integer);\nbegin\n  B := A;\nend;\nbegin end.", 3, 8,
       "1:13"},
      {"a method body is the method declared in its class",
       "type\n  T = class\n    procedure M;\n  end;\nprocedure T.M;\nbegin\nend;\nbegin end.", 5,
       13, "3:15"},
      {"a field inside a method body",
       "type\n  T = class\n    F: Integer;\n    procedure M;\n  end;\nprocedure T.M;\nbegin\n"
       "  F := 1;\nend;\nbegin end.",
       8, 3, "3:5"},
      {"an enumeration value in the type's scope",
       "type\n  C = (Red, Blue);\nvar K: C;\nbegin\n  K := Blue;\nend.", 5, 8, "2:13"},
      {"a forward routine's body and a call",
       "procedure P; forward;\nprocedure P;\nbegin\nend;\nbegin\n  P;\nend.", 6, 3, "1:11"},
      {"overloads leave a call undecided",
       "procedure P(A: Integer); overload;\nbegin end;\nprocedure P(A: string); overload;\n"
       "begin end;\nbegin\n  P(1);\nend.",
       6, 3, "unresolved"},
      {"a procedural type's parameter is no variable",
       "type\n  F = procedure(Value: Integer);\nvar Value: Integer;\nbegin\n  Value := 1;\nend.", 5,
       3, "3:5"},
      {"a name in a comment is no occurrence", "var X: Integer;\nbegin\n  { X }\n  X := 1;\nend.",
       3, 5, "none"},
      {"a unit's interface routine defined in its implementation",
       "unit U;\ninterface\nfunction F: Integer;\nimplementation\nfunction F: Integer;\n"
       "begin\n  F := 1;\nend;\nend.",
       7, 3, "3:10"},
  };
  for (const Case& c : cases) {
    const FileIndex index = indexSource(c.source, Dialect::FPC);
    EXPECT_EQ(declarationOf(index, c.line, c.column), c.expected) << c.what;
  }
}

// In FPC the resolver decides: a used unit's name is external, not unresolved,
// a type stands at its name, and an interface entity stays exported.
TEST(FileIndex, FpcNamesAreTheResolversWithTheReadersInterface) {
  const FileIndex index = indexSource(
      "unit U;\ninterface\nuses Other;\ntype\n  TColour = (Red, Blue);\n"
      "procedure P;\nimplementation\nvar Hidden: Integer;\nprocedure P;\n"
      "begin\n  Hidden := FromOther;\nend;\nend.",
      Dialect::FPC);
  EXPECT_TRUE(index.resolved);
  EXPECT_EQ(declarationOf(index, 11, 13), "external");
  EXPECT_EQ(declarationOf(index, 11, 3), "8:5");
  std::vector<std::string> exported;
  for (const Entity& entity : index.entities) {
    if (entity.exported) exported.emplace_back(index.spelling(entity));
    if (index.spelling(entity) == "TColour") {
      EXPECT_EQ(entity.column, 3u);
    }
    if (index.spelling(entity) == "P") {
      EXPECT_EQ(index.detail(entity), "procedure");
    }
    if (index.spelling(entity) == "Red") {
      // A failed assertion ends the test here, before a negative parent could be cast to a huge
      // index on the next line.
      ASSERT_GE(entity.parent, 0);
      EXPECT_EQ(index.spelling(index.entities[static_cast<std::size_t>(entity.parent)]), "TColour");
    }
  }
  // P is listed once although the unit both declares and defines it, and Hidden is absent because
  // it is declared after implementation. The enumeration values are exported along with their
  // type.
  EXPECT_EQ(exported, (std::vector<std::string>{"U", "TColour", "Red", "Blue", "P"}));
  EXPECT_FALSE(indexSource("begin end.", Dialect::TP).resolved);
}

TEST(FileIndex, TellsWritesAndDeclarationsFromReads) {
  const FileIndex index = indexSource(
      "var N: Integer;\nbegin\n  N := N + 1;\n  for N := 1 to 2 do ;\nend.", Dialect::FPC);
  std::vector<Role> roles;
  for (const Occurrence& occurrence : index.occurrences) {
    if (index.key(occurrence.name) == "N") roles.push_back(occurrence.role);
  }
  // In source order: the var line declares N, the assignment writes it on the left and reads it on
  // the right, and the for loop writes its control variable.
  EXPECT_EQ(roles, (std::vector<Role>{Role::Declaration, Role::Write, Role::Read, Role::Write}));
}

TEST(FileIndex, ACommentLeftOpenIsADiagnosticAtItsStart) {
  const FileIndex open = indexSource("begin\n  { not closed\nend.\n", Dialect::FPC);
  ASSERT_EQ(open.diagnostics.size(), 1u);
  EXPECT_EQ(open.diagnostics[0].line, 2);
  EXPECT_EQ(open.diagnostics[0].column, 3u);
  // A line comment is closed by the end of its line, so it leaves nothing open. In the MS dialect
  // an unclosed "(*" brings no diagnostic either.
  EXPECT_TRUE(indexSource("begin // a line comment\nend.", Dialect::FPC).diagnostics.empty());
  EXPECT_EQ(indexSource("begin (* open", Dialect::MS).diagnostics.size(), 0u);
}

}  // namespace
}  // namespace kelda::server
