/*
 * Runs small Pascal sources through the resolver and compares its answers for chosen words with
 * the expected text. The first test walks a table of cases, resolves each source once and puts
 * that case's questions to the result. The other two feed in broken text, where it matters that
 * resolving ends, that sound code after the break is still understood, and that there are no more
 * occurrences than names. Nothing is carried from one source to the next, and no used units are
 * supplied, so names from a uses clause's unit come out as external.
 */
#include "resolve/resolver.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "resolve/lexeme_rig.h"

namespace kelda::resolve {
namespace {

using testing::Resolved;

// One question for Resolved::at and the text it must return. The whole string is compared, so in
// "variable Q.X write" a wrong kind, a wrong scope and a wrong role would each fail the ask.
struct Ask {
  int line;
  // Written without the "&" of an escaped word, since the lexeme leaves it out: "Begin" finds
  // &Begin.
  std::string_view name;
  int nth;
  // "no occurrence" is an answer to be expected too: it shows that a word such as cdecl was read
  // as a keyword. "external" and "unresolved" differ: FreeAndNil is external because the source
  // declares no such name, while Put(3) is unresolved because two declared overloads could take
  // it.
  std::string_view answer;
};

// The views point into string literals, which live as long as the program, so the table needs no
// text of its own. A view of a temporary string here would dangle by the time the test runs.
struct Case {
  // Printed when an ask fails, to tell which rule broke; nothing is compared with it.
  std::string_view rule;
  // Needs to be only as whole as its rule demands: one source starts at "interface" with no unit
  // heading. The asks go by line and word, not by column, so the indentation is free, but the line
  // breaks are not.
  std::string_view source;
  // Each ask stands by itself, so their order does not matter. A name that no ask mentions goes
  // unchecked, even if its line is asked about for another word.
  std::vector<Ask> asks;
};

// One small source for each rule of lookup and each role; every ask names
// the line, the word and which of its appearances on that line.
const Case cases[] = {
    {"a local shadows a global, and each line says which it is",
     R"(program P;
var X: Integer;
procedure Q;
var X: Integer;
begin
  X := 1;
end;
begin
  X := 2; Q;
end.)",
     {{2, "X", 1, "variable X declaration"},
      {4, "X", 1, "variable Q.X declaration"},
      {6, "X", 1, "variable Q.X write"},
      {9, "X", 1, "variable X write"},
      {9, "Q", 1, "procedure Q call"}}},
    {"a nested routine sees its parent's locals and parameters",
     R"(program P;
procedure Outer(A: Integer);
var B: Integer;
  procedure Inner;
  begin
    B := A;
  end;
begin
  Inner;
end;
begin
end.)",
     {{6, "B", 1, "variable Outer.B write"},
      {6, "A", 1, "parameter Outer.A read"},
      {4, "Inner", 1, "procedure Outer.Inner declaration"},
      {9, "Inner", 1, "procedure Outer.Inner call"}}},
    {"a method body reaches its class's members, before the unit's names, and Self",
     R"(unit U;
interface
type
  TFoo = class
  private
    FCount: Integer;
  public
    procedure Bump;
    property Count: Integer read FCount write FCount;
  end;
var FCount: Integer;
implementation
procedure TFoo.Bump;
begin
  FCount := Count + 1;
  Self.FCount := 0;
end;
end.)",
     {{9, "FCount", 1, "field TFoo.FCount reference"},
      {13, "TFoo", 1, "type TFoo reference"},
      {13, "Bump", 1, "method TFoo.Bump definition"},
      {15, "FCount", 1, "field TFoo.FCount write"},
      {15, "Count", 1, "property TFoo.Count read"},
      {16, "FCount", 1, "field TFoo.FCount write"}}},
    {"inherited members are found in an ancestor the file declares",
     R"(program P;
type
  TBase = class(TObject)
    Size: Integer;
    procedure Grow; virtual;
  end;
  TChild = class(TBase)
    procedure Grow; override;
  end;
procedure TBase.Grow; begin end;
procedure TChild.Grow;
begin
  inherited Grow;
  Size := 2;
end;
begin
end.)",
     {{13, "Grow", 1, "method TBase.Grow call"},
      {14, "Size", 1, "field TBase.Size write"},
      {11, "Grow", 1, "method TChild.Grow definition"}}},
    {"an ancestor from another unit may hold any name: inherited is external",
     R"(program P;
type
  TChild = class(TComponent)
    procedure Loaded; override;
  end;
procedure TChild.Loaded;
begin
  inherited Loaded;
end;
begin
end.)",
     {{8, "Loaded", 1, "external call"}}},
    {"with over a record the file declares; with over an unknown type hides all but values",
     R"(program P;
type TPoint = record X, Y: Integer; end;
var Pt: TPoint; X: Integer; F: TForeign;
procedure Paint; begin end;
begin
  with Pt do X := Y;
  with F do begin X := 1; Paint; end;
  X := Pt.Y;
end.)",
     {{6, "X", 1, "field TPoint.X write"},
      {6, "Y", 1, "field TPoint.Y read"},
      {7, "X", 1, "variable X write"},
      {7, "Paint", 1, "unresolved call"},
      {8, "X", 1, "variable X write"},
      {8, "Y", 1, "field TPoint.Y read"}}},
    {"overloads: a call is tied only when the argument count picks one",
     R"(program P;
procedure Put(A: Integer); overload; begin end;
procedure Put(A, B: Integer); overload; begin end;
procedure Put(const S: string); overload; begin end;
begin
  Put(1, 2);
  Put(3);
end.)",
     {{6, "Put", 1, "procedure Put call"}, {7, "Put", 1, "unresolved call"}}},
    {"forward and interface declarations are defined by their bodies",
     R"(unit U;
interface
procedure Shown(A: Integer);
implementation
procedure Hidden; forward;
procedure Shown(A: Integer);
begin
  Hidden;
end;
procedure Hidden;
begin
end;
end.)",
     {{3, "Shown", 1, "procedure Shown declaration"},
      {6, "Shown", 1, "procedure Shown definition"},
      {6, "A", 1, "parameter Shown.A definition"},
      {8, "Hidden", 1, "procedure Hidden call"},
      {10, "Hidden", 1, "procedure Hidden definition"}}},
    {"overloaded methods are defined by the heading whose parameters read the same",
     R"(unit U;
interface
type TIni = class
  constructor Create(const AName: string; AFlag: Boolean);
  constructor Create(const AName: string; ACount: Integer);
end;
implementation
constructor TIni.Create(const AName: string; ACount: Integer);
begin
end;
end.)",
     {{8, "Create", 1, "constructor TIni.Create definition"},
      {8, "AName", 1, "parameter TIni.Create.AName definition"}}},
    {"generics: type parameters belong to the generic; specialize names it",
     R"(program P;
type
  generic TBox<T> = class
    Item: T;
    function Get: T;
  end;
  TIntBox = specialize TBox<Integer>;
function TBox.Get: T;
begin
  Result := Item;
end;
begin
end.)",
     {{3, "T", 1, "type parameter TBox.T declaration"},
      {4, "T", 1, "type parameter TBox.T reference"},
      {7, "TBox", 1, "type TBox reference"},
      {8, "T", 1, "type parameter TBox.T reference"},
      {10, "Item", 1, "field TBox.Item read"}}},
    {"Delphi's generics with angle brackets",
     R"(program P;
type
  TList<T> = class
    procedure Add(const Value: T);
  end;
procedure TList<T>.Add(const Value: T);
begin
end;
var L: TList<Integer>;
begin
  L.Add(1);
end.)",
     {{6, "Add", 1, "method TList.Add definition"},
      {6, "T", 2, "type parameter TList.T reference"},
      {11, "Add", 1, "method TList.Add call"}}},
    {"a property's clauses name fields and methods, index and default included",
     R"(program P;
type
  TGrid = class
    FCells: array of Integer;
    function GetCell(I: Integer): Integer;
    procedure SetCell(I: Integer; V: Integer);
    function Stored: Boolean;
    property Cell[I: Integer]: Integer read GetCell write SetCell; default;
    property Width: Integer index 3 read GetCell stored Stored default 7;
  end;
function TGrid.GetCell(I: Integer): Integer; begin end;
procedure TGrid.SetCell(I: Integer; V: Integer); begin end;
function TGrid.Stored: Boolean; begin end;
var G: TGrid;
begin
  G.Cell[1] := G[2];
end.)",
     {{8, "GetCell", 1, "method TGrid.GetCell reference"},
      {8, "SetCell", 1, "method TGrid.SetCell reference"},
      {8, "I", 1, "parameter TGrid.Cell.I declaration"},
      {9, "Stored", 1, "method TGrid.Stored reference"},
      {9, "index", 1, "no occurrence"},
      {9, "default", 1, "no occurrence"},
      {16, "Cell", 1, "property TGrid.Cell write"}}},
    {"words of the word lists used as names: parameters, fields and escaped words",
     R"(program P;
type
  TEntry = record
    Name: string;
    Index: Integer;
    Message: string;
  end;
procedure Show(const Section, Read: string; &Begin: Integer);
begin
  Write(Section, Read, &Begin);
end;
var E: TEntry;
begin
  E.Name := 'x';
  E.Index := 1;
end.)",
     {{4, "Name", 1, "field TEntry.Name declaration"},
      {5, "Index", 1, "field TEntry.Index declaration"},
      {6, "Message", 1, "field TEntry.Message declaration"},
      {10, "Section", 1, "parameter Show.Section read"},
      {10, "Read", 1, "parameter Show.Read read"},
      {10, "Begin", 1, "parameter Show.Begin read"},
      {14, "Name", 1, "field TEntry.Name write"},
      {15, "Index", 1, "field TEntry.Index write"}}},
    {"directive words of a heading are keywords there and names elsewhere",
     R"(program P;
procedure Ext(A: Integer); cdecl; external 'c' name 'ext';
procedure Over; virtual; overload;
begin
end;
var Name, External: Integer;
begin
  Name := External;
end.)",
     {{2, "cdecl", 1, "no occurrence"},
      {2, "external", 1, "no occurrence"},
      {2, "name", 1, "no occurrence"},
      {8, "Name", 1, "variable Name write"},
      {8, "External", 1, "variable External read"}}},
    {"the roles of writes: for variables, var and out arguments, the builtins that assign",
     R"(program P;
procedure Take(var A: Integer; B: Integer; out C: Integer); begin end;
var I, J, K: Integer; S: string;
begin
  for I := 1 to 2 do Take(J, K, I);
  Inc(K); ReadLn(S); SetLength(S, J);
end.)",
     {{5, "I", 1, "variable I write"},
      {5, "J", 1, "variable J write"},
      {5, "K", 1, "variable K read"},
      {5, "I", 2, "variable I write"},
      {5, "Take", 1, "procedure Take call"},
      {6, "K", 1, "variable K write"},
      {6, "S", 1, "variable S write"},
      {6, "S", 2, "variable S write"},
      {6, "J", 1, "variable J read"}}},
    {"enumeration values live in the enclosing scope and under their type",
     R"(program P;
type TColour = (Red, Green);
var C: TColour;
begin
  C := Green;
  C := TColour.Red;
end.)",
     {{2, "Red", 1, "enumeration value Red declaration"},
      {5, "Green", 1, "enumeration value Green read"},
      {6, "Red", 1, "enumeration value Red read"}}},
    {"every variant of a record's case part holds fields, the last one ending at its ')'",
     R"(program P;
type
  TKind = (kText, kNumber, kFlag);
  TItem = record
  case Kind: TKind of
    kText: (S: PChar);
    kNumber: (N: Extended);
    kFlag: (B: Boolean);
  end;
var I: TItem;
begin
  I.N := 1;
end.)",
     {{6, "S", 1, "field TItem.S declaration"},
      {7, "N", 1, "field TItem.N declaration"},
      {8, "B", 1, "field TItem.B declaration"},
      {12, "N", 1, "field TItem.N write"}}},
    {"pointers declared before their record, designators through them",
     R"(program P;
type
  PNode = ^TNode;
  TNode = record
    Next: PNode;
    Value: Integer;
  end;
var N: PNode;
begin
  N^.Next^.Value := 1;
  N.Value := 2;
end.)",
     {{3, "TNode", 1, "type TNode reference"},
      {10, "Next", 1, "field TNode.Next read"},
      {10, "Value", 1, "field TNode.Value write"},
      {11, "Value", 1, "field TNode.Value write"}}},
    {"a class declared ahead is one type with its body",
     R"(program P;
type
  TB = class;
  TA = class
    B: TB;
  end;
  TB = class
    Count: Integer;
  end;
var A: TA;
begin
  A.B.Count := 1;
end.)",
     {{3, "TB", 1, "type TB declaration"},
      {5, "TB", 1, "type TB reference"},
      {7, "TB", 1, "type TB definition"},
      {12, "Count", 1, "field TB.Count write"}}},
    {"a unit's own name qualifies its names; another unit's names are external",
     R"(unit Mine;
interface
uses SysUtils;
var Total: Integer;
implementation
procedure Clear;
begin
  Mine.Total := 0;
  SysUtils.Beep;
  FreeAndNil(Total);
end;
end.)",
     {{3, "SysUtils", 1, "unit SysUtils declaration"},
      {8, "Mine", 1, "unit Mine reference"},
      {8, "Total", 1, "variable Total write"},
      {9, "SysUtils", 1, "unit SysUtils reference"},
      {9, "Beep", 1, "external call"},
      {10, "FreeAndNil", 1, "external call"}}},
    {"procedural types' parameters are theirs, not variables",
     R"(program P;
type TNotify = procedure(Sender: TObject) of object;
var Sender: Integer;
begin
  Sender := 1;
end.)",
     {{2, "Sender", 1, "parameter TNotify.Sender declaration"},
      {5, "Sender", 1, "variable Sender write"}}},
    {"labels, exception variables and nested record constants",
     R"(program P;
label Again;
type TPair = record A, B: Integer; end;
const Pair: TPair = (A: 1; B: 2);
begin
Again:
  try
  except
    on E: Exception do WriteLn(E.Message);
  end;
  goto Again;
end.)",
     {{2, "Again", 1, "label Again declaration"},
      {4, "A", 1, "field TPair.A reference"},
      {6, "Again", 1, "label Again reference"},
      {9, "E", 1, "variable E declaration"},
      {9, "E", 2, "variable E read"},
      {11, "Again", 1, "label Again reference"}}},
    {"every field of a record constant, in arrays and in fields, and of a type declared elsewhere",
     R"(program P;
type TPair = record A, B: Integer; end;
  TBox = record Inner: TPair; C: Integer; end;
const Pairs: array[0..1] of TPair = ((A: 1; B: 2), (A: 3; B: 4));
  Box: TBox = (Inner: (A: 5; B: 6); C: 7);
  Far: TFar = (Code: 1; Next: nil);
var Start: TPair = (A: 0; B: 0);
begin
end.)",
     {{4, "B", 1, "field TPair.B reference"},
      {4, "A", 2, "field TPair.A reference"},
      {4, "B", 2, "field TPair.B reference"},
      {5, "Inner", 1, "field TBox.Inner reference"},
      {5, "B", 1, "field TPair.B reference"},
      {5, "C", 1, "field TBox.C reference"},
      {6, "Next", 1, "unresolved reference"},
      {7, "Start", 1, "variable Start declaration"},
      {7, "B", 1, "field TPair.B reference"}}},
    {"a block in an interface nests nothing after it",
     R"(unit U;
interface
function G: Integer;
begin asm nop end; end;
procedure A1;
procedure A2;
implementation
procedure A1; begin end;
procedure A2; begin A1 end;
end.)",
     {{6, "A2", 1, "procedure A2 declaration"},
      {9, "A2", 1, "procedure A2 definition"},
      {9, "A1", 1, "procedure A1 call"}}},
    {"system calls and bracketed external routines are bodiless",
     R"(program P;
var LibBase: Pointer;
procedure Sys(A: Integer); syscall LibBase 12;
procedure T; begin Sys(1) end;
function Val(const S: string): Integer; [external name 'fpc_val'];
procedure U; begin T end;
begin T end.)",
     {{3, "LibBase", 1, "variable LibBase reference"},
      {4, "T", 1, "procedure T declaration"},
      {6, "U", 1, "procedure U declaration"},
      {4, "Sys", 1, "procedure Sys call"}}},
    {"an interface without its unit heading declares headings only",
     R"(interface
procedure A1;
procedure A2;
implementation
end.)",
     {{3, "A2", 1, "procedure A2 declaration"}}},
};

