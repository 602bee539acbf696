/*
 * Runs askFileNames on a MemoryConsole with queued keys and real files in a temporary directory,
 * then checks the two names, the result and the prompts left on the screen. In these tests the
 * result is 0 for a listing file that does not exist yet, 1 for an existing one accepted at the
 * question, and 27 for Escape at a prompt or ended input. Each test creates its files and queues
 * its keys before calling ask(), because the dialogue runs to its end within that one call.
 */
#include "console/prompts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "console/memory_console.h"
#include "support/temp_dir.h"

namespace kelda {
namespace {

using namespace std::string_literals;

constexpr std::string_view Banner = "=== BANNER ===";

// A whole screen row as expected: the text from column 10, blanks to the edge,
// so that the blanks at the end of a prompt are checked too.
std::string at10(const std::string& text) {
  // Nine blanks put the first character of the text in column 10.
  std::string row = std::string(9, ' ') + text;
  row.resize(Console::Columns, ' ');
  return row;
}

// Reads the cells one by one because rowText() leaves out the blanks at the end of a row, which
// at10() expects.
std::string fullRow(const MemoryConsole& console, int row) {
  std::string text;
  for (int column = 1; column <= Console::Columns; ++column) {
    text += static_cast<char>(console.cell(row, column).character);
  }
  return text;
}

class AskFileNames : public ::testing::Test {
 protected:
  void SetUp() override { console.setColors(ColorWhite, ColorBlue); }
  int ask() { return askFileNames(console, Banner, colors, inputName, listingName); }

