/*
 * Tests how Free Pascal directives are parsed, how {$IF} expressions are evaluated, and how a
 * DirectiveState follows a source to tell active code, comment nesting and warnings. The first two
 * tests call the parsing and evaluating functions directly. The later ones drive small programs
 * through activeMessages, which plays the lexer's part and hands the state directives and tokens
 * in source order. In the judged tables a single expected string is held against both the state
 * and, where fpc is installed, the compiler's own messages. The last test holds the predefined
 * tables against what fpc reports.
 */
#include "scanner/directive_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/predefined_symbols.h"
#include "support/fpc_judge.h"

namespace kelda {
namespace {

// The input is the inside of a comment, so it must begin with "$" at once: a blank before or after
// that sign gives NotDirective. "$I" has four readings, told apart by what follows: a sign makes
// it a switch, "%" a text macro, a file name an include, and nothing at all Other.
TEST(Directive, ReadAsTheCompilerReadsIt) {
  struct Case {
    std::string_view text;
    DirectiveKind kind;
    // The argument is trimmed and loses its quotes but keeps its case. For switches it includes
    // the letter itself, as in "R+,Q-", because the letters are the content there.
    std::string_view argument;
  };
  const Case cases[] = {
      {"$ifdef Debug", DirectiveKind::IfDef, "Debug"},
      {"$IfNDef  X ", DirectiveKind::IfNDef, "X"},
      {"$if FPC_FULLVERSION >= 30200", DirectiveKind::If, "FPC_FULLVERSION >= 30200"},
      {"$ELSEIF defined(A)", DirectiveKind::ElseIf, "defined(A)"},
      {"$endif DEBUG", DirectiveKind::EndIf, "DEBUG"},
      {"$IFEND", DirectiveKind::IfEnd, ""},
      {"$I+", DirectiveKind::Switches, "I+"},
      {"$i-", DirectiveKind::Switches, "i-"},
      {"$R+,Q-", DirectiveKind::Switches, "R+,Q-"},
      {"$I %DATE%", DirectiveKind::TextMacro, "%DATE%"},
      {"$i classesh.inc", DirectiveKind::Include, "classesh.inc"},
      {"$INCLUDE 'my file.inc'", DirectiveKind::Include, "my file.inc"},
      {"$I", DirectiveKind::Other, ""},
      {"$mode delphi", DirectiveKind::Mode, "delphi"},
      {"$ModeSwitch NestedComments OFF", DirectiveKind::ModeSwitch, "NestedComments OFF"},
      {"$H+", DirectiveKind::Switches, "H+"},
      {"$linklib c", DirectiveKind::Other, "c"},
      {"$ DEFINE X", DirectiveKind::NotDirective, ""},
      {" $DEFINE X", DirectiveKind::NotDirective, ""},
  };
  for (const Case& c : cases) {
    const Directive directive = parseDirective(c.text);
    EXPECT_EQ(directive.kind, c.kind) << c.text;
    EXPECT_EQ(directive.argument, c.argument) << c.text;
  }
  // The symbol ends where ":=" begins and is put in upper case, the value is what follows ":="
  // without its outer blanks.
  EXPECT_EQ(directiveSymbol(" debug_2:=5"), "DEBUG_2");
  EXPECT_EQ(defineValue("X := 5 "), "5");
}

TEST(DirectiveExpression, OutcomesOfTheCompilersOperators) {
  MacroTable macros;
  // Three kinds of operand: A is defined without a value, V holds an integer, and S holds text
  // that is no number.
  macros.define("A");
  macros.define("V", "30202");
  macros.define("S", "linux");
  struct Case {
    std::string_view expression;
    // Unknowable is kept apart from Malformed: the first is a proper question that needs the
    // compiler's knowledge of types or constants, the second has no answer at all. The state takes
    // both as false but words its warnings differently.
    ConditionOutcome outcome;
  };
  // Worked values: 30202 div 100 is 302, and 302 mod 100 is 2. "$10 + %11 + &7" mixes hexadecimal,
  // binary and octal, 16 + 3 + 7 = 26. "not" binds before "or", so "not (V >= 30202) or false" is
  // false or false.
  const Case cases[] = {
      {"defined(A) and not defined(B)", ConditionOutcome::True},
      {"defined(B) or (V > 30000)", ConditionOutcome::True},
      {"not (V >= 30202) or false", ConditionOutcome::False},
      {"V div 100 mod 100 = 2", ConditionOutcome::True},
      {"$10 + %11 + &7 = 26", ConditionOutcome::True},
      {"(1 shl 4) = 16", ConditionOutcome::True},
      {"S = 'linux'", ConditionOutcome::True},
      // Pascal's precedence: "and" binds before "=", as the compiler reads.
      {"V = 30202 and defined(A)", ConditionOutcome::Malformed},
      {"declared(TObject)", ConditionOutcome::Unknowable},
      {"sizeof(pointer) = 8", ConditionOutcome::True},
      {"sizeof(TFoo) = 8", ConditionOutcome::Unknowable},
      {"sizeof(a.b) = 8", ConditionOutcome::Unknowable},
      {"sizeof(byte", ConditionOutcome::Malformed},
      {"MaxItems > 10", ConditionOutcome::Unknowable},
      // A known operand decides "and" and "or" alone.
      {"defined(B) and declared(X)", ConditionOutcome::False},
      {"defined(A) or (sizeof(x) = 4)", ConditionOutcome::True},
      {"A", ConditionOutcome::Malformed},  // a symbol without value
      {"V", ConditionOutcome::Malformed},  // an integer is not a truth
      {"defined(A", ConditionOutcome::Malformed},
      {"1 div 0 = 1", ConditionOutcome::Malformed},
      {"", ConditionOutcome::Malformed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evaluateCondition(c.expression, macros), c.outcome) << c.expression;
  }
}

// Reads a small fixture as the lexer will: the directives of its comments
// go to the state, the words and punctuation of active code as tokens. It
// answers the texts of the {$INFO} directives of active code.
std::vector<std::string> activeMessages(DirectiveState& state, std::string_view source) {
  std::vector<std::string> messages;
  std::uint64_t line = 1;
  std::size_t at = 0;
  // Directives of rejected branches are passed on too, since the state must see their {$ELSE} and
  // {$ENDIF} to know when code becomes active again. The active() test applies just to collecting
  // the message.
  auto directive = [&](std::string_view text) {
    const Directive read = state.directive(text, line);
    if (read.name == "INFO" && state.active()) messages.push_back(read.argument);
  };
  while (at < source.size()) {
    const char c = source[at];
    if (c == '\n') {
      ++line;
      ++at;
    } else if (c == '{') {
      const std::size_t close = source.find('}', at);
      // The directive is handed over before its comment is skipped, so it carries the line on
      // which the comment opens, even if the comment spans several lines.
      if (source[at + 1] == '$') directive(source.substr(at + 1, close - at - 1));
      std::size_t depth = 1;
      // The opening brace is already counted in depth, so the scan starts behind it. For "{ { }
      // {$DEFINE FLAT} //}" with nesting, depth runs 1, 2, 1, 2, 1, 0 and the whole text is
      // skipped. Without nesting the first "}" ends the comment, the DEFINE is read next, and "//"
      // hides the last brace.
      for (++at; at < source.size() && depth > 0; ++at) {
        if (source[at] == '\n') ++line;
        if (source[at] == '{' && state.nestedComments()) ++depth;
        if (source[at] == '}') --depth;
      }
    } else if (source.substr(at, 2) == "(*") {
      // The search starts past the opening "(*", so its star cannot serve as the star of the
      // close.
      const std::size_t close = source.find("*)", at + 2);
      if (source[at + 2] == '$') directive(source.substr(at + 2, close - at - 2));
      // The jump to the close passes over line ends that the main loop would have counted, so they
      // are added here to keep warning lines right.
      line += static_cast<std::uint64_t>(std::count(&source[at], &source[close], '\n'));
      at = close + 2;
    } else if (source.substr(at, 2) == "//") {
      // Stops on the line end rather than behind it, so that the branch for '\n' counts the line.
      at = source.find('\n', at);
    } else if (c == ' ') {
      ++at;
    } else {
      // Letters, digits and "_" run together into one token; any other character is a token by
      // itself.
      std::size_t end = at + 1;
      auto word = [](char w) { return std::isalnum(static_cast<unsigned char>(w)) || w == '_'; };
      if (word(c)) {
        while (end < source.size() && word(source[end])) ++end;
      }
      std::string token(source.substr(at, end - at));
      for (char& t : token) t = static_cast<char>(std::toupper(static_cast<unsigned char>(t)));
      // Tokens matter because they close the stretch in which {$MODE} is accepted: after "uses" a
      // mode is ignored. Words in rejected code must not close it, so they are held back.
      if (state.active()) state.token(token);
      at = end;
    }
  }
  // Tells the state that the input is over, the earliest point at which a conditional can be known
  // to be left open.
  state.finish();
  return messages;
}

// Keeps order and repeats, so a comparison checks both. An empty list gives "", which is how a
// case says that no message is active. A message holding a blank would look like two, hence the
// one-word texts in the fixtures.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Each source is also compiled by fpc, whose {$INFO} messages must be the
// ones the state finds active, so that the table cannot drift from it.
struct JudgedCase {
  std::string_view name;
  // Empty stands for the FPC mode, and fpc is then run without an -M option.
  std::string_view mode;  // the -M option, as --mode gives it
  std::string_view source;
  std::string_view active;   // the {$INFO} texts of compiled code
  // Empty is a demand as well: the state must then have no warning.
  std::string_view warning;  // a piece of the first warning, or nothing
};

void expectJudged(const JudgedCase& c) {
  std::string name(c.mode.empty() ? "FPC" : c.mode);
  for (char& n : name) n = static_cast<char>(std::toupper(static_cast<unsigned char>(n)));
  const CompilerMode* mode = findCompilerMode(name);
  // The assertion leaves this function before the null pointer is dereferenced, and the remaining
  // cases still run.
  ASSERT_NE(mode, nullptr) << c.name;
  DirectiveState state("t.pas", *mode);
  // The run has to come before the checks below, because it is what fills the state's warnings.
  EXPECT_EQ(joined(activeMessages(state, c.source)), c.active) << c.name;
  if (c.warning.empty()) {
    EXPECT_TRUE(state.warnings().empty())
        << c.name << ": " << (state.warnings().empty() ? "" : state.warnings()[0].text);
  } else {
    ASSERT_FALSE(state.warnings().empty()) << c.name;
    EXPECT_NE(state.warnings()[0].text.find(c.warning), std::string::npos)
        << c.name << ": " << state.warnings()[0].text;
  }
  std::string options;
  if (!c.mode.empty()) options = "-M" + std::string(c.mode);
  const auto verdict = test::judgeWithFpc(c.source, options);
  // Without a verdict from the compiler, the case rests on the state's half alone.
  if (!verdict) return;
  EXPECT_EQ(joined(verdict->messages), c.active) << c.name << " as fpc reads it";
}

// A missing fpc is reported once per table instead of skipping the test, since the state's answers
// can be checked without it.
void runJudged(std::span<const JudgedCase> cases) {
  if (!test::fpcAvailable()) {
    std::fprintf(stderr, "fpc is not installed: the table is not checked against it\n");
  }
  for (const JudgedCase& c : cases) expectJudged(c);
}

TEST(DirectiveState, ConditionalsAsFpcDecides) {
  // The sources must be whole programs because fpc compiles them as well. Rejected branches carry
  // messages of their own, so a branch wrongly taken shows up as an extra word: "{$IF 3 <> 3}"
  // with "{$ELSEIF 1 < 2}" must give "b" and neither "a" nor "c".
  const JudgedCase cases[] = {
      {"ifdef and else", "",
       "program a;\n{$IFDEF LINUX}{$INFO linux}{$ELSE}{$INFO other}{$ENDIF}\n"
       "{$IFNDEF WINDOWS}{$INFO notwin}{$ENDIF}\nbegin end.\n",
       "linux notwin", ""},
      {"define and undef, only in active code", "",
       "program a;\n{$IFDEF NOPE}{$DEFINE Y}{$ENDIF}{$IFDEF Y}{$INFO y}{$ENDIF}\n"
       "{$DEFINE Z}{$IFDEF z}{$INFO z}{$ENDIF}{$UNDEF Z}{$IFDEF Z}{$INFO still}{$ENDIF}\n"
       "{$IFDEF NOPE}{$UNDEF FPC}{$ENDIF}{$IFDEF FPC}{$INFO fpc}{$ENDIF}\nbegin end.\n",
       "z fpc", ""},
      {"nesting to depth, inner branches of a rejected one stay off", "",
       "program a;\n{$IFDEF NOPE}\n{$IFDEF FPC}{$INFO inner}{$ELSE}{$INFO innerelse}{$ENDIF}\n"
       "{$ELSE}\n{$IFDEF FPC}{$IFDEF UNIX}{$IFNDEF NOPE}{$INFO deep}{$ENDIF}{$ENDIF}{$ENDIF}\n"
       "{$ENDIF}\nbegin end.\n",
       "deep", ""},
      {"an ifndef inside a rejected branch stays off", "",
       "program a;\n{$IFDEF NOPE}\n{$IFNDEF NOPE}{$INFO ndef}{$ELSE}{$INFO ndefelse}{$ENDIF}\n"
       "{$ENDIF}\nbegin end.\n",
       "", ""},
      {"if, elseif, else: the first true branch only", "",
       "program a;\n{$IF defined(FPC)}{$INFO one}{$ELSEIF defined(FPC)}{$INFO two}"
       "{$ELSE}{$INFO three}{$ENDIF}\n"
       "{$IF 3 <> 3}{$INFO a}{$ELSEIF 1 < 2}{$INFO b}{$ELSE}{$INFO c}{$IFEND}\nbegin end.\n",
       "one b", ""},
      {"the compiler's numeric macros", "",
       "program a;\n{$IF FPC_FULLVERSION >= 30200}{$INFO v32}{$ENDIF}\n"
       "{$IF (FPC_VERSION = 3) and (FPC_RELEASE < 3)}{$INFO v3}{$ENDIF}\n"
       "{$IFDEF FPC_FULLVERSION}{$INFO def}{$ENDIF}\n"
       "{$IF defined(CPUX86_64) and defined(CPU64) and defined(ENDIAN_LITTLE)}{$INFO cpu}"
       "{$ENDIF}\nbegin end.\n",
       "v32 v3 def cpu", ""},
      {"ifopt takes the defaults of the mode and the switches set", "",
       "program a;\n{$IFOPT R+}{$INFO r}{$ENDIF}{$IFOPT I+}{$INFO i}{$ENDIF}\n"
       "{$R+,Q-}{$I-}{$IFOPT R+}{$INFO r2}{$ENDIF}{$IFOPT i-}{$INFO i2}{$ENDIF}\n"
       "{$IFOPT H+}{$INFO h}{$ENDIF}\nbegin end.\n",
       "i r2 i2", ""},
      {"delphi has long strings on", "delphi",
       "program a;\n{$IFOPT H+}{$INFO h}{$ENDIF}\nbegin end.\n", "h", ""},
      {"a macro's value", "",
       "program a;\n{$MACRO ON}{$DEFINE X:=5}\n{$IF X = 5}{$INFO x5}{$ENDIF}\nbegin end.\n", "x5",
       ""},
      {"declared takes the default and warns", "",
       "program a;\n{$IF declared(writeln)}{$INFO d}{$ENDIF}\nbegin end.\n", "", "only compiling"},
      // After the heading, once System is loaded, as the compiler knows them.
      {"a built-in type's size is the target's", "",
       "program a;\nconst c = 1;\n{$IF SizeOf(Extended) = 10}{$INFO ext}{$ENDIF}\n"
       "{$IF (sizeof(pointer) = 8) and (SIZEOF ( PtrUInt ) = sizeof(qword))}{$INFO ptr}{$ENDIF}\n"
       "begin end.\n",
       "ext ptr", ""},
  };
  runJudged(cases);
}

// FLAT is the probe for nesting: it becomes defined when comments do not nest. The case that
// switches nesting off, on and off again undefines FLAT after the first probe, or "on" would be
// reported from the old definition; its answer is therefore "off minus".
TEST(DirectiveState, ModesAsFpcTakesThem) {
  // "{ { } {$DEFINE FLAT} //}" is one comment where comments nest; where
  // they do not, the DEFINE is read.
  const JudgedCase cases[] = {
      {"mode symbol from the command line", "objfpc",
       "program a;\n{$IFDEF FPC_OBJFPC}{$INFO objfpc}{$ENDIF}\nbegin end.\n", "objfpc", ""},
      {"delphiunicode defines unicode", "delphiunicode",
       "program a;\n{$IF defined(FPC_DELPHI) and defined(UNICODE)}{$INFO du}{$ENDIF}\n"
       "begin end.\n",
       "du", ""},
      {"mode after the heading turns nesting off", "",
       "program a;\n{$MODE DELPHI}\n{$IFDEF FPC_DELPHI}{$INFO delphi}{$ENDIF}\n"
       "{ { } {$DEFINE FLAT} //}\n{$IFDEF FLAT}{$INFO flat}{$ENDIF}\nbegin end.\n",
       "delphi flat", ""},
      {"mode default is fpc and keeps nesting", "delphi",
       "program a;\n{$MODE DEFAULT}\n{ { } {$DEFINE FLAT} //}\n{$IFDEF FLAT}{$INFO flat}"
       "{$ENDIF}\n{$IFDEF FPC_DELPHI}{$INFO delphi}{$ENDIF}\nbegin end.\n",
       "", ""},
      {"an unknown mode changes nothing", "",
       "program a;\n{$MODE FOO}\n{ { } {$DEFINE FLAT} //}\n{$IFDEF FLAT}{$INFO flat}{$ENDIF}\n"
       "begin end.\n",
       "", "unknown mode FOO"},
      {"mode after uses is misplaced", "",
       "program a;\nuses sysutils;\n{$MODE DELPHI}\n{$IFDEF FPC_DELPHI}{$INFO delphi}{$ENDIF}\n"
       "begin end.\n",
       "", "ignored"},
      {"mode in a unit right after interface", "",
       "unit judged;\ninterface\n{$MODE DELPHI}\n{$IFDEF FPC_DELPHI}{$INFO delphi}{$ENDIF}\n"
       "implementation\nend.\n",
       "delphi", ""},
      {"mode in an inactive branch is not applied", "",
       "program a;\n{$IFDEF NOPE}{$MODE DELPHI}{$ENDIF}\n"
       "{$IFDEF FPC_DELPHI}{$INFO delphi}{$ENDIF}\nbegin end.\n",
       "", ""},
      {"modeswitch nestedcomments off, -, on", "",
       "program a;\n{$MODESWITCH NESTEDCOMMENTS OFF}\n{ { } {$DEFINE FLAT} //}\n"
       "{$IFDEF FLAT}{$INFO off}{$ENDIF}{$UNDEF FLAT}\n"
       "{$MODESWITCH NestedComments on}\n{ { } {$DEFINE FLAT} //}\n"
       "{$IFDEF FLAT}{$INFO on}{$ENDIF}\n"
       "{$MODESWITCH NESTEDCOMMENTS-}\n{ { } {$DEFINE FLAT} //}\n"
       "{$IFDEF FLAT}{$INFO minus}{$ENDIF}\nbegin end.\n",
       "off minus", ""},
      {"modeswitch nestedcomments alone turns nesting on", "delphi",
       "program a;\n{$MODESWITCH NESTEDCOMMENTS}\n{ { } {$DEFINE FLAT} //}\n"
       "{$IFDEF FLAT}{$INFO flat}{$ENDIF}\nbegin end.\n",
       "", ""},
  };
  runJudged(cases);
}

TEST(DirectiveState, WarningsNameTheirLines) {
  const CompilerMode& fpc = *findCompilerMode("FPC");
  DirectiveState state("u.pas", fpc);
  // The collected messages are dropped here, as the warnings are what counts. The source leaves
  // conditionals open on purpose and so is not given to fpc.
  activeMessages(state,
                 "program a;\n{$ENDIF}\n{$ELSE}\n{$IF declared(X)}{$ENDIF}\n"
                 "{$IF sizeof(X) = 1}{$ENDIF}\n{$IF FOO(}{$ENDIF}\n{$IFDEF DEBUG}\n{$IF X = 1}\n");
  std::vector<std::string> seen;
  for (const DirectiveWarning& w : state.warnings()) {
    EXPECT_EQ(w.file, "u.pas");
    seen.push_back(std::to_string(w.line) + ": " + w.text);
  }
  // What compiling alone knows is warned of once in a file; the conditionals
  // left open are named at their own lines.
  const std::vector<std::string> expected = {
      "2: {$ENDIF} without {$IF}",
      "3: {$ELSE} without {$IF}",
      "4: {$IF} depends on what only compiling knows; taken as false",
      "6: {$IF} cannot be evaluated; taken as false",
      "7: {$IFDEF DEBUG} is not closed",
      "8: {$IF X = 1} is not closed",
  };
  EXPECT_EQ(seen, expected);
}

TEST(DirectiveState, OptionsChangeThePredefinedSymbols) {
  // Defines use the same "NAME:=value" form as {$DEFINE}. The undefine is given in lower case and
  // must still remove UNIX, while its neighbour LINUX stays.
  const std::vector<std::string> defines = {"DEBUG", "LEVEL:=3"};
  const std::vector<std::string> undefines = {"unix"};
  DirectiveState state("o.pas", *findCompilerMode("TP"), defines, undefines);
  const MacroTable& macros = state.macros();
  EXPECT_TRUE(macros.defined("DEBUG"));
  EXPECT_EQ(*macros.value("LEVEL"), "3");
  EXPECT_FALSE(macros.defined("UNIX"));
  EXPECT_TRUE(macros.defined("LINUX"));
  EXPECT_TRUE(macros.defined("FPC_TP"));
  EXPECT_FALSE(state.nestedComments());
}

// The table of predefined symbols is what the installed compiler defines.
TEST(PredefinedSymbols, AreThoseOfTheInstalledCompiler) {
  if (!test::fpcAvailable()) GTEST_SKIP() << "fpc is not installed";
  // The option makes fpc print its full messages, among them the lines on macros that are picked
  // apart below.
  const auto verdict = test::judgeWithFpc("program a;\nbegin end.\n", "-va");
  ASSERT_TRUE(verdict);
  std::vector<std::string> defined;
  std::vector<std::string> valued;
  for (const std::string& line : verdict->lines) {
    const std::size_t at = line.find("Macro defined: ");
    // 15 is the length of "Macro defined: ", so the rest of the line is the symbol.
    if (at != std::string::npos) defined.push_back(line.substr(at + 15));
    const std::size_t set = line.find(" set to ");
    const std::size_t macro = line.find("Macro ");
    if (set != std::string::npos && macro != std::string::npos) {
      // 6 and 8 are the lengths of "Macro " and " set to ". "Macro FPC_VERSION set to 3" has its
      // second piece at 17, so the name takes 17 - 0 - 6 = 11 characters and the result is
      // "FPC_VERSION=3".
      valued.push_back(line.substr(macro + 6, set - macro - 6) + "=" + line.substr(set + 8));
    }
  }
  // Checked in both directions, here for symbols fpc does not define and below for symbols the
  // table lacks. The order of the symbols does not matter.
  for (const std::string_view symbol : predefinedSymbols) {
    EXPECT_NE(std::find(defined.begin(), defined.end(), symbol), defined.end()) << symbol;
  }
  for (const std::string& symbol : defined) {
    EXPECT_NE(std::find(predefinedSymbols.begin(), predefinedSymbols.end(), symbol),
              predefinedSymbols.end())
        << symbol << " is defined by fpc but not in the table";
  }
  std::vector<std::string> table;
  for (const PredefinedValue& row : predefinedValues) {
    table.push_back(std::string(row.name) + "=" + std::to_string(row.value));
  }
  // Unlike the symbols, the values are compared as whole lists, so the table's rows must stand in
  // the order in which fpc prints them.
  EXPECT_EQ(valued, table);
}

}  // namespace
}  // namespace kelda
