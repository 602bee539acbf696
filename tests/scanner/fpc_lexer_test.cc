#include "scanner/fpc_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/scan_rig.h"
#include "support/fpc_judge.h"

namespace kelda {
namespace {

using test::ScanRig;
using test::TokenRecorder;
using test::Told;

RunOptions fpcOptions() {
  RunOptions options;
  options.dialect = Dialect::FPC;
  return options;
}

std::vector<Told> fpcTokensOf(std::string_view source) {
  ScanRig rig(source, fpcOptions());
  TokenRecorder recorder;
  EXPECT_EQ(scanFpcTokens(rig.reader, recorder), ScanOutcome::Finished);
  return recorder.tokens;
}

struct TokenCase {
  const char* source;
  std::vector<Told> tokens;  // every token handed over, Told::End last
};

const Told End{Told::End, ""};
Told name(const char* text) {
  return {Told::Identifier, text};
}
Told number(const char* text) {
  return {Told::Number, text};
}
Told op(const char* text) {
  return {Told::Symbol, text};
}
const Told String{Told::String, "'"};
const Told Brace{Told::Comment, "{"};
const Told BraceDirective{Told::Directive, "{"};
const Told ParenDirective{Told::Directive, "(*"};
const Told Paren{Told::Comment, "(*"};
const Told Slashes{Told::Comment, "//"};

void expectTokens(const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) {
    EXPECT_EQ(fpcTokensOf(c.source), c.tokens) << "source: " << c.source;
  }
}

TEST(FpcLexer, NamesAndOperators) {
  expectTokens({
      {"", {End}},
      {"_a1 a_b\n", {name("_a1"), name("a_b"), End}},
      // "&" lets a reserved word be a name and is no part of it; the name
      // sets no routine mark, which the operator token after it clears.
      {"&begin &End\n", {name("begin"), op("&"), name("End"), op("&"), End}},
      // "@" is an operator; an operator is handed over only right after a
      // name, where it ends the routine mark's reach.
      {"@p a@b\n", {name("p"), name("a"), op("@"), name("b"), End}},
      {"x:=y;\n", {name("x"), op(":"), name("y"), op(";"), End}},
      {"(x) x/y\n", {name("x"), op(")"), name("x"), op("/"), name("y"), End}},
      {"\xe4x\xfe\n", {name("x"), op("\xfe"), End}},
      {"x\r\ny\r\n", {name("x"), name("y"), End}},
      {"abc", {name("abc"), End}},
  });
}

TEST(FpcLexer, NumbersTakeOnlyTheirOwnCharacters) {
  expectTokens({
      {"0..MaxLen\n", {number("0"), name("MaxLen"), End}},
      {"1..10\n", {number("1"), number("10"), End}},
      {"3.14 2.5e-3 1E5 7e+2\n",
       {number("3.14"), number("2.5e-3"), number("1E5"), number("7e+2"), End}},
      // A letter after a number starts a name.
      {"10div 2 1else 1.e\n",
       {number("10"), name("div"), number("2"), number("1"), name("else"), number("1"), name("e"),
        End}},
      {"$FF $0aZ\n", {number("$FF"), number("$0a"), name("Z"), End}},
      {"&17 &8 %101 %2\n", {number("&17"), number("8"), number("%101"), number("2"), End}},
      {"#13#10 #$0D#$0a'x'\n",
       {number("#13"), number("#10"), number("#$0D"), number("#$0a"), String, End}},
      // A sign alone after a name: "$", "%" and "#" without their digits are
      // operators.
      {"a$ b% c#\n", {name("a"), op("$"), name("b"), op("%"), name("c"), op("#"), End}},
  });
}

TEST(FpcLexer, StringsEndAtTheirLine) {
  expectTokens({
      {"'It''s' x\n", {String, name("x"), End}},
      {"'a//b' c\n", {String, name("c"), End}},
      {"'{' d '(*' e\n", {String, name("d"), String, name("e"), End}},
      // Cut at the line end: the next line is read as code again.
      {"s := 'open\nnext';\n", {name("s"), op(":"), String, name("next"), String, End}},
      {"'''\nx\n", {String, name("x"), End}},
  });
}

TEST(FpcLexer, CommentsOfEveryForm) {
  expectTokens({
      {"a // it's {\nb\n", {name("a"), Slashes, name("b"), End}},
      {"a//c", {name("a"), Slashes, End}},
      {"x{c}y (*d*)z\n", {name("x"), Brace, name("y"), Paren, name("z"), End}},
      {"{ a\nb } c (* d\ne *) f\n", {Brace, name("c"), Paren, name("f"), End}},
      // The opening star cannot close the comment; "(**)" is closed.
      {"(*) x *) y (**) z\n", {Paren, name("y"), Paren, name("z"), End}},
      {"(* ** *) w\n", {Paren, name("w"), End}},
      // Nesting is on at the start: the same kind only.
      {"{ a { b } c } d\n", {Brace, name("d"), End}},
      // Each close is sought anew once the one found is passed.
      {"{{}{}} d {{}}{}} e\n", {Brace, name("d"), Brace, Brace, op("}"), name("e"), End}},
      {"(* a (* b *) c *) d\n", {Paren, name("d"), End}},
      {"{ a (* b } c\n", {Brace, name("c"), End}},
      {"(* a { b *) c\n", {Paren, name("c"), End}},
      // Open at the end: the comment ends with the input, and nothing in it is
      // recorded.
      {"a { open\nb c\n", {name("a"), Brace, End}},
      {"a (* open\nb c\n", {name("a"), Paren, End}},
      {"{ a { b } c\n", {Brace, End}},
  });
}

TEST(FpcLexer, DirectivesSwitchNesting) {
  // A comment that begins with "$" is told as a directive.
  const std::vector<Told> nested = {BraceDirective, Brace, name("d"), End};
  const std::vector<Told> flat = {BraceDirective, Brace, name("c"), op("}"), name("d"), End};
  expectTokens({
      {"{$MODE DELPHI}{ a { b } c } d\n", flat},
      {"{$mode tp}{ a { b } c } d\n", flat},
      {"{$Mode  ObjFPC }{ a { b } c } d\n", nested},
      {"{$MODE FPC}{ a { b } c } d\n", nested},
      {"{$MODESWITCH NESTEDCOMMENTS-}{ a { b } c } d\n", flat},
      {"{$modeswitch nestedcomments+}{ a { b } c } d\n", nested},
      {"{$ModeSwitch NestedComments}{ a { b } c } d\n", nested},
      {"(*$MODE DELPHI*){ a { b } c } d\n",
       {ParenDirective, Brace, name("c"), op("}"), name("d"), End}},
      // Without nesting "(*" in a comment is text, and "(*)" closes at "*)".
      {"{$MODE TP}(* a (* b *) c *) d\n",
       {BraceDirective, Paren, name("c"), op("*"), name("d"), End}},
      // Not directives: a blank after the "{", or another directive.
      {"{ $MODE TP}{ a { b } c } d\n", {Brace, Brace, name("d"), End}},
      {"{$H+}{$MODESWITCH ADVANCEDRECORDS}{ a { b } c } d\n",
       {BraceDirective, BraceDirective, Brace, name("d"), End}},
  });
  // fpc takes one {$MODE} a file, before the first token after the heading:
  // a second one, or one further on, changes nothing.
  EXPECT_EQ(fpcTokensOf("{$MODE DELPHI}{$MODE OBJFPC}{ a { b } c } d\n"),
            (std::vector<Told>{BraceDirective, BraceDirective, Brace, name("c"), op("}"), name("d"),
                               End}));
  expectTokens({
      {"program p;\n{$MODE DELPHI}{ a { b } c } d\n",
       {name("program"), name("p"), op(";"), BraceDirective, Brace, name("c"), op("}"), name("d"),
        End}},
      // A byte order mark is no token: the mode after the heading still counts.
      {"\xEF\xBB\xBFprogram p;\n{$MODE DELPHI}{ a { b } c } d\n",
       {name("program"), name("p"), op(";"), BraceDirective, Brace, name("c"), op("}"), name("d"),
        End}},
      {"program p; uses x; {$MODE DELPHI}{ a { b } c } d\n",
       {name("program"), name("p"), op(";"), name("uses"), name("x"), op(";"), BraceDirective,
        Brace, name("d"), End}},
      {"program p;\nbegin\n{$MODE DELPHI}{ a { b } c } d\n",
       {name("program"), name("p"), op(";"), name("begin"), BraceDirective, Brace, name("d"), End}},
      // Nor does a mode in code a conditional leaves out.
      {"{$IFDEF NOPE}{$MODE DELPHI}{$ENDIF}{ a { b } c } d\n",
       {BraceDirective, BraceDirective, BraceDirective, Brace, name("d"), End}},
      {"{$MODESWITCH NESTEDCOMMENTS OFF}{ a { b } c } d\n",
       {BraceDirective, Brace, name("c"), op("}"), name("d"), End}},
      // Where comments nest, "(*)" inside one closes a level, as in fpc; at the
      // opening it closes nothing.
      {"(* a (*) b *) c\n", {Paren, name("b"), op("*"), name("c"), End}},
      {"(* (* (*) *) c\n", {Paren, name("c"), End}},
      {"(*) b *) c\n", {Paren, name("c"), End}},
  });
}

// Delphi reads UTF-8 letters in names, "_" between digits and ''' text
// blocks; Free Pascal 3.2, and so every other mode, does not.
TEST(FpcLexer, DelphiModesReadWhatDelphiReads) {
  struct ModeCase {
    const char* source;
    std::vector<Told> delphi;  // after {$MODE DELPHI} or {$MODE DELPHIUNICODE}
    std::vector<Told> fpc;     // in the default mode
  };
  const std::vector<ModeCase> cases = {
      {"Gr\xc3\xb6\xc3\x9f"
       "e := 1;\n",
       {name("Gr\xc3\xb6\xc3\x9f"
             "e"),
        op(":"), number("1"), End},
       {name("Gr"), op("\xc3"), name("e"), op(":"), number("1"), End}},
      // A letter may begin a name; a combining mark only goes on one.
      {"\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac e\xcc\x81 \xcc\x81x\n",
       {name("\xc3\xa9t\xc3\xa9"), name("\xe6\x97\xa5\xe6\x9c\xac"), name("e\xcc\x81"), op("\xcc"),
        name("x"), End},
       {name("t"), op("\xc3"), name("e"), op("\xcc"), name("x"), End}},
      // No letters: a sign, an ill-formed sequence, an overlong one, a cut-off
      // one, a Latin-1 byte; each ends the name.
      {"a\xc3\x97"
       "b c\xc3"
       "d e\xc0\xb6"
       "f g\xe6\x97 h\xe4i\n",
       {name("a"), op("\xc3"), name("b"), name("c"), op("\xc3"), name("d"), name("e"), op("\xc0"),
        name("f"), name("g"), op("\xe6"), name("h"), op("\xe4"), name("i"), End},
       {name("a"), op("\xc3"), name("b"), name("c"), op("\xc3"), name("d"), name("e"), op("\xc0"),
        name("f"), name("g"), op("\xe6"), name("h"), op("\xe4"), name("i"), End}},
      {"1_000 $FF_FF %1_0 &7_7 1_0.2_5e1_0\n",
       {number("1_000"), number("$FF_FF"), number("%1_0"), number("&7_7"), number("1_0.2_5e1_0"),
        End},
       {number("1"), name("_000"), number("$FF"), name("_FF"), number("%1"), name("_0"),
        number("&7"), name("_7"), number("1"), name("_0"), op("."), number("2"), name("_5e1_0"),
        End}},
      // Only between digits.
      {"1_ 2__3 4_x\n",
       {number("1"), name("_"), number("2"), name("__3"), number("4"), name("_x"), End},
       {number("1"), name("_"), number("2"), name("__3"), number("4"), name("_x"), End}},
      {"s := '''\n  it's x\n  '''; y\n",
       {name("s"), op(":"), String, name("y"), End},
       {name("s"), op(":"), String, name("it"), String, String, End}},
      // The block opens only where the quotes end their line, and closes only
      // where they begin one.
      {"s := ''' x\ny\n",
       {name("s"), op(":"), String, name("y"), End},
       {name("s"), op(":"), String, name("y"), End}},
      {"'''  \nx '''\n'''z\n", {String, name("z"), End}, {String, name("x"), String, String, End}},
      {"'''\nopen to the end\n",
       {String, End},
       {String, name("open"), name("to"), name("the"), name("end"), End}},
  };
  for (const ModeCase& c : cases) {
    for (const char* mode : {"{$MODE DELPHI}", "{$mode delphiunicode}"}) {
      std::vector<Told> expected{BraceDirective};
      expected.insert(expected.end(), c.delphi.begin(), c.delphi.end());
      EXPECT_EQ(fpcTokensOf(std::string(mode) + c.source), expected) << mode << c.source;
    }
    EXPECT_EQ(fpcTokensOf(c.source), c.fpc) << c.source;
    std::vector<Told> objfpc{BraceDirective};
    objfpc.insert(objfpc.end(), c.fpc.begin(), c.fpc.end());
    EXPECT_EQ(fpcTokensOf(std::string("{$MODE OBJFPC}") + c.source), objfpc) << c.source;
  }
  // The mode the source starts in counts as well as {$MODE}.
  ScanRig rig("x\xc3\xa4 := 1_0;\n", fpcOptions());
  TokenRecorder recorder;
  ASSERT_NE(findCompilerMode("DELPHI"), nullptr);
  EXPECT_EQ(scanFpcTokens(rig.reader, recorder, *findCompilerMode("DELPHI")),
            ScanOutcome::Finished);
  EXPECT_EQ(recorder.tokens, (std::vector<Told>{name("x\xc3\xa4"), op(":"), number("1_0"), End}));
  // In an ASM block the assembler's reading holds: its numbers run on over
  // "_" and letters alike, and its text is not Delphi's.
  EXPECT_EQ(
      fpcTokensOf("{$MODE DELPHI}asm mov '''\n end\n"),
      (std::vector<Told>{BraceDirective, name("asm"), name("mov"), String, name("end"), End}));
}

// Records each identifier with "+" when it is compiled, "-" when not.
struct CompiledNames {
  std::vector<std::string> names;
  bool token(Token& token) {
    if (token.kind == TokenKind::Identifier) {
      names.push_back(std::string(token.text) + (token.compiled ? "+" : "-"));
    }
    return true;
  }
  bool end() { return true; }
};

TEST(FpcLexer, CodeLeftOutByConditionalsIsToldNotCompiled) {
  ScanRig rig(
      "{$IFDEF LINUX} a {$ELSE} b {$IFDEF UNIX} c {$ENDIF} {$ENDIF} d\n"
      "{$DEFINE X}{$IF defined(X) and (FPC_FULLVERSION >= 30200)} e {$ELSE} f {$IFEND}\n"
      "{$IFNDEF X} g (* {$ENDIF} *) h {$ENDIF} i\n",
      fpcOptions());
  CompiledNames consumer;
  fpc::Lexer<CompiledNames> lexer(rig.reader, consumer, compilerModes[0]);
  EXPECT_EQ(lexer.run(), ScanOutcome::Finished);
  EXPECT_EQ(consumer.names,
            (std::vector<std::string>{"a+", "b-", "c-", "d+", "e+", "f-", "g-", "h-", "i+"}));
  EXPECT_TRUE(lexer.directives().warnings().empty());
}

// The lexer over programs that fpc compiles too: the markers M1 to M4 that
// the lexer finds defined at the end must be those fpc reports compiled.
TEST(FpcLexer, ReadsCommentsAndConditionalsAsFpcDoes) {
  struct Case {
    const char* mode;  // as -M and the mode table spell it
    const char* source;
    const char* defined;
  };
  const Case cases[] = {
      {"FPC", "program a;\n(* a (*) {$DEFINE M1} (* *)\n", "M1"},
      {"FPC", "program a;\n(*) {$DEFINE M1} *)\n", ""},
      {"FPC", "program a;\n(* a (* b *) {$DEFINE M1} *) {$DEFINE M2}\n", "M2"},
      {"DELPHI", "program a;\n{ { } {$DEFINE M1} //}\n", "M1"},
      {"DELPHI", "program a;\n(* (* *) {$DEFINE M1} (* *)\n", "M1"},
      {"FPC", "program a;\nuses sysutils;\n{$MODE DELPHI}\n{ { } {$DEFINE M1} //}\n", ""},
      {"FPC", "program a;\n{$MODE TP}\n{ { } {$DEFINE M1} //}\n", "M1"},
      {"FPC", "\xEF\xBB\xBFprogram a;\n{$MODE TP}\n{ { } {$DEFINE M1} //}\n", "M1"},
      {"FPC", "program a;\n{$MODESWITCH NESTEDCOMMENTS OFF}{ { } {$DEFINE M1} //}\n", "M1"},
      {"FPC", "program a;\n{$IFDEF NOPE} { {$ENDIF} } {$DEFINE M1} {$ENDIF} {$DEFINE M2}\n", "M2"},
      {"FPC",
       "program a;\n{$IFDEF LINUX}{$DEFINE M1}{$ELSE}{$DEFINE M2}{$ENDIF}\n"
       "const s = '{$DEFINE M3}'; // {$DEFINE M4}\n",
       "M1"},
  };
  constexpr const char* markers[] = {"M1", "M2", "M3", "M4"};
  std::string trailer;
  for (const char* marker : markers) {
    trailer += std::string("{$IFDEF ") + marker + "}{$INFO " + marker + "}{$ENDIF}";
  }
  trailer += "\nbegin end.\n";
  for (const Case& c : cases) {
    const std::string source = c.source + trailer;
    ScanRig rig(source, fpcOptions());
    CompiledNames consumer;
    fpc::Lexer<CompiledNames> lexer(rig.reader, consumer, *findCompilerMode(c.mode));
    EXPECT_EQ(lexer.run(), ScanOutcome::Finished);
    std::string defined;
    for (const char* marker : markers) {
      if (lexer.directives().macros().defined(marker)) {
        defined += (defined.empty() ? "" : " ") + std::string(marker);
      }
    }
    EXPECT_EQ(defined, c.defined) << c.source;
    const auto verdict = test::judgeWithFpc(source, std::string("-M") + c.mode);
    if (!verdict) continue;
    std::string compiled;
    for (const std::string& message : verdict->messages) {
      compiled += (compiled.empty() ? "" : " ") + message;
    }
    EXPECT_EQ(compiled, c.defined) << c.source << " as fpc reads it";
  }
}

TEST(FpcLexer, WarnsOfWhatIsLeftOpenAtTheEnd) {
  ScanRig rig("program p;\n{$IFDEF UNIX}\nbegin\n{ open\nend.\n", fpcOptions());
  CompiledNames consumer;
  fpc::Lexer<CompiledNames> lexer(rig.reader, consumer, *findCompilerMode("DELPHI"));
  EXPECT_EQ(lexer.run(), ScanOutcome::Finished);
  std::vector<std::string> seen;
  for (const DirectiveWarning& w : lexer.directives().warnings()) {
    seen.push_back(std::to_string(w.line) + ": " + w.text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"4: comment not closed before the end of the file",
                                            "2: {$IFDEF UNIX} is not closed"}));
}

