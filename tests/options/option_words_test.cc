/*
 * Pins how option words are found in a text, what they set, and what remains of the text. Words
 * are applied in the fixed order of a table, not in the order written, and each one found is
 * replaced by a single blank in the capitalised text. Most tests list a text with its expected
 * options and remainder and run through one shared helper. Those that need preset options, a
 * refusal or the list of unknown words call the function directly.
 */
#include "options/option_words.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options/run_options_printer.h"

namespace kelda {
namespace {

// One text applied to default options, with both results that matter: the options and the
// remaining text.
struct WordCase {
  std::string text;
  RunOptions expected;
  std::string left;  // what the text comes back as
};

// Takes a half-open range, begin to one past the end. It demands acceptance, so texts with a
// refused number need a test of their own.
void expectCases(const WordCase* begin, const WordCase* end) {
  for (const WordCase* c = begin; c != end; ++c) {
    RunOptions options;
    std::string text = c->text;
    EXPECT_TRUE(applyOptionWords(options, text)) << c->text;
    EXPECT_EQ(options, c->expected) << c->text;
    EXPECT_EQ(text, c->left) << c->text;
  }
}

TEST(OptionWords, EachWordSetsItsField) {
  // On-words start from the defaults and off-words from everything on, so that
  // each word shows its effect; the width starts at 100 so 80 and 132 show too.
  RunOptions allOff;
  allOff.lineWidth = 100;
  RunOptions allOn{.includeBuiltins = true,
                   .includeReserved = true,
                   .listSource = true,
                   .unreferencedOnly = true,
                   .printerMode = true,
                   .lineWidth = 100,
                   .pageLength = 58,
                   .dialect = Dialect::TP};
  struct Case {
    const char* word;
    bool fromAllOn;
    // A pointer to member lets one loop check every flag. It is null for words that change only
    // the width, page length or dialect.
    bool RunOptions::*flag;  // the flag that changes, or none
    int lineWidth;
    int pageLength;
    Dialect dialect;
  };
  const Case cases[] = {
      {"/BUILTIN", false, &RunOptions::includeBuiltins, 100, 58, Dialect::MS},
      {"/B", false, &RunOptions::includeBuiltins, 100, 58, Dialect::MS},
      {"/NOBUILTIN", true, &RunOptions::includeBuiltins, 100, 58, Dialect::TP},
      {"/NB", true, &RunOptions::includeBuiltins, 100, 58, Dialect::TP},
      {"/RESERVED", false, &RunOptions::includeReserved, 100, 58, Dialect::MS},
      {"/R", false, &RunOptions::includeReserved, 100, 58, Dialect::MS},
      {"/NORESERVED", true, &RunOptions::includeReserved, 100, 58, Dialect::TP},
      {"/NR", true, &RunOptions::includeReserved, 100, 58, Dialect::TP},
      {"/LIST", false, &RunOptions::listSource, 100, 58, Dialect::MS},
      {"/L", false, &RunOptions::listSource, 100, 58, Dialect::MS},
      {"/NOLIST", true, &RunOptions::listSource, 100, 58, Dialect::TP},
      {"/NL", true, &RunOptions::listSource, 100, 58, Dialect::TP},
      {"/UNREF", false, &RunOptions::unreferencedOnly, 100, 58, Dialect::MS},
      {"/NOUNREF", true, &RunOptions::unreferencedOnly, 100, 58, Dialect::TP},
      {"/PRINT", false, &RunOptions::printerMode, 100, 58, Dialect::MS},
      {"/P", false, &RunOptions::printerMode, 100, 58, Dialect::MS},
      {"/NOPRINT", true, &RunOptions::printerMode, 100, 58, Dialect::TP},
      {"/NP", true, &RunOptions::printerMode, 100, 58, Dialect::TP},
      {"/WIDE", false, nullptr, 132, 58, Dialect::MS},
      {"/W", false, nullptr, 132, 58, Dialect::MS},
      {"/NOWIDE", false, nullptr, 80, 58, Dialect::MS},
      {"/NW", false, nullptr, 80, 58, Dialect::MS},
      {"/MS", true, nullptr, 100, 58, Dialect::MS},
      {"/TP", false, nullptr, 100, 58, Dialect::TP},
      {"/FPC", false, nullptr, 100, 58, Dialect::FPC},
      {"/LL=132", false, nullptr, 132, 58, Dialect::MS},
      {"/PL=66", false, nullptr, 100, 66, Dialect::MS},
  };
  for (const auto& c : cases) {
    // "/MS" starts from everything on because the default dialect is already MS; from there the
    // change from TP can be seen.
    RunOptions options = c.fromAllOn ? allOn : allOff;
    RunOptions expected = options;
    // Off-words are the flag rows that start from everything on, so the expected flag is the
    // opposite of the start: true for "/B", false for "/NB".
    if (c.flag != nullptr) expected.*c.flag = !c.fromAllOn;
    expected.lineWidth = static_cast<std::int16_t>(c.lineWidth);
    expected.pageLength = static_cast<std::int16_t>(c.pageLength);
    expected.dialect = c.dialect;
    std::string text = c.word;
    EXPECT_TRUE(applyOptionWords(options, text)) << c.word;
    EXPECT_EQ(options, expected) << c.word;
    // The whole word shrinks to one blank whatever its length, "/NORESERVED" just like "/R".
    EXPECT_EQ(text, " ") << c.word;
  }
}

// Only a to z are capitalised; the byte E4 comes back unchanged. A word needs no separator after
// it, so "/w" is taken straight before that byte. The blank already in the text stays beside the
// one that replaces the word, hence two blanks after PROG.PAS.
TEST(OptionWords, SmallLettersCountAsCapitalsAndTheRestIsKept) {
  const WordCase cases[] = {
      {"prog.pas /b", {.includeBuiltins = true}, "PROG.PAS  "},
      {"Use /L for the program listing", {.listSource = true}, "USE   FOR THE PROGRAM LISTING"},
      {"x\t/w\xE4y", {.lineWidth = 132}, "X\t \xE4Y"},
      {"no words here", {}, "NO WORDS HERE"},
      {"", {}, ""},
  };
  expectCases(std::begin(cases), std::end(cases));
}

// Expected options equal to the defaults mean that the off-word won. "/LL=100 /W" leaves two
// blanks, not three, because the number word also takes the blank after it.
TEST(OptionWords, LaterRowsWinWhereverTheWordsStand) {
  const WordCase cases[] = {
      {"/NL /L", {}, "   "},
      {"/L /NL", {}, "   "},
      {"/NW /W", {.lineWidth = 80}, "   "},
      {"/W /NOWIDE /WIDE", {}, "     "},
      {"/LL=100 /W", {.lineWidth = 100}, "  "},
      {"/TP /MS", {.dialect = Dialect::TP}, "   "},
      // FPC is the last dialect row: it wins over both, in either order.
      {"/FPC /MS", {.dialect = Dialect::FPC}, "   "},
      {"/tp /fpc", {.dialect = Dialect::FPC}, "   "},
      {"/MS/TP/FPC", {.dialect = Dialect::FPC}, "   "},
      {"/B/R/L", {.includeBuiltins = true, .includeReserved = true, .listSource = true}, "   "},
  };
  expectCases(std::begin(cases), std::end(cases));
}

// "/HTML/L" shows that words may stand directly against each other; each leaves its own blank.
TEST(OptionWords, HtmlWordsChooseTheFormOfTheListing) {
  const WordCase cases[] = {
      {"/html", {.format = OutputFormat::Html}, " "},
      {"/HTML/L", {.listSource = true, .format = OutputFormat::Html}, "  "},
      {"/NOHTML", {}, " "},
      // The off-word stands later in the table, so it wins wherever it is.
      {"/HTML /NOHTML", {}, "   "},
      {"/NOHTML /HTML", {}, "   "},
  };
  expectCases(std::begin(cases), std::end(cases));
}

// An encoding word takes only its own characters, so the blank before PROG remains and two are
// left. This differs from the number words, which take one character more.
TEST(OptionWords, EncodingWordsChooseHowThePageReadsBytes) {
  const WordCase cases[] = {
      {"/enc=latin-1", {.encoding = TextEncoding::Latin1}, " "},
      {"/ENC=WINDOWS-1252/HTML",
       {.format = OutputFormat::Html, .encoding = TextEncoding::Windows1252},
       "  "},
      {"/ENC=UTF-8 PROG", {.encoding = TextEncoding::Utf8}, "  PROG"},
      // cp437 is the last row: it wins wherever it stands.
      {"/ENC=CP437 /ENC=UTF-8", {.encoding = TextEncoding::CodePage437}, "   "},
      // Not an encoding: the word stays for the caller to name.
      {"/ENC=ASCII", {}, "/ENC=ASCII"},
  };
  expectCases(std::begin(cases), std::end(cases));
}

// Longer words come before their short forms. In "/LIST /LIST" the first is taken whole, then "/L"
// takes two characters of the second, which leaves three blanks and IST. Without a "=", "/LL" is
// no number word, so "/L" takes its start.
TEST(OptionWords, EachRowTakesItsFirstPlaceOnly) {
  const WordCase cases[] = {
      {"/BUILTINS", {.includeBuiltins = true}, " S"},
      {"/BOGUS", {.includeBuiltins = true}, " OGUS"},
      {"/L /L", {.listSource = true}, "  /L"},
      // The second "/LIST" is left to "/L", which takes its start.
      {"/LIST /LIST", {.listSource = true}, "   IST"},
      {"/LL", {.listSource = true}, " L"},
  };
  expectCases(std::begin(cases), std::end(cases));
}

// "/LL=" starts with "/L" and "/PL=" with "/P", so the short words must skip those places or they
// would break up the number word. In "/LL=100 /L" the search for "/L" goes on to the second word.
TEST(OptionWords, ShortWordsPassOverTheNumberWords) {
  const WordCase cases[] = {
      {"/LL=100", {.lineWidth = 100}, " "},
      {"/PL=66", {.pageLength = 66}, " "},
      {"/LL=100 /L", {.listSource = true, .lineWidth = 100}, "  "},
      {"/PL=66 /P", {.printerMode = true, .pageLength = 66}, "  "},
  };
  expectCases(std::begin(cases), std::end(cases));
}

// The length comes from the value, not from the characters written. "/PL=66 X" loses 5 + 2 = 7
// characters, the blank included. "/PL=-32768 X" loses 5 + 1 = 6, which leaves 2768. "/PL=12.5 X"
// reads 12 and loses seven, the point among them. "/LL=100/PL=50 PROG" loses eight, so the slash
// of the second word goes and the page length is never set.
TEST(OptionWords, NumberWordsTakeAStretchOfFivePlusTheDigitsOfTheValue) {
  const WordCase cases[] = {
      {"/LL=132 PROG", {.lineWidth = 132}, " PROG"},
      {"/PL=5 X", {.pageLength = 5}, " X"},
      {"/PL=66 X", {.pageLength = 66}, " X"},
      {"/PL=1000 X", {.pageLength = 1000}, " X"},
      {"/PL=10000 X", {.pageLength = 10000}, " X"},
      {"/PL=32767 X", {.pageLength = 32767}, " X"},
      {"/PL= 66 X", {.pageLength = 66}, "  X"},  // the blank after "=" is in the count
      {"/PL=+7 X", {.pageLength = 7}, "  X"},
      {"/PL=-3 X", {.pageLength = -3}, "  X"},  // negatives count one digit
      {"/PL=-32768 X", {.pageLength = -32768}, " 2768 X"},
      {"/PL=0", {.pageLength = 0}, " "},
      {"/PL=", {.pageLength = 0}, " "},  // no digit: 0, the stretch ends with the text
      {"/PL=X", {.pageLength = 0}, " "},
      {"/PL=12.5 X", {.pageLength = 12}, " 5 X"},
      {"/LL=100/PL=50 PROG", {.lineWidth = 100}, " PL=50 PROG"},
      {"/PL=2 /LL=40", {.lineWidth = 40, .pageLength = 2}, "  "},
  };
  expectCases(std::begin(cases), std::end(cases));
}

// A number that fits 16 bits but is too narrow follows the usual length rule: "/LL=-200" loses six
// characters and leaves 00. One that does not fit, such as -32769 or a hundred nines, goes with
// all its digits and the blank after it, if there is one.
TEST(OptionWords, RefusedNumbersKeepTheFieldButLoseTheWord) {
  struct Case {
    std::string text;
    std::string left;
  } cases[] = {
      {"/LL=19 PROG", " PROG"},
      {"/LL=0 PROG", " PROG"},
      {"/LL=", " "},
      {"/LL=-200 PROG", " 00 PROG"},
      {"/LL=32768 PROG", " PROG"},
      {"/PL=32768 PROG", " PROG"},
      {"/PL=-32769 PROG", " PROG"},
      {"/PL=99999999999999999999 PROG", " PROG"},
      {"/PL=" + std::string(100, '9') + " PROG", " PROG"},
      {"/LL=" + std::string(100, '9'), " "},
  };
  for (const auto& c : cases) {
    RunOptions options;
    // Neither 90 nor 40 is a default, so the checks would catch a reset to the defaults as well as
    // a stored bad number.
    options.lineWidth = 90;
    options.pageLength = 40;
    std::string text = c.text;
    EXPECT_FALSE(applyOptionWords(options, text)) << c.text;
    EXPECT_EQ(options.lineWidth, 90) << c.text;
    EXPECT_EQ(options.pageLength, 40) << c.text;
    EXPECT_EQ(text, c.left) << c.text;
  }
}

// A refusal does not stop the work: "/PL=60" and "/TP" still apply, and the width keeps its
// default. A caller that gets false must expect options that have partly changed.
TEST(OptionWords, RefusedNumberLeavesTheOtherWordsApplied) {
  RunOptions options;
  std::string text = "/B /LL=5 /PL=60 /TP";
  EXPECT_FALSE(applyOptionWords(options, text));
  EXPECT_EQ(options,
            (RunOptions{.includeBuiltins = true, .pageLength = 60, .dialect = Dialect::TP}));
}

// The lower edge of the width: 20 is accepted here, while 19 is among the refused numbers above.
TEST(OptionWords, NarrowestAcceptedWidthIsTwenty) {
  RunOptions options;
  std::string text = "/LL=20";
  EXPECT_TRUE(applyOptionWords(options, text));
  EXPECT_EQ(options.lineWidth, 20);
}

TEST(OptionWords, UnknownWordsAreTheWrittenWordsSomethingIsLeftOf) {
  // A word counts as unknown when any of it stays, even when a known word
  // was found inside it (/BOGUS still sets /B, as the words are read).
  struct Case {
    std::string text;
    // Unknown words come back in the letters they were written in, although the text itself is
    // capitalised. Blanks and tabs both separate them.
    std::vector<std::string> unknown;
  } cases[] = {
      {"/l /b/r /ll=100", {}},
      {"  /FCP\t/w ", {"/FCP"}},
      {"/BOGUS", {"/BOGUS"}},
      {"-d fpc", {"-d", "fpc"}},
      {"Use /L for\tlisting", {"Use", "for", "listing"}},
      {"/ll=100xy", {"/ll=100xy"}},  // the number takes one character after it
      {"/LL= 100 /r", {}},
      {"/pl=", {}},
  };
  for (const Case& c : cases) {
    RunOptions options;
    std::string text = c.text;
    // The list starts with an entry so that the test fails if the call only appends and does not
    // clear it first.
    std::vector<std::string> unknown = {"stale"};
    applyOptionWords(options, text, &unknown);
    EXPECT_EQ(unknown, c.unknown) << c.text;
  }
}

// Each directory as written, in order; a path that holds "/L" or "/P" sets
// neither, and the rest of the text keeps its other words.
TEST(OptionWords, UnitPathWordsTakeTheirDirectoriesAsWritten) {
  RunOptions options;
  // Unlike other words, "/UNITPATH=" is taken at each place it stands. The last one has nothing
  // directly after its "=", so it adds no directory and does not reach over the blank for "x".
  std::string text = "/unitpath=/src/Lib/Pkg /B /UNITPATH=units/* /UNITPATH= x";
  std::vector<std::string> unknown;
  EXPECT_TRUE(applyOptionWords(options, text, &unknown));
  // The small letters and the order must survive, so the directories have to be taken from the
  // text before it is capitalised.
  EXPECT_EQ(options.unitPaths, (std::vector<std::string>{"/src/Lib/Pkg", "units/*"}));
  EXPECT_TRUE(options.includeBuiltins);
  EXPECT_FALSE(options.listSource);
  EXPECT_FALSE(options.printerMode);
  // Only "x" is left over; the empty path word itself is consumed and not reported.
  EXPECT_EQ(unknown, (std::vector<std::string>{"x"}));
}

}  // namespace
}  // namespace kelda
