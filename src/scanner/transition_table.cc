#include "scanner/transition_table.h"

namespace kelda {

// Rows are classes 0 to 10, columns states 0 to 7. Row 0 and columns 0 and 7
// are never looked up and stay 0.
constexpr TransitionTable transitionTable = {{
    //  -  Start Number Ident String Comment Colon  -
    {{0, 0, 0, 0, 0, 0, 0, 0}},      // 0 (unused)
    {{0, 3, 2, 3, 4, 5, 0, 0}},      // 1 Letter
    {{0, 2, 2, 3, 4, 5, 0, 0}},      // 2 Digit
    {{0, 1, 2, -1, 4, 5, 0, 0}},     // 3 Period
    {{0, 4, -2, -1, -3, 5, 0, 0}},   // 4 Apostrophe
    {{0, 5, -2, -1, 4, 5, 0, 0}},    // 5 OpenBrace
    {{0, 1, -2, -1, 4, 5, 0, 0}},    // 6 Other
    {{0, -9, -2, -1, -3, 5, 0, 0}},  // 7 InputEnd
    {{0, 1, -2, -1, 4, -4, 0, 0}},   // 8 CloseBrace
    {{0, 6, -2, -1, 4, 5, 0, 0}},    // 9 Colon
    {{0, 1, -2, -1, 4, 5, -5, 0}},   // 10 Equals
}};
static_assert(transitionTable.size() == 11 && transitionTable[0].size() == 8);
static_assert(transitionTable[Letter][Start] == InIdentifier);
static_assert(transitionTable[Equals][AfterColon] == AssignDone);
static_assert(transitionTable[InputEnd][Start] == ScanEnd);
static_assert(transitionTable[CloseBrace][InComment] == CommentDone);

}  // namespace kelda