TEST(FpcLexer, ReadsDirectives) {
  // Each from the default mode, where comments nest.
  struct Case {
    std::string_view text;
    bool nested;
  };
  const Case cases[] = {
      {"$MODE DELPHI", false},
      {"$mode\tobjfpc ", true},
      {"$MODE", true},
      {"$MODESWITCH NESTEDCOMMENTS-", false},
      {"$MODESWITCH NESTEDCOMMENTS -", true},  // fpc refuses the blank before the sign
      {"$MODESWITCH NESTEDCOMMENTSX", true},
      {"$ MODE TP", true},
      {"MODE TP", true},
  };
  for (const Case& c : cases) {
    DirectiveState state("", compilerModes[0]);
    state.directive(c.text, 1);
    EXPECT_EQ(state.nestedComments(), c.nested) << c.text;
  }
}

// Tokens that straddle the pieces of a line longer than the reader's buffer
// are read as on a short line.
bool namesIt(const std::vector<Told>& tokens, const std::string& text) {
  return std::find(tokens.begin(), tokens.end(), Told{Told::Identifier, text}) != tokens.end();
}

// Each program compiles only when its "^" is read the way the case says, so
// the compiler confirms every row.
TEST(FpcLexer, CaretIsAControlCharacterWhereTheCompilerReadsOne) {
  struct Case {
    const char* what;
    const char* source;
    const char* name;  // the word after a "^"
    bool listed;       // a name (pointer sign) or part of a constant
  };
  const std::vector<Case> cases = {
      {"assigned", "var c: char;\nbegin c := ^Q; end.\n", "Q", false},
      {"case labels", "var c: char;\nbegin case c of ^Q: ; ^Y, ^Z: ; end; end.\n", "Q", false},
      {"after a character code", "var s: string;\nbegin s := #13^Q'x'^J; end.\n", "Q", false},
      {"compared", "var c: char;\nbegin if c = ^Q then c := ^R; end.\n", "Q", false},
      {"in a set", "var c: char;\nbegin if c in [^A..^Q] then ; end.\n", "Q", false},
      {"a constant", "const k = ^Q;\nbegin end.\n", "Q", false},
      {"a typed constant's value", "const k: char = ^Q;\nbegin end.\n", "Q", false},
      {"a routine's argument", "begin writeln(^Q, ^W); end.\n", "Q", false},
      {"a pointer type", "type Q = integer; P = ^Q;\nbegin end.\n", "Q", true},
      {"an array of pointers", "type Q = integer; A = array[0..1] of ^Q;\nbegin end.\n", "Q", true},
      {"a variable's type", "type Q = integer;\nvar p: ^Q;\nbegin end.\n", "Q", true},
      {"a local variable's type",
       "type Q = integer;\nprocedure x; var p: ^Q; begin end;\nbegin end.\n", "Q", true},
      {"a typed constant's type", "type Q = integer;\nconst p: ^Q = nil;\nbegin end.\n", "Q", true},
      {"after a dereferenced name", "var p: ^integer; i: integer;\nbegin i := p^div 2; end.\n",
       "div", true},
      {"after a closing parenthesis",
       "var p: pointer; i: integer;\nbegin i := pinteger(p)^div 2; end.\n", "div", true},
      {"after a method's parameters",
       "{$mode objfpc}\ntype Q = integer;\n"
       "  C = class procedure M(var v: integer); end;\n  P = ^Q;\n"
       "procedure C.M(var v: integer); begin end;\nbegin end.\n",
       "Q", true},
      {"after a record's variant part",
       "type Q = integer;\n  R = record case b: boolean of true: (x: integer); end;\n"
       "  P = ^Q;\nbegin end.\n",
       "Q", true},
      {"in a body after a record type",
       "type R = record case b: boolean of true: (x: integer); end;\n"
       "var c: char;\nbegin case c of ^Q: ; end; end.\n",
       "Q", false},
  };
  for (const Case& c : cases) {
    const std::string source = std::string("program t;\n") + c.source;
    EXPECT_EQ(namesIt(fpcTokensOf(source), c.name), c.listed) << c.what;
    if (const auto verdict = test::judgeWithFpc(source)) {
      for (const std::string& line : verdict->lines) {
        EXPECT_EQ(line.find("Error"), std::string::npos) << c.what << ": " << line;
      }
    }
  }
  if (!test::fpcAvailable()) GTEST_SKIP() << "fpc is not installed: the cases were not compiled";
}

