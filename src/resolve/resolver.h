#pragma once
// Ties each name of an FPC source to the declaration it denotes: a
// recursive-descent parser of declarations and statements over a table of
// scopes. Code it does not understand is passed over up to the next ";",
// "end" or section keyword; a name it cannot tie for sure stays unresolved.
#include "resolve/lexeme.h"
#include "resolve/resolution.h"

namespace kelda::resolve {

// Every name token of the list that is not used as a reserved word or a
// directive gets one occurrence. Terminates on any input.
Resolution resolveNames(const LexemeList& lexemes);

}  // namespace kelda::resolve