  // The tests use bare names, in mkdir as well as at the prompts, so this directory has to be the
  // current one while a test runs.
  test::TempDir dir;
  MemoryConsole console;
  ConsoleColors colors;
  // A name still "unset" after the call shows that nothing was stored in it.
  std::string inputName = "unset";
  std::string listingName = "unset";
};

TEST_F(AskFileNames, InputWithoutExtensionIsTriedAsPasAndAskedAgain) {
  dir.write("MAIN.PAS", "program main; begin end.\n");
  // PROG.PAS does not exist, and the second Enter answers the retry with an empty name, which
  // brings back the plain prompt. MAIN is then found as MAIN.PAS, and the last Enter takes the
  // offered listing name.
  console.pushKeys("prog\r\rmain\r\r");
  EXPECT_EQ(ask(), 0);
  EXPECT_EQ(inputName, "MAIN.PAS");
  EXPECT_EQ(listingName, "MAIN.LST");
  // The listing screen replaced the input screen; its prompt offers the default.
  EXPECT_EQ(console.rowText(1), Banner);
  EXPECT_EQ(console.cell(1, 1).foreground, colors.bannerColor);
  EXPECT_EQ(console.cell(1, 1).background, ColorBlue);
  EXPECT_EQ(fullRow(console, 10), at10("Enter the listing file name (Press Enter for MAIN.LST): "));
  EXPECT_EQ(console.cell(10, 10).foreground, colors.textColor);
  EXPECT_EQ(console.rowText(11), "");
}

TEST_F(AskFileNames, ThePageOffersAndTakesItsOwnExtension) {
  dir.write("MAIN.PAS", "");
  console.pushKeys("main\r\r");
  EXPECT_EQ(askFileNames(console, Banner, colors, inputName, listingName, "HTM"), 0);
  EXPECT_EQ(listingName, "MAIN.HTM");
  EXPECT_EQ(fullRow(console, 10), at10("Enter the listing file name (Press Enter for MAIN.HTM): "));
  // A second run on the same console, this time with a typed name: OUT has no extension, so it
  // gets HTM instead of LST.
  console.pushKeys("main\rout\r");
  EXPECT_EQ(askFileNames(console, Banner, colors, inputName, listingName, "HTM"), 0);
  EXPECT_EQ(listingName, "OUT.HTM");
}

TEST_F(AskFileNames, InputScreenShowsEachRetryOnTheNextLine) {
  dir.write("MAIN.PAS", "");
  // Escape at the third input prompt leaves the input screen on display.
  console.pushKeys("prog\r\r\x1b");
  EXPECT_EQ(ask(), 27);
  EXPECT_EQ(console.rowText(1), Banner);
  EXPECT_EQ(console.rowText(2), "");
  EXPECT_EQ(fullRow(console, 10), at10("Enter the input Pascal file name: PROG"));
  EXPECT_EQ(fullRow(console, 11), at10("PROG was not found.  Try again: "));
  EXPECT_EQ(fullRow(console, 12), at10("Enter the input Pascal file name: "));
  EXPECT_EQ(console.cell(10, 10).foreground, colors.textColor);
  EXPECT_EQ(console.cell(10, 9).background, ColorBlue);
  // PROG was refused, and a refused name must not reach the caller's variable.
  EXPECT_EQ(inputName, "unset");
}

TEST_F(AskFileNames, InputNamesThatAreNotFilesAreNotFound) {
  ASSERT_EQ(mkdir("SRC.PAS", 0755), 0);
  dir.write("MAIN.PAS", "");
  // SRC.PAS exists but is a directory, and BAD* names no file. MAIN.PAS is then accepted, so the
  // Escape is read at the listing prompt.
  console.pushKeys("src\rbad*\rmain.pas\r\x1b");
  EXPECT_EQ(ask(), 27);
  EXPECT_EQ(inputName, "MAIN.PAS");
  EXPECT_EQ(listingName, "unset");
}

TEST_F(AskFileNames, DefaultListingNameOfAnLstInputStartsWithDollar) {
  dir.write("REPORT.LST", "");
  console.pushKeys("report.lst\r\r");
  EXPECT_EQ(ask(), 0);
  EXPECT_EQ(inputName, "REPORT.LST");
  // Changing the extension to LST would give the input's own name, so the first character is
  // replaced: REPORT.LST becomes $EPORT.LST.
  EXPECT_EQ(listingName, "$EPORT.LST");
  EXPECT_EQ(fullRow(console, 10),
            at10("Enter the listing file name (Press Enter for $EPORT.LST): "));
}

// The name check refuses "$", but the default it was given is still usable,
// existing or not, and the "$" goes on the file, not on its directory.
TEST_F(AskFileNames, DollarDefaultIsTestedOnlyForExistence) {
  dir.write("REPORT.LST", "");
  dir.write("$EPORT.LST", "old");
  ASSERT_EQ(mkdir("SUB", 0755), 0);
  dir.write("SUB/REPORT.LST", "");
  // "$eport" becomes $EPORT.LST, which equals the offered default and is therefore accepted. The
  // file exists, so the question follows and Y gives the result 1.
  console.pushKeys("report.lst\r$eport\rY");
  EXPECT_EQ(ask(), 1);
  EXPECT_EQ(listingName, "$EPORT.LST");
  EXPECT_EQ(fullRow(console, 11), at10("$EPORT.LST already exists. "));

  MemoryConsole other;
  // The file was created with a slash but is typed with a backslash. It must be found all the
  // same, and the stored names keep the backslash.
  other.pushKeys("sub\\report.lst\r\r");
  EXPECT_EQ(askFileNames(other, Banner, colors, inputName, listingName), 0);
  EXPECT_EQ(inputName, "SUB\\REPORT.LST");
  EXPECT_EQ(listingName, "SUB\\$EPORT.LST");
}

TEST_F(AskFileNames, ListingNameGetsLstWhenItHasNoExtension) {
  dir.write("PROG.PAS", "");
  console.pushKeys("PROG\rout\r");
  EXPECT_EQ(ask(), 0);
  EXPECT_EQ(listingName, "OUT.LST");
}

TEST_F(AskFileNames, DevicesAreTakenWithoutCheckOrQuestion) {
  dir.write("PROG.PAS", "");
  dir.write("LPT1.LST", "");
  // LPT1.LST exists: were LPT1 taken as a file name, the question would come.
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {{"LPT1", "LPT1:"},
               {"LPT1:", "LPT1:"},
               {"lpt2", "LPT2:"},
               {"com1:", "COM1:"},
               {"COM2", "COM2:"}};
  for (const auto& c : cases) {
    MemoryConsole screen;
    screen.pushKeys("PROG\r"s + c.typed + "\r");
    std::string input, listing;
    // If the overwrite question or a retry came up, the queue would run dry there and the result
    // would be 27.
    EXPECT_NE(askFileNames(screen, Banner, colors, input, listing), 27) << c.typed;
    EXPECT_EQ(listing, c.stored);
    // Row 11 is where a refusal or the overwrite question would start.
    EXPECT_EQ(screen.rowText(11), "") << c.typed;
  }
}

TEST_F(AskFileNames, InvalidListingNameIsAskedAgain) {
  dir.write("PROG.PAS", "");
  ASSERT_EQ(mkdir("DIR.LST", 0755), 0);
  dir.write("NOTES", "");
  // In turn: a wildcard, a directory called DIR.LST, a path under the plain file NOTES, a path
  // under a missing directory, and at last a usable name. Each refusal takes one row, which also
  // shows the echo of the next attempt.
  console.pushKeys("PROG\rbad*\rdir\rnotes\\out\rnodir\\out\rok\r");
  EXPECT_EQ(ask(), 0);
  EXPECT_EQ(listingName, "OK.LST");
  EXPECT_EQ(fullRow(console, 11), at10("BAD*.LST IS INVALID.  TRY AGAIN: DIR"));
  EXPECT_EQ(fullRow(console, 12), at10("DIR.LST IS INVALID.  TRY AGAIN: NOTES\\OUT"));
  // No file can be made under a file or a directory that is not there.
  EXPECT_EQ(fullRow(console, 13), at10("NOTES\\OUT.LST IS INVALID.  TRY AGAIN: NODIR\\OUT"));
  EXPECT_EQ(fullRow(console, 14), at10("NODIR\\OUT.LST IS INVALID.  TRY AGAIN: OK"));
}

TEST_F(AskFileNames, PascalSourceIsNeverTakenAsTheListing) {
  dir.write("PROG.PAS", "");
  // Five source extensions are tried, and of these files only PROG.PAS exists. The typed extension
  // is kept, since LST is added only to a name without one.
  console.pushKeys("PROG\rprog.pas\rnew.pp\rdefs.inc\rp.dpr\rp.lpr\rok\r");
  EXPECT_EQ(ask(), 0);
  EXPECT_EQ(listingName, "OK.LST");
  // The existing source is refused without the question, like a new one.
  EXPECT_EQ(fullRow(console, 11), at10("PROG.PAS IS INVALID.  TRY AGAIN: NEW.PP"));
  EXPECT_EQ(fullRow(console, 12), at10("NEW.PP IS INVALID.  TRY AGAIN: DEFS.INC"));
  EXPECT_EQ(fullRow(console, 13), at10("DEFS.INC IS INVALID.  TRY AGAIN: P.DPR"));
  EXPECT_EQ(fullRow(console, 14), at10("P.DPR IS INVALID.  TRY AGAIN: P.LPR"));
  EXPECT_EQ(fullRow(console, 15), at10("P.LPR IS INVALID.  TRY AGAIN: OK"));
}

TEST_F(AskFileNames, OverwriteQuestionEchoesOtherKeysAndNoReturnsToThePrompt) {
  dir.write("PROG.PAS", "");
  dir.write("PROG.LST", "old");
  console.pushKeys("PROG\r\rX");
  // An extended key is echoed as a NUL followed by the character of its code, and 72 is 'H'. The
  // expected row needs the s suffix, or the string would stop at the NUL.
  console.pushKey(KeyPress::extended(72));
  console.pushKeys("n");
  console.pushKeys("out\r");
  EXPECT_EQ(ask(), 0);
  EXPECT_EQ(listingName, "OUT.LST");
  const std::string question = "Do you want to erase and reuse it? (Y/N): ";
  EXPECT_EQ(fullRow(console, 10), at10("Enter the listing file name (Press Enter for PROG.LST): "));
  EXPECT_EQ(fullRow(console, 11), at10("PROG.LST already exists. "));
  EXPECT_EQ(fullRow(console, 12), at10(question + "X"));
  EXPECT_EQ(fullRow(console, 13), at10(question + "\0H"s));
  EXPECT_EQ(fullRow(console, 14), at10(question + "n"));
  // After "n" the prompt comes back on the next row; the screen is not cleared, so the earlier
  // questions stay visible above it.
  EXPECT_EQ(fullRow(console, 15),
            at10("Enter the listing file name (Press Enter for PROG.LST): OUT"));
  // Refusing the question must leave the existing file's contents as they were.
  EXPECT_EQ(dir.read("PROG.LST"), "old");
}

TEST_F(AskFileNames, SmallYAcceptsTheExistingListingWithoutEcho) {
  dir.write("PROG.PAS", "");
  dir.write("PROG.LST", "");
  console.pushKeys("PROG\rPROG.LST\ry");
  EXPECT_EQ(ask(), 1);
  EXPECT_EQ(inputName, "PROG.PAS");
  EXPECT_EQ(listingName, "PROG.LST");
  // An accepting "y" is not shown, in contrast to the "n" and the other keys of the test above.
  EXPECT_EQ(fullRow(console, 12), at10("Do you want to erase and reuse it? (Y/N): "));
  EXPECT_EQ(console.rowText(13), "");
}

TEST_F(AskFileNames, EscapeAtTheListingPromptEndsTheRun) {
  dir.write("PROG.PAS", "");
  // The half-typed OU is thrown away: Escape stores no listing name, though the input name found
  // earlier stays.
  console.pushKeys("PROG\rOU\x1b");
  EXPECT_EQ(ask(), 27);
  EXPECT_EQ(inputName, "PROG.PAS");
  EXPECT_EQ(listingName, "unset");
}

TEST_F(AskFileNames, EndOfInputAtTheOverwriteQuestionEndsTheRun) {
  dir.write("PROG.PAS", "");
  dir.write("PROG.LST", "");
  console.pushKeys("PROG\r\r");
  EXPECT_EQ(ask(), 27);
  EXPECT_EQ(listingName, "unset");
  // Six keys are queued. The small bound catches a question that goes on asking after the input
  // has ended.
  EXPECT_LE(console.waitCount(), 10);
}

TEST_F(AskFileNames, EscapeKeyAtTheQuestionIsEchoedWhileInputGoesOn) {
  dir.write("PROG.PAS", "");
  dir.write("PROG.LST", "");
  // The same Escape code means two things here: as a typed key it is echoed and the question is
  // asked again, and only ended input gives 27. The Y after it proves that the question was still
  // open.
  console.pushKeys("PROG\r\r\x1bY");
  EXPECT_EQ(ask(), 1);
  EXPECT_EQ(listingName, "PROG.LST");
  EXPECT_EQ(fullRow(console, 12), at10("Do you want to erase and reuse it? (Y/N): \x1b"));
}

}  // namespace
}  // namespace kelda