// Inside ASM ... END only names the Pascal code filed already are recorded;
// mnemonics, registers, numbers and the assembler's strings are not names.
TEST(FpcLexer, AssemblerWordsAreNamesOnlyWhenPascalFiledThem) {
  const std::string source =
      "program t;\n"                                         // 1
      "var counter: longint;\n"                              // 2
      "procedure att; assembler; nostackframe;\n"            // 3
      "asm\n"                                                // 4
      "  movl counter(%rip), %eax\n"                         // 5
      "  addl $0x10, %eax // later\n"                        // 6
      "  movl %eax, counter(%rip)\n"                         // 7
      "  jmp .Ldone\n"                                       // 8
      "  .ascii \"end x\"\n"                                 // 9
      ".Ldone:\n"                                            // 10
      "end;\n"                                               // 11
      "{$asmmode intel}\n"                                   // 12
      "procedure intel; assembler; nostackframe;\n"          // 13
      "asm\n"                                                // 14
      "  mov eax, 0FFh\n"                                    // 15
      "  mov dword ptr [counter], eax\n"                     // 16
      "end;\n"                                               // 17
      "var later: longint;\n"                                // 18
      "begin counter := 1; later := 2; att; intel; end.\n";  // 19
  ScanRig rig(source, fpcOptions());
  ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
  EXPECT_EQ(rig.linesOf("COUNTER"), (std::vector<std::int32_t>{2, 5, 7, 16, 19}));
  EXPECT_EQ(rig.linesOf("END"), (std::vector<std::int32_t>{11, 17, 19}));
  EXPECT_EQ(rig.linesOf("ASM"), (std::vector<std::int32_t>{4, 14}));
  EXPECT_EQ(rig.linesOf("LATER"), (std::vector<std::int32_t>{18, 19}));
  // Every sign that opens a number outside an ASM block opens one inside.
  for (const char* block : {"asm mov r0, #0x1F end", "asm #1 &7 %1 $F end", "asm # end"}) {
    EXPECT_EQ(fpcTokensOf(block).back(), End) << block;
  }
  for (const char* word : {"MOVL", "EAX", "RIP", "ADDL", "X10", "JMP", "LDONE", "ASCII", "X", "MOV",
                           "FFH", "DWORD", "PTR"}) {
    EXPECT_EQ(rig.slotOf(word), 0) << word;
  }
  if (const auto verdict = test::judgeWithFpc(source)) {
    for (const std::string& line : verdict->lines) {
      EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    }
  }
}

