#include "symbols/word_classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda {
namespace {

std::vector<SymbolKey> fields(const std::vector<std::string>& words) {
  std::vector<SymbolKey> keys;
  for (const std::string& word : words) keys.push_back(makeField(word));
  return keys;
}

// The lists are matched as they stand in their files: a word counts only when
// it is greater than every word above it, so out of order some are lost.
TEST(WordClassifier, ListsDecideAsReadInFileOrder) {
  struct Case {
    std::vector<std::string> builtins;
    std::vector<std::string> reserved;
    const char* name;
    bool routine;
    SymbolClass expected;
  };
  const std::vector<Case> cases = {
      {{"READ", "WRITE"}, {"BEGIN", "END"}, "WRITE", false, BuiltinClass},
      {{"READ", "WRITE"}, {"BEGIN", "END"}, "END", false, ReservedClass},
      {{"READ", "WRITE"}, {"BEGIN", "END"}, "COUNT", false, VariableClass},
      {{"READ", "WRITE"}, {"BEGIN", "END"}, "COUNT", true, RoutineClass},
      // Precedence: a builtin wins over the routine mark and over a reserved
      // word; the mark wins over a reserved word.
      {{"HALT"}, {"HALT"}, "HALT", true, BuiltinClass},
      {{}, {"INLINE"}, "INLINE", true, RoutineClass},
      {{"BOTH"}, {"BOTH"}, "BOTH", false, BuiltinClass},
      // Out of order: READ after the greater WRITE is never reached, WRITE is.
      {{"WRITE", "READ"}, {}, "READ", false, VariableClass},
      {{"WRITE", "READ"}, {}, "WRITE", false, BuiltinClass},
      // Only a word above every earlier one counts: B after C is lost, D is not.
      {{"A", "C", "B", "D"}, {}, "B", false, VariableClass},
      {{"A", "C", "B", "D"}, {}, "D", false, BuiltinClass},
      {{"A", "C", "B", "D"}, {}, "C", false, BuiltinClass},
      // A word repeated, or an empty line, changes nothing after it.
      {{"X", "X", "", "Y"}, {}, "Y", false, BuiltinClass},
      {{"", "A"}, {}, "A", false, BuiltinClass},
      // Words in small letters never equal a key; they still bar smaller
      // words after them (small letters sort above capitals).
      {{"write", "READ"}, {}, "READ", false, VariableClass},
      {{"write"}, {}, "WRITE", false, VariableClass},
      // A cut entry matches its cut text exactly, and nothing longer.
      {{"BLOCKREA"}, {}, "BLOCKREA", false, BuiltinClass},
      {{"BLOCKREA"}, {}, "BLOCKREAD", false, VariableClass},
      // Bytes above 127 sort after every ASCII one.
      {{"Z", "\xC9TAT"}, {}, "\xC9TAT", false, BuiltinClass},
      {{"\xC9TAT", "Z"}, {}, "Z", false, VariableClass},
  };
  for (const Case& c : cases) {
    const std::vector<SymbolKey> builtins = fields(c.builtins);
    const std::vector<SymbolKey> reserved = fields(c.reserved);
    const WordClassifier classifier(builtins, reserved);
    EXPECT_EQ(classifier.classOf(makeField(c.name), c.routine), c.expected)
        << c.name << (c.routine ? " (marked)" : "") << " against "
        << ::testing::PrintToString(c.builtins) << " / " << ::testing::PrintToString(c.reserved);
  }
  // Without word lists a name is a variable or a routine.
  EXPECT_EQ(WordClassifier().classOf(makeField("WRITELN"), false), VariableClass);
  EXPECT_EQ(WordClassifier().classOf(makeField("WRITELN"), true), RoutineClass);
}

}  // namespace
}  // namespace kelda