// The overload case shows how a call is tied. Put(1, 2) has two arguments and one heading takes
// two, so that one is meant. Put(3) fits both the Integer and the string heading, and as the types
// of arguments are not weighed, the answer is "unresolved" rather than a guess.
TEST(Resolver, EachRuleOfLookupAndEachRole) {
  // In the "with" case, Pt's type is declared in the source, so X and Y are its fields. F's type
  // is not, so it could have a member called Paint: the call stays unresolved although a procedure
  // Paint exists. X on the same line is still taken for the global variable, since values are not
  // hidden.
  for (const Case& c : cases) {
    // With no units passed, "uses SysUtils" declares the name SysUtils and nothing more, and Beep
    // behind it is external. One result serves all the asks of a case, which cannot disturb each
    // other because at() is const.
    const Resolved resolved(c.source);
    for (const Ask& ask : c.asks) {
      // The dump of each occurrence shows whether a failed word was missed altogether, counted
      // under another nth or tied to the wrong entity.
      EXPECT_EQ(resolved.at(ask.line, ask.name, ask.nth), ask.answer)
          << c.rule << "\nline " << ask.line << " " << ask.name << "\n"
          << resolved.all();
    }
  }
}

// Code the parser does not understand costs it nothing but those names: it
// ends, every name still has one occurrence, and what follows is read.
TEST(Resolver, RecoversAfterWhatItDoesNotUnderstand) {
  const Resolved resolved(R"(program P;
var A: Integer;
type = = ) ( ] strange Thing;
procedure Q; begin A := ) ( Fog end;
var B: Integer;
begin
  B := A;
end.)");
  // A plain "variable B", with no "Q." before it, shows that the broken body of Q was closed at
  // its own end and B was not taken for one of Q's locals.
  EXPECT_EQ(resolved.at(7, "B"), "variable B write");
  // A was declared before the breaks and must still be known after them. The read role shows that
  // the assignment was parsed as a whole, with its two sides told apart.
  EXPECT_EQ(resolved.at(7, "A"), "variable A read");
  // A word the parser can give no meaning to still gets an occurrence, with the plain role
  // "reference".
  EXPECT_EQ(resolved.at(3, "Thing"), "unresolved reference");
  // Fog stands in a statement, so it is looked up like other names there. The source declares
  // none, which makes it external, and its place to the right of ":=" makes it a read.
  EXPECT_EQ(resolved.at(4, "Fog"), "external read");
}