TEST(FpcLexer, LongLinesInPieces) {
  for (std::size_t pad = 65536 - 12; pad < 65536 + 2; ++pad) {
    const std::string source = std::string(pad, ' ') +
                               "LongName(*c*)//x\n"
                               "1..Tail $FF 'ab''c' {\n}done\n";
    EXPECT_EQ(fpcTokensOf(source),
              (std::vector<Told>{name("LongName"), Paren, Slashes, number("1"), name("Tail"),
                                 number("$FF"), String, Brace, name("done"), End}))
        << pad;
  }
  // Nested braces across pieces: the close found in one piece is not
  // taken for one in the next.
  for (const std::size_t opens : {65535u, 65536u, 65537u, 200000u}) {
    const std::string source = std::string(opens, '{') + std::string(opens - 1, '}') + "} x\n";
    EXPECT_EQ(fpcTokensOf(source), (std::vector<Told>{Brace, name("x"), End})) << opens;
    EXPECT_EQ(fpcTokensOf(std::string(opens, '{') + "}\nx\n"), (std::vector<Told>{Brace, End}));
  }
  // A Delphi name across pieces goes on over the letters of the next one.
  for (std::size_t pad = 65536 - 20; pad < 65536 + 2; pad += 2) {
    const std::string source = "{$MODE DELPHI}" + std::string(pad, ' ') +
                               "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"
                               "b\xc3\xa4 x\n";
    const std::vector<Told> tokens = fpcTokensOf(source);
    ASSERT_EQ(tokens.size(), 4u) << pad;
    EXPECT_EQ(tokens[2], name("x")) << pad;
  }
  // A name longer than a key is handed over at a key's width or more.
  const std::string longName(70000, 'n');
  const std::vector<Told> tokens = fpcTokensOf(longName + " x\n");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].text.substr(0, 32), longName.substr(0, 32));
  EXPECT_EQ(tokens[1], name("x"));
}

