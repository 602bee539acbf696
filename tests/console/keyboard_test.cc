/*
 * Tests Keyboard on real descriptors: a pipe for decoding, timing and the end of input, and a
 * pseudo-terminal for raw mode. A test types bytes at one end and takes keys from the other with
 * wait, poll and settle. The keyboard's second flag is false on the pipe and true on the terminal;
 * the third is true in the tests that type UTF-8. Time limits are loose above, so that a busy
 * machine does not fail them.
 */
#include "console/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <vector>

namespace kelda {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

KeyPress chr(unsigned char c) {
  return KeyPress::character(c);
}

// Holds both ends of the pipe, so what a test types is already there to read when it asks for a
// key.
struct PipeKeyboard : testing::Test {
  int fds[2] = {-1, -1};
  PipeKeyboard() { EXPECT_EQ(pipe(fds), 0); }
  ~PipeKeyboard() override {
    close(fds[0]);
    // endInput leaves -1 here, so the writing end is not closed twice.
    if (fds[1] >= 0) close(fds[1]);
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // With the only writing end closed, the reader sees the end of input after the bytes still in
  // the pipe.
  void endInput() {
    close(fds[1]);
    fds[1] = -1;
  }
  // The count must match the keys typed: while the pipe is open, one wait too many would block the
  // test.
  std::vector<KeyPress> waitAll(Keyboard& keyboard, int count) {
    std::vector<KeyPress> keys;
    for (int i = 0; i < count; ++i) keys.push_back(keyboard.wait());
    return keys;
  }
};

// A pipe has no terminal settings to change, and the line feed (10) is expected as Enter (13). The
// terminal test below expects 10 to stay 10 in raw mode.
TEST_F(PipeKeyboard, BytesComeAsKeysAndLineFeedAsEnter) {
  Keyboard keyboard(fds[0], false, false);
  type("aB\n\x7f\x03\x82");
  EXPECT_EQ(waitAll(keyboard, 6),
            (std::vector<KeyPress>{chr('a'), chr('B'), chr(13), chr(8), chr(3), chr(0x82)}));
  EXPECT_FALSE(keyboard.ended());
}

TEST_F(PipeKeyboard, EndedInputAnswersEscapeToWaitsAndNothingToPolls) {
  Keyboard keyboard(fds[0], false, false);
  type("x");
  endInput();
  EXPECT_EQ(keyboard.wait(), chr('x'));
  // The x typed before the end still comes first. After it each wait gives Escape, so a program
  // waiting for a key is not stuck.
  EXPECT_EQ(keyboard.wait(), chr(EscapeCode));
  EXPECT_TRUE(keyboard.ended());
  EXPECT_EQ(keyboard.wait(), chr(EscapeCode));
  // Polls must not give that Escape, neither the first nor a later one.
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(keyboard.poll().none());
}

// Five sequences and characters but four keys: the wait passes over the unknown ESC [ Z and goes
// on to the next.
TEST_F(PipeKeyboard, SequencesBecomeScanCodesAndUnknownOnesVanish) {
  Keyboard keyboard(fds[0], false, false);
  type("\x1b[A\x1b[Z\x1bOP\x1b[1;5Dq");
  EXPECT_EQ(waitAll(keyboard, 4),
            (std::vector<KeyPress>{KeyPress::extended(72), KeyPress::extended(59),
                                   KeyPress::extended(75), chr('q')}));
}

TEST_F(PipeKeyboard, LoneEscapeIsEscapeAfterTheEscapeTime) {
  Keyboard keyboard(fds[0], false, false);
  type("\x1b");
  const auto start = Clock::now();
  EXPECT_EQ(keyboard.wait(), chr(EscapeCode));
  const auto waited = Clock::now() - start;
  // The lower limit shows that the keyboard waited for the rest of a sequence before it settled on
  // Escape.
  EXPECT_GE(waited, milliseconds(40));
  EXPECT_LT(waited, milliseconds(1000));
  // Running out of time is not the end of input: the pipe is still open.
  EXPECT_FALSE(keyboard.ended());
}

// ESC [ would be an unfinished sequence, but nothing more can come, so it falls apart into two
// keys. The third wait gives the Escape that stands for the end.
TEST_F(PipeKeyboard, EscapeAtTheEndOfInputIsEscapeAtOnce) {
  Keyboard keyboard(fds[0], false, false);
  type("\x1b[");
  endInput();
  EXPECT_EQ(keyboard.wait(), chr(EscapeCode));
  EXPECT_EQ(keyboard.wait(), chr('['));
  EXPECT_EQ(keyboard.wait(), chr(EscapeCode));
  EXPECT_TRUE(keyboard.ended());
}

// Eleven bytes give four keys: two bytes become 0x82, four become nothing, three become 0xCD, and
// the stray 0xFF and the z stand for themselves.
TEST_F(PipeKeyboard, Utf8CharactersBecomeCodePageCodesOrAreDropped) {
  Keyboard keyboard(fds[0], false, true);
  // e acute, a smiley that has no code, the double line, then a stray byte.
  type("\xC3\xA9\xF0\x9F\x98\x80\xE2\x95\x90\xFFz");
  EXPECT_EQ(waitAll(keyboard, 4),
            (std::vector<KeyPress>{chr(0x82), chr(0xCD), chr(0xFF), chr('z')}));
}

// Polls until count keys came or the time is up.
std::vector<KeyPress> pollFor(Keyboard& keyboard, std::size_t count, milliseconds limit) {
  std::vector<KeyPress> keys;
  const auto start = Clock::now();
  while (keys.size() < count && Clock::now() - start < limit) {
    const KeyPress key = keyboard.poll();
    if (!key.none()) keys.push_back(key);
  }
  return keys;
}

TEST_F(PipeKeyboard, PollsFindTypedAheadKeysInOrderSoonEnough) {
  Keyboard keyboard(fds[0], false, false);
  type("ab\x1b");
  const auto start = Clock::now();
  const std::vector<KeyPress> keys = pollFor(keyboard, 3, milliseconds(2000));
  // Far below the 2000 ms allowed to pollFor, yet long enough for the last ESC to wait out its
  // time.
  EXPECT_LT(Clock::now() - start, milliseconds(500));
  EXPECT_EQ(keys, (std::vector<KeyPress>{chr('a'), chr('b'), chr(EscapeCode)}));
}

TEST_F(PipeKeyboard, FirstPollAfterAWaitLooksAtOnce) {
  Keyboard keyboard(fds[0], false, false);
  type("q");
  EXPECT_EQ(keyboard.poll(), chr('q'));  // the very first poll
  EXPECT_TRUE(keyboard.poll().none());
  // The wait takes r and leaves s pending; t, typed afterwards, must not overtake it.
  type("rs");
  EXPECT_EQ(keyboard.wait(), chr('r'));
  type("t");
  EXPECT_EQ(keyboard.poll(), chr('s'));
  EXPECT_EQ(keyboard.poll(), chr('t'));  // read by the first poll after the wait
}

TEST_F(PipeKeyboard, SettleDecidesALoneEscapeWithinItsEscapeTime) {
  Keyboard keyboard(fds[0], false, false);
  type("x\x1b");
  EXPECT_EQ(keyboard.poll(), chr('x'));
  EXPECT_TRUE(keyboard.poll().none());  // read, but not yet told from a sequence
  const auto start = Clock::now();
  keyboard.settle();
  const auto waited = Clock::now() - start;
  // Lower than the 40 ms of the lone Escape test, as the ESC was read by a poll before this clock
  // started and part of its time may be gone.
  EXPECT_GE(waited, milliseconds(30));
  EXPECT_LT(waited, milliseconds(1000));
  EXPECT_EQ(keyboard.poll(), chr(EscapeCode));

  // Nothing undecided: no wait at all; a sequence that is complete is a key.
  type("\x1b[A");
  const auto again = Clock::now();
  keyboard.settle();
  // Here 30 ms is the upper limit: a complete sequence must not cost the wait of a lone ESC.
  EXPECT_LT(Clock::now() - again, milliseconds(30));
  EXPECT_EQ(keyboard.poll(), KeyPress::extended(72));
  keyboard.settle();
  EXPECT_TRUE(keyboard.poll().none());
}

// The closed pipe already shows that no sequence can follow, so settle has nothing to wait for.
TEST_F(PipeKeyboard, SettleAtTheEndOfInputTakesEscapeAtOnce) {
  Keyboard keyboard(fds[0], false, false);
  type("\x1b");
  endInput();
  const auto start = Clock::now();
  keyboard.settle();
  EXPECT_LT(Clock::now() - start, milliseconds(30));
  EXPECT_EQ(keyboard.poll(), chr(EscapeCode));
}

TEST_F(PipeKeyboard, EscapeThatWaitedOutItsTimeIsNotJoinedByLaterBytes) {
  Keyboard keyboard(fds[0], false, false);
  type("\x1b");
  EXPECT_TRUE(keyboard.poll().none());  // the first poll reads it
  // Longer than the escape time. Were the x still joined to the ESC, the two would count as Alt+x
  // and give no key at all.
  usleep(80 * 1000);
  type("x");
  EXPECT_EQ(pollFor(keyboard, 2, milliseconds(1000)),
            (std::vector<KeyPress>{chr(EscapeCode), chr('x')}));
}

// If only one byte after ESC were dropped, the second byte of the e acute would come out as a key.
// The literal is in pieces because a hex escape takes every hex digit after it: an a right behind
// \x1b would become part of the number.
TEST_F(PipeKeyboard, AltWithAKeyGivesNoKey) {
  Keyboard keyboard(fds[0], false, true);
  // Alt+a, Alt+e acute (the whole character goes), Alt+Enter, then z; Alt+Up
  // as some terminals send it is Up.
  type(
      "\x1b"
      "a"
      "\x1b\xC3\xA9"
      "\x1b\n"
      "z"
      "\x1b\x1b[A");
  EXPECT_EQ(keyboard.wait(), chr('z'));
  EXPECT_EQ(keyboard.wait(), KeyPress::extended(72));
}

// Passed on, the code of the note would look like Enter and that of the left arrow like Escape.
// The carriage return at the end shows that a real Enter still gives 13.
TEST_F(PipeKeyboard, GlyphsWithControlCodesAreNoKeys) {
  Keyboard keyboard(fds[0], false, true);
  // The note (13), the left arrow (27), the heart (3), the smiley (1), then
  // the house (127), which is a character of its own.
  type("P\xE2\x99\xAA\xE2\x86\x90\xE2\x99\xA5\xE2\x98\xBA\xE2\x8C\x82R\r");
  EXPECT_EQ(waitAll(keyboard, 4), (std::vector<KeyPress>{chr('P'), chr(127), chr('R'), chr(13)}));
}

// A pseudo-terminal: the test types on the master side.
struct TerminalKeyboard : testing::Test {
  int master = -1;
  int terminal = -1;
  termios before{};