// What is checked is an upper bound. Keywords are Name lexemes as well but need not have an
// occurrence, so the two counts may differ.
TEST(Resolver, EveryNameHasOneOccurrenceOnAnyInput) {
  // These stop short or put the wrong word where a name, an operand or a closing word is due. A
  // loop that waited for one of those without moving on would never end here.
  const std::string_view sources[] = {
      "",
      "unit",
      "begin end.",
      "program P; begin with do end",
      "(((((((((((((((((((( X",
      "type T = class(class(class(",
      "procedure procedure procedure ; function : ;",
      "begin if then else while do for := to case of end end end end",
      "uses ; uses , , X in ;",
      "type generic T<> = specialize <>.<.>;",
  };
  for (std::string_view source : sources) {
    const Resolved resolved(source);
    // Counted from the lexemes and not from the resolver's own results, so that the bound is
    // independent of what is tested. For "begin end." it is 2, since the rig gives both words as
    // names.
    std::size_t names = 0;
    for (std::size_t i = 0; i < resolved.lexemes().size(); ++i) {
      if (resolved.lexemes()[i].kind == LexKind::Name) ++names;
    }
    // A word recorded twice, say by reading it again after stepping back, could push the count
    // over the bound. For the empty source both sides must be 0.
    EXPECT_LE(resolved.resolution().occurrences.size(), names) << source;
  }
  // One expression with 100000 brackets that never close. A parser that called itself once for
  // each bracket, with no limit, could run out of stack, so reaching the line after the
  // constructor is itself part of the test.
  std::string deep = "program P; begin X := ";
  for (int i = 0; i < 100000; ++i) deep += "(";
  const Resolved resolved(deep);
  // The role of X must hold although the expression after ":=" never ends. X is not declared,
  // hence external.
  EXPECT_EQ(resolved.at(1, "X"), "external write");
}

}  // namespace
}  // namespace kelda::resolve