TEST(FpcLexer, TellsWhereEachTokenStands) {
  struct Case {
    const char* source;
    std::vector<std::string> spans;
  };
  const std::vector<Case> cases = {
      {"x := 'ab'; { c\n d } // e\n  1.5 Name\n",
       {"I1:0-1", "S1:5-9", "C1:11-2:4", "C2:5-end", "N3:2-5", "I3:6-10"}},
      {"(* a\n*)&begin 0..Max #$0D'x\n",
       {"C1:0-2:2", "I2:3-8", "N2:9-10", "I2:12-15", "N2:16-20", "S2:20-end"}},
      {"a { never closed\n", {"I1:0-1", "C1:2-end"}},
  };
  for (const Case& c : cases) {
    ScanRig rig(c.source, fpcOptions());
    test::SpanRecorder recorder(rig.tokens);
    EXPECT_EQ(scanFpcTokens(rig.reader, recorder), ScanOutcome::Finished);
    EXPECT_EQ(recorder.spans, c.spans) << c.source;
  }
  // A name across the pieces of a very long line is one span.
  const std::string longName(70000, 'a');
  ScanRig rig(longName + " b\n", fpcOptions());
  test::SpanRecorder recorder(rig.tokens);
  EXPECT_EQ(scanFpcTokens(rig.reader, recorder), ScanOutcome::Finished);
  EXPECT_EQ(recorder.spans, (std::vector<std::string>{"I1:0-70000", "I1:70001-70002"}));
}

