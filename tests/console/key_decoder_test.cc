/*
 * Checks decodeKey on the byte strings a terminal sends: whether they make a key yet, how many
 * bytes it takes and which key it is. Most tests run a table of cases through expectDecodes. A
 * Found status with an empty key means that the bytes are to be dropped without a key. The length
 * matters as much as the key, since decoding goes on after that many bytes.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kelda {
namespace {

using Status = DecodedKey::Status;

KeyPress ext(unsigned char scan) {
  return KeyPress::extended(scan);
}
KeyPress chr(unsigned char c) {
  return KeyPress::character(c);
}

struct Case {
  std::string_view bytes;
  Status status;
  std::size_t length;
  KeyPress key;
};

// Length and key are compared only for Found, as a case of another status has none to expect.
void expectDecodes(const Case& c) {
  const DecodedKey decoded = decodeKey(c.bytes);
  // The cases of a table fail on the same lines, so the trace shows which bytes were being
  // decoded.
  SCOPED_TRACE(testing::PrintToString(c.bytes));
  EXPECT_EQ(decoded.status, c.status);
  if (c.status == Status::Found) {
    EXPECT_EQ(decoded.length, c.length);
    EXPECT_EQ(decoded.key, c.key);
  }
}

// Different spellings of a key must give one code: Up is 72 as ESC [ A, as ESC O A and with a
// modifier as ESC [ 1 ; 5 A. The last case has xy after the sequence, and the length of 3 leaves
// both for the next call.
TEST(KeyDecoder, SequencesOfXtermAndTheLinuxConsoleGiveScanCodes) {
  const Case cases[] = {
      {"\x1b[A", Status::Found, 3, ext(72)},    {"\x1b[B", Status::Found, 3, ext(80)},
      {"\x1b[D", Status::Found, 3, ext(75)},    {"\x1b[C", Status::Found, 3, ext(77)},
      {"\x1bOA", Status::Found, 3, ext(72)},    {"\x1bOD", Status::Found, 3, ext(75)},
      {"\x1b[H", Status::Found, 3, ext(71)},    {"\x1b[F", Status::Found, 3, ext(79)},
      {"\x1bOH", Status::Found, 3, ext(71)},    {"\x1bOF", Status::Found, 3, ext(79)},
      {"\x1b[1~", Status::Found, 4, ext(71)},   {"\x1b[4~", Status::Found, 4, ext(79)},
      {"\x1b[2~", Status::Found, 4, ext(82)},   {"\x1b[3~", Status::Found, 4, ext(83)},
      {"\x1b[5~", Status::Found, 4, ext(73)},   {"\x1b[6~", Status::Found, 4, ext(81)},
      {"\x1bOP", Status::Found, 3, ext(59)},    {"\x1bOS", Status::Found, 3, ext(62)},
      {"\x1b[11~", Status::Found, 5, ext(59)},  {"\x1b[15~", Status::Found, 5, ext(63)},
      {"\x1b[17~", Status::Found, 5, ext(64)},  {"\x1b[21~", Status::Found, 5, ext(68)},
      {"\x1b[23~", Status::Found, 5, ext(133)}, {"\x1b[24~", Status::Found, 5, ext(134)},
      {"\x1b[[A", Status::Found, 4, ext(59)},   {"\x1b[[E", Status::Found, 4, ext(63)},
      {"\x1b[1;5A", Status::Found, 6, ext(72)}, {"\x1b[1;2P", Status::Found, 6, ext(59)},
      {"\x1b[3;5~", Status::Found, 6, ext(83)}, {"\x1b[24;2~", Status::Found, 7, ext(134)},
      {"\x1b[Axy", Status::Found, 3, ext(72)},
  };
  for (const Case& c : cases) expectDecodes(c);
}

// The byte 0x7f, which many terminals send for Backspace, is expected as 8. Bytes such as 3 and
// 0x82 pass unchanged. Of two Escapes the length takes one, leaving the second to be decoded with
// whatever follows it.
TEST(KeyDecoder, PlainBytesEscapeAndBackspace) {
  const Case cases[] = {
      {"a", Status::Found, 1, chr('a')},
      {"\r", Status::Found, 1, chr(13)},
      {"\x03", Status::Found, 1, chr(3)},
      {"\x82", Status::Found, 1, chr(0x82)},
      {"\x7f", Status::Found, 1, chr(8)},
      // Two Escapes typed ahead come in one read: the first is a key.
      {"\x1b\x1b", Status::Found, 1, chr(27)},
  };
  for (const Case& c : cases) expectDecodes(c);
}

// The length of 2 takes ESC and the byte after it, so no stray x reaches the program; in ESC X 1
// the 1 is left as a key of its own. Where a whole sequence follows, only the first ESC goes and
// the next call finds Up or F1.
TEST(KeyDecoder, AltWithAKeyIsNoEscapeButSwallowed) {
  const Case cases[] = {
      {"\x1bx", Status::Found, 2, {}},
      {"\x1bX1", Status::Found, 2, {}},
      {"\x1b\r", Status::Found, 2, {}},
      {"\x1b\x7f", Status::Found, 2, {}},
      {"\x1b\x82", Status::Found, 2, {}},
      {"\x1b\x03", Status::Found, 2, {}},
      // Alt with a key that sends a sequence: the ESC goes, the key stays.
      {"\x1b\x1b[A", Status::Found, 1, {}},
      {"\x1b\x1bOP", Status::Found, 1, {}},
  };
  for (const Case& c : cases) expectDecodes(c);
}

// Each of these is the start of a longer sequence, so the decoder must ask for more instead of
// guessing. A lone ESC is among them: the bytes alone cannot tell the Escape key from a sequence
// still on its way, and only time can.
TEST(KeyDecoder, IncompleteSequencesArePartial) {
  for (std::string_view bytes :
       {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[1;5", "\x1b[[", "\x1b[24"}) {
    EXPECT_EQ(decodeKey(bytes).status, Status::Partial) << testing::PrintToString(bytes);
  }
}

// The length must reach the final byte, or the tail would show up as typed characters: 5 for ESC [
// 99 ~, and 6 for the start of a paste, which leaves the x.
TEST(KeyDecoder, UnknownCompleteSequencesAreSwallowedWhole) {
  const Case cases[] = {
      {"\x1b[Z", Status::Found, 3, {}},      // Shift-Tab
      {"\x1b[99~", Status::Found, 5, {}},    // no such key
      {"\x1b[?1;2c", Status::Found, 7, {}},  // a terminal's answer
      {"\x1bOM", Status::Found, 3, {}},      // keypad Enter
      {"\x1bO~", Status::Found, 3, {}},     {"\x1b[[Z", Status::Found, 4, {}},
      {"\x1b[200~x", Status::Found, 6, {}},  // start of a paste
  };
  for (const Case& c : cases) expectDecodes(c);
}

TEST(KeyDecoder, BrokenOrEndlessSequencesDoNotHoldBackLaterKeys) {
  // A byte no sequence holds ends the broken one; that byte is decoded next.
  expectDecodes({"\x1b[1\x1b[A", Status::Found, 3, {}});
  // Only ESC [ is dropped; the carriage return stays and becomes Enter on the next call.
  expectDecodes({"\x1b[\r", Status::Found, 2, {}});
  // 102 bytes with no final byte. Were this Partial, a caller would wait for more without end.
  const std::string endless = "\x1b[" + std::string(100, '1');
  const DecodedKey decoded = decodeKey(endless);
  EXPECT_EQ(decoded.status, Status::Found);
  EXPECT_TRUE(decoded.key.none());
  // The exact cut is left open: it must get past the two opening bytes and stop before the end of
  // the input.
  EXPECT_GT(decoded.length, 2u);
  EXPECT_LT(decoded.length, endless.size());
}

}  // namespace
}  // namespace kelda
