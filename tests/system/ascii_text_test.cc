/*
 * Checks that case changes touch the 26 ASCII letters alone, not neighbours such as '[' or bytes
 * above 0x7F, and that a padded field ends at its first blank.
 */
#include "system/ascii_text.h"

#include <gtest/gtest.h>

namespace kelda {
namespace {

TEST(AsciiText, OnlyAToZChangeCase) {
  std::string text = "aZz{`@_09 \x81\xe1";
  capitalise(text);
  EXPECT_EQ(text, "AZZ{`@_09 \x81\xe1");  // code page 437 letters keep their case
  EXPECT_EQ(asciiCapital(static_cast<unsigned char>('q')), 'Q');
  EXPECT_EQ(asciiCapital(static_cast<unsigned char>(0xE1)), 0xE1);
  EXPECT_EQ(asciiSmall('A'), 'a');
  EXPECT_EQ(asciiSmall('['), '[');
  EXPECT_EQ(asciiSmall('@'), '@');
}

TEST(AsciiText, UpToBlankCutsAPaddedField) {
  static_assert(upToBlank("NAME    ") == "NAME");
  static_assert(upToBlank("NAME") == "NAME");
  static_assert(upToBlank(" NAME").empty());
  static_assert(upToBlank("").empty());
  // NUL is no blank: A, B, NUL, blank, C gives three bytes.
  EXPECT_EQ(upToBlank(std::string_view("AB\0 C", 5)), std::string_view("AB\0", 3));
}

}  // namespace
}  // namespace kelda