// The routine mark in FPC: also after CONSTRUCTOR and DESTRUCTOR, past
// comments, and cleared by any other character before the name.
TEST(FpcLexer, RoutineMarks) {
  struct Case {
    const char* source;
    const char* name;
    int flag;
  };
  const Case cases[] = {
      {"procedure Foo;\n", "FOO", 1},
      {"Function F(x: integer): integer;\n", "F", 1},
      {"Function F(x: integer): integer;\n", "X", 0},
      {"constructor Create;\n", "CREATE", 1},
      {"DESTRUCTOR Destroy; override;\n", "DESTROY", 1},
      {"procedure {draw} (* it *) // all\n  Foo;\n", "FOO", 1},
      {"TFunc = function(x: Integer): Integer;\n", "X", 0},
      {"procedure ;Foo\n", "FOO", 0},
      {"procedure 'x' Foo\n", "FOO", 0},
      {"procedure &Foo;\n", "FOO", 1},
      {"&procedure Foo;\n", "FOO", 0},
  };
  for (const Case& c : cases) {
    ScanRig rig(c.source, fpcOptions());
    ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
    const int slot = rig.slotOf(c.name);
    ASSERT_NE(slot, 0) << c.source;
    EXPECT_EQ(rig.table.symbol(slot).routineFlag, c.flag) << c.source << " " << c.name;
  }
  // The other dialects keep their rules: a comment clears the mark, and
  // CONSTRUCTOR sets none.
  for (const char* source : {"procedure {draw} Foo;\n", "constructor Foo;\n"}) {
    ScanRig rig(source);
    ASSERT_EQ(rig.scan(), ScanOutcome::Finished);
    EXPECT_EQ(rig.table.symbol(rig.slotOf("FOO")).routineFlag, 0) << source;
  }
}

}  // namespace
}  // namespace kelda
