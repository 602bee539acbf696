/*
 * Checks how names declared in the interfaces of other units resolve. UnitSources holds the units
 * as text: when the resolver asks for one, it cuts the text into lexemes and exports the
 * interface, passing itself along so that units used there are fetched by the same route. Names
 * found that way are answered with the unit's key and line, as in "(BASE:9)". It remembers scopes,
 * units in progress and questions between calls, so each test, and each case of the table, starts
 * with a new one.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "resolve/lexeme_rig.h"
#include "resolve/resolver.h"
#include "resolve/used_units.h"
#include "system/ascii_text.h"

namespace kelda::resolve {
namespace {

using testing::lexemesOf;
using testing::Resolved;

// Units by name, each read once; one that is being read when it is asked
// for again (a cycle of interfaces) is not given.
class UnitSources : public UsedUnits {
 public:
  explicit UnitSources(std::map<std::string, std::string> sources) : sources_(std::move(sources)) {}

  std::shared_ptr<const ExportedScope> unit(std::string_view name,
                                            std::string_view inFile) override {
    // A file name given with "in" takes the place of the unit's name: Extra in 'lib/extra.pas' is
    // looked up as LIB/EXTRA.PAS. The keys of the sources must therefore be in capitals.
    std::string key(inFile.empty() ? name : inFile);
    capitalise(key);
    // Noted before any lookup, so repeated and failed questions are in the list too.
    asked.push_back(key);
    if (const auto it = read_.find(key); it != read_.end()) return it->second;
    const auto source = sources_.find(key);
    // A failed insert means the unit is still being read further up the call chain. LOOPA asks for
    // LOOPB, which asks for LOOPA again and gets null, so LOOPB is finished without it and then
    // LOOPA. The test for a missing source comes first, so such a key never enters reading_.
    if (source == sources_.end() || !reading_.insert(key).second) return nullptr;
    const LexemeList lexemes = lexemesOf(source->second);
    // May call unit() again for the units this one uses, before this call has stored its result;
    // the key must already be in reading_ by then.
    auto scope = exportInterface(lexemes, key, nullptr, this);
    reading_.erase(key);
    read_[key] = scope;
    // Counts finished exports, not questions answered from read_.
    ++reads;
    return scope;
  }

  // The rig keeps every string's text.
  std::string stringAt(LineNumber, std::uint32_t) override { return {}; }

  std::vector<std::string> asked;
  int reads = 0;

 private:
  std::map<std::string, std::string> sources_;
  std::map<std::string, std::shared_ptr<const ExportedScope>> read_;
  std::set<std::string> reading_;
};

// Lines in the answers count from each text's "unit" line; the loops are written on one line, so A
// is at LOOPA:1. X is in both BASE and OTHER to test the search order, and Hidden is only in an
// implementation part, so no user may see it.
const std::map<std::string, std::string> units = {
    {"BASE", R"(unit Base;
interface
type
  TShape = class
    Size: Integer;
    procedure Grow(var By: Integer);
  end;
  TColour = (Red, Green);
var X: Integer;
function Twice(N: Integer): Integer;
implementation
procedure Hidden; begin end;
function Twice(N: Integer): Integer; begin Result := N * 2; end;
end.)"},
    {"SHAPES", R"(unit Shapes;
interface
uses Base;
type
  TSquare = class(TShape)
    Side: Integer;
  end;
var Y: TSquare;
implementation
end.)"},
    {"OTHER", R"(unit Other;
interface
var X: Integer;
implementation
end.)"},
    {"LOOPA", "unit LoopA; interface uses LoopB; var A: Integer; implementation end."},
    {"LOOPB", "unit LoopB; interface uses LoopA; var B: Integer; implementation end."},
    {"LIB/EXTRA.PAS", "unit Extra; interface var E: Integer; implementation end."},
    {"AHEAD", R"(unit Ahead;
interface
type
  TLater = class;
  TUser = class F: TLater; end;
  TLater = class end;
implementation
end.)"},
};

// An answer ends in "(UNIT:LINE)" for an entity of a used unit and has no such ending for one of
// the source's own.
struct Ask {
  int line;
  std::string_view name;
  int nth;
  std::string_view answer;
};

struct Case {
  std::string_view rule;
  std::string_view source;
  std::vector<Ask> asks;
};

// In the Shapes case Size is found through TSquare's ancestor in BASE, yet X, also declared there,
// is external: the program itself does not use Base.
const Case cases[] = {
    {"a used unit's types, routines, variables and values resolve to it",
     R"(program P;
uses Base;
var S: TShape; C: TColour; K: Integer;
begin
  K := Twice(X); C := Green;
  S.Grow(K); S.Size := 1;
  Base.X := 2;
  Hidden;
end.)",
     {{3, "TShape", 1, "type TShape reference (BASE:4)"},
      {3, "TColour", 1, "type TColour reference (BASE:8)"},
      {5, "Twice", 1, "function Twice call (BASE:10)"},
      {5, "X", 1, "variable X read (BASE:9)"},
      {5, "Green", 1, "enumeration value Green read (BASE:8)"},
      {6, "Grow", 1, "method TShape.Grow call (BASE:6)"},
      {6, "K", 1, "variable K write"},
      {6, "Size", 1, "field TShape.Size write (BASE:5)"},
      {7, "Base", 1, "unit Base reference"},
      {7, "X", 1, "variable X write (BASE:9)"},
      {8, "Hidden", 1, "external call"}}},
    {"the unit listed last is searched first, and the source's own names before both",
     R"(program P;
uses Base, Other;
procedure Q; var X: Integer; begin X := 1; end;
begin
  X := 3; Base.X := 4;
end.)",
     {{3, "X", 2, "variable Q.X write"},
      {5, "X", 1, "variable X write (OTHER:3)"},
      {5, "X", 2, "variable X write (BASE:9)"}}},
    {"a unit's interface reads the units it uses, which its user does not see",
     R"(program P;
uses Shapes;
begin
  Y.Side := 1; Y.Size := 2; X := 3;
end.)",
     {{4, "Y", 1, "variable Y read (SHAPES:8)"},
      {4, "Side", 1, "field TSquare.Side write (SHAPES:6)"},
      {4, "Size", 1, "field TShape.Size write (BASE:5)"},
      {4, "X", 1, "external write"}}},
    {"a unit that is not read leaves its names external, and qualified by it",
     R"(program P;
uses Missing;
begin
  Z := 1; Missing.Z := 2;
end.)",
     {{4, "Z", 1, "external write"}, {4, "Z", 2, "external write"}}},
    {"interfaces that use each other end the cycle where it closes",
     R"(program P;
uses LoopA;
begin
  A := 1;
end.)",
     {{4, "A", 1, "variable A write (LOOPA:1)"}}},
    {"a class declared ahead is where the compiler places it: its first declaration",
     "program P;\nuses Ahead;\nvar L: TLater;\nbegin end.",
     {{3, "TLater", 1, "type TLater reference (AHEAD:4)"}}},
    {"a program's unit in a named file",
     R"(program P;
uses Extra in 'lib/extra.pas';
begin
  E := 1;
end.)",
     {{4, "E", 1, "variable E write (LIB/EXTRA.PAS:1)"}}},
};

TEST(UsedUnits, NamesResolveToTheUnitsThatDeclareThem) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Made anew for each case, so no scope read for an earlier one is served again.
    UnitSources sources(units);
    const Resolved resolved(c.source, &sources);
    for (const Ask& ask : c.asks) {
      EXPECT_EQ(resolved.at(ask.line, ask.name, ask.nth), ask.answer)
          << "line " << ask.line << " " << ask.name;
    }
  }
}

TEST(UsedUnits, OnlyTheNamedEntitiesOfAUnitAreShown) {
  UnitSources sources(units);
  const Resolved resolved("program P; uses Shapes; begin Y.Size := 1; end.", &sources);
  std::vector<std::string> shown;
  for (const Entity& e : resolved.resolution().entities) {
    // A negative source marks an entity of the program itself; otherwise it is an index into
    // sources.
    if (e.source >= 0) shown.push_back(e.name + "@" + resolved.resolution().sources[e.source]);
  }
  // The field's class encloses it; nothing else of either unit is named.
  EXPECT_EQ(shown, (std::vector<std::string>{"TShape@BASE", "Size@BASE", "Y@SHAPES"}));
  // BASE is listed although the program does not use it, because Size is declared there.
  EXPECT_EQ(resolved.resolution().sources, (std::vector<std::string>{"BASE", "SHAPES"}));
}

TEST(UsedUnits, EachUnitIsAskedForOnceAndReadOnce) {
  UnitSources sources(units);
  const Resolved resolved("program P; uses Base, Shapes; begin end.", &sources);
  // Shapes reads Base's interface through the same door.
  EXPECT_EQ(sources.reads, 2);
  // Three questions but two reads: the second BASE comes from reading Shapes and is answered from
  // the stored scope.
  EXPECT_EQ(sources.asked, (std::vector<std::string>{"BASE", "SHAPES", "BASE"}));
}

TEST(UsedUnits, UsesInsideARoutineOrAfterTheBodyChangeNothing) {
  UnitSources sources(units);
  const Resolved resolved(R"(program P;
procedure Q;
uses Base;
begin X := 1; end;
begin
  X := 2;
end.)",
                          &sources);
  // Had the misplaced uses clause counted, X would be Base's variable, here and in the main block.
  EXPECT_EQ(resolved.at(4, "X"), "external write");
  EXPECT_EQ(resolved.at(6, "X"), "external write");
}

}  // namespace
}  // namespace kelda::resolve