  TerminalKeyboard() {
    // O_NOCTTY keeps the new terminal from becoming the controlling one of the test process.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    // The terminal side can be opened only after grantpt and unlockpt.
    grantpt(master);
    unlockpt(master);
    terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    // Kept so that the raw mode test can compare the settings afterwards.
    tcgetattr(terminal, &before);
  }
  ~TerminalKeyboard() override {
    close(terminal);
    close(master);
  }
  // Bytes written to the master pass through the terminal's input settings, as typed ones do, so
  // raw mode shows in what arrives.
  void type(std::string_view bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

// The ab comes in under the old settings, and going raw must not throw it away. Without raw mode
// the terminal would turn the carriage return into a line feed and take byte 3 as an interrupt;
// here they arrive as 13 and 3.
TEST_F(TerminalKeyboard, RawModeDeliversControlKeysAndIsRestored) {
  type("ab");  // typed ahead, before raw mode
  {
    Keyboard keyboard(terminal, true, true);
    termios raw{};
    tcgetattr(terminal, &raw);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    type("\r\x03\n\x1b[B\x1bOB");
    std::vector<KeyPress> keys;
    for (int i = 0; i < 7; ++i) keys.push_back(keyboard.wait());
    EXPECT_EQ(keys, (std::vector<KeyPress>{chr('a'), chr('b'), chr(13), chr(3), chr(10),
                                           KeyPress::extended(80), KeyPress::extended(80)}));
    keyboard.restore();
    // A second restore, and the destructor after it, must leave the settings as they were.
    keyboard.restore();
  }
  termios after{};
  tcgetattr(terminal, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

// The first wait returns only once the ESC has timed out, so the [A typed after it is two plain
// characters and not the Up key.
TEST_F(TerminalKeyboard, EscapeThenLateBytesAreSeparateKeys) {
  Keyboard keyboard(terminal, true, false);
  type("\x1b");
  EXPECT_EQ(keyboard.wait(), chr(EscapeCode));
  type("[A");
  EXPECT_EQ(keyboard.wait(), chr('['));
  EXPECT_EQ(keyboard.wait(), chr('A'));
}

}  // namespace
}  // namespace kelda
