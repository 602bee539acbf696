/*
 * Pins how a command tail becomes two file names, a set of options, or a refusal. Most tests hand
 * a tail to a shared helper, which runs the parser once over default options and returns
 * everything it wrote; the outputs start as marked placeholders, so a test can tell a value the
 * parser left alone from one it set. Case tables then cover joining the arguments, the names and
 * their extensions, the option words, the refusals, and the search for an existing source under
 * FPC.
 */
#include "options/command_line.h"

#include <string>

#include <gtest/gtest.h>

#include "options/run_options_printer.h"
#include "support/temp_dir.h"

namespace kelda {
namespace {

// The placeholders are in small letters and the parser gives names in capitals, so a placeholder
// seen afterwards means that the output was not written.
struct Parsed {
  bool accepted = false;
  bool namesGiven = false;
  std::string input = "<input>";
  std::string listing = "<listing>";
  std::string refused = "<refused>";
  RunOptions options;
};

// Starts from a new Parsed on every call, so no option or name carries over from one tail to the
// next.
Parsed parse(std::string_view tail) {
  Parsed p;
  p.accepted = parseCommandLine(tail, p.options, p.input, p.listing, p.namesGiven, p.refused);
  return p;
}

// Argument 0, the program name, is skipped. Blanks inside an argument stay, and an empty last
// argument still gets its separator, so "a  b" and "" give "a  b " with a blank at the end.
TEST(CommandTail, JoinsTheArgumentsWithSingleBlanks) {
  const char* none[] = {"kelda"};
  const char* some[] = {"kelda", "/b", "prog", "out.lst"};
  const char* inner[] = {"kelda", "a  b", ""};
  EXPECT_EQ(commandTail(1, none), "");
  EXPECT_EQ(commandTail(4, some), "/b prog out.lst");
  EXPECT_EQ(commandTail(3, inner), "a  b ");
}

// A derived listing name is cut at the first dot: A.B.C gives A.LST, and a path that starts with
// ".." gives just .LST. Option words are taken out before the names are read, so what they leave
// behind can become a name. In "/ll=100/pl=50 prog" the width word takes eight characters,
// including the next slash, and PL=50 is left as the input name.
TEST(CommandLine, TakesTheNamesFromTheTail) {
  struct Case {
    const char* tail;
    bool namesGiven;
    const char* input;
    const char* listing;
  } cases[] = {
      {"", false, "<input>", "<listing>"},
      {"    ", false, "<input>", "<listing>"},
      {"prog", true, "PROG.PAS", "PROG.LST"},
      {"  prog  ", true, "PROG.PAS", "PROG.LST"},
      {"prog.lst", false, "PROG.LST", "<listing>"},
      {"a.b.c", true, "A.B.C", "A.LST"},
      {"..\\src\\prog", true, "..\\SRC\\PROG", ".LST"},
      {"prog lpt1", true, "PROG.PAS", "LPT1:"},
      {"prog lpt1:", true, "PROG.PAS", "LPT1:"},
      {"prog LPT2", true, "PROG.PAS", "LPT2:"},
      {"prog com1", true, "PROG.PAS", "COM1:"},
      {"prog com2:", true, "PROG.PAS", "COM2:"},
      {"prog prn", true, "PROG.PAS", "PRN.LST"},
      {"prog lpt3", true, "PROG.PAS", "LPT3.LST"},
      {"prog out.", true, "PROG.PAS", "OUT."},
      {"prog out extra", true, "PROG.PAS", "OUT.LST"},
      {"prog   out", true, "PROG.PAS", "OUT.LST"},
      {"prog.pas /b", true, "PROG.PAS", "PROG.LST"},
      {"/b", false, "<input>", "<listing>"},
      {"  /b   /r  ", false, "<input>", "<listing>"},
      {"/ll=100/pl=50 prog", true, "PL=50.PAS", "PROG.LST"},
      {"/bogus prog", true, "OGUS.PAS", "PROG.LST"},
      {"p\trog", true, "P\tROG.PAS", "P\tROG.LST"},  // only the blank separates
      // The page takes its own extension, given or derived.
      {"prog /html", true, "PROG.PAS", "PROG.HTM"},
      {"prog out /html", true, "PROG.PAS", "OUT.HTM"},
      {"prog out.lst /html", true, "PROG.PAS", "OUT.LST"},
      {"prog lpt1 /html", true, "PROG.PAS", "LPT1:"},
      {"prog.htm /html", false, "PROG.HTM", "<listing>"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.tail);
    EXPECT_TRUE(p.accepted) << c.tail;
    EXPECT_EQ(p.namesGiven, c.namesGiven) << c.tail;
    // The names are compared even when namesGiven is false, since the input may be set by then:
    // "prog.lst" yields PROG.LST as input, the derived listing would be the same file, and the
    // listing stays untouched.
    EXPECT_EQ(p.input, c.input) << c.tail;
    EXPECT_EQ(p.listing, c.listing) << c.tail;
  }
}

TEST(CommandLine, AppliesTheOptionWordsOfTheTail) {
  struct Case {
    const char* tail;
    RunOptions expected;
  } cases[] = {
      {"", {}},
      {"/b/r/l prog", {.includeBuiltins = true, .includeReserved = true, .listSource = true}},
      {"prog/b/r/l", {.includeBuiltins = true, .includeReserved = true, .listSource = true}},
      {"/nl /l", {}},
      {"/l /nl", {}},
      {"/w /nw", {}},
      {"/ll=100 /w", {.lineWidth = 100}},
      {"/tp /ms", {.dialect = Dialect::TP}},
      {"/ll=132 prog", {.lineWidth = 132}},
      {"/pl=66 prog", {.pageLength = 66}},
      {"/pl=0", {.pageLength = 0}},
      {"/ll=100/pl=50 prog", {.lineWidth = 100}},
      {"/bogus prog", {.includeBuiltins = true}},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.tail);
    EXPECT_TRUE(p.accepted) << c.tail;
    // Comparing the whole struct also proves that no other field moved: "/ll=100/pl=50 prog" must
    // keep the default page length.
    EXPECT_EQ(p.options, c.expected) << c.tail;
  }
}

// A slash that no word consumed refuses the tail. "/l /l prog" fails because a word is taken only
// once, and "/ll= prog" because a missing number reads as 0, below the narrowest width.
TEST(CommandLine, RefusesLeftOverSlashesAndRefusedNumbers) {
  const char* refused[] = {
      "/x prog", "/l /l prog",     "prog /x",   "prog out/x",         "/ll= prog", "/ll=19 prog",
      "/ll=-5",  "/ll=40000 prog", "/pl=32768", "/pl=-99999999 prog", "/b /x",
  };
  for (const char* tail : refused) {
    Parsed p = parse(tail);
    EXPECT_FALSE(p.accepted) << tail;
    EXPECT_EQ(p.input, "<input>") << tail;
    EXPECT_EQ(p.listing, "<listing>") << tail;
  }
}

// The refused text is the tail before any word is blanked out, so the known "/B" still shows.
// Leading blanks are dropped and trailing ones are kept.
TEST(CommandLine, ARefusalGivesTheWholeTailInCapitalsAndAnAcceptanceNone) {
  struct Case {
    const char* tail;
    const char* refused;
  } cases[] = {
      {"  /x prog /b", "/X PROG /B"},
      {"/ll=99999 prog", "/LL=99999 PROG"},
      {"prog out/x  ", "PROG OUT/X  "},
      {"/b prog out", "<refused>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.tail).refused, c.refused) << c.tail;
  }
}

// The files on disk are in small letters while the expected names are capitals, so the lookup must
// ignore case. With both extensions present .PAS wins, and with neither the name falls back to
// .PAS.
TEST(CommandLine, UnderFpcANameWithoutExtensionTakesItsUnitWhenNoPasIsThere) {
  test::TempDir dir;
  dir.write("base64.pp", "unit base64;\n");
  dir.write("both.pas", "program both;\n");
  dir.write("both.pp", "unit both;\n");
  struct Case {
    const char* tail;
    const char* input;
  } cases[] = {
      {"base64 /fpc", "BASE64.PP"}, {"base64", "BASE64.PAS"},  // other dialects add .PAS only
      {"base64 /tp", "BASE64.PAS"}, {"both /fpc", "BOTH.PAS"},
      {"none /fpc", "NONE.PAS"},    {"base64.pas /fpc", "BASE64.PAS"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.tail);
    EXPECT_TRUE(p.accepted) << c.tail;
    EXPECT_EQ(p.input, c.input) << c.tail;
    EXPECT_EQ(p.listing, p.input.substr(0, p.input.find('.')) + ".LST") << c.tail;
  }
}

}  // namespace
}  // namespace kelda
