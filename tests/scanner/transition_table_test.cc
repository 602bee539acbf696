/*
 * Checks the character classes from both sides: members of each set and the single characters are
 * tried by name, then a count over all 256 codes shows that no further code has left Other.
 */
#include "scanner/transition_table.h"

#include <gtest/gtest.h>

namespace kelda {
namespace {

TEST(CharClasses, FollowTheSetsAndTheSingleCharacters) {
  // The cast keeps a code above 127 from turning negative where char is signed.
  for (char c : letterSet) EXPECT_EQ(classify(static_cast<unsigned char>(c)), Letter) << c;
  for (char c : digitSet) EXPECT_EQ(classify(static_cast<unsigned char>(c)), Digit) << c;
  EXPECT_EQ(classify('.'), Period);
  EXPECT_EQ(classify('\''), Apostrophe);
  EXPECT_EQ(classify('{'), OpenBrace);
  EXPECT_EQ(classify('}'), CloseBrace);
  EXPECT_EQ(classify(':'), Colon);
  EXPECT_EQ(classify('='), Equals);
  EXPECT_EQ(classify(EndOfInput), InputEnd);
  int others = 0;
  for (int c = 0; c < 256; ++c) others += classify(c) == Other;
  // 256 codes less 52 letters, "_", "@", 10 digits, "#" and 6 single characters.
  EXPECT_EQ(others, 256 - 54 - 11 - 6);
  for (int c :
       {int{' '}, int{'\t'}, 13, 0, int{'$'}, int{'('}, int{'*'}, int{';'}, 127, 128, 205, 255}) {
    EXPECT_EQ(classify(c), Other) << c;
  }
}

}  // namespace
}  // namespace kelda
