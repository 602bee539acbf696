// What lets --find pass over a file unscanned: the name's bytes in any letter
// case, and any directive that could include another file.
#include "report/find_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda {
namespace {

TEST(FindBytes, KeyInAnyLetterCase) {
  struct Case {
    const char* bytes;
    const char* key;
    bool held;
  };
  const Case cases[] = {
      {"var tStringList: x;", "TSTRINGLIST", true},
      {"TSTRINGLIST", "TSTRINGLIST", true},                  // the whole text
      {"xx tstringlis", "TSTRINGLIST", false},               // cut short at the end
      {"TStringLisT_", "TSTRINGLIST", true},                 // inside a longer name still holds it
      {"aab", "AB", true},                                   // a false start before the match
      {"abab abaC", "ABAC", true},                           // the last byte decides the shift
      {"x_y", "X_Y", true},                                  // no case for "_"
      {"X[Y", "X{Y", false},                                 // "[" is not "{" in small letters
      {"gr\xc3\xb6\xc3\x9fx", "GR\xc3\xb6\xc3\x9fX", true},  // other bytes as they are
      {"GR\xc3\x96SSE", "GR\xc3\xb6SSE", false},             // only A to Z fold
      {"", "A", false},
      {"anything", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holdsFoldedKey(c.bytes, c.key), c.held) << c.bytes << " / " << c.key;
  }
}

TEST(FindBytes, AnythingThatCouldIncludeAFile) {
  struct Case {
    const char* bytes;
    bool may;
  };
  const Case cases[] = {
      {"{$I part.inc}", true},
      {"{$i part.inc}", true},
      {"(*$INCLUDE 'a b.inc'*)", true},
      {"{$Include part}", true},
      {"{$I %DATE%}", true},  // a text macro, but nothing is lost by scanning it
      {"{$I}", true},
      {"x $I", true},          // at the very end
      {"{$I-} {$I+}", false},  // the switch
      {"{$IFDEF X} {$IFNDEF Y} {$INCLUDEPATH z} {$Info here}", false},
      {"x := $FF; {$mode objfpc}", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mayInclude(c.bytes), c.may) << c.bytes;
}

TEST(FindBytes, TheFilesIncludeDirectivesName) {
  struct Case {
    const char* bytes;
    bool sure;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"{$I part.inc} (*$include 'a b.inc'*) {$i other}", true, {"part.inc", "a b.inc", "other"}},
      // In a string or a comment it is named too: nothing is missed.
      {"s := '{$I quoted.inc}'; // {$I noted}", true, {"quoted.inc", "noted"}},
      {"{$I %DATE%} {$I} {$I-} {$IFDEF I} $I {$ifdef x}{$endif}", true, {}},
      // Left open on its line, or too long to be read whole: unsure.
      {"{$I\n part.inc}", false, {}},
      {"{$INCLUDE part.inc", false, {}},
      // One that is no include may be left open.
      {"{$IFDEF X\n}", true, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(includedNames(c.bytes, names), c.sure) << c.bytes;
    if (c.sure) {
      EXPECT_EQ(names, c.names) << c.bytes;
    }
  }
}

}  // namespace
}  // namespace kelda
