/*
 * Feeds scripted keys to waitForKey and editLine through a MemoryConsole and checks the returned
 * code, the text and the screen. The EditLine fixture shares one console and one text string per
 * test. A test queues its keys first, then calls editLine, which takes keys until an ending key or
 * the end of the queue, and afterwards the test reads the rows and the cursor. Columns and rows
 * count from 1.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "console/memory_console.h"

namespace kelda {
namespace {

using namespace std::string_literals;

struct KeyCase {
  KeyPress key;
  int code;
};

TEST(WaitForKey, NormalisesEveryKindOfKey) {
  // The characters just outside a to z, '`' and '{', guard the bounds of the capital folding.
  // Extended keys get 128 added: 72 gives 200 and 127 gives 255, while 128 would give 256, which
  // no longer fits a byte, so the code is 0.
  const KeyCase cases[] = {
      {KeyPress::character('a'), 'A'}, {KeyPress::character('z'), 'Z'},
      {KeyPress::character('A'), 'A'}, {KeyPress::character('{'), '{'},
      {KeyPress::character('`'), '`'}, {KeyPress::character(0xE9), 0xE9},
      {KeyPress::character(8), 8},     {KeyPress::extended(72), 200},
      {KeyPress::extended(0), 128},    {KeyPress::extended(127), 255},
      {KeyPress::extended(128), 0},    {KeyPress::extended(134), 0},
      {KeyPress::extended(255), 0},
  };
  for (const KeyCase& c : cases) {
    MemoryConsole console;
    console.pushKey(c.key);
    // Start values that no case expects, so a call that leaves a result unwritten fails.
    std::string keyText = "unset";
    int keyCode = -1;
    waitForKey(console, keyText, keyCode);
    EXPECT_EQ(keyCode, c.code) << "key code " << int(c.key.code);
    // Code 0 must also arrive as a string of one NUL character, not as an empty string.
    ASSERT_EQ(keyText.size(), 1u);
    // Where char is signed, 0xE9 would compare as -23 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(keyText[0]), c.code);
  }
}

TEST(WaitForKey, EndedInputAnswersEscape) {
  MemoryConsole console;
  std::string keyText;
  int keyCode = 0;
  waitForKey(console, keyText, keyCode);
  EXPECT_EQ(keyCode, 27);
  EXPECT_EQ(keyText, "\x1b");
}

class EditLine : public ::testing::Test {
 protected:
  void SetUp() override {
    console.setColors(ColorWhite, ColorBlue);
    console.clearScreen();
    // Row 5, column 3 is why the expected rows begin with two blanks.
    console.moveCursor(5, 3);
  }
  MemoryConsole console;
  std::string text;
};

TEST_F(EditLine, EchoesSmallLettersAsCapitalsAfterThePrompt) {
  console.pushKeys("abc\r");
  EXPECT_EQ(editLine(console, "Name: ", text, 40), 13);
  EXPECT_EQ(text, "ABC");
  EXPECT_EQ(console.rowText(5), "  Name: ABC");
  EXPECT_EQ(console.cursorRow(), 5);
  // Column 3 plus 6 prompt characters plus 3 letters gives 12.
  EXPECT_EQ(console.cursorColumn(), 12);  // just after the text, no new line
  EXPECT_TRUE(console.cursorVisible());
  EXPECT_EQ(console.cell(5, 11).foreground, ColorWhite);
  EXPECT_EQ(console.cell(5, 11).background, ColorBlue);
}

TEST_F(EditLine, ShowsAndEditsTheInitialText) {
  text = "AB";
  console.pushKeys("\bc\r");
  EXPECT_EQ(editLine(console, "> ", text, 40), 13);
  EXPECT_EQ(text, "AC");
  EXPECT_EQ(console.rowText(5), "  > AC");
}

TEST_F(EditLine, FullLineTakesNoMoreUntilBackspaceMakesRoom) {
  // The 40 letters reach the limit, so B is dropped. Backspace then removes the last A, C takes
  // its place and D is dropped again. The cursor ends at 3 + 40 = 43.
  console.pushKeys(std::string(40, 'A') + "B");
  console.pushKeys("\bCD\r");
  EXPECT_EQ(editLine(console, "", text, 40), 13);
  EXPECT_EQ(text, std::string(39, 'A') + "C");
  EXPECT_EQ(console.rowText(5), "  " + std::string(39, 'A') + "C");
  EXPECT_EQ(console.cursorColumn(), 43);
}

TEST_F(EditLine, BackspaceErasesOnScreenButNeverPastTheLineStart) {
  text = "AB";
  // Two Backspaces more than there are characters: the prompt must survive, with the cursor at 3 +
  // 3 = 6.
  console.pushKeys("\b\b\b\b\r");
  EXPECT_EQ(editLine(console, "P: ", text, 40), 13);
  EXPECT_EQ(text, "");
  EXPECT_EQ(console.rowText(5), "  P:");
  EXPECT_EQ(console.cursorColumn(), 6);
}

TEST_F(EditLine, BackspaceTakesBackCharactersAcrossTheRightEdge) {
  // The text starts at column 78: C fills the row, D starts the next one.
  console.pushKeys("abcd\b\b\bxy\r");
  // The prompt covers columns 3 to 77. Three Backspaces take back D, C and B, then X and Y fill
  // columns 79 and 80, which moves the cursor to row 6, column 1.
  EXPECT_EQ(editLine(console, std::string(75, 'P'), text, 40), 13);
  EXPECT_EQ(text, "AXY");
  EXPECT_EQ(console.rowText(5), "  " + std::string(75, 'P') + "AXY");
  EXPECT_EQ(console.rowText(6), "");
  EXPECT_EQ(console.cursorRow(), 6);
  EXPECT_EQ(console.cursorColumn(), 1);

  // On the top row's first column there is no row above to go to.
  console.moveCursor(1, 1);
  console.writeText(
      "\x1d"
      "Z");
  EXPECT_EQ(console.rowText(1), "Z");
}

TEST_F(EditLine, BackspaceOnEmptyLineWritesNothing) {
  console.pushKeys("\b\r");
  EXPECT_EQ(editLine(console, "P:", text, 40), 13);
  EXPECT_EQ(console.rowText(5), "  P:");
  EXPECT_EQ(console.cursorColumn(), 5);
}

TEST_F(EditLine, ControlKeysAreIgnored) {
  // Line feed is ignored like the other control codes here; carriage return is what ends the line.
  console.pushKeys("\tX\x01\n\x1f\x1d"s + '\0' + "Y\r");
  EXPECT_EQ(editLine(console, "", text, 40), 13);
  EXPECT_EQ(text, "XY");
  EXPECT_EQ(console.rowText(5), "  XY");
}

TEST_F(EditLine, KeysWithoutCharacterAppendTheirHighCode) {
  console.pushKey(KeyPress::extended(72));   // Up: 200
  console.pushKey(KeyPress::extended(133));  // F11: past 255, so code 0 and ignored
  console.pushKeys("\r");
  EXPECT_EQ(editLine(console, "", text, 40), 13);
  EXPECT_EQ(text, "\xC8");
  EXPECT_EQ(console.cell(5, 3).character, 200);
  EXPECT_EQ(console.cursorColumn(), 4);
}

TEST_F(EditLine, EndingKeysReturnTheirCodeAndKeepTheText) {
  const struct {
    char key;
    int code;
  } cases[] = {{'\x1b', 27}, {'\x03', 3}, {'\r', 13}};
  for (const auto& c : cases) {
    MemoryConsole fresh;
    std::string line;
    // The keys after the ending key would show up in the text if editing went on.
    fresh.pushKeys("ab"s + c.key + "cd\r");
    EXPECT_EQ(editLine(fresh, "", line, 40), c.code);
    EXPECT_EQ(line, "AB");
    EXPECT_EQ(fresh.rowText(1), "AB");
  }
}

TEST_F(EditLine, EnterOnEmptyLineGivesEmptyText) {
  text = "";
  console.pushKeys("\r");
  EXPECT_EQ(editLine(console, "Q? ", text, 40), 13);
  EXPECT_EQ(text, "");
}

TEST_F(EditLine, EndedInputEndsEditingAsEscape) {
  console.pushKeys("ab");
  EXPECT_EQ(editLine(console, "", text, 40), 27);
  EXPECT_EQ(text, "AB");
}

}  // namespace
}  // namespace kelda
